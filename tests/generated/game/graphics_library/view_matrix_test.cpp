// The world-to-screen matrix (a view without a parent copied through; with
// a parent, over the real hierarchy and matrix routines, V composed with the
// parent's inverse) and the axis rotations through the game's jump table
// (each letter's case, codes out of range, the byte wrap, wide sines).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace view_matrix_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kAxisTable = 0x80011824u;
constexpr uint32_t kView = 0x80110000u, kParent = 0x80110100u, kOut = 0x80110200u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = test_support::hw_part("game/graphics_library/view_matrix");
  for (const char* part : {"game/graphics_library/coordinate_hierarchy", "game/graphics_library/matrix_routines"})
    for (const HwFunction* m : test_support::hw_part(part)) f.push_back(m);
  return f;
}

void write_matrix(HwHarness& h, uint32_t at, const int16_t (&m)[9], const int32_t (&t)[3]) {
  for (uint32_t e = 0; e < 9; e++) h.write16(at + 2 * e, static_cast<uint16_t>(m[e]));
  h.write16(at + 18, 0);
  for (uint32_t i = 0; i < 3; i++) h.write32(at + 20 + 4 * i, static_cast<uint32_t>(t[i]));
}

// V: a quarter turn about z with y halved, translation (1000, 2000, 3000).
constexpr int16_t kV[9] = {0, -4096, 0, 2048, 0, 0, 0, 0, 4096};
constexpr int32_t kVt[3] = {1000, 2000, 3000};

TEST(GfxViewMatrix, WithoutAParentBothMatricesAreTheView) {
  HwHarness h(all());
  write_matrix(h, kView, kV, kVt);
  h.write16(kView + 18, 0x4321);
  h.write32(kView + 32, 0);
  const HwRun run = h.call(kSetWorldScreenMatrix, {kView});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(h.read_bytes(kWorldScreenMatrix, 32), h.read_bytes(kView, 32));
  EXPECT_EQ(h.read_bytes(kWorldScreenMatrixCopy, 32), h.read_bytes(kView, 32));
}

TEST(GfxViewMatrix, AParentsTranslationIsTakenOffThroughTheView) {
  HwHarness h(all());
  write_matrix(h, kView, kV, kVt);
  h.write32(kView + 32, kParent);
  // The parent: a root whose world is the identity moved by (10, 20, 30).
  h.write32(kCoordStamp, 1);
  h.write32(kParent, 0);
  write_matrix(h, kParent + 4, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}, {10, 20, 30});
  h.write32(kParent + 72, 0);
  const HwRun run = h.call(kSetWorldScreenMatrix, {kView});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  // V.R, and V.t - V.R (10, 20, 30) = (1000 + 20, 2000 - 5, 3000 - 30).
  for (uint32_t e = 0; e < 9; e++) EXPECT_EQ(h.read16(kWorldScreenMatrix + 2 * e), static_cast<uint16_t>(kV[e])) << e;
  EXPECT_EQ(h.read32(kWorldScreenMatrix + 20), 1020u);
  EXPECT_EQ(h.read32(kWorldScreenMatrix + 24), 1995u);
  EXPECT_EQ(h.read32(kWorldScreenMatrix + 28), 2970u);
  EXPECT_EQ(h.read_bytes(kWorldScreenMatrixCopy, 32), h.read_bytes(kWorldScreenMatrix, 32));
  // The steps on the frame: W at sp+16, I at sp+48, T at sp+80.
  const uint32_t sp = HwHarness::kStackTop - 112;
  std::vector<uint32_t> order;
  for (const auto& c : run.calls)
    if (c.sp == sp) order.push_back(c.target);
  EXPECT_EQ(order, (std::vector<uint32_t>{kCoordWorldMatrix, kTransposeMatrix, kMatrixTimesLongVector,
                                          kComposeIntoSecond}));
  for (const auto& c : run.calls) {
    if (c.sp != sp) continue;
    if (c.target == kCoordWorldMatrix) {
      EXPECT_EQ(c.a[0], kParent);
      EXPECT_EQ(c.a[1], sp + 16);
    } else if (c.target == kTransposeMatrix) {
      EXPECT_EQ(c.a[0], sp + 16);
      EXPECT_EQ(c.a[1], sp + 48);
    } else if (c.target == kMatrixTimesLongVector) {
      EXPECT_EQ(c.a[0], sp + 48);
      EXPECT_EQ(c.a[1], sp + 36);
      EXPECT_EQ(c.a[2], sp + 80);
    } else {
      EXPECT_EQ(c.a[0], kWorldScreenMatrix);
      EXPECT_EQ(c.a[1], sp + 48);
    }
  }
  const auto report = h.call_restarting(kSetWorldScreenMatrix, {kView});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// The jump table: X, Y, Z and x, y, z to their cases, the rest to the plain return.
