// Text window drawing: the glyph primitive and its link, widths and texture
// coordinates by kind, the fades, the ring's display rows, clipping while
// scrolling, the scroll step and the line restart.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace text_window_drawing_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kW = 0x80100000u, kCellTable = 0x80101000u, kLayer = 0x80102000u, kOtRecord = 0x80102100u,
                   kTable = 0x80103000u, kPackets = 0x80110000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/presentation/text_window_drawing"); }

// A window at y 100 with 4 columns, 3 rows, pitch 12, cells from 4, all empty;
// glyphs 10 x 12; ordering-table entry 5.
struct Rig {
  HwHarness h{all()};
  Rig() {
    for (uint32_t i = 0; i < 92; i++) h.write8(kW + i, 0);
    h.write16(kW + 2, 100);
    h.write8(kW + 4, 4);
    h.write8(kW + 5, 3);
    h.write8(kW + 6, 12);
    h.write8(kW + 7, 5);
    h.write16(kW + 18, 4);
    h.write32(kW + 40, kLayer);
    h.write8(kW + 48, 5);
    h.write32(kLayer + 40, kOtRecord);
    h.write32(kOtRecord + 4, kTable);
    h.write32(kTable + 20, 0x04ABCDEFu);
    h.write32(kGlyphCells, kCellTable);
    for (uint32_t i = 0; i < 40 * 12; i++) h.write8(kCellTable + i, 0);
    h.write16(kGlyphCellWidth, 10);
    h.write16(kGlyphCellHeight, 12);
    h.write16(kGlyphTexturePage, 0x2F);
    h.write32(kPacketPointer, kPackets);
    for (uint32_t i = 0; i < 400; i++) h.write8(kPackets + i, 0xEE);
  }
  void glyph(uint32_t index, uint32_t code, uint32_t kind, uint32_t x, uint32_t brightness = 0x80) {
    const uint32_t c = kCellTable + 12 * index;
    h.write16(c + 0, code);
    h.write16(c + 2, 0x7C30);
    h.write8(c + 6, kind);
    h.write16(c + 8, x);
    h.write8(c + 11, brightness);
  }
  uint32_t drawn() { return (h.read32(kPacketPointer) - kPackets) / 40; }
  void draw() {
    const HwRun run = h.call(kDrawTextWindow, {kW});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  }
  // Primitive k's corners: X, Y, U, V of corners 0 to 3.
  std::vector<uint32_t> corners(uint32_t k) {
    const uint32_t p = kPackets + 40 * k;
    std::vector<uint32_t> out;
    for (uint32_t off : {8u, 16u, 24u, 32u}) {
      out.push_back(h.read16(p + off));
      out.push_back(h.read16(p + off + 2));
      out.push_back(h.read8(p + off + 4));
      out.push_back(h.read8(p + off + 5));
    }
    return out;
  }
};

TEST(GameTextWindowDrawing, EmptyWindowsDrawNothing) {
  for (uint32_t rows : {3u, 0u}) {
    Rig g;
    g.h.write8(kW + 5, rows);
    if (rows == 0) g.glyph(4, 3, 2, 0);
    g.draw();
    EXPECT_EQ(g.drawn(), 0u);
    EXPECT_EQ(g.h.read32(kTable + 20), 0x04ABCDEFu);
  }
  Rig g;
  g.h.write8(kW + 4, 0);
  g.glyph(4, 3, 2, 0);
  g.draw();
  EXPECT_EQ(g.drawn(), 0u);
}

