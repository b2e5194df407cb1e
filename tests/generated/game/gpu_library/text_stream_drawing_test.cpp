// Text streams, drawing: the list the draw builds (mode packet, background,
// glyphs from last to first), glyph coordinates and colours, spaces, tabs,
// line feeds and wrapping, the colour sequence and the tilde's skips, the
// background fitted to a no-wrap stream's text, the bottom limit, the default
// stream, and the text emptied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/gpu_library/text_stream.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/text_fixture.h"
#include "tests/support/hw_harness.h"

namespace text_stream_drawing_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace text_fixture;
using test_support::HwHarness;
using test_support::HwRun;
namespace ts = text_stream;

// One glyph as the list holds it.
struct Glyph {
  int x, y;
  uint32_t u, v, r, g, b;
  bool operator==(const Glyph& o) const {
    return x == o.x && y == o.y && u == o.u && v == o.v && r == o.r && g == o.g && b == o.b;
  }
};
std::ostream& operator<<(std::ostream& os, const Glyph& g) {
  return os << "(" << g.x << "," << g.y << " uv " << g.u << "," << g.v << " rgb " << g.r << "," << g.g << "," << g.b
            << ")";
}

// The list from the stream's mode packet: whether the background follows it,
// and the glyph sprites in list order.
struct List {
  bool background = false;
  std::vector<Glyph> glyphs;
  bool ended = false;
};
List walk(HwHarness& h, uint32_t index) {
  List out;
  const uint32_t rec = ts::record(index);
  uint32_t at = rec + ts::kModePacket;
  for (int guard = 0; guard < 2000; guard++) {
    const uint32_t link = h.read32(at) & 0xFFFFFFu;
    if (link == 0xFFFFFFu) {
      out.ended = true;
      break;
    }
    at = 0x80000000u | link;
    if (at == rec) {
      out.background = true;
      continue;
    }
    out.glyphs.push_back({static_cast<int16_t>(h.read16(at + 8)), static_cast<int16_t>(h.read16(at + 10)),
                          h.read8(at + 12), h.read8(at + 13), h.read8(at + 4), h.read8(at + 5), h.read8(at + 6)});
  }
  return out;
}

// A stream at (16, 40), its text written straight into its pool.
uint32_t stream(HwHarness& h, int w, int hh, uint32_t background, int capacity, const std::string& text) {
  const uint32_t index = open(h, 16, 40, w, hh, background, capacity);
  h.write_bytes(h.read32(ts::record(index) + ts::kText), std::vector<uint8_t>(text.begin(), text.end()));
  return index;
}

TEST(GpuLibraryTextDrawing, GlyphsAreListedLastFirstBehindTheModePacketAndTheBackground) {
  for (uint32_t background : {0u, 1u}) {
    SCOPED_TRACE(background);
    HwHarness h(functions());
    setup(h);
    const uint32_t index = stream(h, 200, 64, background, 32, std::string("Aa \t?\0", 6));
    const HwRun run = h.call(kDrawTextStream, {index});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), ts::record(index) + ts::kModePacket);
    const List list = walk(h, index);
    EXPECT_TRUE(list.ended);
    EXPECT_EQ(list.background, background != 0);
    // 'A' and 'a' share a glyph (column 1, row 2); '?' is column 15, row 1;
    // the space and the tab move on 8 and 32 pixels.
    const std::vector<Glyph> want = {{72, 40, 120, 8, 128, 128, 128},
                                     {24, 40, 8, 16, 128, 128, 128},
                                     {16, 40, 8, 16, 128, 128, 128}};
    EXPECT_EQ(list.glyphs, want);
    // Submitted by address, then emptied.
    const auto submit = gpu_fixture::calls_to(run, kDrawList);
    ASSERT_EQ(submit.size(), 1u);
    EXPECT_EQ(submit[0].a[0], ts::record(index) + ts::kModePacket);
    EXPECT_EQ(h.read32(ts::record(index) + ts::kLength), 0u);
    EXPECT_EQ(h.read8(h.read32(ts::record(index) + ts::kText)), 0u);
  }
}

