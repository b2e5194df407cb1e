// The text window pool: set-up layouts and capacities, the glyph sheet, the
// cell allocator's boundary, opening and its record, clearing by state, and
// the reset of all windows.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace text_window_slots_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPool = 0x80100000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/presentation/text_window_slots"); }

struct Rig {
  HwHarness h{all()};
  Rig() {
    h.stub(kClearMemory, [this](CPUState& c) {
      for (uint32_t i = 0; i < c.gpr[a1]; i++) h.write8(c.gpr[a0] + i, 0);
    });
    h.stub(kTexturePageWord, [](CPUState& c) {
      const uint32_t mode = c.gpr[a0], semi = c.gpr[a1], x = c.gpr[a2], y = c.gpr[a3];
      c.gpr[v0] = ((mode & 3) << 7) | ((semi & 3) << 5) | ((y & 0x100) >> 4) | ((x & 0x3FF) >> 6) | ((y & 0x200) << 2);
    });
  }
  uint32_t window(uint32_t n) { return h.read32(kTextWindows) + 92 * n; }
  uint32_t cell(uint32_t i) { return h.read32(kGlyphCells) + 12 * i; }
  // Pool of `count` windows in `size` bytes, 12-pixel cells.
  void pool(uint32_t count, uint32_t size) {
    for (uint32_t i = 0; i < size; i += 4) h.write32(kPool + i, 0xEEEEEEEEu);
    ASSERT_TRUE(h.call(kSetUpTextWindowPool, {kPool, count, size}).completed);
    h.write16(kGlyphCellHeight, 12);
  }
  uint32_t open(uint32_t n, uint32_t columns, uint32_t rows, uint32_t attributes = 0x309) {
    const HwRun run = h.call(kOpenTextWindow, {n, 16, 168, columns}, {rows, 1, attributes, kDisplayContext, 0x107});
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    return run.reg(v0);
  }
};

TEST(GameTextWindowSlots, PoolSetUpLaysOutWindowsAndCells) {
  struct Case {
    uint32_t count, size, cells_offset, capacity;
  } cases[] = {{2, 0x3000, 184, 1008}, {4, 0x6000, 368, 2017}, {1, 92 + 11, 92, 0}, {0x10002, 0x3000, 184, 1008}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Rig g;
    g.h.write16(kNextGlyphCell, 55);
    for (uint32_t i = 0; i < c.size; i += 4) g.h.write32(kPool + i, 0xEEEEEEEEu);
    const HwRun run = g.h.call(kSetUpTextWindowPool, {kPool, c.count, c.size});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_GE(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kClearMemory);
    EXPECT_EQ(run.calls[0].a[0], kPool);
    EXPECT_EQ(run.calls[0].a[1], c.size);
    EXPECT_EQ(g.h.read32(kTextWindows), kPool);
    EXPECT_EQ(g.h.read32(kGlyphCells), kPool + c.cells_offset);
    EXPECT_EQ(g.h.read32(kGlyphCellCapacity), c.capacity);
    EXPECT_EQ(g.h.read16(kTextWindowCount), c.count & 0xFFFFu);
    EXPECT_EQ(g.h.read16(kNextGlyphCell), 0u);
    for (uint32_t n = 0; n < (c.count & 0xFFFFu); n++) {
      const uint32_t w = g.window(n);
      EXPECT_EQ(g.h.read8(w + 4), 1u);
      EXPECT_EQ(g.h.read8(w + 5), 1u);
      EXPECT_EQ(g.h.read8(w + 7), 0u) << "free";
      EXPECT_EQ(g.h.read16(w + 18), 0u);
      EXPECT_EQ(g.h.read16(w + 16), 0u);
    }
  }
  Rig g;
  const auto report = g.h.call_restarting(kSetUpTextWindowPool, {kPool, 2, 0x3000});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameTextWindowSlots, GlyphSheetSettings) {
  Rig g;
  g.h.write16(kNextGlyphCell, 77);
  const HwRun run = g.h.call(kSetGlyphSheet, {960, 256, 960, 496}, {10, 0x1000C, 2});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  const uint32_t want[][2] = {{kGlyphSheetX, 960},      {kGlyphSheetY, 256},     {kGlyphPaletteX, 960},
                              {kGlyphPaletteY, 496},    {kGlyphPaletteX16, 976}, {kGlyphPaletteY2, 496},
                              {kNextGlyphCell, 0},      {kGlyphCellWidth, 10},   {kGlyphCellHeight, 12},
                              {kGlyphPaletteShift, 2},  {kGlyphTexturePage, (1 << 5) | (256 >> 4) | (960 >> 6)}};
  for (const auto& w : want) EXPECT_EQ(g.h.read16(w[0]), w[1]) << std::hex << w[0];
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0u);
  EXPECT_EQ(run.calls[0].a[1], 1u);
  EXPECT_EQ(run.calls[0].a[2], 960u);
  EXPECT_EQ(run.calls[0].a[3], 256u);
}

