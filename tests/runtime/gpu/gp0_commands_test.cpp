// GP0 word streams of every command kind: the exact renderer calls they make
// (recording back end) and the pixels they leave (software renderer).
#include <cstdlib>

#include "gpu_fixture.h"
#include "platform/switches.h"

using gpu_test::gp0;
using gpu_test::xy;

namespace {

struct CallCase {
  const char* name;
  std::vector<uint32_t> words;
  std::vector<std::string> expected;
};

class Gp0Calls : public GpuFixture {};

TEST_F(Gp0Calls, EachCommandKindMakesItsRendererCalls) {
  const uint32_t red = 0x0000F8, green = 0x00F800, blue = 0xF80000;
  const uint32_t t0 = 0x7FC10000u;  // CLUT x 16, y 511
  const uint32_t page = 0x01850000u;  // page x 5, 8-bit, blend mode 0, texture y 0... bits 16-24
  const std::vector<CallCase> cases = {
      {"flat triangle with offset",
       {0xE5000000u | (uint32_t(-5) & 0x7FF) | (7u << 11), 0x20000000u | blue, xy(10, 20), xy(30, 20), xy(10, 40)},
       {"offset -5 7", "semi 0 0", "persp 0", "precise 0", "tri 5 27 25 27 5 47 7C00"}},
      {"semi-transparent flat triangle passes the current blend mode",
       {0xE1000040u, 0x22000000u | red, xy(0, 0), xy(4, 0), xy(0, 4)},
       {"semi 1 2", "persp 0", "precise 0", "tri 0 0 4 0 0 4 001F"}},
      {"triangle wider than 1023 is dropped",
       {0x20000000u, xy(-600, 0), xy(500, 0), xy(0, 5)},
       {}},
      {"textured triangle",
       {0x24808080u, xy(0, 0), t0 | 0x0201, xy(16, 0), page | 0x0010, xy(0, 16), 0x1000},
       {"mod 128 128 128 0", "semi 0 0", "persp 0", "precise 0", "persp 0",
        "ttri 0 0 1 2 16 0 16 0 0 16 0 16 clut 16 511 page 185"}},
      {"shaded triangle",
       {0x30000000u | red, xy(0, 0), green, xy(8, 0), blue, xy(0, 8)},
       {"semi 0 0", "persp 0", "precise 0", "gtri 0 0 001F 8 0 03E0 0 8 7C00"}},
      {"shaded textured triangle keeps 24-bit colours and the raw flag",
       {0x35102030u, xy(0, 0), t0, 0x405060u, xy(8, 0), page, 0x708090u, xy(0, 8), 0x0808},
       {"semi 0 0", "persp 0", "precise 0", "persp 0",
        "sttri 0 0 0 0 102030 8 0 0 0 405060 0 8 8 8 708090 clut 16 511 page 185 raw 1"}},
      {"flat quad is triangles (P0,P1,P2) then (P2,P1,P3)",
       {0x28000000u | red, xy(0, 0), xy(10, 0), xy(0, 10), xy(10, 12)},
       {"semi 0 0", "persp 0", "precise 0", "tri 0 0 10 0 0 10 001F", "persp 0", "precise 0",
        "tri 0 10 10 0 10 12 001F"}},
      {"quad with one oversized half draws the other",
       {0x28000000u, xy(-1000, 0), xy(100, 0), xy(100, 10), xy(110, 10)},
       {"semi 0 0", "persp 0", "precise 0", "tri 100 10 100 0 110 10 0000"}},
      {"flat quad covering the display is one rectangle",
       {0x28000000u | green, xy(0, 0), xy(320, 0), xy(0, 240), xy(320, 240)},
       {"semi 0 0", "rect 0 0 320 240 03E0"}},
      {"semi-transparent axis-aligned flat quad is one rectangle",
       {0x2A000000u | red, xy(4, 4), xy(20, 4), xy(4, 12), xy(20, 12)},
       {"semi 1 0", "rect 4 4 16 8 001F"}},
      {"textured quad at texel scale is a textured rectangle",
       {0x2C808080u, xy(10, 10), t0 | 0x0000, xy(42, 10), page | 0x0020, xy(10, 42), 0x2000,
        xy(42, 42), 0x2020},
       {"mod 128 128 128 0", "semi 0 0", "trect 10 10 32 32 uv 0 0 clut 16 511 page 185"}},
      {"textured quad with half the texels is scaled",
       {0x2C808080u, xy(10, 10), t0 | 0x0000, xy(42, 10), page | 0x0010, xy(10, 42), 0x2000,
        xy(42, 42), 0x2010},
       {"mod 128 128 128 0", "semi 0 0",
        "strect 10 10 32 32 uv 0 0 16 32 clut 16 511 page 185"}},
      {"mirrored textured quad is scaled from the right column's u",
       {0x2C808080u, xy(42, 10), t0 | 0x0000, xy(10, 10), page | 0x0020, xy(42, 42), 0x2000,
        xy(10, 42), 0x2020},
       {"mod 128 128 128 0", "semi 0 0",
        "strect 10 10 32 32 uv 32 0 0 32 clut 16 511 page 185"}},
      {"shaded textured quad: triangle B starts with P2's colour and texel",
       {0x3C000001u, xy(0, 0), t0 | 0x0000, 0x000002u, xy(8, 0), page | 0x0008, 0x000003u,
        xy(0, 8), 0x0800, 0x000004u, xy(9, 9), 0x0909},
       {"semi 0 0", "persp 0", "precise 0", "persp 0",
        "sttri 0 0 0 0 000001 8 0 8 0 000002 0 8 0 8 000003 clut 16 511 page 185 raw 0",
        "persp 0", "precise 0", "persp 0",
        "sttri 0 8 0 8 000003 8 0 8 0 000002 9 9 9 9 000004 clut 16 511 page 185 raw 0"}},
      {"flat line", {0x40000000u | red, xy(0, 0), xy(1023, 0)}, {"semi 0 0", "line 0 0 1023 0 001F"}},
      {"line 1024 wide is dropped", {0x40000000u, xy(0, 0), xy(1024, 0)}, {}},
      {"shaded line", {0x52000000u | red, xy(1, 2), blue, xy(3, 4)}, {"semi 1 0", "sline 1 2 001F 3 4 7C00"}},
      {"flat polyline draws each segment",
       {0x48000000u | green, xy(0, 0), xy(10, 0), xy(10, 10), 0x55555555u},
       {"semi 0 0", "line 0 0 10 0 03E0", "line 10 0 10 10 03E0"}},
      {"polyline ended at once draws nothing", {0x48000000u, 0x55555555u}, {"semi 0 0"}},
      {"oversized polyline segment is skipped but moves the pen",
       {0x48000000u, xy(-1000, 0), xy(1000, 0), xy(1000, 5), 0x50005000u},
       {"semi 0 0", "line 1000 0 1000 5 0000"}},
      {"shaded polyline: a colour word can end the stream",
       {0x58000000u | red, xy(0, 0), blue, xy(4, 0), 0x50005000u, xy(9, 9)},
       {"semi 0 0", "sline 0 0 001F 4 0 7C00"}},
      {"rectangle size limits", {0x60000000u | red, xy(0, 0), 0x02BC0400u}, {"semi 0 0", "rect 0 0 1023 511 001F"}},
      {"rectangle of width 0 is dropped", {0x60000000u, xy(0, 0), 0x00100000u}, {}},
      {"1x1 and 8x8 and 16x16 flat",
       {0x68000000u | red, xy(3, 4), 0x70000000u, xy(5, 6), 0x78000000u, xy(7, 8)},
       {"semi 0 0", "rect 3 4 1 1 001F", "semi 0 0", "rect 5 6 8 8 0000", "semi 0 0",
        "rect 7 8 16 16 0000"}},
      {"16x16 outside the area still reaches the renderer; 8x8 does not",
       {0xE3000000u, 0xE4000000u | (100u << 10) | 100u, 0x70000000u, xy(500, 500), 0x78000000u,
        xy(500, 500)},
       {"area 0 0 1023 511", "area 0 0 100 100", "semi 0 0", "rect 500 500 16 16 0000"}},
      {"textured rectangles take the current texture page",
       {0xE1000185u, 0x65808080u, xy(2, 3), t0 | 0x0504, 0x00200010u, 0x7C101010u, xy(1, 1), t0},
       {"mod 128 128 128 1", "semi 0 0", "trect 2 3 16 32 uv 4 5 clut 16 511 page 185",
        "mod 16 16 16 0", "semi 0 0", "trect 1 1 16 16 uv 0 0 clut 16 511 page 185"}},
      {"fill rounds width up to 16 and drops the low x bits",
       {0x02000000u | red, 0x000003F5u, 0x00100001u, 0x02000000u, 0, 0x000103FFu},
       {"fill 1008 0 16 16 001F", "fill 0 0 1024 1 0000"}},
      {"copy with zero size covers all of VRAM", {0x80000000u, 0x00020001u, 0x00040003u, 0}, {"copy 1 2 3 4 1024 512"}},
      {"environment commands",
       {0xE2012345u, 0xE6000003u, 0xE3000000u | (600u << 10) | 5u},
       {"texwin 12345", "mask 1 1", "area 5 600 1023 511"}},
      {"unknown and refused commands are skipped", {0xF5123456u, 0x1F000000u, 0x68000000u, xy(1, 1)},
       {"semi 0 0", "rect 1 1 1 1 0000"}},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.name);
    use_recorder();
    reset_gpu();
    gp0(c.words);
    EXPECT_EQ(take(), c.expected);
  }
}

