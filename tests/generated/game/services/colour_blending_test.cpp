// Colour blending: the triple fill, the blend's worked examples and ends
// (weights 0 and the total, a total of 0 writing nothing), and the 15-bit
// pack with bit 15 dropped.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace colour_blending_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kA = 0x80140000u, kB = 0x80140010u, kOut = 0x80140020u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/services/colour_blending"); }

TEST(GameColourBlending, TriplesBlendByWeightOverTotal) {
  struct Case {
    std::vector<uint8_t> a, b;
    uint32_t weight, total;
    std::vector<uint8_t> want;
  } cases[] = {
      {{0, 0, 0}, {31, 31, 31}, 1, 2, {15, 15, 15}},
      {{10, 20, 30}, {200, 100, 0}, 0, 46, {10, 20, 30}},
      {{10, 20, 30}, {200, 100, 0}, 46, 46, {200, 100, 0}},
      {{10, 20, 30}, {200, 100, 0}, 0x10000u | 23, 46, {105, 60, 15}},
      {{10, 20, 30}, {200, 100, 0}, 5, 0, {0xAA, 0xAA, 0xAA}},  // a total of 0 writes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.weight << "/" << c.total);
    HwHarness h(all());
    h.write_bytes(kA, c.a);
    h.write_bytes(kB, c.b);
    h.write_bytes(kOut, {0xAA, 0xAA, 0xAA, 0xAA});
    const HwRun run = h.call(kBlendTriples, {kA, kB, kOut, c.weight}, {0xFFFF0000u | c.total});
    ASSERT_TRUE(run.completed) << run.missing;
    std::vector<uint8_t> want = c.want;
    want.push_back(0xAA);
    EXPECT_EQ(h.read_bytes(kOut, 4), want);
    if (c.total) {
      EXPECT_EQ(run.reg(t0), c.total);
      EXPECT_EQ(run.reg(a0), c.weight & 0xFFFFu);
    }
  }
  HwHarness h(all());
  ASSERT_TRUE(h.call(kFillByteTriple, {kOut, 0x1FF, 0x12, 0x334}).completed);
  EXPECT_EQ(h.read_bytes(kOut, 3), (std::vector<uint8_t>{0xFF, 0x12, 0x34}));
}

TEST(GameColourBlending, FifteenBitColoursSplitBlendAndPack) {
  struct Case {
    uint32_t c0, c1, weight, total, want;
  } cases[] = {{0x0000, 0x7FFF, 23, 46, 0x3DEF},
               {0x452D, 0x7FFF, 0, 46, 0x452D},
               {0x452D, 0x7FFF, 46, 46, 0x7FFF},
               {0x8000 | 0x1234, 0x1234, 3, 31, 0x1234},  // bit 15 dropped
               {0x10000u | 0x001F, 0x7C00, 0x20000u | 31, 0x10000u | 31, 0x7C00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.c0 << " " << c.c1);
    HwHarness h(all());
    const HwRun run = h.call(kBlendColours, {c.c0, c.c1, c.weight, c.total});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.want);
  }
  HwHarness h(all());
  const auto report = h.call_restarting(kBlendColours, {0x452D, 0x7FFF, 20, 46});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace colour_blending_test
