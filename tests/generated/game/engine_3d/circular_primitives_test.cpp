// The fan, the ring band and the arc segment: their corners, colours, calls
// and links, the semi-transparent forms with their draw-mode packet, counts
// of 0, 1, 2 and above 4096, an odd and a zero arc width, and restarts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/engine_3d/trig_stubs.h"
#include "tests/support/hw_harness.h"

namespace circular_primitives_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kEntry = 0x80120000u, kPackets = 0x80130000u;
constexpr uint32_t kOldLink = 0x00ABCDEFu;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_3d/circular_primitives"); }

void stubs(HwHarness& h) {
  h.write32(kPacketPointer, kPackets);
  h.write32(kEntry, 0x5A000000u | kOldLink);
  trig_stubs::install(h);
}

uint32_t xy(int32_t x, int32_t y) { return (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu); }

// Vertex k of the packet at p: colour and position words.
uint32_t rgb_of(HwHarness& h, uint32_t p, uint32_t k) { return h.read32(p + 4 + 8 * k) & 0xFFFFFFu; }
uint32_t xy_of(HwHarness& h, uint32_t p, uint32_t k) { return h.read32(p + 8 + 8 * k); }

// The calls (return address, argument) made to sine and cosine, in order.
std::vector<std::pair<uint32_t, uint32_t>> trig(const HwRun& run) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const auto& c : run.calls) out.emplace_back(c.ra, c.a[0]);
  return out;
}

// Fan stack words: hub y, radius, n, start angle, hub colour, rim colour, attribute.
std::vector<uint32_t> fan_stack(uint32_t n, uint32_t attribute) {
  return {110, 100, n, 0, 1, 2, 3, 4, 5, 6, attribute};
}
constexpr uint32_t kHub = 1 | 2 << 8 | 3 << 16, kRim = 4 | 5 << 8 | 6 << 16;

TEST(Engine3dDiscFan, AQuarteredFan) {
  HwHarness h(all());
  stubs(h);
  const HwRun run = h.call(kShadedDiscFan, {kEntry, 160, 120, 150}, fan_stack(4, 0x2040));
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(trig(run), (std::vector<std::pair<uint32_t, uint32_t>>{{0x8006EB20u, 0},
                                                                   {0x8006EB3Cu, 0},
                                                                   {0x8006EBC8u, 1024},
                                                                   {0x8006EBECu, 1024},
                                                                   {0x8006EBC8u, 2048},
                                                                   {0x8006EBECu, 2048},
                                                                   {0x8006EBC8u, 3072},
                                                                   {0x8006EBECu, 3072}}));
  // Clockwise from straight up.
  const uint32_t points[4] = {xy(160, 20), xy(260, 120), xy(160, 220), xy(60, 120)};
  for (uint32_t k = 0; k < 4; k++) {
    SCOPED_TRACE(k);
    const uint32_t p = kPackets + 28 * k;
    EXPECT_EQ(h.read8(p + 3), 6u);
    EXPECT_EQ(h.read8(p + 7), 0x32u);
    EXPECT_EQ(rgb_of(h, p, 0), kHub);
    EXPECT_EQ(xy_of(h, p, 0), xy(150, 110));
    EXPECT_EQ(rgb_of(h, p, 1), kRim);
    EXPECT_EQ(rgb_of(h, p, 2), kRim);
    // The later point, then the earlier one; the closing triangle joins the
    // last point to the first.
    EXPECT_EQ(xy_of(h, p, 1), points[k == 3 ? 3 : k + 1]);
    EXPECT_EQ(xy_of(h, p, 2), points[k == 3 ? 0 : k]);
    EXPECT_EQ(h.read32(p) & 0xFFFFFFu, k == 0 ? kOldLink : ((p - 28) & 0xFFFFFFu));
  }
  // The draw-mode packet after them, linked last: met first.
  const uint32_t q = kPackets + 4 * 28;
  EXPECT_EQ(h.read32(kPacketPointer), q + 12);
  EXPECT_EQ(h.read32(q), 0x02000000u | ((q - 28) & 0xFFFFFFu));
  EXPECT_EQ(h.read32(q + 4), 0xE1000040u);
  EXPECT_EQ(h.read32(kEntry), 0x5A000000u | (q & 0xFFFFFFu));
  const auto report = h.call_restarting(kShadedDiscFan, {kEntry, 160, 120, 150}, fan_stack(4, 0x2040));
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(Engine3dDiscFan, SmallAndLargeCounts) {
  struct Case {
    uint32_t n, cx;
    uint32_t packets, trig_calls;
  } const cases[] = {
      {1, 160, 1, 2},
      {0, 160, 1, 2},                // the closing triangle is covered by the pointer
      {2, 160, 2, 4},
      {4097, 0xFFFF00A0u, 4097, 8194},  // a step angle of 0: every point the start point; the full centre for the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    HwHarness h(all());
    stubs(h);
    const HwRun run = h.call(kShadedDiscFan, {kEntry, c.cx, 120, 150}, fan_stack(c.n, 0));
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.calls.size(), c.trig_calls);
    EXPECT_EQ(h.read32(kPacketPointer), kPackets + 28 * c.packets);
    const uint32_t last = kPackets + 28 * (c.packets - 1);
    EXPECT_EQ(h.read32(kEntry) & 0xFFFFFFu, last & 0xFFFFFFu);
    EXPECT_EQ(h.read8(last + 7), 0x30u);
    if (c.n == 2) {
      // The loop triangle and the closing one join the same two points.
      EXPECT_EQ(xy_of(h, kPackets, 1), xy(160, 220));
      EXPECT_EQ(xy_of(h, kPackets, 2), xy(160, 20));
      EXPECT_EQ(xy_of(h, last, 1), xy(160, 220));
      EXPECT_EQ(xy_of(h, last, 2), xy(160, 20));
    } else {
      EXPECT_EQ(xy_of(h, last, 1), xy(160, 20));
      EXPECT_EQ(xy_of(h, last, 2), xy(160, 20));
    }
  }
}

