// The CD-ROM core's command issue: missing parameters, the writes to the
// controller in order, the remembered parameters, the low 8 bits of the
// command, the acknowledge wait against the console's controller (draining it
// inside the dispatcher, its callbacks), an acknowledge decoded before the
// wait began, the wait without draining, both time-outs and the cost of a
// pass.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/mdec_cdrom/cd_result.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/mdec_cdrom/cd_fixture.h"
#include "tests/support/hw_harness.h"

namespace cd_command_issue_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kParams = 0x80130000u, kResult = 0x80130010u;
constexpr uint32_t kCompletion = 0x80017300u, kData = 0x80017400u;
constexpr uint32_t kCauseTable = 0x80011BC4u;

std::vector<const HwFunction*> issue_only() { return parts({"cd_command_issue"}); }
std::vector<const HwFunction*> with_decoder() { return parts({"cd_command_issue", "cd_interrupt_decoding"}); }

// The machine around the issue: tables, callbacks stubbed, the vertical-blank
// count moving by `blanks` per query, the dispatcher running (`dispatching`).
struct Issue {
  HwHarness& h;
  uint32_t count = 1000, blanks = 0, dispatching = 1;
  explicit Issue(HwHarness& harness, bool real = true) : h(harness) {
    if (real) wire_real_ports(h);
    else wire_fake_ports(h);
    write_tables(h, {{0x02, false, false, false, 4}, {0x0E, false, true, false, 1}, {0x0A, true, false, false, 0}});
    clear_state(h);
    const uint32_t handlers[5] = {kCdCauseDataReady, kCdCauseComplete, kCdCauseAcknowledge, kCdCauseDataEnd,
                                  kCdCauseError};
    for (uint32_t i = 0; i < 5; i++) h.write32(kCauseTable + 4 * i, handlers[i]);
    h.stub(kGameFormattedPrint, 0);
    h.stub(kStringOutput, 0);
    h.stub(kCdWaitCompletion, 2);
    h.stub(kCdResetController, 0);
    h.stub(kCompletion, 0);
    h.stub(kData, 0);
    h.stub(kVblankWait, [this](CPUState& c) {
      count += blanks;
      c.gpr[v0] = count;
    });
    h.stub(kIrqDispatching, [this](CPUState& c) { c.gpr[v0] = dispatching; });
    h.write_bytes(kResult, std::vector<uint8_t>(8, 0xEE));
  }
};

std::vector<uint32_t> register_writes(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& w : run.io_writes) out.push_back(w.addr & 0x1FFFFFFFu);
  return out;
}