void axis_table(HwHarness& h) {
  for (uint32_t k = 0; k < 35; k++) h.write32(kAxisTable + 4 * k, kAxisRotationNone);
  const uint32_t cases[3] = {kAxisRotationX, kAxisRotationY, kAxisRotationZ};
  for (uint32_t a = 0; a < 3; a++) {
    h.write32(kAxisTable + 4 * a, cases[a]);
    h.write32(kAxisTable + 4 * (32 + a), cases[a]);
  }
}

TEST(GfxAxisRotation, EachLetterWritesItsAxisIntoTheTemplate) {
  constexpr int32_t s = 1000, c = 4000;
  const int16_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  struct Case {
    uint32_t letter;
    int16_t want[9];
  } const cases[] = {
      {'X', {4096, 0, 0, 0, c, -s, 0, s, c}},
      {'x', {4096, 0, 0, 0, c, -s, 0, s, c}},
      {'Y', {c, 0, s, 0, 4096, 0, -s, 0, c}},
      {'y', {c, 0, s, 0, 4096, 0, -s, 0, c}},
      {'Z', {c, -s, 0, s, c, 0, 0, 0, 4096}},
      {'z', {c, -s, 0, s, c, 0, 0, 0, 4096}},
      {88 + 256, {4096, 0, 0, 0, c, -s, 0, s, c}},
      {'Q', {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}},
      {0, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}},
      {123, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.letter);
    HwHarness h(all());
    axis_table(h);
    write_matrix(h, kRotationTemplate, identity, {7, 8, 9});
    h.write16(kRotationTemplate + 18, 0x1234);
    for (uint32_t a = kOut; a < kOut + 32; a += 4) h.write32(a, 0xEEEEEEEEu);
    const HwRun run = h.call(kAxisRotation, {kOut, s, c, k.letter});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    for (uint32_t e = 0; e < 9; e++) EXPECT_EQ(h.read16(kOut + 2 * e), static_cast<uint16_t>(k.want[e])) << e;
    EXPECT_EQ(h.read16(kOut + 18), 0x1234u);
    EXPECT_EQ(h.read32(kOut + 20), 7u);
    EXPECT_EQ(h.read32(kOut + 28), 9u);
    const auto report = h.call_restarting(kAxisRotation, {kOut, s, c, k.letter});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(GfxAxisRotation, WideSinesKeepTheirLowHalves) {
  HwHarness h(all());
  axis_table(h);
  write_matrix(h, kRotationTemplate, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}, {0, 0, 0});
  ASSERT_TRUE(h.call(kAxisRotation, {kOut, 0x12340001u, 0xABCD0800u, 'Z'}).completed);
  EXPECT_EQ(h.read16(kOut + 0), 0x0800u);
  EXPECT_EQ(h.read16(kOut + 8), 0x0800u);
  EXPECT_EQ(h.read16(kOut + 2), 0xFFFFu);
  EXPECT_EQ(h.read16(kOut + 6), 0x0001u);
}

}  // namespace view_matrix_test
