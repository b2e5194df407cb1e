// The text stream: glyph cells and their fields, control codes, the line
// wrap, the window-full results, the line feed's ring and centring, starting
// a text by address, and a text's tag.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace text_stream_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPool = 0x80100000u, kCellTable = 0x80101000u, kText = 0x80111000u, kBank = 0x80112000u;
constexpr uint32_t kW = kPool + 92;  // window 1

std::vector<const HwFunction*> all() { return test_support::hw_part("game/presentation/text_stream"); }

using Bytes = std::vector<uint32_t>;

// Window 1: at (40, 0x1A0), 4 columns, 3 rows, pitch 12, cells from 8; glyphs 10 wide.
struct Rig {
  HwHarness h{all()};
  Rig() {
    h.write32(kTextWindows, kPool);
    h.write32(kGlyphCells, kCellTable);
    h.write16(kGlyphPaletteX, 0x300);
    h.write16(kGlyphPaletteY, 0x1F0);
    h.write16(kGlyphCellWidth, 10);
    h.write16(kGlyphPaletteShift, 0x21);  // only the low 5 bits: 1
    for (uint32_t i = 0; i < 92; i++) h.write8(kW + i, 0);
    for (uint32_t i = 0; i < 40 * 12; i++) h.write8(kCellTable + i, 0xEE);
    h.write16(kW + 0, 40);
    h.write16(kW + 2, 0x1A0);
    h.write8(kW + 4, 4);
    h.write8(kW + 5, 3);
    h.write8(kW + 6, 12);
    h.write8(kW + 7, 3);
    h.write16(kW + 16, 8);
    h.write16(kW + 18, 8);
    h.write32(kW + 44, kText);
    h.stub(kColourTableWord,
           [](CPUState& c) { c.gpr[v0] = (c.gpr[a1] << 6) | ((static_cast<int32_t>(c.gpr[a0]) >> 4) & 0x3F); });
    h.stub(kClearTextWindow, [this](CPUState& c) {
      const uint32_t w = kPool + 92 * (c.gpr[a0] & 0xFFFFu);
      h.write16(w + 16, h.read16(w + 18));
      h.write16(w + 14, 0);
    });
  }
  void text(const Bytes& bytes) {
    for (uint32_t i = 0; i < bytes.size(); i++) h.write8(kText + i, bytes[i]);
  }
  uint32_t type() {
    const HwRun run = h.call(kTypeText, {kW});
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    return run.reg(v0);
  }
  uint32_t cell(uint32_t i, uint32_t off, int width) {
    const uint32_t a = kCellTable + 12 * i + off;
    return width == 1 ? h.read8(a) : h.read16(a);
  }
  uint32_t pos() { return h.read32(kW + 44) - kText; }
};