TEST(GameTextWindowSlots, OpeningHandsOutDisjointCellsUpToTheCapacity) {
  Rig g;
  g.pool(2, 0x3000);  // capacity 1008
  g.h.write16(kNextGlyphCell, 100);
  // 908 more cells would reach the capacity: refused, nothing changed.
  for (uint32_t i = 0; i < 92; i++) g.h.write8(g.window(1) + i, 0x5A);
  EXPECT_EQ(g.open(1, 227, 4), 1u);
  EXPECT_EQ(g.h.read16(kNextGlyphCell), 100u);
  for (uint32_t i = 0; i < 92; i++) ASSERT_EQ(g.h.read8(g.window(1) + i), 0x5Au) << i;
  // 907 fit.
  EXPECT_EQ(g.open(1, 907, 1), 0u);
  EXPECT_EQ(g.h.read16(g.window(1) + 18), 100u);
  EXPECT_EQ(g.h.read16(kNextGlyphCell), 1007u);
  // The next window starts where that one ends; none is left.
  g.h.write16(kNextGlyphCell, 10);
  EXPECT_EQ(g.open(0, 32, 3), 0u);
  EXPECT_EQ(g.open(1, 32, 3), 0u);
  EXPECT_EQ(g.h.read16(g.window(0) + 18), 10u);
  EXPECT_EQ(g.h.read16(g.window(1) + 18), 106u);
  EXPECT_EQ(g.h.read16(kNextGlyphCell), 202u);
}

