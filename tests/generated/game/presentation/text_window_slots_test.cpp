// The text window pool: set-up layouts and capacities, the glyph sheet, the
// cell allocator's boundary, opening and its record, clearing by state, and
// the reset of all windows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handwritten/registry.h"
#include "tests/support/hw_harness.h"

namespace text_window_slots_test {

using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kWindows = 0x800A6770u, kCells = 0x800A6774u, kNextCell = 0x800A6778u, kCapacity = 0x800A6788u,
                   kCount = 0x800A678Cu, kCellHeight = 0x800A6790u;
constexpr uint32_t kSheet = 0x80018C7Cu, kSetUp = 0x80018CE0u, kResetAll = 0x80018DC8u, kOpen = 0x80018E68u,
                   kGeometry = 0x80018F8Cu, kClear = 0x80019190u;
constexpr uint32_t kMemClear = 0x80014C28u, kTexturePage = 0x8007E300u;
constexpr uint32_t kPool = 0x80100000u;

const HwFunction* registered(const char* name) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  for (const HwFunction* f : hw_functions_of(parts, count))
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> v;
  for (const char* n : {"func_80018C7C", "func_80018CE0", "func_80018DC8", "func_80018DCC", "func_80018E68",
                        "func_80018F8C", "func_80019190"})
    v.push_back(registered(n));
  return v;
}

struct Rig {
  HwHarness h{all()};
  Rig() {
    h.stub(kMemClear, [this](CPUState& c) {
      for (uint32_t i = 0; i < c.gpr[5]; i++) h.write8(c.gpr[4] + i, 0);
    });
    h.stub(kTexturePage, [](CPUState& c) {
      const uint32_t mode = c.gpr[4], semi = c.gpr[5], x = c.gpr[6], y = c.gpr[7];
      c.gpr[2] = ((mode & 3) << 7) | ((semi & 3) << 5) | ((y & 0x100) >> 4) | ((x & 0x3FF) >> 6) | ((y & 0x200) << 2);
    });
  }
  uint32_t window(uint32_t n) { return h.read32(kWindows) + 92 * n; }
  uint32_t cell(uint32_t i) { return h.read32(kCells) + 12 * i; }
  // Pool of `count` windows in `size` bytes, 12-pixel cells.
  void pool(uint32_t count, uint32_t size) {
    for (uint32_t i = 0; i < size; i += 4) h.write32(kPool + i, 0xEEEEEEEEu);
    ASSERT_TRUE(h.call(kSetUp, {kPool, count, size}).completed);
    h.write16(kCellHeight, 12);
  }
  uint32_t open(uint32_t n, uint32_t columns, uint32_t rows, uint32_t attributes = 0x309) {
    const HwRun run = h.call(kOpen, {n, 16, 168, columns}, {rows, 1, attributes, 0x800BF070u, 0x107});
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    return run.cpu.gpr[2];
  }
};

TEST(GameTextWindowSlots, EveryFunctionIsRegisteredAndAccepted) {
  const auto fns = all();
  for (const HwFunction* f : fns) ASSERT_NE(f, nullptr);
  HwHarness h(fns);
  for (const HwFunction* f : fns) EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
}

