// The pixel rule (blend modes, mask bits), texel fetch, modulation, the
// bilinear filter with its limits, rectangles and lines.
#include "sw_fixture.h"

namespace {

class SwPixel : public SwFixture {};

TEST_F(SwPixel, BlendAndMaskTable) {
  struct Case {
    const char* what;
    bool textured;
    int semi, mode, set, check;
    uint16_t dst, src;  // src: colour, or the texel for textured cases
    uint16_t want;
  };
  const uint16_t B = rgb5(10, 20, 30), F = rgb5(7, 16, 4);
  const Case cases[] = {
      {"opaque", false, 0, 0, 0, 0, B, F, F},
      {"mode 0 average", false, 1, 0, 0, 0, B, F, rgb5(8, 18, 17)},
      {"mode 1 add saturates", false, 1, 1, 0, 0, B, F, rgb5(17, 31, 31)},
      {"mode 2 subtract floors", false, 1, 2, 0, 0, B, rgb5(12, 16, 4), rgb5(0, 4, 26)},
      {"mode 3 quarter", false, 1, 3, 0, 0, B, F, rgb5(11, 24, 31)},
      {"set mask", false, 0, 0, 1, 0, B, F, uint16_t(F | 0x8000)},
      {"check protects", false, 1, 1, 0, 1, uint16_t(B | 0x8000), F, uint16_t(B | 0x8000)},
      {"check passes clear", false, 1, 1, 0, 1, B, F, rgb5(17, 31, 31)},
      {"blend then set", false, 1, 0, 1, 0, uint16_t(B | 0x8000), F, uint16_t(rgb5(8, 18, 17) | 0x8000)},
      {"texel without bit 15 is opaque", true, 1, 1, 0, 0, B, F, F},
      {"texel with bit 15 blends", true, 1, 1, 0, 0, B, uint16_t(F | 0x8000), uint16_t(rgb5(17, 31, 31) | 0x8000)},
      {"texel bit 15 reaches VRAM", true, 0, 0, 0, 0, B, 0x8001, 0x8001},
      {"texel 0x8000 is black, drawn", true, 0, 0, 0, 0, B, 0x8000, 0x8000},
      {"texel 0x8000 blends", true, 1, 1, 0, 0, B, 0x8000, uint16_t(B | 0x8000)},
      {"texel 0 is transparent", true, 1, 1, 1, 0, B, 0x0000, B},
      {"transparent skips mask test", true, 0, 0, 1, 1, uint16_t(B | 0x8000), 0x0000, uint16_t(B | 0x8000)},
      {"texel respects check", true, 0, 0, 0, 1, uint16_t(B | 0x8000), F, uint16_t(B | 0x8000)},
  };
  // 15-bit texture page at (256, 0): texel (0, 0) is VRAM (256, 0).
  const uint16_t page = (256 / 64) | (2 << 7);
  for (const Case& c : cases) {
    sw_set_semi_transparency(c.semi, c.mode);
    sw_set_mask_bits(c.set, c.check);
    for (int kind = 0; kind < (c.textured ? 3 : 4); ++kind) {
      px(256, 0) = c.src;
      px(10, 10) = c.dst;
      switch (c.textured ? 10 + kind : kind) {
        case 0: sw_draw_flat_rect(10, 10, 1, 1, c.src); break;
        case 1: sw_draw_flat_triangle(10, 10, 11, 10, 10, 11, c.src); break;
        case 2: sw_draw_line(10, 10, 10, 10, c.src); break;
        case 3: sw_draw_gouraud_triangle(10, 10, c.src, 11, 10, c.src, 10, 11, c.src); break;
        case 10: sw_draw_textured_rect(10, 10, 1, 1, 0, 0, 0, 0, page); break;
        case 11: sw_draw_textured_triangle(10, 10, 0, 0, 11, 10, 0, 0, 10, 11, 0, 0, 0, 0, page); break;
        case 12: sw_draw_textured_rect_scaled(10, 10, 1, 1, 0, 0, 1, 1, 0, 0, page); break;
      }
      EXPECT_EQ(px(10, 10), c.want) << c.what << " (primitive " << kind << ")";
    }
  }
}

// Every textured drawing path writes the texel's bit 15 with the pixel, in
// VRAM and in the shadow, and with mask checking on that bit protects the
// pixel from the next primitive.
TEST_F(SwPixel, TexelBit15ReachesEveryTargetOnEveryTexturedPath) {
  const uint16_t page = (256 / 64) | (2 << 7);
  struct Case {
    const char* what;
    int mod, raw, filter;  // modulation (128 neutral), raw flag, bilinear filter
    int kind;              // 0 sprite, 1 scaled sprite, 2 triangle, 3 shaded triangle
  };
  const Case cases[] = {
      {"sprite, unmodulated", 128, 0, 0, 0},  {"sprite, modulated", 64, 0, 0, 0},
      {"sprite, raw", 64, 1, 0, 0},           {"sprite, filtered", 128, 0, 1, 0},
      {"scaled sprite", 64, 0, 0, 1},         {"triangle, unmodulated", 128, 0, 0, 2},
      {"triangle, modulated", 64, 0, 0, 2},   {"triangle, filtered", 64, 0, 1, 2},
      {"shaded triangle, raw", 64, 1, 0, 3},  {"shaded triangle, modulated", 64, 0, 0, 3},
  };
  // Texels 0..3 of row 0 and 1: STP grey 8, plain grey 8.
  const uint16_t stp = uint16_t(rgb5(8, 8, 8) | 0x8000), plain = rgb5(8, 8, 8);
  for (int scale : {1, 2})
    for (const Case& c : cases)
      for (int check : {0, 1}) {
        clear();
        sw_renderer_set_scale(scale);
        sw_set_color_modulation(c.mod, c.mod, c.mod, c.raw);
        sw_set_texture_filter(c.filter);
        sw_set_semi_transparency(0, 0);
        sw_set_mask_bits(0, check);
        for (int v = 0; v < 2; ++v)
          for (int u = 0; u < 4; ++u) px(256 + u, v) = u < 2 ? stp : plain;
        // The STP texels 0..1, then the plain ones over the same 2 x 2 pixels.
        auto draw = [&](int u0) {
          switch (c.kind) {
            case 0: sw_draw_textured_rect(10, 10, 2, 2, u0, 0, 0, 0, page); break;
            case 1: sw_draw_textured_rect_scaled(10, 10, 2, 2, u0, 0, u0 + 2, 2, 0, 0, page); break;
            case 2:
              sw_draw_textured_triangle(10, 10, u0, 0, 14, 10, u0 + 4, 0, 10, 14, u0, 4, 0, 0, page);
              break;
            default: {
              const uint32_t rgb = uint32_t(c.mod) * 0x010101u;
              sw_draw_shaded_textured_triangle(10, 10, u0, 0, rgb, 14, 10, u0 + 4, 0, rgb, 10, 14, u0, 4, rgb,
                                               0, 0, page, c.raw);
              break;
            }
          }
        };
        sw_set_texture_filter(c.filter);
        draw(0);
        const int g = c.raw || c.mod == 128 ? 8 : 4;
        const uint16_t want = uint16_t(rgb5(g, g, g) | 0x8000);
        EXPECT_EQ(px(10, 10), want) << c.what << " scale " << scale;
        if (scale == 2) {
          EXPECT_EQ(sw_debug_shadow(nullptr, nullptr)[20 * 2048 + 21], want) << c.what;
        }
        draw(2);
        // Check on: the STP pixel stays; check off: the plain texel replaces it.
        const uint16_t after = check ? want : uint16_t(rgb5(g, g, g));
        EXPECT_EQ(px(10, 10), after) << c.what << " scale " << scale << " check " << check;
        if (scale == 2) {
          EXPECT_EQ(sw_debug_shadow(nullptr, nullptr)[20 * 2048 + 21], after) << c.what;
        }
      }
  // Set-mask is or'ed in: a plain texel written with it gets bit 15 too.
  sw_renderer_set_scale(1);
  // The filtered draws narrowed the filter's limits, which outlive a test; a
  // filtered sprite whose range crosses 256 both ways opens them again.
  sw_set_texture_filter(1);
  sw_draw_textured_rect(0, 100, 100, 100, 200, 200, 0, 0, page);
  sw_set_texture_filter(0);
  sw_set_color_modulation(128, 128, 128, 0);
  sw_set_mask_bits(1, 0);
  sw_draw_textured_rect(10, 10, 1, 1, 2, 0, 0, 0, page);
  EXPECT_EQ(px(10, 10), uint16_t(plain | 0x8000));
}

TEST_F(SwPixel, TexelFetchTable) {
  // 4-bit page 5 (x 320): word at column 321 holds nibbles 0..3.
  px(321, 0) = 0x4321;
  px(100 + 2, 7) = 0x0AAA;  // CLUT at (100, 7): index 2
  // 8-bit page at x 128, row 256 + 3: byte 1 of column 130 is index 0x9C.
  px(128 + 2, 256 + 3) = 0x9C00;
  px(700 + 0x9C, 20) = 0x0BBB;
  // CLUT wrapping past column 1023.
  px((1020 + 9) & 1023, 30) = 0x0CCC;
  px(321, 1) = 0x0009;
  // 15-bit page at x 960, texel (70, 2) wraps to column (960 + 70) & 1023 = 6.
  px(6, 2) = 0x1357;
  struct Case {
    const char* what;
    uint32_t window;
    int u, v;
    uint16_t texpage, clut_x, clut_y;
    uint16_t want;
  };
  const Case cases[] = {
      {"4-bit nibble 1", 0, 5, 0, 0x0005, 100, 7, 0x0AAA},
      {"8-bit high byte", 0, 5, 3, uint16_t(2 | (1 << 4) | (1 << 7)), 700, 20, 0x0BBB},
      {"CLUT column wraps", 0, 4, 1, 0x0005, 1020, 30, 0x0CCC},
      {"15-bit column wraps", 0, 70, 2, uint16_t(15 | (2 << 7)), 0, 0, 0x1357},
      {"depth 3 reads as 15-bit", 0, 70, 2, uint16_t(15 | (3 << 7)), 0, 0, 0x1357},
      // Window mask x 1, offset x 1: bit 3 of u forced on (u 0 -> 8).
      {"window forces u bit 3", 1 | (1 << 10), 0, 2, uint16_t(15 | (2 << 7)), 0, 0, 0},
  };
  px((960 + 8) & 1023, 2) = 0x0777;
  for (const Case& c : cases) {
    sw_set_texture_window(c.window);
    uint16_t want = c.want;
    if (c.window) want = 0x0777;
    EXPECT_EQ(texel_fetch(c.u, c.v, c.texpage, c.clut_x, c.clut_y), want) << c.what;
  }
  // With the window on, every u has bit 3 set.
  sw_set_texture_window(1 | (1 << 10));
  for (int u = 0; u < 256; ++u) {
    for (int x = 0; x < 256; ++x) px(x, 400) = uint16_t(x);
    EXPECT_EQ(texel_fetch(u, 400 - 256, uint16_t(0 | (1 << 4) | (2 << 7)), 0, 0), u | 8);
  }
}

TEST_F(SwPixel, ModulationTable) {
  const uint16_t page = (256 / 64) | (2 << 7);
  struct Case {
    int r, g, b, raw;
    uint16_t texel, want;
  };
  const Case cases[] = {
      {128, 128, 128, 0, rgb5(9, 17, 31), rgb5(9, 17, 31)},
      {255, 0, 0, 0, rgb5(9, 17, 31), rgb5(17, 0, 0)},   // 9 * 31 >> 4 = 17
      {255, 255, 255, 0, rgb5(20, 1, 31), rgb5(31, 1, 31)},
      {64, 64, 64, 0, rgb5(9, 17, 31), rgb5(4, 8, 15)},
      {255, 0, 0, 1, rgb5(9, 17, 31), rgb5(9, 17, 31)},  // raw: unmodulated
  };
  for (const Case& c : cases) {
    sw_set_color_modulation(c.r, c.g, c.b, c.raw);
    px(256, 0) = c.texel;
    px(0, 0) = 0;
    sw_draw_textured_rect(0, 0, 1, 1, 0, 0, 0, 0, page);
    EXPECT_EQ(px(0, 0), c.want) << c.r << "," << c.g << "," << c.b << " raw " << c.raw;
  }
  // Shaded textured triangles modulate by the interpolated vertex colour and
  // ignore the renderer's modulation.
  sw_set_color_modulation(0, 0, 0, 0);
  px(256, 0) = rgb5(9, 17, 31);
  sw_draw_shaded_textured_triangle(0, 0, 0, 0, 0x0000FF, 4, 0, 0, 0, 0x0000FF, 0, 4, 0, 0, 0x0000FF,
                                   0, 0, page, 0);
  EXPECT_EQ(px(0, 0), rgb5(17, 0, 0));
  sw_draw_shaded_textured_triangle(0, 0, 0, 0, 0x0000FF, 4, 0, 0, 0, 0x0000FF, 0, 4, 0, 0, 0x0000FF,
                                   0, 0, page, 1);
  EXPECT_EQ(px(0, 0), rgb5(9, 17, 31));
}

TEST_F(SwPixel, BilinearFilter) {
  const uint16_t page = (256 / 64) | (2 << 7);
  // Texels at row 0: column 10 red 8, column 11 red 24, column 9 red 0 (opaque black is 0x8000).
  px(256 + 9, 0) = 0x8000;
  px(256 + 10, 0) = rgb5(8, 0, 0);
  px(256 + 11, 0) = rgb5(24, 0, 0);
  px(256 + 10, 1) = rgb5(8, 0, 0);
  px(256 + 11, 1) = rgb5(24, 0, 0);
  // Centre of texel 10: only texel 10 counts.
  EXPECT_EQ(texel_fetch_bilinear(10.5f, 0.5f, page, 0, 0), rgb5(8, 0, 0));
  // Half-way to texel 11: the mean of both.
  EXPECT_EQ(texel_fetch_bilinear(11.0f, 0.5f, page, 0, 0), rgb5(16, 0, 0));
  // Half-way to texel 9 (0x8000): half its weight, and bit 15 from half the weight.
  EXPECT_EQ(texel_fetch_bilinear(10.0f, 0.5f, page, 0, 0), uint16_t(rgb5(4, 0, 0) | 0x8000));
  // A transparent neighbour gets no weight instead of darkening.
  px(256 + 11, 0) = 0;
  px(256 + 11, 1) = 0;
  EXPECT_EQ(texel_fetch_bilinear(10.9f, 0.5f, page, 0, 0), rgb5(8, 0, 0));
  // A transparent first texel makes the whole sample transparent.
  EXPECT_EQ(texel_fetch_bilinear(11.7f, 0.5f, page, 0, 0), 0);
}

TEST_F(SwPixel, FilterLimitsFromRectangles) {
  // A sprite whose texture range crosses 256 gets the full range and wraps;
  // one inside a page is clamped to its own texels (last texel excluded side).
  const uint16_t page = (256 / 64) | (2 << 7);
  for (int u = 0; u < 256; ++u) px(256 + u, 0) = px(256 + u, 1) = uint16_t(u == 255 ? rgb5(31, 0, 0) : rgb5(0, 0, 8));
  sw_set_texture_filter(1);
  // u 250..254 with w 5: limits 250..254, so texel 255 (red) never bleeds in.
  sw_draw_textured_rect(0, 0, 5, 1, 250, 0, 0, 0, page);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(px(x, 0) & 31, 0) << x;
  // u 200 w 100: crosses 256, limits (0, 255): texel 255 shows.
  sw_draw_textured_rect(0, 2, 100, 1, 200, 0, 0, 0, page);
  bool red = false;
  for (int x = 0; x < 100; ++x) red |= (px(x, 2) & 31) != 0;
  EXPECT_TRUE(red);
  // A GPU reset puts the filter back to nearest.
  sw_renderer_init(vram.data());
  EXPECT_EQ(sw_texture_filter(), 0);
}

TEST_F(SwPixel, RectanglesClipAndTexturesWrap) {
  sw_draw_flat_rect(1020, 3, 10, 2, 0x1234);
  for (int x = 1016; x < 1024; ++x) EXPECT_EQ(px(x, 3), x >= 1020 ? 0x1234 : 0) << x;
  for (int x = 0; x < 8; ++x) EXPECT_EQ(px(x, 3), 0) << "no wrap " << x;
  sw_draw_flat_rect(5, 510, 2, 10, 0x1234);
  EXPECT_EQ(px(5, 511), 0x1234);
  EXPECT_EQ(px(5, 0), 0);
  // Drawing area clips; an inverted area draws nothing.
  sw_set_draw_area(10, 10, 12, 11);
  sw_draw_flat_rect(0, 0, 100, 100, 0x0001);
  int n = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) n += px(x, y) == 1;
  EXPECT_EQ(n, 6);
  sw_set_draw_area(-5, 600, 2000, -1);
  int a, b, c, d;
  sw_get_draw_area(&a, &b, &c, &d);
  EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({0, 511, 1023, 0}));
  sw_set_draw_area(50, 0, 40, 511);
  sw_draw_flat_rect(0, 0, 100, 100, 0x0002);
  EXPECT_EQ(px(45, 5), 0);
  sw_set_draw_area(0, 0, 1023, 511);
  // A textured rectangle at u0 = 250, w = 10 samples 250..255 then 0..3.
  for (int u = 0; u < 256; ++u) px(512 + u, 0) = uint16_t(u + 1);
  const uint16_t page = (512 / 64) | (2 << 7);
  sw_draw_textured_rect(0, 20, 10, 1, 250, 0, 0, 0, page);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(px(k, 20), ((250 + k) & 255) + 1) << k;
  // Scaled: w 32 over u 0..16 repeats each texel twice; u1 < u0 mirrors.
  sw_draw_textured_rect_scaled(0, 21, 32, 1, 0, 0, 16, 1, 0, 0, page);
  for (int j = 0; j < 32; ++j) EXPECT_EQ(px(j, 21), j / 2 + 1) << j;
  sw_draw_textured_rect_scaled(0, 22, 16, 1, 16, 0, 0, 1, 0, 0, page);
  for (int j = 0; j < 16; ++j) EXPECT_EQ(px(j, 22), 16 - j + 1) << j;
}

