// The jagged line: the single line of a count of 0 or 1 (with and without
// semi-transparency and its draw-mode packet), one link's step and blended
// colour, the big and small turns and their random calls, a zero length, a
// step length beyond 16 bits, and restarts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/engine_3d/trig_stubs.h"
#include "tests/support/hw_harness.h"

namespace jagged_line_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kEntry = 0x80120000u, kPackets = 0x80130000u;
constexpr uint32_t kOldLink = 0x00ABCDEFu;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_3d/jagged_line"); }

struct Line {
  int32_t x0, y0, x1, y1;
  uint32_t n;
  uint32_t start[3], end[3];
  uint32_t attribute;
};

// Square root and trigonometry as their routines give them; the bearing a
// constant; the random values in order.
void stubs(HwHarness& h, uint32_t bearing, std::vector<uint32_t> randoms) {
  h.write32(kPacketPointer, kPackets);
  h.write32(kEntry, 0x5A000000u | kOldLink);
  h.stub(kSquareRoot, [](CPUState& c) { c.gpr[v0] = static_cast<uint32_t>(std::sqrt(static_cast<double>(c.gpr[a0]))); });
  h.stub(kArctangent, bearing);
  auto next = std::make_shared<size_t>(0);
  h.stub(kRandom, [randoms, next](CPUState& c) { c.gpr[v0] = randoms.at((*next)++); });
  trig_stubs::install(h);
}

std::vector<uint32_t> stack_of(const Line& l) {
  return {static_cast<uint32_t>(l.y1), l.n,        l.start[0], l.start[1], l.start[2],
          l.end[0],                    l.end[1],   l.end[2],   l.attribute};
}

HwRun draw(HwHarness& h, const Line& l) {
  return h.call(kJaggedLine, {kEntry, static_cast<uint32_t>(l.x0), static_cast<uint32_t>(l.y0),
                              static_cast<uint32_t>(l.x1)},
                stack_of(l));
}

uint32_t xy(int32_t x, int32_t y) { return (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu); }

std::vector<uint32_t> targets(const HwRun& run, uint32_t target) {
  std::vector<uint32_t> sites;
  for (const auto& c : run.calls)
    if (c.target == target) sites.push_back(c.ra);
  return sites;
}

TEST(Engine3dJaggedLine, ACountOfZeroOrOneDrawsOneLine) {
  for (uint32_t n : {0u, 1u, 0x10001u}) {  // only the count's low 16 bits count
    for (uint32_t attribute : {0x0000u, 0x2060u, 0x12040u}) {
      SCOPED_TRACE(n * 0x100000 + attribute);
      HwHarness h(all());
      stubs(h, 0, {});
      const Line l{0x10005, -7, 300, 40, n, {10, 20, 30}, {200, 210, 220}, attribute};
      const HwRun run = draw(h, l);
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      ASSERT_EQ(run.calls.size(), 2u);
      EXPECT_EQ(run.calls[0].target, kSquareRoot);
      EXPECT_EQ(run.calls[0].a[0], static_cast<uint32_t>(295 * 295 + 47 * 47));
      EXPECT_EQ(run.calls[1].target, kArctangent);
      EXPECT_EQ(run.calls[1].a[0], static_cast<uint32_t>((40 - -7) << 8));
      EXPECT_EQ(run.calls[1].a[1], static_cast<uint32_t>((300 - 5) << 8));
      const bool semi = (attribute & 0x2000u) != 0;
      EXPECT_EQ(h.read32(kPackets + 4), (semi ? 0x52000000u : 0x50000000u) | 0x1E140Au);
      EXPECT_EQ(h.read32(kPackets + 8), xy(5, -7));
      EXPECT_EQ(h.read32(kPackets + 12) & 0xFFFFFFu, 0xDCD2C8u);
      EXPECT_EQ(h.read32(kPackets + 16), xy(300, 40));
      EXPECT_EQ(h.read32(kPackets), 0x04000000u | kOldLink);
      if (semi) {
        EXPECT_EQ(h.read32(kPacketPointer), kPackets + 32);
        EXPECT_EQ(h.read8(kPackets + 23), 2u);
        EXPECT_EQ(h.read32(kPackets + 24), 0xE1000000u | (attribute & 0x60u));
        EXPECT_EQ(h.read32(kPackets + 28), 0u);
        EXPECT_EQ(h.read32(kPackets + 20), 0x02000000u | (kPackets & 0xFFFFFFu));
        EXPECT_EQ(h.read32(kEntry), 0x5A000000u | ((kPackets + 20) & 0xFFFFFFu));
      } else {
        EXPECT_EQ(h.read32(kPacketPointer), kPackets + 20);
        EXPECT_EQ(h.read32(kEntry), 0x5A000000u | (kPackets & 0xFFFFFFu));
      }
    }
  }
}

