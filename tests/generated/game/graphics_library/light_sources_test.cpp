// The light sources: one light's row and column (directions rounded toward
// zero, the colour bytes' 4.12 scale), the zero direction that writes
// nothing, a light number out of range that still reloads the GTE, the
// wrapped squares of long components, and the colour matrix's store, load
// into the GTE and fetch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace light_sources_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kVector = 0x80110000u;

// The light routines with the GTE's light-colour setter, which they reach.
std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = test_support::hw_part("game/graphics_library/light_sources");
  f.push_back(test_support::hw_function("func_80080D50"));
  return f;
}

// A square root by the host for the routine's length.
void stub_root(HwHarness& h) {
  h.stub(kSquareRoot, [](CPUState& c) {
    c.gpr[v0] = static_cast<uint32_t>(std::sqrt(static_cast<double>(c.gpr[a0])));
  });
}

void vector(HwHarness& h, int32_t x, int32_t y, int32_t z, uint32_t red, uint32_t green, uint32_t blue) {
  h.write32(kVector, static_cast<uint32_t>(x));
  h.write32(kVector + 4, static_cast<uint32_t>(y));
  h.write32(kVector + 8, static_cast<uint32_t>(z));
  h.write8(kVector + 12, red);
  h.write8(kVector + 13, green);
  h.write8(kVector + 14, blue);
}

// Both matrices filled with distinct values: entry e of the direction
// matrix 0x100 + e, of the colour matrix 0x200 + e, translations and pads too.
void matrices(HwHarness& h) {
  for (uint32_t k = 0; k < 16; k++) {
    h.write16(kLightDirectionMatrix + 2 * k, 0x100 + k);
    h.write16(kLightColourMatrix + 2 * k, 0x200 + k);
  }
}

uint32_t entry(uint32_t row, uint32_t column) { return 2 * (3 * row + column); }

int16_t direction(int32_t c, uint32_t len) {
  const int32_t q = static_cast<int32_t>((0u - static_cast<uint32_t>(c)) << 12) / static_cast<int32_t>(len);
  return static_cast<int16_t>(q);
}

TEST(GfxLightSources, OneLightTakesItsRowAndColumn) {
  struct Case {
    int32_t n;
    int32_t x, y, z;
    uint32_t red, green, blue;
    uint32_t want_red, want_green, want_blue;
  } const cases[] = {
      {0, 3, 4, 12, 1, 128, 255, 16, 2056, 4096},
      {2, 0, 0, 77, 0, 0, 0, 0, 0, 0},
      {1, -20, 30, -60, 255, 0, 64, 4096, 0, 1028},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    HwHarness h(all());
    matrices(h);
    vector(h, c.x, c.y, c.z, c.red, c.green, c.blue);
    stub_root(h);
    const HwRun run = h.call(kSetLight, {static_cast<uint32_t>(c.n), kVector});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    const uint32_t len = static_cast<uint32_t>(std::sqrt(double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z));
    const uint32_t n = static_cast<uint32_t>(c.n);
    for (uint32_t row = 0; row < 3; row++)
      for (uint32_t col = 0; col < 3; col++) {
        const uint32_t e = entry(row, col) / 2;
        const int32_t comps[3] = {c.x, c.y, c.z};
        const uint32_t want_dir = row == n ? static_cast<uint16_t>(direction(comps[col], len)) : 0x100 + e;
        const uint32_t colours[3] = {c.want_red, c.want_green, c.want_blue};
        const uint32_t want_col = col == n ? colours[row] : 0x200 + e;
        EXPECT_EQ(h.read16(kLightDirectionMatrix + 2 * e), want_dir) << row << col;
        EXPECT_EQ(h.read16(kLightColourMatrix + 2 * e), want_col) << row << col;
      }
    // Translations and pads copied along.
    for (uint32_t k = 9; k < 16; k++) {
      EXPECT_EQ(h.read16(kLightDirectionMatrix + 2 * k), 0x100 + k);
      EXPECT_EQ(h.read16(kLightColourMatrix + 2 * k), 0x200 + k);
    }
    // The GTE's light-colour matrix is the stored one.
    for (uint32_t k = 0; k < 5; k++) {
      const uint32_t word = h.read32(kLightColourMatrix + 4 * k);
      EXPECT_EQ(run.cpu.cop2_ctrl[16 + k], k == 4 ? (word & 0xFFFFu) : word) << k;
    }
    // The fetch into the frame, the root, the store from the frame.
    ASSERT_EQ(run.calls.size(), 4u);
    EXPECT_EQ(run.calls[0].target, kGetLightColours);
    EXPECT_EQ(run.calls[0].a[0], HwHarness::kStackTop - 144 + 48);
    EXPECT_EQ(run.calls[1].target, kSquareRoot);
    EXPECT_EQ(run.calls[1].a[0], uint32_t(c.x * c.x + c.y * c.y + c.z * c.z));
    EXPECT_EQ(run.calls[2].target, kSetLightColours);
    EXPECT_EQ(run.calls[2].a[0], HwHarness::kStackTop - 144 + 48);
    EXPECT_EQ(run.calls[3].target, kSetGteLightColours);
  }
}