TEST_F(SwPixel, LinesPlotBothEndsInclusive) {
  sw_draw_line(0, 0, 3, 1, 0x7FFF);
  const int on[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
  int n = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) n += px(x, y) != 0;
  EXPECT_EQ(n, 4);
  for (auto& p : on) EXPECT_EQ(px(p[0], p[1]), 0x7FFF);
  clear();
  sw_draw_line(7, 7, 7, 7, 0x0001);
  EXPECT_EQ(px(7, 7), 1);
  // Shaded over 4 steps: 0, 7, 15, 23, 31; backwards too.
  sw_draw_shaded_line(0, 10, rgb5(0, 0, 0), 4, 10, rgb5(31, 0, 0));
  sw_draw_shaded_line(4, 11, rgb5(31, 0, 0), 0, 11, rgb5(0, 0, 0));
  const int reds[5] = {0, 7, 15, 23, 31};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(px(k, 10), rgb5(reds[k], 0, 0)) << k;
    EXPECT_EQ(px(4 - k, 11), rgb5(31 - reds[k], 0, 0)) << k;
  }
  // Lines clip to the drawing area and VRAM without wrapping.
  sw_set_draw_area(0, 0, 1023, 100);
  sw_draw_line(1020, 99, 1030, 105, 0x0042);
  EXPECT_EQ(px(1020, 99), 0x0042);
  for (int x = 0; x < 10; ++x)
    for (int y = 95; y < 110; ++y) EXPECT_NE(px(x, y), 0x0042);
}

}  // namespace