TEST(GameTextWindowDrawing, APrimitivePerGlyphLinkedAtTheHead) {
  Rig g;
  g.glyph(4, 3, 1, 40, 0x80);      // row 0: kind 1, code 3
  g.glyph(9, 0x21, 2, 50, 0x33);   // row 1, column 1: font row 1, column 1
  g.draw();
  ASSERT_EQ(g.drawn(), 2u);
  const uint32_t p0 = kPackets, p1 = kPackets + 40;
  EXPECT_EQ(g.corners(0), (std::vector<uint32_t>{40, 100, 32, 0, 45, 100, 37, 0, 40, 112, 32, 12, 45, 112, 37, 12}));
  EXPECT_EQ(g.corners(1), (std::vector<uint32_t>{50, 112, 10, 12, 60, 112, 20, 12, 50, 124, 10, 24, 60, 124, 20, 24}));
  EXPECT_EQ(g.h.read32(p0 + 4), 0x2E808080u);
  EXPECT_EQ(g.h.read32(p1 + 4), 0x2E333333u);
  EXPECT_EQ(g.h.read16(p0 + 14), 0x7C30u);
  EXPECT_EQ(g.h.read16(p0 + 22), 0x2Fu);
  EXPECT_EQ(g.h.read16(p0 + 30), 0xEEEEu) << "not written";
  EXPECT_EQ(g.h.read16(p0 + 38), 0xEEEEu) << "not written";
  // Each goes to the head of the entry: the entry's top byte and the length bytes stay.
  EXPECT_EQ(g.h.read32(kTable + 20), 0x04000000u | (p1 & 0xFFFFFFu));
  EXPECT_EQ(g.h.read32(p1), 0x09000000u | (p0 & 0xFFFFFFu));
  EXPECT_EQ(g.h.read32(p0), 0x09ABCDEFu);
}

TEST(GameTextWindowDrawing, WidthsAndTextureCoordinatesByKind) {
  struct Case {
    uint32_t kind, code, w;
    uint32_t u0, u1;
  } cases[] = {
      {1, 3, 10, 32, 37}, {2, 31, 8, 248, 255}, {2, 30, 8, 240, 248}, {3, 2, 10, 24, 36},
      {20, 2, 10, 24, 36},  // any kind above 2 is wide
      {3, 20, 10, 240, 252},  // the test adds the normal width: 240 + 10 stays below 255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << "/" << c.code);
    Rig g;
    g.h.write16(kGlyphCellWidth, c.w);
    g.glyph(4, c.code, c.kind, 0);
    g.draw();
    ASSERT_EQ(g.drawn(), 1u);
    const auto k = g.corners(0);
    EXPECT_EQ(k[2], c.u0);
    EXPECT_EQ(k[6], c.u1);
    EXPECT_EQ(k[4], c.u1 - c.u0) << "X1 - X0 is the width too";
  }
}