TEST(Engine3dJaggedLine, OneLinkStepsAndBlends) {
  HwHarness h(all());
  // Bearing 0 and a small turn of 0: a step of half the distance along +x.
  stubs(h, 0, {1, 256});
  const Line l{0, 0, 100, 0, 2, {0, 255, 90}, {255, 0, 90}, 0};
  const HwRun run = draw(h, l);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(targets(run, kRandom), (std::vector<uint32_t>{0x8006E6D8u, 0x8006E70Cu}));
  ASSERT_EQ(targets(run, kCosine).size(), 1u);
  EXPECT_EQ(h.read32(kPacketPointer), kPackets + 40);
  // t = 4096 / 3 = 1365: 255 x 1365 >> 12 = 84, 255 x 2731 >> 12 = 170.
  EXPECT_EQ(h.read32(kPackets + 16), xy(50, 0));
  EXPECT_EQ(h.read32(kPackets + 12) & 0xFFFFFFu, 84u | 170u << 8 | 90u << 16);
  EXPECT_EQ(h.read32(kPackets + 24) & 0xFFFFFFu, 84u | 170u << 8 | 90u << 16);
  EXPECT_EQ(h.read32(kPackets + 28), xy(50, 0));
  EXPECT_EQ(h.read32(kPackets + 36), xy(100, 0));
  EXPECT_EQ(h.read32(kPackets + 32) & 0xFFFFFFu, 255u | 0u << 8 | 90u << 16);
  // Newest first: the closing line, then the first.
  EXPECT_EQ(h.read32(kEntry) & 0xFFFFFFu, (kPackets + 20) & 0xFFFFFFu);
  EXPECT_EQ(h.read32(kPackets + 20) & 0xFFFFFFu, kPackets & 0xFFFFFFu);
}

TEST(Engine3dJaggedLine, BigTurnsAreFollowedBySmallOnes) {
  HwHarness h(all());
  stubs(h, 100, {8, 0x405, 0x1FF, 3, 0});
  const Line l{0, 0, 100, 100, 4, {0, 0, 0}, {0, 0, 0}, 0};
  const HwRun run = draw(h, l);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(targets(run, kRandom),
            (std::vector<uint32_t>{0x8006E6D8u, 0x8006E6ECu, 0x8006E70Cu, 0x8006E6D8u, 0x8006E70Cu}));
  std::vector<uint32_t> headings;
  for (const auto& c : run.calls)
    if (c.target == kCosine || c.target == kSine) headings.push_back(c.a[0]);
  EXPECT_EQ(headings, (std::vector<uint32_t>{105, 105, 355, 355, 0xFF64u, 0xFF64u}));
  EXPECT_EQ(h.read32(kPacketPointer), kPackets + 80);
  // The bearing's arguments follow the walk: from the current point to the end.
  std::vector<uint32_t> bearings;
  for (const auto& c : run.calls)
    if (c.target == kArctangent) bearings.push_back(c.ra);
  EXPECT_EQ(bearings, (std::vector<uint32_t>{0x8006E63Cu, 0x8006E6BCu, 0x8006E6BCu, 0x8006E6BCu}));
}

TEST(Engine3dJaggedLine, ZeroAndWideSteps) {
  {
    HwHarness h(all());
    stubs(h, 0, {1, 300, 1, 300});
    const Line l{7, 9, 7, 9, 3, {1, 2, 3}, {4, 5, 6}, 0};
    ASSERT_TRUE(draw(h, l).completed);
    for (uint32_t k = 0; k < 3; k++) {
      EXPECT_EQ(h.read32(kPackets + 20 * k + 8), xy(7, 9)) << k;
      EXPECT_EQ(h.read32(kPackets + 20 * k + 16), xy(7, 9)) << k;
    }
  }
  {
    // 600 pixels in two: a length of 0x12C00 steps by 0x2C00 (44 pixels).
    HwHarness h(all());
    stubs(h, 0, {1, 256});
    const Line l{0, 0, 600, 0, 2, {1, 2, 3}, {4, 5, 6}, 0};
    ASSERT_TRUE(draw(h, l).completed);
    EXPECT_EQ(h.read32(kPackets + 16), xy(44, 0));
  }
}

TEST(Engine3dJaggedLine, Restarts) {
  HwHarness h(all());
  stubs(h, 100, {});
  h.stub(kRandom, 8u);  // a big turn whenever one may come
  const Line l{0, 0, 100, 100, 4, {0, 50, 100}, {200, 150, 0}, 0x2020};
  const auto s = stack_of(l);
  const auto report = h.call_restarting(kJaggedLine, {kEntry, 0, 0, 100}, s);
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace jagged_line_test