TEST(GameTextStream, AGlyphFillsItsCell) {
  struct Case {
    const char* what;
    uint32_t b0, b1, colour, attributes;
    uint32_t glyph, kind, advance, palette_x, palette_y, brightness;
  } cases[] = {
      {"normal", 0x00, 0x41, 0, 0, 0x041, 2, 10, 0x300, 0x1F0, 0x80},
      {"half width", 0x10, 0x05, 0, 0, 0x005, 1, 5, 0x300, 0x1F0, 0x80},
      {"wide, palette line 1", 0x04, 0x05, 0, 0, 0x005, 3, 12, 0x300, 0x1F1, 0x80},
      {"half width wins over wide", 0x1F, 0xFF, 0, 0, 0x3FF, 1, 5, 0x300, 0x1F3, 0x80},
      {"colour 5, fading in", 0x22, 0x10, 5, 0x200, 0x210, 2, 10, 0x310, 0x1F2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.h.write8(kW + 34, c.colour);
    g.h.write16(kW + 50, c.attributes);
    g.h.write16(kW + 12, 7);
    g.h.write16(kW + 14, 0x0C);
    g.text({c.b0, c.b1, 0x00, 0x41});
    EXPECT_EQ(g.type(), 3u);
    EXPECT_EQ(g.cell(8, 0, 2), c.glyph);
    EXPECT_EQ(g.cell(8, 2, 2), (c.palette_y << 6) | (c.palette_x >> 4));
    EXPECT_EQ(g.cell(8, 4, 2), c.attributes);
    EXPECT_EQ(g.cell(8, 6, 1), c.kind);
    EXPECT_EQ(g.cell(8, 8, 2), 40u + 7u);
    EXPECT_EQ(g.cell(8, 10, 1), (0xA0u + 0x0Cu) & 0xFFu);
    EXPECT_EQ(g.cell(8, 11, 1), c.brightness);
    EXPECT_EQ(g.cell(9, 6, 1), 0xEEu) << "one cell per step";
    EXPECT_EQ(g.h.read16(kW + 12), 7u + c.advance);
    EXPECT_EQ(g.h.read16(kW + 16), 9u);
    EXPECT_EQ(g.h.read16(kW + 8), 1u);
    EXPECT_EQ(g.pos(), 2u);
  }
}

// One typing step over a stream: result, position, and the fields touched.
TEST(GameTextStream, ControlCodesAndResults) {
  struct Case {
    const char* what;
    Bytes stream;
    uint32_t result, position, cells, line_y;
    uint32_t field, value;  // a field (offset, width 2) and what it holds after the step
  } cases[] = {
      {"glyph then end", {0x00, 0x41, 0xFF}, 1, 2, 1, 12, 10, 1},
      {"empty text: two line feeds", {0xFF}, 1, 0, 0, 24, 22, 2},
      {"period, then a glyph in the same step", {0x83, 0x08, 0x00, 0x41, 0x00, 0x42}, 3, 4, 1, 0, 28, 8},
      {"wait, big-endian", {0x84, 0x01, 0x2C, 0x00, 0x41}, 3, 3, 0, 0, 26, 300},
      {"wait before the end", {0x84, 0x00, 0x05, 0xFF}, 1, 3, 0, 12, 26, 5},
      {"colour, line feed consumed", {0x85, 0x02, 0x82, 0x00, 0x41}, 3, 3, 0, 12, 34, 2},
      {"colour, then the end", {0x85, 0x03, 0xFF}, 1, 2, 0, 12, 34, 3},
      {"colour, typing goes on", {0x85, 0x01, 0x00, 0x41, 0x00}, 3, 4, 1, 0, 34, 1},
      {"tag skipped", {0x86, 0x07, 0x00, 0x41, 0x00}, 3, 4, 1, 0, 8, 1},
      {"meaningless codes skipped", {0x80, 0x87, 0xFE, 0x00, 0x41, 0x00}, 3, 5, 1, 0, 8, 1},
      {"space", {0x81, 0x00}, 3, 1, 0, 0, 12, 10},
      {"line feed goes on typing", {0x82, 0x00, 0x41, 0x00}, 3, 3, 1, 12, 20, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.text(c.stream);
    EXPECT_EQ(g.type(), c.result);
    EXPECT_EQ(g.pos(), c.position);
    uint32_t filled = 0;
    for (uint32_t i = 0; i < 20; i++) filled += g.cell(i, 6, 1) != 0xEEu;
    EXPECT_EQ(filled, c.cells);
    EXPECT_EQ(g.h.read16(kW + 14), c.line_y);
    const uint32_t v = c.field == 34 ? g.h.read8(kW + c.field) : g.h.read16(kW + c.field);
    EXPECT_EQ(v, c.value) << "+" << c.field;
  }
}

TEST(GameTextStream, LineWrapAndSpaces) {
  // Three cells used: the fourth glyph fills the line.
  struct Case {
    const char* what;
    Bytes stream;
    uint32_t steps;
    uint32_t line_cells, next_cell, line_y;
  } cases[] = {
      {"a glyph follows: wrap", {0x00, 0x41, 0x00, 0x20}, 1, 0, 12, 12},
      {"a control follows: no wrap", {0x00, 0x41, 0x82}, 1, 4, 12, 0},
      {"a glyph with bit 6 stays, then wraps", {0x00, 0x41, 0x40, 0x20, 0x00, 0x30}, 2, 0, 12, 12},
      {"a space may take the last column", {0x81, 0x00, 0x41}, 1, 4, 11, 0},
      {"a space past the last column wraps", {0x81, 0x81, 0x00}, 2, 0, 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.h.write16(kW + 8, 3);
    g.h.write16(kW + 12, 30);
    g.h.write16(kW + 16, 11);
    g.text(c.stream);
    for (uint32_t i = 0; i < c.steps; i++) EXPECT_EQ(g.type(), 3u);
    EXPECT_EQ(g.h.read16(kW + 8), c.line_cells);
    EXPECT_EQ(g.h.read16(kW + 16), c.next_cell);
    EXPECT_EQ(g.h.read16(kW + 14), c.line_y);
  }
  // The glyph kept on the line lies after its last column, in the next ring line's first cell.
  Rig g;
  g.h.write16(kW + 8, 3);
  g.h.write16(kW + 12, 30);
  g.h.write16(kW + 16, 11);
  g.text({0x00, 0x41, 0x40, 0x20, 0x00, 0x30});
  g.type();
  g.type();
  EXPECT_EQ(g.cell(12, 0, 2), 0x20u);
  EXPECT_EQ(g.cell(12, 8, 2), 40u + 40u);
}

TEST(GameTextStream, AFullWindowScrollsOrWaitsForThePage) {
  struct Case {
    uint32_t lines_begun;
    uint32_t result, scroll, lines_after;
  } cases[] = {{1, 5, 0, 2}, {2, 4, 9, 0}, {0, 5, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines_begun);
    Rig g;
    g.h.write16(kW + 14, 24);
    g.h.write8(kW + 20, 2);
    g.h.write8(kW + 22, c.lines_begun);
    g.h.write8(kW + 21, 9);
    g.text({0x82, 0x00, 0x41});
    EXPECT_EQ(g.type(), c.result);
    EXPECT_EQ(g.h.read16(kW + 14), 36u);
    EXPECT_EQ(g.h.read8(kW + 21), c.scroll);
    EXPECT_EQ(g.h.read8(kW + 22), c.lines_after);
    EXPECT_EQ(g.pos(), 1u);
    EXPECT_EQ(g.h.read8(kW + 20), 0u) << "the ring wraps after the last line";
    EXPECT_EQ(g.h.read16(kW + 16), 8u);
  }
  Rig g;
  g.text({0x00, 0x41, 0x81, 0x84, 0x00, 0x02, 0x00, 0x42, 0xFF});
  const auto report = g.h.call_restarting(kTypeText, {kW});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameTextStream, LineFeedCentresLinesWhenAsked) {
  struct Case {
    uint32_t attributes, line_cells, width;
    uint32_t offset;  // written at +56 + 2 x lines begun, 0xEEEE when not
  } cases[] = {{0x20, 12, 10, 132}, {0xA0, 12, 10, 126}, {0x00, 12, 10, 0xEEEE}, {0x20, 40, 10, 0xFFF8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    Rig g;
    for (uint32_t i = 0; i < 32; i++) g.h.write8(kW + 56 + i, 0xEE);
    g.h.write16(kW + 50, c.attributes);
    g.h.write16(kGlyphCellWidth, c.width);
    g.h.write16(kW + 8, c.line_cells);
    g.h.write16(kW + 10, 5);
    g.h.write8(kW + 22, 3);
    g.h.write8(kW + 20, 0);
    ASSERT_TRUE(g.h.call(kTextLineFeed, {kW}).completed);
    EXPECT_EQ(g.h.read16(kW + 56 + 6), c.offset);
    EXPECT_EQ(g.h.read16(kW + 10), c.line_cells);
    EXPECT_EQ(g.h.read8(kW + 22), 4u);
    EXPECT_EQ(g.h.read8(kW + 20), 1u);
    EXPECT_EQ(g.h.read16(kW + 16), 8u + 4u);
    EXPECT_EQ(g.h.read16(kW + 8), 0u);
    EXPECT_EQ(g.h.read16(kW + 12), 0u);
  }
}

TEST(GameTextStream, StartByAddressTagAndTextAddress) {
  struct Case {
    uint32_t state, attributes, line_y;
    uint32_t want_state;
    bool started;
  } cases[] = {{1, 0, 13, 3, true}, {1, 1, 13, 5, true}, {1, 1, 0, 3, true}, {3, 0, 0, 3, false}, {0, 0, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Rig g;
    g.h.write8(kW + 7, c.state);
    g.h.write16(kW + 50, c.attributes);
    g.h.write16(kW + 14, c.line_y);
    g.h.write8(kW + 22, 4);
    const HwRun run = g.h.call(kStartText, {0x10001u, 0x80140000u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(g.h.read8(kW + 7), c.want_state);
    EXPECT_EQ(g.h.read32(kW + 44), c.started ? 0x80140000u : kText);
    EXPECT_EQ(g.h.read8(kW + 22), c.started ? 0u : 4u);
  }
  Rig g;
  g.h.write16(kBank + 4 + 2 * 2, 0x20);
  g.h.write16(kBank + 4 + 2 * 3, 0x30);
  g.h.write8(kBank + 0x20, 0x86);
  g.h.write8(kBank + 0x21, 0x07);
  g.h.write8(kBank + 0x30, 0x00);
  g.h.write8(kBank + 0x31, 0x86);
  EXPECT_EQ(g.h.call(kBankTextAddress, {0x10003u, kBank}).reg(v0), kBank + 0x30);
  EXPECT_EQ(g.h.call(kTextTag, {kBank, 0x10002u}).reg(v0), 7u);
  EXPECT_EQ(g.h.call(kTextTag, {kBank, 3}).reg(v0), 0xFFFFFFFFu);
  const auto tag = g.h.call_restarting(kTextTag, {kBank, 2});
  EXPECT_TRUE(tag.differences.empty()) << tag.differences[0];
  g.h.write8(kW + 7, 1);
  const auto start = g.h.call_restarting(kStartText, {1, 0x80140000u});
  EXPECT_GT(start.restarts, 0u);
  EXPECT_TRUE(start.differences.empty()) << start.differences[0];
}

}  // namespace text_stream_test