namespace {

TEST_F(SwPixel, FilterLimitsFromTriangles) {
  // u changes along x only; the texel at the far end of the increase is left
  // out of the clamp range, so it never bleeds into the filtered edge.
  const uint16_t page = (256 / 64) | (2 << 7);
  struct Case {
    const char* what;
    int u_left, u_right;
    int red_texel;  // the excluded texel, drawn red
  };
  const Case cases[] = {
      {"u decreasing: min raised", 8, 0, 0},
      {"u increasing: max lowered", 0, 8, 8},
  };
  sw_set_texture_filter(1);
  for (const Case& c : cases) {
    for (int u = 0; u < 16; ++u)
      for (int v = 0; v < 2; ++v) px(256 + u, v) = u == c.red_texel ? rgb5(31, 0, 0) : rgb5(0, 0, 31);
    for (int y = 0; y < 20; ++y) std::fill(&px(0, y), &px(0, y) + 20, 0);
    sw_draw_textured_triangle(0, 0, c.u_left, 0, 16, 0, c.u_right, 0, 0, 16, c.u_left, 0, 0, 0, page);
    int drawn = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        if (!px(x, y)) continue;
        ++drawn;
        EXPECT_EQ(px(x, y) & 31, 0) << c.what << " at " << x << "," << y;
      }
    EXPECT_GT(drawn, 100) << c.what;
    // The same sprite unfiltered-limit check: the red texel is reachable by a
    // rectangle whose range includes it.
    sw_draw_textured_rect(0, 18, 16, 1, 0, 0, 0, 0, page);
    bool red = false;
    for (int x = 0; x < 16; ++x) red |= (px(x, 18) & 31) != 0;
    EXPECT_TRUE(red) << c.what;
  }
}

