// The serial timeout on root counter 2: a timeout of 60 units runs out after
// 480 clocks whatever the counter's clock, a reading below the start counts
// the target (or 0x10000) once, and the start's stores.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"

namespace serial_timeout_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCount = 0x1F801120u, kMode = 0x1F801124u, kTarget = 0x1F801128u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/controllers/serial_timeout"); }

TEST(PadLibSerialTimeout, SixtyUnitsAre480ClocksOnEitherClock) {
  {
    HwHarness h(all());
    const HwRun start = h.call(kSioTimeoutStart, {60});
    ASSERT_TRUE(start.completed) << start.missing;
    EXPECT_EQ(h.read32(kSioTimeoutLength), 60u);
    EXPECT_EQ(h.read32(kSioTimeoutStartCount), start.reg(v0));
  }
  for (uint32_t mode : {0x0000u, 0x0200u}) {
    HwHarness h(all());
    pad_test_support::expect_sixty_units_last_480_clocks(h, kSioTimeoutStart, kSioTimeoutExpired, mode);
  }
  HwHarness h(all());
  h.write32(kSioTimeoutLength, 0);
  h.write32(kSioTimeoutStartCount, 0);
  EXPECT_EQ(h.call(kSioTimeoutExpired).reg(v0), 1u);  // a length of 0 has run out at once
}

// A start above the current count: one wrap, by the target or 0x10000.
TEST(PadLibSerialTimeout, OneWrapCountsTheTarget) {
  struct Case {
    uint32_t target, length, expired;
  } cases[] = {{0x1000, 500, 1}, {0x1000, 520, 0}, {0, 8000, 1}, {0, 8200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    SCOPED_TRACE(c.length);
    HwHarness h(all());
    h.cpu().write_half(kMode, 0);
    h.cpu().write_half(kTarget, c.target);
    const uint32_t now = h.cpu().read_half(kCount);
    h.write32(kSioTimeoutStartCount, now + 16);
    h.write32(kSioTimeoutLength, c.length);
    const HwRun run = h.call(kSioTimeoutExpired);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.expired);
  }
}

}  // namespace serial_timeout_test
