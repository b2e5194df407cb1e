// The CD-ROM core's three waits: single passes, what each hands over and
// clears, the data end reported twice, draining inside the dispatcher (the
// callbacks per decoded event, data first; a zero callback skipped; the index
// bits written back), no port touched outside it, the time-outs with each
// wait's name, and the cost of a pass.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/mdec_cdrom/cd_result.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/mdec_cdrom/cd_fixture.h"
#include "tests/support/hw_harness.h"

namespace cd_waits_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kResult = 0x80130010u;
constexpr uint32_t kCompletion = 0x80017300u, kData = 0x80017400u;

std::vector<const HwFunction*> waits() { return parts({"cd_waits"}); }

struct Waits {
  HwHarness& h;
  uint32_t count = 500, blanks = 0, dispatching = 0;
  // What the stubbed decoder reports, one event per call: the state bytes it
  // sets and its result; 0 when the queue is empty.
  struct Event {
    uint32_t result, command_state, data_state;
  };
  std::deque<Event> events;
  explicit Waits(HwHarness& harness) : h(harness) {
    wire_fake_ports(h);
    write_tables(h);
    clear_state(h);
    h.stub(kGameFormattedPrint, 0);
    h.stub(kStringOutput, 0);
    h.stub(kCdResetController, 0);
    h.stub(kCompletion, 0);
    h.stub(kData, 0);
    h.stub(kVblankWait, [this](CPUState& c) {
      count += blanks;
      c.gpr[v0] = count;
    });
    h.stub(kIrqDispatching, [this](CPUState& c) { c.gpr[v0] = dispatching; });
    h.stub(kCdDecodeInterrupt, [this](CPUState& c) {
      c.gpr[v0] = 0;
      if (events.empty()) return;
      const Event e = events.front();
      events.pop_front();
      h.write8(st::kCommandState, e.command_state);
      h.write8(st::kDataState, e.data_state);
      c.gpr[v0] = e.result;
    });
    h.write_bytes(cd_result::kCommand, {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7});
    h.write_bytes(cd_result::kData, {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7});
    h.write_bytes(cd_result::kDataEnd, {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7});
    h.write_bytes(kResult, std::vector<uint8_t>(8, 0xEE));
  }
};

std::vector<uint8_t> block(uint8_t first) {
  std::vector<uint8_t> b;
  for (uint8_t i = 0; i < 8; i++) b.push_back(static_cast<uint8_t>(first + i));
  return b;
}

TEST(CdWaits, TheCompletionWaitHandsOverTwoOrFive) {
  struct Case {
    uint32_t state, result_address, mode;
    uint32_t result, state_after;
    bool copied;
  } cases[] = {
      {2, kResult, 0, 2, 2, true},  {5, kResult, 0, 5, 2, true}, {5, 0, 0, 5, 2, false},
      {0, kResult, 1, 0, 0, false}, {3, kResult, 1, 0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    HwHarness h(waits());
    Waits w(h);
    h.write8(st::kCommandState, c.state);
    const HwRun run = h.call(kCdWaitCompletion, {c.mode, c.result_address});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read8(st::kCommandState), c.state_after);
    EXPECT_EQ(h.read_bytes(kResult, 8), c.copied ? block(0xC0) : std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(calls_to(run, kVblankWait).size(), 2u);  // the start and one pass
    EXPECT_EQ(h.read32(st::kWaitName), 0x80011BD8u);
  }
}

// After a data end (both bytes 4) the first data wait reports the data-end
// block, the second the data block, the third (one pass) nothing.
TEST(CdWaits, TheDataWaitReportsTheDataEndThenTheData) {
  HwHarness h(waits());
  Waits w(h);
  h.write8(st::kDataEndState, 4);
  h.write8(st::kDataState, 4);
  HwRun run = h.call(kCdWaitCommand, {0, kResult});
  EXPECT_EQ(run.reg(v0), 4u);
  EXPECT_EQ(h.read_bytes(kResult, 8), block(0xE0));
  EXPECT_EQ(h.read8(st::kDataEndState), 0u);
  EXPECT_EQ(h.read8(st::kDataState), 4u);
  run = h.call(kCdWaitCommand, {0, kResult});
  EXPECT_EQ(run.reg(v0), 4u);
  EXPECT_EQ(h.read_bytes(kResult, 8), block(0xD0));
  EXPECT_EQ(h.read8(st::kDataState), 0u);
  run = h.call(kCdWaitCommand, {1, kResult});
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read32(st::kWaitName), 0x80011BE0u);
  for (const uint32_t state : {1u, 5u}) {
    h.write8(st::kDataState, state);
    run = h.call(kCdWaitCommand, {1, 0});  // no block: still cleared
    EXPECT_EQ(run.reg(v0), state);
    EXPECT_EQ(h.read8(st::kDataState), 0u);
  }
}