TEST(GameTextWindowSlots, PoolSetUpLaysOutWindowsAndCells) {
  struct Case {
    uint32_t count, size, cells_offset, capacity;
  } cases[] = {{2, 0x3000, 184, 1008}, {4, 0x6000, 368, 2017}, {1, 92 + 11, 92, 0}, {0x10002, 0x3000, 184, 1008}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Rig g;
    g.h.write16(kNextCell, 55);
    for (uint32_t i = 0; i < c.size; i += 4) g.h.write32(kPool + i, 0xEEEEEEEEu);
    const HwRun run = g.h.call(kSetUp, {kPool, c.count, c.size});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_GE(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kMemClear);
    EXPECT_EQ(run.calls[0].a[0], kPool);
    EXPECT_EQ(run.calls[0].a[1], c.size);
    EXPECT_EQ(g.h.read32(kWindows), kPool);
    EXPECT_EQ(g.h.read32(kCells), kPool + c.cells_offset);
    EXPECT_EQ(g.h.read32(kCapacity), c.capacity);
    EXPECT_EQ(g.h.read16(kCount), c.count & 0xFFFFu);
    EXPECT_EQ(g.h.read16(kNextCell), 0u);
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
  const auto report = g.h.call_restarting(kSetUp, {kPool, 2, 0x3000});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameTextWindowSlots, GlyphSheetSettings) {
  Rig g;
  g.h.write16(kNextCell, 77);
  const HwRun run = g.h.call(kSheet, {960, 256, 960, 496}, {10, 0x1000C, 2});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  const uint32_t want[][2] = {{0x800A677Au, 960}, {0x800A677Cu, 256}, {0x800A677Eu, 960}, {0x800A6780u, 496},
                              {0x800A6782u, 976}, {0x800A6784u, 496}, {kNextCell, 0},    {0x800A678Eu, 10},
                              {kCellHeight, 12},  {0x800A6792u, 2},   {0x800A6786u, (1 << 5) | (256 >> 4) | (960 >> 6)}};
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
  g.h.write16(kNextCell, 100);
  // 908 more cells would reach the capacity: refused, nothing changed.
  for (uint32_t i = 0; i < 92; i++) g.h.write8(g.window(1) + i, 0x5A);
  EXPECT_EQ(g.open(1, 227, 4), 1u);
  EXPECT_EQ(g.h.read16(kNextCell), 100u);
  for (uint32_t i = 0; i < 92; i++) ASSERT_EQ(g.h.read8(g.window(1) + i), 0x5Au) << i;
  // 907 fit.
  EXPECT_EQ(g.open(1, 907, 1), 0u);
  EXPECT_EQ(g.h.read16(g.window(1) + 18), 100u);
  EXPECT_EQ(g.h.read16(kNextCell), 1007u);
  // The next window starts where that one ends; none is left.
  g.h.write16(kNextCell, 10);
  EXPECT_EQ(g.open(0, 32, 3), 0u);
  EXPECT_EQ(g.open(1, 32, 3), 0u);
  EXPECT_EQ(g.h.read16(g.window(0) + 18), 10u);
  EXPECT_EQ(g.h.read16(g.window(1) + 18), 106u);
  EXPECT_EQ(g.h.read16(kNextCell), 202u);
}

TEST(GameTextWindowSlots, AnOpenedWindowIsIdleAndFreshlyLaidOut) {
  Rig g;
  g.pool(2, 0x3000);
  g.h.write16(kNextCell, 4);
  const uint32_t w = g.window(0);
  for (uint32_t i = 0; i < 92; i++) g.h.write8(w + i, 0x5A);
  for (uint32_t i = 0; i < 200; i++) g.h.write8(g.cell(i) + 6, 2);
  EXPECT_EQ(g.open(0x10000, 32, 3), 0u);
  struct Field {
    uint32_t offset, width, value;
  } fields[] = {{0, 2, 16},    {2, 2, 168},   {4, 1, 32},   {5, 1, 3},    {6, 1, 13},          {7, 1, 1},
                {8, 2, 0},     {10, 2, 0},    {12, 2, 0},   {14, 2, 0},   {16, 2, 4},          {18, 2, 4},
                {20, 1, 0},    {21, 1, 0},    {22, 1, 0},   {23, 1, 0},   {24, 1, 0},          {26, 2, 0},
                {28, 2, 0},    {30, 2, 0},    {34, 1, 0},   {35, 1, 0},   {36, 1, 0},          {37, 1, 0},
                {40, 4, 0x800BF070u},         {44, 4, 0},   {48, 1, 7},   {50, 2, 0x309},      {54, 2, 0},
                {56, 4, 0},    {88, 2, 0}};
  for (const Field& f : fields) {
    const uint32_t got = f.width == 1 ? g.h.read8(w + f.offset) : f.width == 2 ? g.h.read16(w + f.offset) : g.h.read32(w + f.offset);
    EXPECT_EQ(got, f.value) << "+" << f.offset;
  }
  for (uint32_t i = 0; i < 200; i++) EXPECT_EQ(g.h.read8(g.cell(i) + 6), i >= 4 && i < 100 ? 0u : 2u) << i;
  EXPECT_EQ(g.h.read8(g.window(1) + 4), 1u) << "window 1 untouched";
  Rig r;
  r.pool(2, 0x3000);
  const auto report = r.h.call_restarting(kOpen, {0, 16, 168, 32}, {3, 1, 0x309, 0x800BF070u, 7});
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
    const HwRun run = g.h.call(kClear, {0x30001});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.cpu.gpr[2], 20u);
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
  const HwRun run = g.h.call(kResetAll);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(g.h.read16(kNextCell), 0u);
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
  const auto report = g.h.call_restarting(kResetAll);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  // Geometry alone: the pitch from the sheet's cell height.
  const HwRun geo = g.h.call(kGeometry, {1, 5, 6, 7}, {8, 0x1FF, 0x10020});
  EXPECT_EQ(geo.cpu.gpr[2], 0u);
  EXPECT_EQ(g.h.read8(g.window(1) + 6), (0x1FFu + 12u) & 0xFFu);
  EXPECT_EQ(g.h.read16(g.window(1) + 50), 0x20u);
  EXPECT_EQ(g.h.read8(g.window(1) + 7), 1u);
}

}  // namespace text_window_slots_test