TEST(GfxLightSources, ADirectionAlongZGivesMinusOne) {
  HwHarness h(all());
  matrices(h);
  vector(h, 0, 0, 1000, 10, 20, 30);
  stub_root(h);
  ASSERT_EQ(h.call(kSetLight, {1, kVector}).reg(v0), 0u);
  EXPECT_EQ(h.read16(kLightDirectionMatrix + entry(1, 0)), 0u);
  EXPECT_EQ(h.read16(kLightDirectionMatrix + entry(1, 1)), 0u);
  EXPECT_EQ(h.read16(kLightDirectionMatrix + entry(1, 2)), 0xF000u);  // -4096
}

TEST(GfxLightSources, AZeroDirectionWritesNothing) {
  for (int32_t n : {0, 2, 5}) {
    SCOPED_TRACE(n);
    HwHarness h(all());
    matrices(h);
    vector(h, 0, 0, 0, 255, 255, 255);
    stub_root(h);
    h.cpu().cop2_ctrl[16] = 0x1234;
    const HwRun run = h.call(kSetLight, {static_cast<uint32_t>(n), kVector});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    for (uint32_t k = 0; k < 16; k++) {
      EXPECT_EQ(h.read16(kLightDirectionMatrix + 2 * k), 0x100 + k);
      EXPECT_EQ(h.read16(kLightColourMatrix + 2 * k), 0x200 + k);
    }
    EXPECT_EQ(run.cpu.cop2_ctrl[16], 0x1234u);
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[1].target, kSquareRoot);
  }
}

TEST(GfxLightSources, ALightOutOfRangeChangesNothingButReloadsTheGte) {
  for (int32_t n : {3, -1}) {
    SCOPED_TRACE(n);
    HwHarness h(all());
    matrices(h);
    vector(h, 1, 2, 2, 255, 255, 255);
    stub_root(h);
    const HwRun run = h.call(kSetLight, {static_cast<uint32_t>(n), kVector});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 0u);
    for (uint32_t k = 0; k < 16; k++) {
      EXPECT_EQ(h.read16(kLightDirectionMatrix + 2 * k), 0x100 + k);
      EXPECT_EQ(h.read16(kLightColourMatrix + 2 * k), 0x200 + k);
    }
    EXPECT_EQ(run.cpu.cop2_ctrl[16], h.read32(kLightColourMatrix));
    EXPECT_EQ(run.calls.back().target, kSetGteLightColours);
  }
}

TEST(GfxLightSources, LongComponentsWrapInTheSquaresAndTheShift) {
  HwHarness h(all());
  matrices(h);
  const int32_t x = 50000, y = 0x80000, z = -3;
  vector(h, x, y, z, 0, 0, 0);
  uint32_t len = 0;
  h.stub(kSquareRoot, [&](CPUState& c) {
    len = static_cast<uint32_t>(std::sqrt(static_cast<double>(c.gpr[a0])));
    c.gpr[v0] = len;
  });
  const HwRun run = h.call(kSetLight, {0, kVector});
  ASSERT_TRUE(run.completed);
  const uint32_t wrapped = uint32_t(x) * uint32_t(x) + uint32_t(y) * uint32_t(y) + uint32_t(z) * uint32_t(z);
  EXPECT_EQ(run.calls[1].a[0], wrapped);
  ASSERT_NE(len, 0u);
  EXPECT_EQ(h.read16(kLightDirectionMatrix + 0), static_cast<uint16_t>(direction(x, len)));
  EXPECT_EQ(h.read16(kLightDirectionMatrix + 2), static_cast<uint16_t>(direction(y, len)));
  EXPECT_EQ(h.read16(kLightDirectionMatrix + 4), static_cast<uint16_t>(direction(z, len)));
  const auto report = h.call_restarting(kSetLight, {0, kVector});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GfxLightSources, TheColourMatrixIsStoredLoadedAndFetched) {
  constexpr uint32_t kMatrix = 0x80112000u, kOut = 0x80113000u;
  HwHarness h(all());
  for (uint32_t k = 0; k < 8; k++) h.write32(kMatrix + 4 * k, 0x11110000u * (k + 1) + 0x2222u * (k + 1));
  HwRun run = h.call(kSetLightColours, {kMatrix});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(h.read32(kLightColourMatrix + 4 * k), h.read32(kMatrix + 4 * k)) << k;
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], kMatrix);
  for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(run.cpu.cop2_ctrl[16 + k], h.read32(kMatrix + 4 * k)) << k;
  // The fifth word whole into L33, which keeps its low halfword.
  EXPECT_EQ(run.cpu.cop2_ctrl[20], h.read32(kMatrix + 16) & 0xFFFFu);
  run = h.call(kGetLightColours, {kOut});
  ASSERT_TRUE(run.completed);
  for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(h.read32(kOut + 4 * k), h.read32(kMatrix + 4 * k)) << k;
  const auto report = h.call_restarting(kSetLightColours, {kMatrix});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace light_sources_test