TEST(GameTextWindowDrawing, GlyphFades) {
  struct Case {
    const char* what;
    uint32_t attributes, kind, start;
    std::vector<uint32_t> drawn;
  } cases[] = {
      {"in", 0x200, 2, 0x00, {0x20, 0x40, 0x60, 0x80, 0x80}},
      {"out", 0x400, 2, 0x80, {0x60, 0x40, 0x20, 0x00, 0x00}},
      {"both alternate at the top", 0x600, 2, 0x80, {0x60, 0x80, 0x60, 0x80}},
      {"none", 0x000, 2, 0x45, {0x45, 0x45}},
      {"kind 16 never fades", 0x600, 16, 0x10, {0x10, 0x10}},
      {"kind 15 fades", 0x200, 15, 0x70, {0x90, 0x90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.h.write16(kW + 50, c.attributes);
    g.h.write16(kW + 88, 0x1020);  // only the low byte
    g.glyph(4, 0, c.kind, 0, c.start);
    for (size_t n = 0; n < c.drawn.size(); n++) {
      g.h.write32(kPacketPointer, kPackets);
      g.draw();
      EXPECT_EQ(g.h.read8(kPackets + 4), c.drawn[n]) << n;
      EXPECT_EQ(g.h.read8(kCellTable + 12 * 4 + 11), c.drawn[n]);
    }
  }
}

TEST(GameTextWindowDrawing, RingRowsAndScrollingClip) {
  // Rows 3, top ring row 1: ring row 0 on display row 2, 1 on 0, 2 on 1.
  Rig g;
  g.h.write8(kW + 23, 1);
  g.glyph(4, 0, 2, 0);
  g.glyph(8, 0, 2, 0);
  g.glyph(12, 0, 2, 0);
  g.draw();
  ASSERT_EQ(g.drawn(), 3u);
  EXPECT_EQ(g.corners(0)[1], 100u + 24u);
  EXPECT_EQ(g.corners(1)[1], 100u);
  EXPECT_EQ(g.corners(2)[1], 100u + 12u);
  // Scrolling by 4: the top display row is clipped at the window's edge.
  Rig s;
  s.h.write8(kW + 21, 4);
  s.glyph(4, 0x20, 2, 0);  // font row 1
  s.glyph(8, 0x20, 2, 0);
  s.draw();
  ASSERT_EQ(s.drawn(), 2u);
  const auto top = s.corners(0);
  EXPECT_EQ(top[1], 100u);
  EXPECT_EQ(top[3], 12u + 4u) << "v raised by the cut";
  EXPECT_EQ(top[9] - top[1], 12u - 5u) << "height h - 1 - cut";
  const auto second = s.corners(1);
  EXPECT_EQ(second[1], 100u + 12u - 4u);
  EXPECT_EQ(second[9] - second[1], 12u);
  // Scrolled past the glyph: skipped.
  Rig gone;
  gone.h.write8(kW + 21, 11);
  gone.glyph(4, 0, 2, 0);
  gone.draw();
  EXPECT_EQ(gone.drawn(), 0u);
  // v + height reaching 256 takes a row off while scrolling.
  Rig low;
  low.h.write8(kW + 21, 2);
  low.h.write16(kGlyphCellHeight, 16);
  low.glyph(8, 15 << 5, 2, 0);  // font row 15: v = 240
  low.draw();
  ASSERT_EQ(low.drawn(), 1u);
  EXPECT_EQ(low.corners(0)[9] - low.corners(0)[1], 15u);
}

TEST(GameTextWindowDrawing, ScrollStepMovesTheRingOnAfterALine) {
  Rig g;
  g.h.write8(kW + 20, 2);
  g.h.write8(kW + 23, 2);
  g.h.write16(kW + 14, 36);
  g.h.write16(kW + 8, 3);
  g.h.write16(kW + 12, 30);
  for (uint32_t i = 4; i < 16; i++) {
    g.glyph(i, 1, 2, 0);
    g.h.write8(kCellTable + 12 * i + 10, 0x40 + i);
  }
  g.h.write8(kCellTable + 12 * 5 + 6, 0);  // an empty cell keeps its y
  for (uint32_t call = 1; call <= 6; call++) {
    SCOPED_TRACE(call);
    const HwRun run = g.h.call(kScrollTextWindow, {kW});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    if (call < 6) {
      EXPECT_EQ(g.h.read8(kW + 21), 2 * call);
      EXPECT_EQ(g.h.read8(kW + 7), 5u);
    }
  }
  EXPECT_EQ(g.h.read8(kW + 7), 3u);
  EXPECT_EQ(g.h.read8(kW + 21), 0u);
  EXPECT_EQ(g.h.read16(kW + 14), 24u);
  EXPECT_EQ(g.h.read8(kW + 23), 0u) << "the top row wraps";
  EXPECT_EQ(g.h.read16(kW + 8), 0u);
  EXPECT_EQ(g.h.read16(kW + 12), 0u);
  for (uint32_t i = 4; i < 16; i++) {
    const bool restarted = i >= 12;  // ring row 2: cells 12 to 15
    EXPECT_EQ(g.h.read8(kCellTable + 12 * i + 6), restarted || i == 5 ? 0u : 2u) << i;
    EXPECT_EQ(g.h.read8(kCellTable + 12 * i + 10), i == 5 ? 0x45u : 0x40u + i - 12u) << i;
  }
  // Not scrolling: nothing changes.
  g.h.write8(kW + 7, 4);
  const HwRun idle = g.h.call(kScrollTextWindow, {kW});
  ASSERT_TRUE(idle.completed);
  EXPECT_EQ(g.h.read8(kW + 21), 0u);
  g.h.write8(kW + 7, 5);
  g.h.write8(kW + 21, 10);
  const auto report = g.h.call_restarting(kScrollTextWindow, {kW});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace text_window_drawing_test
