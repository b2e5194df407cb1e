// The CD-ROM core's initialisation, reset and audio set-up: the mixing block
// on the controller's registers in order, the reset flushing the
// controller's pending answers, the CD audio volumes (the main volume only
// when silent), the initialisation's steps and failures with the command
// issue stubbed, and the whole start against the console's controller
// without a disc.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/mdec_cdrom/cd_result.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/mdec_cdrom/cd_fixture.h"
#include "tests/support/hw_harness.h"

namespace cd_initialisation_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBlock = 0x80130000u;
constexpr uint32_t kCauseTable = 0x80011BC4u;

std::vector<const HwFunction*> init_part() { return parts({"cd_initialisation"}); }

std::vector<std::pair<uint32_t, uint32_t>> writes(const HwRun& run) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const auto& w : run.io_writes) out.push_back({w.addr & 0x1FFFFFFFu, w.value});
  return out;
}

void setup(HwHarness& h) {
  wire_real_ports(h);
  h.write32(st::kSpuBase, kFakeSpu);
  write_tables(h);
  clear_state(h);
}

TEST(CdInitialisation, TheMixingBlockGoesToTheControllerInOrder) {
  HwHarness h(init_part());
  setup(h);
  h.write_bytes(kBlock, {0x11, 0x22, 0x33, 0x44});
  const HwRun run = h.call(kCdSetAudioMix, {kBlock});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  const std::vector<std::pair<uint32_t, uint32_t>> expect = {
      {kCdIndex, 2}, {kCdPort2, 0x11}, {kCdPort3, 0x22}, {kCdIndex, 3},
      {kCdPort1, 0x33}, {kCdPort2, 0x44}, {kCdPort3, 0x20}};
  EXPECT_EQ(writes(run), expect);
  EXPECT_EQ(h.cpu().read_byte(kCdIndex) & 3u, 3u);  // left at index 3
}

TEST(CdInitialisation, TheResetFlushesTheControllerAndResetsTheStateBytes) {
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending);
    HwHarness h(init_part());
    setup(h);
    if (pending) {
      h.cpu().write_byte(kCdIndex, 0);
      h.cpu().write_byte(kCdPort1, 0x01);  // its answer waits
    }
    h.write8(st::kCommandState, 0);
    h.write8(st::kDataState, 1);
    h.write8(st::kDataEndState, 4);
    const HwRun run = h.call(kCdResetController);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    std::vector<std::pair<uint32_t, uint32_t>> expect = {{kCdIndex, 1}};
    if (pending) {
      for (const auto& w : {std::pair<uint32_t, uint32_t>{kCdIndex, 1}, {kCdPort3, 7}, {kCdPort2, 7}})
        expect.push_back(w);
    }
    for (const auto& w : {std::pair<uint32_t, uint32_t>{kCdIndex, 0}, {kCdPort3, 0}, {kCommonDelayReg, 0x1325}})
      expect.push_back(w);
    EXPECT_EQ(writes(run), expect);
    EXPECT_EQ(h.read8(st::kCommandState), 2u);
    EXPECT_EQ(h.read8(st::kDataState), 0u);
    EXPECT_EQ(h.read8(st::kDataEndState), 0u);
    EXPECT_EQ(run.reg(v0), 0x1325u);
    h.cpu().write_byte(kCdIndex, 1);
    EXPECT_EQ(h.cpu().read_byte(kCdPort3) & 7u, 0u);
  }
}

TEST(CdInitialisation, TheAudioSetUpSetsTheMainVolumeOnlyWhenSilent) {
  struct Case {
    uint32_t current_left, current_right;
    bool main_written;
  } cases[] = {{0, 0, true}, {0x100, 0, false}, {0, 0x100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current_left * 2 + c.current_right);
    HwHarness h(init_part());
    setup(h);
    for (uint32_t off = 0x180; off < 0x1C0; off += 2) h.write16(kFakeSpu + off, 0x5555);
    h.write16(kFakeSpu + 0x1B8, c.current_left);
    h.write16(kFakeSpu + 0x1BA, c.current_right);
    const HwRun run = h.call(kCdAudioSetUp);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    const uint32_t main = c.main_written ? 0x3FFFu : 0x5555u;
    EXPECT_EQ(h.read16(kFakeSpu + 0x180), main);
    EXPECT_EQ(h.read16(kFakeSpu + 0x182), main);
    EXPECT_EQ(h.read16(kFakeSpu + 0x1B0), 0x3FFFu);
    EXPECT_EQ(h.read16(kFakeSpu + 0x1B2), 0x3FFFu);
    EXPECT_EQ(h.read16(kFakeSpu + 0x1AA), 0xC001u);
    EXPECT_EQ(h.read_bytes(HwHarness::kStackTop - 8, 4), (std::vector<uint8_t>{0x80, 0x00, 0x80, 0x00}));
    const std::vector<std::pair<uint32_t, uint32_t>> expect = {
        {kCdIndex, 2}, {kCdPort2, 0x80}, {kCdPort3, 0x00}, {kCdIndex, 3},
        {kCdPort1, 0x80}, {kCdPort2, 0x00}, {kCdPort3, 0x20}};
    EXPECT_EQ(writes(run), expect);
  }
}

