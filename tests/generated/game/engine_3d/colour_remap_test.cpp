// The two remap setters: the worked examples, wrapped products, negative
// arguments stored as their halfwords, the band setter's whole product.
// (The rules themselves are exercised through the emitters.)
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace colour_remap_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_3d/colour_remap"); }

TEST(Engine3dRampRemapSetter, StoresTheBlock) {
  struct Case {
    uint32_t hi, lo, out;
    uint16_t want[5];  // hi, lo, out, product, span
  } const cases[] = {
      {200, 40, 255, {200, 40, 255, 40800, 160}},
      {200, 40, 300, {200, 40, 300, 48000, 160}},
      {340, 40, 255, {340, 40, 255, 10964, 300}},  // 76500 wrapped
      {0xFFFFFFFFu, 0x10005u, 0x80000003u, {0xFFFF, 5, 3, 0xFFEE, 0xFFFA}},  // low halves only
      {0, 0, 0, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hi);
    HwHarness h(all());
    for (uint32_t k = 0; k < 12; k += 2) h.write16(kRampRemap + k, 0xEEEE);
    const HwRun run = h.call(kSetRampRemap, {c.hi, c.lo, c.out});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(h.read16(kRampRemap + 2 * k), c.want[k]) << k;
    EXPECT_EQ(h.read16(kRampRemap + 10), 0xEEEEu);
  }
}

TEST(Engine3dBandRemapSetter, StoresTheBlockAndReturnsTheWholeProduct) {
  struct Case {
    uint32_t centre, width, peak;
    uint16_t want[4];
    uint32_t v0;
  } const cases[] = {
      {128, 64, 255, {128, 64, 255, 16320}, 16320},
      {128, 300, 255, {128, 300, 255, 10964}, 76500},
      {0xFFFFFFFFu, 2, 0xFFFFFFFDu, {0xFFFF, 2, 0xFFFD, 0xFFFA}, 0xFFFFFFFAu},
      {0x12345, 0x10002, 3, {0x2345, 2, 3, 6}, 0x30006},  // the full registers multiply
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v0);
    HwHarness h(all());
    for (uint32_t k = 0; k < 10; k += 2) h.write16(kBandRemap + k, 0xEEEE);
    const HwRun run = h.call(kSetBandRemap, {c.centre, c.width, c.peak});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.v0);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(h.read16(kBandRemap + 2 * k), c.want[k]) << k;
    EXPECT_EQ(h.read16(kBandRemap + 8), 0xEEEEu);
  }
}

}  // namespace colour_remap_test