TEST(GpuLibraryTextDrawing, TheTildeChangesTheColourOrSkipsOneByte) {
  struct Case {
    std::string text;
    int capacity;
    std::vector<Glyph> glyphs;
  } cases[] = {
      {"A~c248B", 32, {{24, 40, 16, 16, 32, 64, 128}, {16, 40, 8, 16, 128, 128, 128}}},
      {"A~xB", 32, {{24, 40, 16, 16, 128, 128, 128}, {16, 40, 8, 16, 128, 128, 128}}},
      // The colour sequence takes one step of the count: capacity 3 draws A, ~c248, B.
      {"A~c248BC", 3, {{24, 40, 16, 16, 32, 64, 128}, {16, 40, 8, 16, 128, 128, 128}}},
      // A closing tilde steps over the terminator; the scan goes on behind it.
      {std::string("A~\0B\0", 5), 32, {{24, 40, 16, 16, 128, 128, 128}, {16, 40, 8, 16, 128, 128, 128}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HwHarness h(functions());
    setup(h);
    const uint32_t index = stream(h, 200, 64, 0, c.capacity, c.text + std::string(1, '\0'));
    ASSERT_TRUE(h.call(kDrawTextStream, {index}).completed);
    EXPECT_EQ(walk(h, index).glyphs, c.glyphs);
  }
}

TEST(GpuLibraryTextDrawing, LinesWrapAtTheWindowAndStopAtItsBottom) {
  HwHarness h(functions());
  setup(h);
  // Width 40: five glyphs a line. Height 16: two lines, the rest dropped.
  const uint32_t index = stream(h, 40, 16, 0, 64, "ABCDEFGHIJKLM");
  ASSERT_TRUE(h.call(kDrawTextStream, {index}).completed);
  const List list = walk(h, index);
  ASSERT_EQ(list.glyphs.size(), 10u);
  EXPECT_EQ(list.glyphs[9].x, 16);  // A
  EXPECT_EQ(list.glyphs[5].x, 48);  // E at left + 32
  EXPECT_EQ(list.glyphs[5].y, 40);
  EXPECT_EQ(list.glyphs[4].x, 16);  // F on the next line
  EXPECT_EQ(list.glyphs[4].y, 48);
  EXPECT_EQ(list.glyphs[0].y, 48);  // J
  // A line feed breaks the line; the text is emptied even where it was dropped.
  EXPECT_EQ(h.read32(ts::record(index) + ts::kLength), 0u);
}

TEST(GpuLibraryTextDrawing, ANoWrapStreamsBackgroundFitsItsText) {
  struct Case {
    std::string text;
    uint32_t width, height, glyphs;
  } cases[] = {
      {"ABCDEFGHIJKL", static_cast<uint32_t>(-16) & 0xFFFF, 8, 12},  // one line, no feed: the widest end stays 0
      {"AB\nABCD\n", 32 + 16 - 16, 24, 6},                           // ends in a feed: one line taller
      {"AB\nABCD", 16, 16, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HwHarness h(functions());
    setup(h);
    const uint32_t index = stream(h, 0, 200, 1, 64, c.text);
    ASSERT_TRUE(h.call(kDrawTextStream, {index}).completed);
    const List list = walk(h, index);
    EXPECT_TRUE(list.background);
    EXPECT_EQ(list.glyphs.size(), c.glyphs);
    EXPECT_EQ(h.read16(ts::record(index) + ts::kWidth), c.width);
    EXPECT_EQ(h.read16(ts::record(index) + ts::kHeight), c.height);
  }
}

TEST(GpuLibraryTextDrawing, AnIndexThatIsNoOpenStreamDrawsTheDefault) {
  HwHarness h(functions());
  setup(h);
  // The default names a slot never opened: nothing is drawn or cleared.
  h.write32(kTextStreamDefault, 1);
  ASSERT_EQ(open(h, 0, 0, 100, 100, 0, 8), 0u);
  HwRun run = h.call(kDrawTextStream, {0xFFFFFFFFu});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_TRUE(run.calls.empty());
  // Once it is open, -1 and any index past the count draw it.
  ASSERT_EQ(stream(h, 100, 100, 0, 8, "Z"), 1u);
  for (uint32_t index : {0xFFFFFFFFu, 2u, 9u}) {
    h.write_string(h.read32(ts::record(1) + ts::kText), "Z");
    run = h.call(kDrawTextStream, {index});
    EXPECT_EQ(run.reg(v0), ts::record(1) + ts::kModePacket);
    EXPECT_EQ(walk(h, 1).glyphs.size(), 1u);
    EXPECT_EQ(h.read8(h.read32(ts::record(1) + ts::kText)), 0u);
  }
}

TEST(GpuLibraryTextDrawing, TheDrawEndsAlikeWhenRestarted) {
  HwHarness h(functions());
  setup(h);
  const uint32_t index = stream(h, 40, 64, 1, 64, "AB~c123\tC D\nEFGHIJ");
  const auto rep = h.call_restarting(kDrawTextStream, {index});
  EXPECT_GT(rep.restarts, 0u);
  for (const auto& d : rep.differences) ADD_FAILURE() << d;
}

}  // namespace text_stream_drawing_test