// The start with the command issue stubbed: by case the status after the
// first command, and which command fails.
TEST(CdInitialisation, TheStartIssuesItsCommandsAndReportsFailures) {
  struct Case {
    const char* what;
    bool lid_open;
    uint32_t failing, final_state;
    std::vector<uint32_t> commands;
    uint32_t result;
  } cases[] = {
      {"the lid closed", false, 0, 2, {0x01, 0x0A, 0x0C}, 0},
      {"the lid open: the status asked twice", true, 0, 2, {0x01, 0x01, 0x0A, 0x0C}, 0},
      {"a failing status command is ignored", false, 0x01, 2, {0x01, 0x0A, 0x0C}, 0},
      {"the drive's initialisation fails", false, 0x0A, 2, {0x01, 0x0A}, 0xFFFFFFFFu},
      {"the unmute fails", false, 0x0C, 2, {0x01, 0x0A, 0x0C}, 0xFFFFFFFFu},
      {"the last completion is an error", false, 0, 5, {0x01, 0x0A, 0x0C}, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(init_part());
    wire_fake_ports(h);
    write_tables(h);
    h.write32(st::kDataCallback, 0x80017400u);
    h.write32(st::kCompletionCallback, 0x80017300u);
    h.write32(st::kStatus, 0x12);
    h.write8(st::kLastCommand, 0x1B);
    h.write8(st::kModeByte, 0xA0);
    for (const uint32_t s : {kStringOutput, kGameFormattedPrint, kIrqCallStart, kIrqCallSetHandler}) h.stub(s, 0);
    std::vector<uint32_t> issued;
    h.stub(kCdIssueCommand, [&](CPUState& cpu) {
      issued.push_back(cpu.gpr[a0]);
      if (cpu.gpr[a0] == 0x01 && issued.size() == 1) h.write32(st::kStatus, c.lid_open ? 0x10 : 0x02);
      cpu.gpr[v0] = cpu.gpr[a0] == c.failing ? 0xFFFFFFFFu : 0;
    });
    h.stub(kCdWaitCompletion, c.final_state);
    const HwRun run = h.call(kCdInit);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(issued, c.commands);
    for (const auto& call : calls_to(run, kCdIssueCommand)) {
      EXPECT_EQ(call.a[1], 0u);
      EXPECT_EQ(call.a[2], 0u);
      EXPECT_EQ(call.a[3], 0u);
    }
    // The banner, the state cleared, the handler on line 2, then the drive.
    const std::vector<uint32_t> head = {kStringOutput, kGameFormattedPrint, kIrqCallStart, kIrqCallSetHandler};
    const std::vector<uint32_t> targets = call_targets(run);
    EXPECT_EQ(std::vector<uint32_t>(targets.begin(), targets.begin() + 4), head);
    EXPECT_EQ(run.calls[0].a[0], 0x80011C44u);
    EXPECT_EQ(run.calls[1].a[0], 0x80011C50u);
    EXPECT_EQ(run.calls[1].a[1], st::kBanner);
    EXPECT_EQ(run.calls[3].a[0], 2u);
    EXPECT_EQ(run.calls[3].a[1], kCdInterruptHandler);
    EXPECT_EQ(calls_to(run, kCdWaitCompletion).size(), c.failing == 0x0A || c.failing == 0x0C ? 0u : 1u);
    EXPECT_EQ(h.read32(st::kDataCallback), 0u);
    EXPECT_EQ(h.read32(st::kCompletionCallback), 0u);
    EXPECT_EQ(h.read8(st::kModeByte), 0u);
    EXPECT_EQ(h.read32(kFakeDelay), 0x1325u);
    EXPECT_EQ(h.read8(st::kCommandState), 2u);
  }
}

// The whole start against the console's controller without a disc: the lid
// reads open (the status is asked twice), the drive's initialisation is
// acknowledged and completes a while later, the unmute is acknowledged and
// the final completion wait finds it complete.
TEST(CdInitialisation, TheWholeStartAgainstTheControllerWithoutADisc) {
  HwHarness h(parts({"cd_initialisation", "cd_command_issue", "cd_waits", "cd_interrupt_decoding"}));
  setup(h);
  write_tables(h, {{0x01, false, false, true, 0}, {0x0A, true, false, false, 0}});
  const uint32_t handlers[5] = {kCdCauseDataReady, kCdCauseComplete, kCdCauseAcknowledge, kCdCauseDataEnd,
                                kCdCauseError};
  for (uint32_t i = 0; i < 5; i++) h.write32(kCauseTable + 4 * i, handlers[i]);
  for (const uint32_t s : {kStringOutput, kGameFormattedPrint, kIrqCallStart, kIrqCallSetHandler}) h.stub(s, 0);
  h.stub(kVblankWait, 100);      // time stands still: only the pass count could end a wait
  h.stub(kIrqDispatching, 1);    // inside the dispatcher: the waits drain the controller
  const HwRun run = h.call(kCdInit);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(writes_to(run, kCdPort1), (std::vector<uint32_t>{0x01, 0x01, 0x0A, 0x0C}));
  EXPECT_TRUE(calls_to(run, kCdResetController).empty());  // no time-out
  EXPECT_EQ(h.read32(st::kStatus), 0x10u);
  EXPECT_EQ(h.read32(st::kLidOpenings), 1u);
  EXPECT_EQ(h.read8(st::kLastCommand), 0x0Cu);
  EXPECT_EQ(h.read8(st::kCommandState), 2u);
  EXPECT_EQ(h.read8(cd_result::kCommand), 0x10u);
}

TEST(CdInitialisation, RestartsEndAsTheFirstRun) {
  HwHarness h(init_part());
  wire_fake_ports(h);
  write_tables(h);
  for (const uint32_t s : {kStringOutput, kGameFormattedPrint, kIrqCallStart, kIrqCallSetHandler}) h.stub(s, 0);
  h.stub(kCdIssueCommand, [&h](CPUState& cpu) {
    if (cpu.gpr[a0] == 0x01) h.write32(st::kStatus, 0x10);
    cpu.gpr[v0] = 0;
  });
  h.stub(kCdWaitCompletion, 2);
  const auto report = h.call_restarting(kCdInit);
  EXPECT_GE(report.restarts, 8u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace cd_initialisation_test