// Band stack words: centre B y, radius A, radius B, n, start angle, colour A, colour B, attribute.
std::vector<uint32_t> band_stack(uint32_t n, uint32_t attribute) {
  return {90, 50, 100, n, 1024, 10, 20, 30, 40, 50, 60, attribute};
}

TEST(Engine3dRingBand, TwoQuadsOnTwoCircles) {
  HwHarness h(all());
  stubs(h);
  const HwRun run = h.call(kShadedRingBand, {kEntry, 100, 100, 110}, band_stack(2, 0x4000));
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(trig(run), (std::vector<std::pair<uint32_t, uint32_t>>{
                           {0x8006EFDCu, 1024}, {0x8006EFE8u, 1024}, {0x8006F0F8u, 3072}, {0x8006F104u, 3072}}));
  const uint32_t a_first = xy(150, 100), a_last = xy(50, 100), b_first = xy(210, 90), b_last = xy(10, 90);
  const uint32_t want[2][4] = {{a_last, a_first, b_last, b_first}, {a_last, a_first, b_last, b_first}};
  for (uint32_t k = 0; k < 2; k++) {
    SCOPED_TRACE(k);
    const uint32_t p = kPackets + 36 * k;
    EXPECT_EQ(h.read8(p + 3), 8u);
    EXPECT_EQ(h.read8(p + 7), 0x38u);
    for (uint32_t v = 0; v < 4; v++) {
      EXPECT_EQ(xy_of(h, p, v), want[k][v]) << v;
      EXPECT_EQ(rgb_of(h, p, v), v < 2 ? (10u | 20u << 8 | 30u << 16) : (40u | 50u << 8 | 60u << 16)) << v;
    }
  }
  EXPECT_EQ(h.read32(kPacketPointer), kPackets + 72);
  EXPECT_EQ(h.read32(kEntry), 0x5A000000u | ((kPackets + 36) & 0xFFFFFFu));
  const auto report = h.call_restarting(kShadedRingBand, {kEntry, 100, 100, 110}, band_stack(3, 0x2060));
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(Engine3dRingBand, CountsAndSemiTransparency) {
  for (uint32_t n : {0u, 1u, 3u}) {
    SCOPED_TRACE(n);
    HwHarness h(all());
    stubs(h);
    const HwRun run = h.call(kShadedRingBand, {kEntry, 100, 100, 110}, band_stack(n, 0x2060));
    ASSERT_TRUE(run.completed) << run.missing;
    const uint32_t quads = n == 0 ? 1 : n;
    const uint32_t q = kPackets + 36 * quads;
    EXPECT_EQ(h.read32(kPacketPointer), q + 12);
    EXPECT_EQ(h.read32(q + 4), 0xE1000060u);
    for (uint32_t k = 0; k < quads; k++) EXPECT_EQ(h.read8(kPackets + 36 * k + 7), 0x3Au) << k;
    EXPECT_EQ(h.read32(kEntry) & 0xFFFFFFu, q & 0xFFFFFFu);
    EXPECT_EQ(h.read32(q) & 0xFFFFFFu, (q - 36) & 0xFFFFFFu);
  }
}

// Arc stack words: width, inner radius, outer radius, inner colour, outer colour, attribute.
std::vector<uint32_t> arc_stack(uint32_t width, uint32_t attribute) {
  return {width, 100, 200, 1, 2, 3, 7, 8, 9, attribute};
}

TEST(Engine3dArcSegment, AQuarterArc) {
  HwHarness h(all());
  stubs(h);
  // Middle 1024, width 1025 (its low bit lost): angles 512 and 1536.
  const HwRun run = h.call(kShadedArcSegment, {kEntry, 100, 100, 1024}, arc_stack(1025, 0x2020));
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(trig(run), (std::vector<std::pair<uint32_t, uint32_t>>{
                           {0x8006F554u, 512}, {0x8006F560u, 512}, {0x8006F570u, 1536}, {0x8006F57Cu, 1536}}));
  // cos 512 = sin 512 = 2896, cos 1536 = -2896: offsets 70, -71 at 100 and 141, -142 at 200.
  EXPECT_EQ(xy_of(h, kPackets, 0), xy(170, 170));
  EXPECT_EQ(xy_of(h, kPackets, 1), xy(29, 170));
  EXPECT_EQ(xy_of(h, kPackets, 2), xy(241, 241));
  EXPECT_EQ(xy_of(h, kPackets, 3), xy(-42, 241));
  EXPECT_EQ(rgb_of(h, kPackets, 1), 1u | 2u << 8 | 3u << 16);
  EXPECT_EQ(rgb_of(h, kPackets, 2), 7u | 8u << 8 | 9u << 16);
  EXPECT_EQ(h.read8(kPackets + 7), 0x3Au);
  EXPECT_EQ(h.read32(kPacketPointer), kPackets + 48);
  EXPECT_EQ(h.read32(kPackets + 36), 0x02000000u | (kPackets & 0xFFFFFFu));
  EXPECT_EQ(h.read32(kPackets + 40), 0xE1000020u);
  EXPECT_EQ(h.read32(kPackets), 0x08000000u | kOldLink);
  const auto report = h.call_restarting(kShadedArcSegment, {kEntry, 100, 100, 1024}, arc_stack(1025, 0x2020));
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(Engine3dArcSegment, AZeroWidthIsALine) {
  HwHarness h(all());
  stubs(h);
  const HwRun run = h.call(kShadedArcSegment, {kEntry, 100, 100, 0x10400}, arc_stack(0, 0));
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.calls[0].a[0], 1024u);
  EXPECT_EQ(xy_of(h, kPackets, 0), xy_of(h, kPackets, 1));
  EXPECT_EQ(xy_of(h, kPackets, 2), xy_of(h, kPackets, 3));
  EXPECT_EQ(xy_of(h, kPackets, 0), xy(100, 200));
  EXPECT_EQ(xy_of(h, kPackets, 2), xy(100, 300));
  EXPECT_EQ(h.read8(kPackets + 7), 0x38u);
  EXPECT_EQ(h.read32(kPacketPointer), kPackets + 36);
}

}  // namespace circular_primitives_test
