// The pair set-up (what it stores, what the first clear already sees, the
// current half written last) and the timing getters.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace pair_set_up_and_timing_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPair = 0x80110000u, kTableA = 0x80111000u, kTableB = 0x80112000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_2d/pair_set_up_and_timing"); }

TEST(GameOtPairSetUp, FillsBothHalvesClearsAThenBAndSelectsHalfZeroLast) {
  struct Case {
    uint32_t exponent, e5, e6, stored, count, want5, want6;
  } cases[] = {{8, 1, 2, 8, 256, 1, 2},
               {0x10008u, 0x12345u, 0xFFFF8000u, 8, 256, 0x2345, 0x8000},
               {0, 0, 0, 0, 1, 0, 0},
               {33, 7, 9, 33, 2, 7, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exponent);
    HwHarness h(all());
    h.write32(kPair + 40, 0xDEADu);
    std::vector<uint32_t> current_at_clear, count_at_clear;
    h.stub(kClearOrderingTable, [&](CPUState& cpu) {
      current_at_clear.push_back(h.read32(kPair + 40));
      count_at_clear.push_back(h.read32(kPair + 28));
      cpu.gpr[v0] = cpu.gpr[a0] + 4 * cpu.gpr[a1] - 4;
    });
    const HwRun run = h.call(kSetUpOtPair, {kPair, kTableA, kTableB, c.exponent}, {c.e5, c.e6});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    const uint32_t want[12] = {c.stored, kTableA, c.want5, c.want6, kTableA, c.stored,
                               kTableB, c.want5, c.want6, kTableB, kPair, c.count};
    for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(h.read32(kPair + 4 * i), want[i]) << "+" << 4 * i;
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].a[0], kTableA);
    EXPECT_EQ(run.calls[0].a[1], c.count);
    EXPECT_EQ(run.calls[1].a[0], kTableB);
    EXPECT_EQ(run.calls[1].a[1], c.count);
    EXPECT_EQ(current_at_clear, (std::vector<uint32_t>{0xDEADu, 0xDEADu})) << "+40 is written last";
    EXPECT_EQ(count_at_clear[0], c.want5) << "the record is filled before the first clear";
  }
  HwHarness h(all());
  h.stub(kClearOrderingTable);
  const auto report = h.call_restarting(kSetUpOtPair, {kPair, kTableA, kTableB, 8}, {3, 4});
  EXPECT_GT(report.restarts, 1u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameTimingGetters, ReturnTheirWordsUnchanged) {
  struct Case {
    uint32_t entry, word;
  } cases[] = {{kGetLastDrawTime, kLastDrawTime}, {kGetFlipStartTime, kFlipStartTime}, {kGetFrameVblanks, kFrameStepCount}};
  for (const Case& c : cases) {
    HwHarness h(all());
    h.write32(kLastDrawTime, 0x11);
    h.write32(kFlipStartTime, 0x22);
    h.write32(kFrameStepCount, 0x33);
    h.write32(c.word, 0xFFFFFFFFu);
    const HwRun run = h.call(c.entry);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  }
}

}  // namespace pair_set_up_and_timing_test