TEST(CdWaits, TheTransferWaitWatchesOnlyTheChannel) {
  struct Case {
    uint32_t control, mode, result;
  } cases[] = {{0x00000000u, 0, 0}, {0xFEFFFFFFu, 1, 0}, {0x01000000u, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    HwHarness h(waits());
    Waits w(h);
    w.dispatching = 1;
    h.write32(kFakeDmaControl, c.control);
    h.write8(st::kCommandState, 0);
    const HwRun run = h.call(kCdWaitTransfer, {c.mode});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(call_targets(run), (std::vector<uint32_t>{kVblankWait, kVblankWait}));
    EXPECT_EQ(h.read32(st::kWaitName), 0x80011C5Cu);
  }
}

// Inside the dispatcher the waits decode the controller themselves: per
// event the data callback (bit 2) before the completion callback (bit 1),
// a zero callback skipped, the loop on until the decoder returns 0.
TEST(CdWaits, InsideTheDispatcherTheWaitsDrainTheController) {
  for (const uint32_t wait : {kCdWaitCompletion, kCdWaitCommand}) {
    SCOPED_TRACE(wait);
    HwHarness h(waits());
    Waits w(h);
    w.dispatching = 1;
    h.write32(st::kCompletionCallback, kCompletion);
    h.write32(st::kDataCallback, kData);
    h.write8(st::kCommandState, 0);
    h.write32(kFakeIndex, 0x1A);  // index bits 2
    w.events = {{cd_result::kEventCommand | cd_result::kEventData, 5, 5}, {cd_result::kEventPending, 3, 5},
                {cd_result::kEventData, 3, 1}, {cd_result::kEventCommand, 2, 1}};
    const HwRun run = h.call(wait, {0, kResult});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(call_targets(run),
              (std::vector<uint32_t>{kVblankWait, kVblankWait, kIrqDispatching, kCdDecodeInterrupt, kData,
                                     kCompletion, kCdDecodeInterrupt, kCdDecodeInterrupt, kData,
                                     kCdDecodeInterrupt, kCompletion, kCdDecodeInterrupt}));
    const auto data = calls_to(run, kData);
    EXPECT_EQ(data[0].a[0], 5u);
    EXPECT_EQ(data[1].a[0], 1u);
    EXPECT_EQ(data[0].a[1], cd_result::kData);
    const auto completion = calls_to(run, kCompletion);
    EXPECT_EQ(completion[0].a[0], 5u);
    EXPECT_EQ(completion[1].a[0], 2u);
    EXPECT_EQ(completion[1].a[1], cd_result::kCommand);
    EXPECT_EQ(h.read32(kFakeIndex), 2u);
    EXPECT_EQ(run.reg(v0), wait == kCdWaitCompletion ? 2u : 1u);

    // A zero callback word is skipped and the draining goes on.
    h.write32(st::kDataCallback, 0);
    h.write8(st::kCommandState, 0);
    w.events = {{cd_result::kEventCommand | cd_result::kEventData, 2, 1}};
    const HwRun again = h.call(wait, {1, 0});
    EXPECT_EQ(call_targets(again), (std::vector<uint32_t>{kVblankWait, kVblankWait, kIrqDispatching,
                                                          kCdDecodeInterrupt, kCompletion, kCdDecodeInterrupt}));
  }
}

TEST(CdWaits, OutsideTheDispatcherNoPortIsTouched) {
  for (const uint32_t wait : {kCdWaitCompletion, kCdWaitCommand}) {
    HwHarness h(waits());
    Waits w(h);
    h.write8(st::kCommandState, 0);
    h.write32(kFakeIndex, 0x1A);
    const HwRun run = h.call(wait, {1, kResult});
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_TRUE(calls_to(run, kCdDecodeInterrupt).empty());
    EXPECT_EQ(h.read32(kFakeIndex), 0x1Au);
  }
}

TEST(CdWaits, EachWaitTimesOutWithItsName) {
  struct Case {
    uint32_t wait, name;
  } cases[] = {{kCdWaitCompletion, 0x80011BD8u}, {kCdWaitCommand, 0x80011BE0u}, {kCdWaitTransfer, 0x80011C5Cu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    HwHarness h(waits());
    Waits w(h);
    w.blanks = 961;  // each query 961 blanks on: the first pass is past the deadline
    h.write8(st::kCommandState, 3);
    h.write8(st::kDataState, 0);
    h.write32(kFakeDmaControl, 0x01000000u);
    h.write8(st::kLastCommand, 0x1B);
    const HwRun run = h.call(c.wait, {0, kResult});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(call_targets(run), (std::vector<uint32_t>{kVblankWait, kVblankWait, kStringOutput, kGameFormattedPrint,
                                                        kCdResetController}));
    const auto report = calls_to(run, kGameFormattedPrint);
    EXPECT_EQ(report[0].a[0], 0x80011B60u);
    EXPECT_EQ(report[0].a[1], c.name);
    EXPECT_EQ(report[0].a[2], command_name(0x1B));
    EXPECT_EQ(report[0].a[3], state_name(3));
    EXPECT_EQ(report[0].stack[0], state_name(0));
    EXPECT_EQ(h.read_bytes(kResult, 8), std::vector<uint8_t>(8, 0xEE));
  }
}

// The pass count bounds each wait: a pass costs at least the guest loop's
// instructions besides its calls (20 for the waits that drain, 16 for the
// transfer wait).
TEST(CdWaits, APassCostsAtLeastTheLoopsInstructions) {
  struct Case {
    uint32_t wait, least;
  } cases[] = {{kCdWaitCompletion, 20}, {kCdWaitCommand, 20}, {kCdWaitTransfer, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    uint64_t spent[2] = {};
    const uint32_t passes[2] = {1, 101};
    for (int k = 0; k < 2; k++) {
      HwHarness h(waits());
      Waits w(h);
      uint32_t queries = 0;
      h.stub(kVblankWait, [&, k](CPUState& cpu) {
        if (++queries == 2) h.write32(st::kWaitSpins, 0x3C0001u - passes[k]);
        cpu.gpr[v0] = 100;
      });
      h.write8(st::kCommandState, 0);
      h.write32(kFakeDmaControl, 0x01000000u);
      const HwRun run = h.call(c.wait, {0, 0});
      ASSERT_EQ(run.reg(v0), 0xFFFFFFFFu);
      EXPECT_EQ(queries, 2 + passes[k]);
      spent[k] = run.cycles;
    }
    EXPECT_GE((spent[1] - spent[0]) / 100, c.least);
  }
}

TEST(CdWaits, RestartsEndAsTheFirstRun) {
  for (const uint32_t wait : {kCdWaitCompletion, kCdWaitCommand, kCdWaitTransfer}) {
    SCOPED_TRACE(wait);
    HwHarness h(waits());
    Waits w(h);
    w.dispatching = 1;
    h.write32(st::kCompletionCallback, kCompletion);
    h.write32(st::kDataCallback, kData);
    h.write8(st::kCommandState, 0);
    h.write32(kFakeDmaControl, 0x01000000u);
    // The decoder's events are reset by every run: a stand-in decoder that
    // reports from guest memory.
    h.write32(0x80130100u, 2);
    h.stub(kCdDecodeInterrupt, [&h](CPUState& c) {
      const uint32_t left = h.read32(0x80130100u);
      c.gpr[v0] = 0;
      if (left == 0) return;
      h.write32(0x80130100u, left - 1);
      h.write8(st::kCommandState, left == 1 ? 2 : 3);
      h.write8(st::kDataState, 1);
      c.gpr[v0] = 6;
    });
    h.stub(kVblankWait, [&h](CPUState& c) {
      h.write32(0x80130104u, h.read32(0x80130104u) + 1);
      c.gpr[v0] = h.read32(0x80130104u) / 2;
      if (h.read32(0x80130104u) == 6) h.write32(kFakeDmaControl, 0);
    });
    const auto report = h.call_restarting(wait, {0, kResult});
    EXPECT_GE(report.restarts, 3u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace cd_waits_test
