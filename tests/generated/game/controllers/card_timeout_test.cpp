// The card transfer's root counter 2 timeout on the machine's own counter:
// the start's stores and its clearing of the reached flags, the wraps the
// check gathers (0xFFFF reached, or the target with the reset bit), the
// wrap ticks it leaves unwritten otherwise, and 60 units lasting 480 clocks
// on either clock.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"

namespace card_timeout_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCount = 0x1F801120u, kMode = 0x1F801124u, kTarget = 0x1F801128u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/controllers/card_timeout"); }

TEST(GameCardTimeout, StartStoresTheRecordAndForgetsEarlierWraps) {
  HwHarness h(all());
  h.cpu().write_half(kMode, 0);
  h.cpu().write_half(kCount, 0xFFFF);  // wraps before the start reads the mode
  h.write32(kCardTimeoutWrapTicks, 0xDEAD);
  const HwRun start = h.call(kCardTimeoutStart, {145});
  ASSERT_TRUE(start.completed) << start.missing;
  EXPECT_EQ(h.read32(kCardTimeoutWrapTicks), 0u);
  EXPECT_EQ(h.read32(kCardTimeoutLength), 145u);
  const uint32_t begun = h.read32(kCardTimeoutStartCount);
  EXPECT_TRUE(begun >= 0xFFFFu || begun < 0x20u) << begun;
  // The wrap seen before the start is not counted again by the check.
  const HwRun check = h.call(kCardTimeoutExpired);
  ASSERT_TRUE(check.completed) << check.missing;
  EXPECT_EQ(check.reg(v0), 0u);
  EXPECT_EQ(h.read32(kCardTimeoutWrapTicks), 0u);
}

TEST(GameCardTimeout, CheckGathersOneWrapPerCall) {
  struct Case {
    const char* name;
    uint32_t mode, target, count, start, length, wrap_before;
    uint32_t expired, wrap_after;
  } cases[] = {
      // Start 0xFFF0, the count wrapping at once: elapsed 0x10000 + c - 0xFFF0, at least 16.
      {"wrap, length 2", 0x0000, 0, 0xFFFF, 0xFFF0, 2, 0, 1, 0x10000},
      {"wrap, length 40", 0x0000, 0, 0xFFFF, 0xFFF0, 40, 0, 0, 0x10000},
      // No flag: the wrap ticks are read, not written. On clock/8 the count stays put.
      {"no wrap, 8 short", 0x0200, 0, 0xFFF8, 0xFFF0, 10, 0, 0, 0},
      {"no wrap, ticks kept", 0x0200, 0, 0xFFF8, 0xFFF0, 70, 0x40, 1, 0x40},
      {"no wrap, ticks kept, short", 0x0200, 0, 0xFFF8, 0xFFF0, 100, 0x40, 0, 0x40},
      // Reset at the target 0x1000: elapsed 0x1000 + c - 0x0FF0.
      {"target reset, length 2", 0x0008, 0x1000, 0x0FFF, 0x0FF0, 2, 0, 1, 0x1000},
      {"target reset, length 40", 0x0008, 0x1000, 0x0FFF, 0x0FF0, 40, 0, 0, 0x1000},
      // The target reached without the reset bit is no wrap.
      {"target without reset", 0x0000, 0x1000, 0x0FFF, 0x0FF0, 20, 0x40, 0, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    h.cpu().write_half(kMode, c.mode);
    h.cpu().write_half(kTarget, c.target);
    h.cpu().write_half(kCount, c.count);
    h.write32(kCardTimeoutStartCount, c.start);
    h.write32(kCardTimeoutLength, c.length);
    h.write32(kCardTimeoutWrapTicks, c.wrap_before);
    const HwRun run = h.call(kCardTimeoutExpired);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.expired);
    EXPECT_EQ(h.read32(kCardTimeoutWrapTicks), c.wrap_after);
  }
}

// 60 units: 480 clocks on the system clock (limit 480 ticks) and on
// clock/8 (limit 60 ticks) alike.
TEST(GameCardTimeout, SixtyUnitsLast480ClocksOnEitherClock) {
  for (uint32_t mode : {0x0000u, 0x0200u}) {
    HwHarness h(all());
    pad_test_support::expect_sixty_units_last_480_clocks(h, kCardTimeoutStart, kCardTimeoutExpired, mode);
  }
}

}  // namespace card_timeout_test