TEST(CdCommandIssue, MissingParametersWriteNothing) {
  for (const int32_t level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    HwHarness h(issue_only());
    Issue is(h);
    h.write32(st::kDebugLevel, static_cast<uint32_t>(level));
    const HwRun run = h.call(kCdIssueCommand, {0x02, 0, kResult, 0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFEu);
    EXPECT_TRUE(run.io_writes.empty());
    std::vector<uint32_t> formats;
    for (const auto& c : run.calls) {
      ASSERT_EQ(c.target, kGameFormattedPrint);
      EXPECT_EQ(c.a[1], command_name(0x02));
      formats.push_back(c.a[0]);
    }
    const std::vector<uint32_t> expect[3] = {{}, {0x80011BF4u}, {0x80011BECu, 0x80011BF4u}};
    EXPECT_EQ(formats, expect[level]);
  }
}

// No wait: the previous command's completion first, then index 0, the
// parameters, the command; the result block untouched.
TEST(CdCommandIssue, WithoutWaitingTheCommandIsWrittenAfterThePreviousCompleted) {
  struct Case {
    const char* what;
    uint32_t command, written;
    std::vector<uint8_t> params;
    uint32_t mode_byte, data_state;
    std::vector<uint8_t> seek;
  } cases[] = {
      {"set mode: one parameter, the data state cleared", 0x0E, 0x0E, {0x80}, 0x80, 0, {0xCC, 0xCC, 0xCC, 0xCC}},
      {"a command above 0xFF is its low 8 bits", 0x10E, 0x0E, {0xA0}, 0xA0, 0, {0xCC, 0xCC, 0xCC, 0xCC}},
      {"set the seek target: four parameters remembered", 0x02, 0x02, {0x00, 0x02, 0x16, 0x01}, 0xCC, 1,
       {0x00, 0x02, 0x16, 0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(issue_only());
    Issue is(h);
    h.write_bytes(kParams, c.params);
    h.write_bytes(st::kSeekTarget, {0xCC, 0xCC, 0xCC, 0xCC});
    h.write8(st::kModeByte, 0xCC);
    h.write8(st::kDataState, 1);
    const HwRun run = h.call(kCdIssueCommand, {c.command, kParams, kResult, 1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kCdWaitCompletion);
    EXPECT_EQ(run.calls[0].a[0], 0u);
    EXPECT_EQ(run.calls[0].a[1], 0u);
    std::vector<uint32_t> regs = {kCdIndex};
    for (size_t i = 0; i < c.params.size(); i++) regs.push_back(kCdPort2);
    regs.push_back(kCdPort1);
    EXPECT_EQ(register_writes(run), regs);
    EXPECT_EQ(run.io_writes.front().value, 0u);
    EXPECT_EQ(run.io_writes.back().value, c.written);
    for (size_t i = 0; i < c.params.size(); i++) EXPECT_EQ(run.io_writes[1 + i].value, c.params[i]);
    EXPECT_EQ(h.read8(st::kLastCommand), c.written);
    EXPECT_EQ(h.read8(st::kCommandState), 0u);
    EXPECT_EQ(h.read8(st::kDataState), c.data_state);
    EXPECT_EQ(h.read8(st::kModeByte), c.mode_byte);
    EXPECT_EQ(h.read_bytes(st::kSeekTarget, 4), c.seek);
    EXPECT_EQ(h.read_bytes(kResult, 8), std::vector<uint8_t>(8, 0xEE));
  }
}

TEST(CdCommandIssue, ParameterBytesAreRememberedEvenForAZeroCount) {
  HwHarness h(issue_only());
  Issue is(h);
  write_tables(h);  // every parameter count 0
  h.write_bytes(kParams, {0x01, 0x23, 0x45, 0x67});
  const HwRun run = h.call(kCdIssueCommand, {0x02, kParams, 0, 1});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(register_writes(run), (std::vector<uint32_t>{kCdIndex, kCdPort1}));
  EXPECT_EQ(h.read_bytes(st::kSeekTarget, 4), (std::vector<uint8_t>{0x01, 0x23, 0x45, 0x67}));
}

// The console's controller acknowledges at once; inside the dispatcher the
// wait drains it and calls the completion callback.
TEST(CdCommandIssue, TheAcknowledgeWaitDrainsTheControllerInsideTheDispatcher) {
  struct Case {
    const char* what;
    bool ack_status;
    uint32_t result, state;
  } cases[] = {{"acknowledged", false, 0, 2}, {"acknowledged with the lid bit: an error", true, 0xFFFFFFFFu, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(with_decoder());
    Issue is(h);
    write_tables(h, {{0x01, false, false, c.ack_status, 0}});
    h.write32(st::kCompletionCallback, kCompletion);
    h.write32(st::kDataCallback, kData);
    const HwRun run = h.call(kCdIssueCommand, {0x01, 0, kResult, 0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read8(st::kCommandState), c.state);
    EXPECT_EQ(h.read_bytes(kResult, 8), (std::vector<uint8_t>{0x10, 0, 0, 0, 0, 0, 0, 0}));
    // (The decoder's entries are not recorded as calls: it is one body with
    // entry functions, which the harness does not watch.)
    const std::vector<uint32_t> expect = {kCdWaitCompletion, kVblankWait, kVblankWait, kIrqDispatching, kCompletion};
    EXPECT_EQ(call_targets(run), expect);
    const auto callback = calls_to(run, kCompletion);
    ASSERT_EQ(callback.size(), 1u);
    EXPECT_EQ(callback[0].a[0], c.state);
    EXPECT_EQ(callback[0].a[1], cd_result::kCommand);
    // The wait record, and the index bits (the issue's 0) written back at the
    // drain's end.
    EXPECT_EQ(h.read32(st::kWaitDeadline), 1000u + 960u);
    EXPECT_EQ(h.read32(st::kWaitSpins), 1u);
    EXPECT_EQ(h.read32(st::kWaitName), 0x80011C04u);
    EXPECT_EQ(writes_to(run, kCdIndex), (std::vector<uint32_t>{0, 1, 1, 1, 0}));
  }
}

TEST(CdCommandIssue, AnAcknowledgeDecodedBeforeTheWaitEndsItAtOnce) {
  HwHarness h(issue_only());
  Issue is(h, false);
  h.stub(kVblankWait, [&h](CPUState& c) {
    h.write8(st::kCommandState, 3);  // the line handler decoded it meanwhile
    h.write_bytes(cd_result::kCommand, {0x02, 0x44, 0, 0, 0, 0, 0, 0x99});
    c.gpr[v0] = 50;
  });
  const HwRun run = h.call(kCdIssueCommand, {0x0A, 0, kResult, 0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(call_targets(run), (std::vector<uint32_t>{kCdWaitCompletion, kVblankWait}));
  EXPECT_EQ(h.read_bytes(kResult, 8), (std::vector<uint8_t>{0x02, 0x44, 0, 0, 0, 0, 0, 0x99}));
}

// Outside the dispatcher the wait only watches the state byte the line
// handler sets; it never touches the controller.
TEST(CdCommandIssue, OutsideTheDispatcherTheWaitOnlyWatchesTheStateByte) {
  HwHarness h(issue_only());
  Issue is(h, false);
  is.dispatching = 0;
  uint32_t queries = 0;
  h.stub(kVblankWait, [&](CPUState& c) {
    if (++queries == 4) h.write8(st::kCommandState, 5);
    c.gpr[v0] = 50;
  });
  h.write32(kFakeIndex, 0x1B);
  const HwRun run = h.call(kCdIssueCommand, {0x01, 0, kResult, 0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  EXPECT_TRUE(calls_to(run, kCdDecodeInterrupt).empty());
  EXPECT_EQ(calls_to(run, kIrqDispatching).size(), 3u);
  EXPECT_EQ(h.read32(kFakeIndex), 0u);  // the issue's own index write only
}

// Both limits: the count past the deadline, or more than 0x3C0000 passes.
TEST(CdCommandIssue, TheAcknowledgeWaitTimesOutReportsAndResets) {
  for (const bool by_blanks : {true, false}) {
    SCOPED_TRACE(by_blanks);
    HwHarness h(issue_only());
    Issue is(h, false);
    is.dispatching = 0;
    uint32_t queries = 0;
    h.stub(kVblankWait, [&](CPUState& c) {
      queries++;
      if (!by_blanks && queries == 2) h.write32(st::kWaitSpins, 0x3C0000u);
      c.gpr[v0] = by_blanks && queries > 1 ? 100u + 961u : 100u;
    });
    h.write8(st::kDataState, 4);
    const HwRun run = h.call(kCdIssueCommand, {0x01, 0, kResult, 0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(queries, by_blanks ? 2u : 3u);
    const auto text = calls_to(run, kStringOutput);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].a[0], 0x80011B50u);
    const auto report = calls_to(run, kGameFormattedPrint);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].a[0], 0x80011B60u);
    EXPECT_EQ(report[0].a[1], 0x80011C04u);
    EXPECT_EQ(report[0].a[2], command_name(0x01));
    EXPECT_EQ(report[0].a[3], state_name(0));
    EXPECT_EQ(report[0].stack[0], state_name(4));
    EXPECT_EQ(calls_to(run, kCdResetController).size(), 1u);
    EXPECT_EQ(run.calls.back().target, kCdResetController);
    EXPECT_EQ(h.read_bytes(kResult, 8), std::vector<uint8_t>(8, 0xEE));
  }
}

// The pass count bounds the wait: a pass costs at least the guest loop's 24
// instructions besides its calls.
TEST(CdCommandIssue, APassOfTheAcknowledgeWaitCostsAtLeastTheLoopsInstructions) {
  uint64_t spent[2] = {};
  const uint32_t passes[2] = {1, 101};
  for (int k = 0; k < 2; k++) {
    HwHarness h(issue_only());
    Issue is(h, false);
    is.dispatching = 0;
    uint32_t queries = 0;
    h.stub(kVblankWait, [&, k](CPUState& c) {
      if (++queries == 2) h.write32(st::kWaitSpins, 0x3C0001u - passes[k]);
      c.gpr[v0] = 100;
    });
    const HwRun run = h.call(kCdIssueCommand, {0x01, 0, 0, 0});
    ASSERT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(queries, 2 + passes[k]);
    spent[k] = run.cycles;
  }
  EXPECT_GE((spent[1] - spent[0]) / 100, 24u);
}

TEST(CdCommandIssue, RestartsEndAsTheFirstRun) {
  HwHarness h(with_decoder());
  Issue is(h, false);
  h.write32(st::kCompletionCallback, kCompletion);
  h.write32(kFakePort3, 0xE3);  // an acknowledge waiting in the stand-ins
  h.write32(kFakePort1, 0x02);
  const auto report = h.call_restarting(kCdIssueCommand, {0x01, 0, kResult, 0});
  EXPECT_GE(report.restarts, 5u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace cd_command_issue_test