TEST(GameTextWindowSlots, AnOpenedWindowIsIdleAndFreshlyLaidOut) {
  Rig g;
  g.pool(2, 0x3000);
  g.h.write16(kNextGlyphCell, 4);
  const uint32_t w = g.window(0);
  for (uint32_t i = 0; i < 92; i++) g.h.write8(w + i, 0x5A);
  for (uint32_t i = 0; i < 200; i++) g.h.write8(g.cell(i) + 6, 2);
  EXPECT_EQ(g.open(0x10000, 32, 3), 0u);
  struct Field {
    uint32_t offset, width, value;
  } fields[] = {{0, 2, 16},  {2, 2, 168}, {4, 1, 32},  {5, 1, 3},  {6, 1, 13},  {7, 1, 1},
                {8, 2, 0},   {10, 2, 0},  {12, 2, 0},  {14, 2, 0}, {16, 2, 4},  {18, 2, 4},
                {20, 1, 0},  {21, 1, 0},  {22, 1, 0},  {23, 1, 0}, {24, 1, 0},  {26, 2, 0},
                {28, 2, 0},  {30, 2, 0},  {34, 1, 0},  {35, 1, 0}, {36, 1, 0},  {37, 1, 0},
                {40, 4, kDisplayContext}, {44, 4, 0},  {48, 1, 7}, {50, 2, 0x309}, {54, 2, 0},
                {56, 4, 0},  {88, 2, 0}};
  for (const Field& f : fields) {
    const uint32_t got = f.width == 1   ? g.h.read8(w + f.offset)
                         : f.width == 2 ? g.h.read16(w + f.offset)
                                        : g.h.read32(w + f.offset);
    EXPECT_EQ(got, f.value) << "+" << f.offset;
  }
  for (uint32_t i = 0; i < 200; i++) EXPECT_EQ(g.h.read8(g.cell(i) + 6), i >= 4 && i < 100 ? 0u : 2u) << i;
  EXPECT_EQ(g.h.read8(g.window(1) + 4), 1u) << "window 1 untouched";
  Rig r;
  r.pool(2, 0x3000);
  const auto report = r.h.call_restarting(kOpenTextWindow, {0, 16, 168, 32}, {3, 1, 0x309, kDisplayContext, 7});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameTextWindowSlots, ClearingEmptiesTheWindowsCellsAndKeepsItsText) {
  struct Case {
    uint32_t state, want;
  } cases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 1}, {5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Rig g;
    g.pool(2, 0x3000);
    const uint32_t w = g.window(1);
    for (uint32_t i = 0; i < 92; i++) g.h.write8(w + i, 0x33);
    g.h.write8(w + 4, 4);
    g.h.write8(w + 5, 2);
    g.h.write16(w + 18, 20);
    g.h.write8(w + 7, c.state);
    for (uint32_t i = 0; i < 40; i++) g.h.write8(g.cell(i) + 6, 2);
    const HwRun run = g.h.call(kClearTextWindow, {0x30001});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 20u);
    EXPECT_EQ(g.h.read8(w + 7), c.want);
    for (uint32_t i = 0; i < 40; i++) EXPECT_EQ(g.h.read8(g.cell(i) + 6), i >= 20 && i < 28 ? 0u : 2u) << i;
    for (uint32_t off : {20u, 21u, 22u, 23u, 24u, 35u, 36u}) EXPECT_EQ(g.h.read8(w + off), 0u) << off;
    for (uint32_t off : {8u, 10u, 12u, 14u, 54u}) EXPECT_EQ(g.h.read16(w + off), 0u) << off;
    EXPECT_EQ(g.h.read16(w + 16), 20u);
    for (uint32_t off : {26u, 28u, 30u, 44u, 46u, 50u}) EXPECT_EQ(g.h.read16(w + off), 0x3333u) << off;
    for (uint32_t off : {34u, 37u}) EXPECT_EQ(g.h.read8(w + off), 0x33u) << off;
  }
}

TEST(GameTextWindowSlots, ResetAllMakesEveryWindowAFreeSingleCell) {
  Rig g;
  g.pool(4, 0x6000);
  for (uint32_t n = 0; n < 4; n++) ASSERT_EQ(g.open(n, 10, 2), 0u);
  g.h.write8(g.window(2) + 7, 3);
  const HwRun run = g.h.call(kResetTextWindows);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(g.h.read16(kNextGlyphCell), 0u);
  for (uint32_t n = 0; n < 4; n++) {
    const uint32_t w = g.window(n);
    EXPECT_EQ(g.h.read8(w + 4), 1u);
    EXPECT_EQ(g.h.read8(w + 5), 1u);
    EXPECT_EQ(g.h.read16(w + 0), 0u);
    EXPECT_EQ(g.h.read16(w + 2), 0u);
    EXPECT_EQ(g.h.read8(w + 7), 0u);
    EXPECT_EQ(g.h.read16(w + 18), 20 * n) << "the first cell stays";
    EXPECT_EQ(g.h.read8(g.cell(20 * n) + 6), 0u);
  }
  const auto report = g.h.call_restarting(kResetTextWindows);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  // Geometry alone: the pitch from the sheet's cell height.
  const HwRun geo = g.h.call(kSetTextWindowGeometry, {1, 5, 6, 7}, {8, 0x1FF, 0x10020});
  EXPECT_EQ(geo.reg(v0), 0u);
  EXPECT_EQ(g.h.read8(g.window(1) + 6), (0x1FFu + 12u) & 0xFFu);
  EXPECT_EQ(g.h.read16(g.window(1) + 50), 0x20u);
  EXPECT_EQ(g.h.read8(g.window(1) + 7), 1u);
}

}  // namespace text_window_slots_test
