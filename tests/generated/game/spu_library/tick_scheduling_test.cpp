// The sequencer tick's scheduling: each mode's counter programming and
// handler, the no-timer flag, the vertical-blank chain and the callback form,
// the two entries, the chained handler and the half-rate handler.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace tick_scheduling_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPrevious = 0x800A5784u, kCallbackFlag = 0x800A5788u, kHalfRate = 0x800A5789u,
                   kSource = 0x800A578Au, kToggle = 0x800A578Cu;
constexpr uint32_t kTick = 0x80131000u, kOldHandler = 0x80135000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/tick_scheduling"); }

void stub_all(HwHarness& h) {
  for (uint32_t t : {kEnterCritical, kExitCritical, kIrqCallSetFrameCallback, kRootCounterClear, kRootCounterStart})
    h.stub(t, 1);
  h.stub(kIrqCallSetHandler, kOldHandler);
}

void prepare(HwHarness& h, uint32_t mode, uint32_t no_timer) {
  h.write32(kTickMode, mode);
  h.write32(kNoTimerFlag, no_timer);
  h.write32(kSeqTickFunction, kTick);
  h.write32(kPrevious, 0x5555u);
  h.write32(kCallbackFlag, 0x55555555u);  // the three bytes and the toggle's neighbour
  stub_all(h);
}

struct Expect {
  uint32_t mode, no_timer, a0;
  std::vector<uint32_t> targets;
  uint32_t id, target;           // the counter start's arguments, where it runs
  uint32_t source, handler;      // the installing call's arguments
  uint32_t callback, half, src;  // the bytes left
};

TEST(SpuTickScheduling, EveryModeProgramsAndInstallsItsSource) {
  const uint32_t enter = kEnterCritical, leave = kExitCritical, clr = kRootCounterClear, start = kRootCounterStart,
                 set = kIrqCallSetHandler;
  const Expect cases[] = {
      {0, 0, 1, {}, 0, 0, 0, 0, 0, 0, 127},
      {2, 0, 1, {enter, clr, start, set, leave}, 0xF2000002u, 17640, 6, kTick, 0, 0, 6},
      {3, 0, 1, {enter, clr, start, set, leave}, 0xF2000002u, 35280, 6, kTick, 0, 0, 6},
      {50, 0, 1, {enter, clr, start, set, leave}, 0xF2000002u, 42336, 6, kHalfRateTick, 0, 1, 6},
      {60, 0, 1, {enter, clr, start, set, leave}, 0xF2000002u, 35280, 6, kHalfRateTick, 0, 1, 6},
      {70, 0, 1, {enter, clr, start, set, leave}, 0xF2000002u, 60480, 6, kTick, 0, 0, 6},
      {240, 0, 0, {enter, clr, start, set, leave}, 0xF2000002u, 17640, 6, kTick, 0, 0, 6},
      {50, 1, 1, {}, 0, 0, 0, 0, 0, 0, 6},
      {0xFFFFFFFFu, 1, 1, {}, 0, 0, 0, 0, 0, 0, 6},
      {5, 0, 1, {enter, clr, start, set, set, leave}, 0xF2000003u, 1, 0, kChainedVblankTick, 0, 0, 0},
      {5, 0, 0, {enter, kIrqCallSetFrameCallback, leave}, 0, 0, 0, 0, 1, 0, 0},
  };
  for (const Expect& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " no-timer " << c.no_timer << " a0 " << c.a0);
    HwHarness h(all());
    prepare(h, c.mode, c.no_timer);
    const HwRun run = h.call(kScheduleSeqTick, {c.a0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_GE(run.cycles, 2000u);  // the busy wait's thousand passes
    ASSERT_EQ(run.calls.size(), c.targets.size());
    for (size_t i = 0; i < c.targets.size(); i++) {
      EXPECT_EQ(run.calls[i].target, c.targets[i]) << i;
    }
    for (const auto& call : run.calls) {
      if (call.target == kRootCounterClear) {
        EXPECT_EQ(call.a[0], c.id);
      }
      if (call.target == kRootCounterStart) {
        EXPECT_EQ(call.a[0], c.id);
        EXPECT_EQ(call.a[1], c.target);
        EXPECT_EQ(call.a[2], 0x1000u);
      }
      if (call.target == kIrqCallSetFrameCallback) {
        EXPECT_EQ(call.a[0], kTick);
      }
    }
    if (!run.calls.empty() && run.calls[run.calls.size() - 2].target == kIrqCallSetHandler) {
      const auto& install = run.calls[run.calls.size() - 2];
      EXPECT_EQ(install.a[0], c.source);
      EXPECT_EQ(install.a[1], c.handler);
    }
    EXPECT_EQ(h.read8(kCallbackFlag), c.callback);
    EXPECT_EQ(h.read8(kHalfRate), c.half);
    EXPECT_EQ(h.read8(kSource), c.src);
    EXPECT_EQ(h.read8(kToggle - 1), 0x55u);
    // The vertical-blank chain keeps the handler that was there before.
    const bool chained = c.mode == 5 && c.a0 != 0;
    EXPECT_EQ(h.read32(kPrevious), chained ? kOldHandler : 0u);
    if (chained) {
      EXPECT_EQ(run.calls[3].a[0], 0u);
      EXPECT_EQ(run.calls[3].a[1], 0u);
    }
  }
  HwHarness h(all());
  prepare(h, 5, 0);
  const auto report = h.call_restarting(kScheduleSeqTick, {1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuTickScheduling, EntriesPassTheirArgument) {
  for (auto [entry, arg] : {std::pair{kScheduleSeqTickTimer, 1u}, std::pair{kScheduleSeqTickCallback, 0u}}) {
    HwHarness h(all());
    prepare(h, 0, 0);
    const HwRun run = h.call(entry, {0x77u});
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kScheduleSeqTick);
    EXPECT_EQ(run.calls[0].a[0], arg);
  }
}

TEST(SpuTickScheduling, ChainedAndHalfRateHandlers) {
  HwHarness h(all());
  h.write32(kSeqTickFunction, kTick);
  h.stub(kTick, 0);
  h.stub(kOldHandler, 0);
  h.write32(kPrevious, kOldHandler);
  HwRun run = h.call(kChainedVblankTick);
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kOldHandler);
  EXPECT_EQ(run.calls[1].target, kTick);
  h.write32(kPrevious, 0);
  run = h.call(kChainedVblankTick);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kTick);
  // Six interrupts, three ticks: the second, fourth and sixth.
  h.write32(kToggle, 0);
  std::vector<size_t> ticks;
  for (int i = 0; i < 6; i++) ticks.push_back(h.call(kHalfRateTick).calls.size());
  EXPECT_EQ(ticks, (std::vector<size_t>{0, 1, 0, 1, 0, 1}));
  const auto report = h.call_restarting(kHalfRateTick);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace tick_scheduling_test