TEST_F(Gp0Calls, TexturePageBitsOfADroppedPolygonStillApply) {
  use_recorder();
  gp0({0x24000000u, xy(-600, 0), 0, xy(500, 0), 0x01FF0000u, xy(0, 5), 0});
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(gpu_read_gpustat() & 0x1FF, 0x1FFu);
}

TEST_F(Gp0Calls, DrawingOffsetDecodesElevenBitFields) {
  use_recorder();
  gp0({0xE5000000u | 0x400u | (0x7FFu << 11)});
  EXPECT_EQ(take(), (std::vector<std::string>{"offset -1024 -1"}));
  GpuDrawArea a{};
  gpu_get_draw_area(&a);
  EXPECT_EQ(a.offset_x, -1024);
  EXPECT_EQ(a.offset_y, -1);
}

TEST_F(Gp0Calls, CpuToVramHandsTheRectangleOverOnceAtCommit) {
  use_recorder();
  gp0({0xA0000000u, xy(1020, 7), 0x00010008u});
  gp0({0x00020001u, 0x00040003u, 0x00060005u});
  EXPECT_TRUE(take().empty());
  gp0({0x00080007u});
  EXPECT_EQ(take(), (std::vector<std::string>{"upload 1020 7 8 1"}));
  const uint16_t expect[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(px((1020 + i) & 1023, 7), expect[i]) << i;
}

// ---- pixels on the software renderer ----

class Gp0Pixels : public GpuFixture {};

TEST_F(Gp0Pixels, FillAndRectangleAndLine) {
  gp0({0x02000000u | 0x0000F8u, xy(16, 8), 0x00020010u});  // 16 x 2 red at (16, 8)
  EXPECT_EQ(px(16, 8), 0x001F);
  EXPECT_EQ(px(31, 9), 0x001F);
  EXPECT_EQ(px(32, 8), 0);
  EXPECT_EQ(px(16, 10), 0);
  gp0({0x60000000u | 0xF80000u, xy(100, 100), 0x00030004u});  // 4 x 3 blue
  EXPECT_EQ(px(100, 100), 0x7C00);
  EXPECT_EQ(px(103, 102), 0x7C00);
  EXPECT_EQ(px(104, 100), 0);
  EXPECT_EQ(px(100, 103), 0);
  gp0({0x40000000u | 0x00F800u, xy(200, 50), xy(205, 50)});
  for (int x = 200; x <= 205; ++x) EXPECT_EQ(px(x, 50), 0x03E0) << x;
}

TEST_F(Gp0Pixels, CpuToVramOddSizeAndMaskBits) {
  // 3 x 1: two words, the high half of the second is ignored.
  gp0({0xA0000000u, xy(0, 0), 0x00010003u, 0x00220011u, 0x99990033u, 0x680000F8u, xy(9, 9)});
  EXPECT_EQ(px(0, 0), 0x11);
  EXPECT_EQ(px(1, 0), 0x22);
  EXPECT_EQ(px(2, 0), 0x33);
  EXPECT_EQ(px(3, 0), 0);
  EXPECT_EQ(px(9, 9), 0x001F) << "the next word is a command again";
  // Check mask: pixels with bit 15 set stay; set mask: written pixels get it.
  gp0({0xA0000000u, xy(0, 1), 0x00010002u, 0x80010001u});
  gp0({0xE6000003u, 0xA0000000u, xy(0, 1), 0x00010002u, 0x00050004u});
  EXPECT_EQ(px(0, 1), 0x8004);
  EXPECT_EQ(px(1, 1), 0x8001);
}

TEST_F(Gp0Pixels, FourBitTextureThroughAClut) {
  // CLUT at (0, 480): entry 1 red, entry 2 blue.
  gp0({0xA0000000u, xy(0, 480), 0x00010004u, 0x001F0000u, 0x00007C00u});
  // Texture page x 64 (page 1): one row of 4-bit texels 1,2,1,2 at u 0..3.
  gp0({0xA0000000u, xy(64, 0), 0x00010001u, 0x00002121u});
  const uint32_t clut = (0u / 16) | (480u << 6);
  gp0({0xE1000001u, 0x64808080u | 0x01000000u, xy(300, 300), (clut << 16) | 0x0000, 0x00010004u});
  EXPECT_EQ(px(300, 300) & 0x7FFF, 0x001F);
  EXPECT_EQ(px(301, 300) & 0x7FFF, 0x7C00);
  EXPECT_EQ(px(302, 300) & 0x7FFF, 0x001F);
  EXPECT_EQ(px(303, 300) & 0x7FFF, 0x7C00);
}

TEST_F(Gp0Pixels, ReadBackThroughGpuread) {
  gp0({0xA0000000u, xy(10, 20), 0x00010003u, 0x0BBB0AAAu, 0x00000CCCu});
  gp0({0xC0000000u, xy(10, 20), 0x00010003u});
  EXPECT_TRUE(gpu_read_gpustat() & (1u << 27));
  EXPECT_EQ(gpu_read_gpuread(), 0x0BBB0AAAu);
  EXPECT_EQ(gpu_read_gpuread(), 0x00000CCCu);
  EXPECT_FALSE(gpu_read_gpustat() & (1u << 27));
  EXPECT_EQ(gpu_read_gpuread(), 0x00000CCCu) << "after the end the last word repeats";
}

TEST(Gp0Strict, UnknownCommandStopsUnderTheStrictSwitch) {
  EXPECT_EXIT(
      {
        setenv("PSX_GPU_STRICT", "1", 1);
        psx_switches_reload();
        gpu_init();
        gpu_write_gp0(0xF5ABCDEFu);
      },
      ::testing::ExitedWithCode(1), "GPU GP0 unknown command 0xF5 \\(word 0xF5ABCDEF\\)");
  EXPECT_EXIT(
      {
        setenv("PSX_GPU_STRICT", "1", 1);
        psx_switches_reload();
        gpu_init();
        gpu_write_gp1(0x20000000u);
      },
      ::testing::ExitedWithCode(1), "GPU GP1 unknown command 0x20");
}

TEST(Gp0Strict, UnknownCommandsAreLoggedOnceWithoutTheSwitch) {
  gr_set_backend_table_for_test(nullptr, 0);
  gpu_init();
  testing::internal::CaptureStderr();
  gpu_write_gp0(0xF7000000u);
  gpu_write_gp0(0xF7000001u);
  gpu_write_gp1(0x0A000000u);
  gpu_write_gp1(0x0A000000u);
  gpu_write_gp1(0x09000001u);  // a known no-op: never logged
  const std::string err = testing::internal::GetCapturedStderr();
  size_t n = 0;
  for (size_t p = err.find("unknown command"); p != std::string::npos; p = err.find("unknown command", p + 1)) ++n;
  EXPECT_EQ(n, 2u) << err;
  EXPECT_EQ(err.find("0x09"), std::string::npos);
  EXPECT_EQ(gpu_read_gpustat() & (1u << 26), 1u << 26);
}

}  // namespace
