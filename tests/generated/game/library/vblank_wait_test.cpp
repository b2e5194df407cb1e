// The vertical-blank wait and time base: queries change nothing, waits end
// after the blanks their mode asks for and set the new reference, the poll's
// time-out path and its per-pass cost, the interlaced field wait.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace vblank_wait_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kGpuStatusPtr = 0x800A45C0u, kCounterPtr = 0x800A45C4u, kLastTicks = 0x800A45C8u,
                   kLastCount = 0x800A45CCu;
constexpr uint32_t kStatus = 0x80120000u, kCounter = 0x80120010u;  // RAM stand-ins for the two registers

// A machine where every no-snapshot safe point of the poll (and of the field
// wait) is one vertical blank: the count grows and the field flag flips.
struct Display {
  HwHarness* hp = nullptr;
  std::unique_ptr<HwHarness> h;
  bool blanks = true;
  explicit Display(uint32_t status = 0) {
    HwHarnessOptions opt;
    opt.on_loop_point = [this](uint32_t) {
      if (!blanks || !hp) return;
      hp->write32(kGameVblankCount, hp->read32(kGameVblankCount) + 1);
      hp->write32(kStatus, hp->read32(kStatus) ^ 0x80000000u);
    };
    h = std::make_unique<HwHarness>(
        std::vector<const HwFunction*>{test_support::hw_function("func_800847E0"),
                                       test_support::hw_function("func_80084958")},
        opt);
    hp = h.get();
    h->write32(kGpuStatusPtr, kStatus);
    h->write32(kCounterPtr, kCounter);
    h->write32(kStatus, status);
    h->stub(kStringOutput, 0);
    h->stub(kB0Call5B, 0);
    h->stub(kC0Call0A, 0);
  }
};

TEST(GameLibVblankWait, QueriesReturnTheCountOrTheTicksAndChangeNothing) {
  struct Case {
    uint32_t mode, counter, last, result;
  } cases[] = {{0xFFFFFFFFu, 0, 0, 77},       {0x80000000u, 0, 0, 77},          {1, 0x1234, 0x1000, 0x234},
               {1, 0x00010005u, 0xFFF0, 0x15}, {1, 0xABCD0010u, 0x0010, 0}};  // wraps mod 65536
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Display d;
    d.h->write32(kGameVblankCount, 77);
    d.h->write32(kCounter, c.counter);
    d.h->write32(kLastTicks, c.last);
    d.h->write32(kLastCount, 70);
    const HwRun run = d.h->call(kVblankWait, {c.mode});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(d.h->read32(kLastTicks), c.last);
    EXPECT_EQ(d.h->read32(kLastCount), 70u);
    EXPECT_TRUE(run.calls.empty());
  }
}

TEST(GameLibVblankWait, WaitsEndAfterTheBlanksTheirModeAsksFor) {
  struct Case {
    uint32_t mode, reference, count_at_call, count_after;
  } cases[] = {
      {0, 100, 100, 101},  // at least one blank
      {2, 100, 100, 102},  // just after a wait: two blanks
      {2, 100, 101, 102},  // one blank late: one
      {3, 100, 105, 106},  // long late: the one blank of the second phase
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " count " << c.count_at_call);
    Display d;
    d.h->write32(kLastCount, c.reference);
    d.h->write32(kGameVblankCount, c.count_at_call);
    d.h->write32(kCounter, 0x500);
    d.h->write32(kLastTicks, 0x100);
    const HwRun run = d.h->call(kVblankWait, {c.mode});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0x400u);  // the ticks measured on entry
    EXPECT_EQ(d.h->read32(kGameVblankCount), c.count_after);
    EXPECT_EQ(d.h->read32(kLastCount), c.count_after);
    EXPECT_EQ(d.h->read32(kLastTicks), 0x500u);
    // The two polls (a function under test) and no time-out.
    ASSERT_EQ(run.calls.size(), 2u);
    for (const auto& call : run.calls) EXPECT_EQ(call.target, kVblankPoll);
    EXPECT_EQ(run.calls[1].a[0], c.count_after);
    EXPECT_EQ(run.calls[1].a[1], 1u);
  }
}

TEST(GameLibVblankWait, AnInterlacedDisplayWaitsForTheFieldFlagToChange) {
  Display d(0x00400000u);
  d.h->write32(kLastCount, 10);
  d.h->write32(kGameVblankCount, 10);
  const HwRun run = d.h->call(kVblankWait, {0});
  ASSERT_TRUE(run.completed);
  // One blank flips the flag once: the field wait ends at once after it.
  EXPECT_EQ(d.h->read32(kGameVblankCount), 11u);
  EXPECT_EQ(d.h->read32(kStatus) >> 31, 1u);
}

TEST(GameLibVblankWait, APollThatRunsOutPrintsAndMakesTheTwoKernelCalls) {
  Display d;
  d.blanks = false;
  d.h->write32(kGameVblankCount, 5);
  const HwRun run = d.h->call(kVblankPoll, {6, 0});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 3u);
  EXPECT_EQ(run.calls[0].target, kStringOutput);
  EXPECT_EQ(run.calls[0].a[0], 0x80011C84u);
  EXPECT_EQ(run.calls[1].target, kB0Call5B);
  EXPECT_EQ(run.calls[1].a[0], 0u);
  EXPECT_EQ(run.calls[2].target, kC0Call0A);
  EXPECT_EQ(run.calls[2].a[0], 3u);
  EXPECT_EQ(run.calls[2].a[1], 0u);
  EXPECT_EQ(d.h->read32(HwHarness::kStackTop - 32 + 16), 0xFFFFFFFFu);  // the budget's last value
  // A count already at the target returns without a poll.
  d.h->write32(kGameVblankCount, 6);
  EXPECT_TRUE(d.h->call(kVblankPoll, {6, 0}).calls.empty());
}

TEST(GameLibVblankWait, EachPollPassCostsAtLeastTheGuestLoopsInstructions) {
  // Budget 1 allows 32768 more passes than budget 0: their cost per pass must
  // be at least the guest loop's eleven instructions.
  uint64_t spent[2] = {};
  uint32_t passes[2] = {};
  for (uint32_t budget = 0; budget < 2; budget++) {
    Display d;
    d.blanks = false;
    d.h->write32(kGameVblankCount, 5);
    const HwRun run = d.h->call(kVblankPoll, {6, budget});
    ASSERT_TRUE(run.completed);
    spent[budget] = run.cycles;
    passes[budget] = run.loop_points;
    EXPECT_EQ(run.calls.size(), 3u);
  }
  EXPECT_EQ(passes[1] - passes[0], 32768u);
  EXPECT_GE((spent[1] - spent[0]) / 32768, 11u);
}

}  // namespace vblank_wait_test