TEST_F(SwPixel, StretchedBackdropSpritesSpreadTheirTexels) {
  const uint16_t page = (512 / 64) | (2 << 7);
  for (int u = 0; u < 256; ++u) px(512 + u, 0) = uint16_t(u + 1);
  sw_wide_configure(400, 40);
  sw_wide_set_target(0);
  sw_debug_set_backdrop_query([] { return 1; });
  // x 80..239 (160 texels) stretched by 1.25 about 160: surface 100..299.
  sw_draw_textured_rect(80, 5, 160, 1, 0, 0, 0, 0, page);
  int w = 0, h = 0;
  const uint16_t* s = sw_debug_wide_surface(0, &w, &h);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s[5 * w + 99], 0);
  EXPECT_EQ(s[5 * w + 100], 1);
  EXPECT_EQ(s[5 * w + 299], 160);
  EXPECT_EQ(s[5 * w + 300], 0);
  // 200 pixels over 160 texels: each texel 1.25 times, in order.
  for (int x = 100; x < 299; ++x) EXPECT_LE(s[5 * w + x], s[5 * w + x + 1]);
  // VRAM keeps the unstretched sprite.
  EXPECT_EQ(px(80, 5), 1);
  EXPECT_EQ(px(239, 5), 160);
}

}  // namespace
