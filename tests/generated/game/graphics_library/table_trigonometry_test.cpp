// Table sine and cosine over a table of distinct entries (so the entry and
// its sign show): the worked angles, the limits of each range, negative
// angles and the reduced angle left in a0, and a sweep against the folding
// as described.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace table_trigonometry_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kSineTable = 0x8009EFF8u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/graphics_library/table_trigonometry"); }

int32_t T(uint32_t k) { return 0x100 + static_cast<int32_t>(k); }

void table(HwHarness& h) {
  for (uint32_t k = 0; k <= 1024; k++) h.write16(kSineTable + 2 * k, static_cast<uint32_t>(T(k)));
}

int32_t quadrant_sine(uint32_t x) {
  if (x <= 1024) return T(x);
  if (x <= 2048) return T(2048 - x);
  if (x <= 3072) return -T(x - 2048);
  return -T(4096 - x);
}
int32_t sine(int32_t a) {
  return a >= 0 ? quadrant_sine(static_cast<uint32_t>(a) & 0xFFF) : -quadrant_sine((0u - static_cast<uint32_t>(a)) & 0xFFF);
}
int32_t cosine(int32_t a) {
  const uint32_t x = (a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a)) & 0xFFF;
  if (x <= 1024) return T(1024 - x);
  if (x <= 2048) return -T(x - 1024);
  if (x <= 3072) return -T(3072 - x);
  return T(x - 3072);
}

TEST(GfxTableTrigonometry, TheWorkedAnglesTakeTheirEntries) {
  struct Case {
    int32_t angle, sine, cosine;
  } const cases[] = {
      {0, T(0), T(1024)},          {1024, T(1024), T(0)},       {2048, T(0), -T(1024)},
      {3072, -T(1024), -T(0)},     {4096, T(0), T(1024)},       {-1, -T(1), T(1023)},
      {-1024, -T(1024), T(0)},     {-2048, -T(0), -T(1024)},    {4095, -T(1), T(1023)},
      {1025, T(1023), -T(1)},      {2049, -T(1), -T(1023)},     {3073, -T(1023), T(1)},
      {INT32_MIN, -T(0), T(1024)}, {INT32_MAX, -T(1), T(1023)}, {5120, T(1024), T(0)},
  };
  HwHarness h(all());
  table(h);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const uint32_t a = static_cast<uint32_t>(c.angle);
    const uint32_t reduced = (c.angle < 0 ? 0u - a : a) & 0xFFF;
    HwRun run = h.call(kSine, {a});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(static_cast<int32_t>(run.reg(v0)), c.sine);
    EXPECT_EQ(run.reg(a0), reduced);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kSineQuadrant);
    run = h.call(kCosine, {a});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(static_cast<int32_t>(run.reg(v0)), c.cosine);
    EXPECT_EQ(run.reg(a0), reduced);
  }
}

TEST(GfxTableTrigonometry, EveryAngleOfTwoTurnsEachWayFollowsTheFolding) {
  HwHarness h(all());
  table(h);
  for (int32_t a = -8193; a <= 8193; a += 7) {
    ASSERT_EQ(static_cast<int32_t>(h.call(kSine, {static_cast<uint32_t>(a)}).reg(v0)), sine(a)) << a;
    ASSERT_EQ(static_cast<int32_t>(h.call(kCosine, {static_cast<uint32_t>(a)}).reg(v0)), cosine(a)) << a;
  }
  for (uint32_t x : {0u, 1024u, 1025u, 2048u, 2049u, 3072u, 3073u, 4095u})
    EXPECT_EQ(static_cast<int32_t>(h.call(kSineQuadrant, {x}).reg(v0)), quadrant_sine(x)) << x;
  const auto report = h.call_restarting(kSine, {static_cast<uint32_t>(-3000)});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace table_trigonometry_test
