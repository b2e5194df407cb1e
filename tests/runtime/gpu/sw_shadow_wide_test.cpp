// The high-resolution shadow (scales, nearest-upscale invariant, precise
// vertices) and the native-wide surfaces (slots, clears, read-out, mapping).
#include <cstring>

#include "sw_fixture.h"

namespace {

class SwShadow : public SwFixture {
 protected:
  // The shadow equals VRAM with each pixel widened to an s x s block.
  ::testing::AssertionResult shadow_is_upscale() {
    int w = 0, h = 0;
    const uint16_t* hr = sw_debug_shadow(&w, &h);
    const int s = sw_renderer_scale();
    if (!hr || w != 1024 * s || h != 512 * s) return ::testing::AssertionFailure() << "no shadow";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (hr[size_t(y) * w + x] != px(x / s, y / s))
          return ::testing::AssertionFailure() << "shadow " << x << "," << y << " = " << hr[size_t(y) * w + x]
                                               << ", VRAM " << px(x / s, y / s);
    return ::testing::AssertionSuccess();
  }
};

TEST_F(SwShadow, ScaleIsClampedAndAllocatesTheShadow) {
  struct Case {
    int request, scale;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {9, 4}, {-3, 1}, {4, 4}};
  for (const Case& c : cases) {
    sw_renderer_set_scale(c.request);
    EXPECT_EQ(sw_renderer_scale(), c.scale) << c.request;
    int w = -1, h = -1;
    const uint16_t* hr = sw_debug_shadow(&w, &h);
    EXPECT_EQ(hr != nullptr, c.scale > 1) << c.request;
    if (hr) {
      EXPECT_EQ(w, 1024 * c.scale);
      EXPECT_EQ(h, 512 * c.scale);
    }
  }
  // A GPU reset keeps scale and shadow but resets the filter.
  sw_renderer_set_scale(2);
  sw_set_texture_filter(1);
  sw_fill_rect(0, 0, 1, 1, 0x1234);
  sw_renderer_init(vram.data());
  EXPECT_EQ(sw_renderer_scale(), 2);
  EXPECT_EQ(sw_texture_filter(), 0);
  EXPECT_EQ(sw_debug_shadow(nullptr, nullptr)[0], 0x1234);
  // A new shadow starts black, not from VRAM.
  sw_renderer_set_scale(3);
  EXPECT_EQ(sw_debug_shadow(nullptr, nullptr)[0], 0);
}

TEST_F(SwShadow, UnfilteredDrawingKeepsTheShadowANearestUpscale) {
  // Textures for the sprites: a 4-bit page at x 640 with a CLUT at row 480.
  TestRng rng(1234);
  for (int scale : {2, 3}) {
    clear();
    sw_renderer_set_scale(scale);
    std::vector<uint16_t> tex(384 * 256);
    for (auto& t : tex) t = uint16_t(rng.next());
    sw_vram_transfer_in(640, 0, 384, 256, tex.data());
    std::vector<uint16_t> clut(256);
    for (auto& c : clut) c = uint16_t(rng.next() & 0xFFFE);
    sw_vram_transfer_in(0, 480, 256, 1, clut.data());
    ASSERT_TRUE(shadow_is_upscale()) << "after uploads, scale " << scale;
    for (int n = 0; n < 300; ++n) {
      sw_set_semi_transparency(rng.range(0, 1), rng.range(0, 3));
      sw_set_mask_bits(rng.range(0, 3) == 0, rng.range(0, 3) == 0);
      sw_set_texture_window(rng.range(0, 3) == 0 ? rng.next() & 0xFFFFF : 0);
      sw_set_color_modulation(rng.range(0, 255), rng.range(0, 255), rng.range(0, 255), rng.range(0, 1));
      int x1 = rng.range(0, 200), y1 = rng.range(0, 200);
      sw_set_draw_area(x1, y1, rng.range(x1, 1023), rng.range(y1, 511));
      int x = rng.range(-20, 1030), y = rng.range(-20, 520), w = rng.range(0, 80), h = rng.range(0, 80);
      uint16_t c = uint16_t(rng.next());
      uint16_t page = uint16_t(rng.range(10, 15) | (rng.range(0, 2) << 7));
      switch (rng.range(0, 9)) {
        case 0: sw_fill_rect(x, y, w, h, c); break;
        case 1: sw_draw_flat_rect(x, y, w, h, c); break;
        case 2: sw_draw_textured_rect(x, y, w, h, rng.range(0, 255), rng.range(0, 255), 0, 480, page); break;
        case 3: sw_draw_line(x, y, x + rng.range(-60, 60), y + rng.range(-60, 60), c); break;
        case 4: sw_draw_shaded_line(x, y, c, x + rng.range(-60, 60), y + rng.range(-60, 60), uint16_t(rng.next())); break;
        case 5: sw_copy_rect(rng.range(0, 1023), rng.range(0, 511), x, y, w, h); break;
        case 6: sw_vram_write(x, y, c); break;
        case 7: {
          std::vector<uint16_t> data(size_t(w) * h + 1);
          for (auto& d : data) d = uint16_t(rng.next());
          sw_vram_transfer_in(x, y, w, h, data.data());
          break;
        }
        case 8:  // an axis-aligned quad as two triangles
          sw_draw_flat_triangle(x, y, x + w, y, x, y + h, c);
          sw_draw_flat_triangle(x + w, y, x, y + h, x + w, y + h, c);
          break;
        case 9: {  // a whole-texel-ratio scaled sprite
          int u0 = rng.range(0, 200), v0 = rng.range(0, 200);
          sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u0 + w, v0 + h, 0, 480, page);
          break;
        }
      }
      if (n % 10 == 9) {
        ASSERT_TRUE(shadow_is_upscale()) << "steps to " << n << " scale " << scale;
      }
    }
    // A whole-VRAM upload rebuilds every block.
    std::vector<uint16_t> all(1024 * 512);
    for (auto& a : all) a = uint16_t(rng.next());
    sw_vram_transfer_in(0, 0, 1024, 512, all.data());
    ASSERT_TRUE(shadow_is_upscale()) << "whole upload, scale " << scale;
  }
}

TEST_F(SwShadow, HighResolutionReadOut) {
  sw_renderer_set_scale(2);
  sw_vram_write(1023, 0, 0x7FFF);
  sw_vram_write(0, 0, 0x001F);
  std::vector<uint32_t> out(4 * 2);
  EXPECT_EQ(sw_render_display_hires(out.data(), 16, 1023, 0, 2, 1), 8);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[1], 0xFFFFFFFFu);
  EXPECT_EQ(out[2], 0xFFFF0000u);  // wraps to column 0
  EXPECT_EQ(out[7], 0xFFFF0000u);
  EXPECT_EQ(sw_render_display_hires(out.data(), 16, 0, 0, 0, 1), 0);
}

TEST_F(SwShadow, PreciseVerticesMoveOnlyTheShadow) {
  sw_renderer_set_scale(2);
  // Integer vertices (10,10) (40,12) (15,40); precise ones a little off.
  const int32_t X[3] = {int32_t(10.3 * 65536), int32_t(40.75 * 65536), int32_t(14.6 * 65536)};
  const int32_t Y[3] = {int32_t(9.8 * 65536), int32_t(12.25 * 65536), int32_t(40.5 * 65536)};
  sw_draw_flat_triangle(10, 10, 40, 12, 15, 40, 0x7FFF);
  std::vector<uint16_t> vram_plain = vram;
  std::vector<uint16_t> hr_plain(sw_debug_shadow(nullptr, nullptr),
                                 sw_debug_shadow(nullptr, nullptr) + 2048 * 1024);
  clear();
  sw_renderer_set_scale(2);
  sw_set_precise_triangle(1, X[0], Y[0], X[1], Y[1], X[2], Y[2]);
  sw_draw_flat_triangle(10, 10, 40, 12, 15, 40, 0x7FFF);
  EXPECT_EQ(vram, vram_plain);
  // Expected: the shadow triangle at the rounded, scaled precise positions.
  std::vector<uint16_t> ref(2048 * 1024, 0);
  RasterTarget t{ref.data(), 2048, 1024, 2, 0, 0, 2047, 1023};
  raster_flat_triangle(&t, 21, 20, 82, 25, 29, 81, 0x7FFF);
  const uint16_t* hr = sw_debug_shadow(nullptr, nullptr);
  EXPECT_TRUE(std::equal(ref.begin(), ref.end(), hr));
  EXPECT_FALSE(std::equal(hr_plain.begin(), hr_plain.end(), hr));
  // The announcement was used up: the next triangle is integer again.
  clear();
  sw_renderer_set_scale(2);
  sw_draw_flat_triangle(10, 10, 40, 12, 15, 40, 0x7FFF);
  hr = sw_debug_shadow(nullptr, nullptr);
  EXPECT_TRUE(std::equal(hr_plain.begin(), hr_plain.end(), hr));
  // Rectangles neither use nor clear an announcement.
  sw_set_precise_triangle(1, X[0], Y[0], X[1], Y[1], X[2], Y[2]);
  sw_draw_flat_rect(0, 0, 1, 1, 1);
  clear();
  sw_renderer_set_scale(2);
  sw_set_precise_triangle(1, X[0], Y[0], X[1], Y[1], X[2], Y[2]);
  sw_draw_flat_triangle(10, 10, 40, 12, 15, 40, 0x7FFF);
  EXPECT_TRUE(std::equal(ref.begin(), ref.end(), sw_debug_shadow(nullptr, nullptr)));
}

class SwWide : public SwFixture {
 protected:
  uint16_t wide_px(int base, int x, int y) {
    int w = 0, h = 0;
    const uint16_t* s = sw_debug_wide_surface(base, &w, &h);
    return s ? s[size_t(y) * w + x] : 0xDEAD;
  }
};

TEST_F(SwWide, SlotsAreFoundThenAllocatedInOrder) {
  sw_wide_configure(400, 40);
  sw_wide_set_target(0);
  sw_wide_set_target(320);
  sw_wide_set_target(0);
  EXPECT_NE(sw_debug_wide_surface(0, nullptr, nullptr), nullptr);
  EXPECT_NE(sw_debug_wide_surface(320, nullptr, nullptr), nullptr);
  EXPECT_EQ(sw_debug_wide_surface(640, nullptr, nullptr), nullptr);
  // The current target is base 0: drawing lands there, shifted by the margin.
  sw_draw_flat_rect(5, 5, 1, 1, 0x0123);
  EXPECT_EQ(wide_px(0, 45, 5), 0x0123);
  EXPECT_EQ(wide_px(320, 45, 5), 0);
  // Four surfaces at most: a fifth base gets none and drawing reaches VRAM only.
  sw_wide_set_target(640);
  sw_wide_set_target(960);
  sw_wide_set_target(100);
  EXPECT_EQ(sw_debug_wide_surface(100, nullptr, nullptr), nullptr);
  sw_draw_flat_rect(110, 6, 1, 1, 0x0456);
  EXPECT_EQ(px(110, 6), 0x0456);
  for (int base : {0, 320, 640, 960})
    for (int x = 0; x < 400; ++x) ASSERT_NE(wide_px(base, x, 6), 0x0456);
  // Same width keeps the pixels (new margin); a new width drops them.
  sw_wide_configure(400, 30);
  EXPECT_EQ(wide_px(0, 45, 5), 0x0123);
  sw_wide_configure(480, 80);
  EXPECT_EQ(sw_debug_wide_surface(0, nullptr, nullptr), nullptr);
  // A width of 0 turns native-wide off: no target can be had.
  sw_wide_configure(0, 10);
  sw_wide_set_target(0);
  EXPECT_EQ(sw_debug_wide_surface(0, nullptr, nullptr), nullptr);
  // A scale change frees the surfaces.
  sw_wide_configure(400, 40);
  sw_wide_set_target(0);
  sw_renderer_set_scale(2);
  EXPECT_EQ(sw_debug_wide_surface(0, nullptr, nullptr), nullptr);
  sw_wide_set_target(0);
  int w = 0, h = 0;
  EXPECT_NE(sw_debug_wide_surface(0, &w, &h), nullptr);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 1024);
}

TEST_F(SwWide, ClearsAndMargins) {
  sw_wide_configure(400, 40);
  sw_wide_clear(0, 10, 2, 0x0111);
  EXPECT_EQ(wide_px(0, 0, 10), 0x0111);
  EXPECT_EQ(wide_px(0, 399, 11), 0x0111);
  EXPECT_EQ(wide_px(0, 0, 12), 0);
  sw_wide_clear_margins(0, 20, 1, 0x0222, 1);
  EXPECT_EQ(wide_px(0, 39, 20), 0x0222);
  EXPECT_EQ(wide_px(0, 40, 20), 0);
  EXPECT_EQ(wide_px(0, 360, 20), 0);
  sw_wide_clear_margins(0, 20, 1, 0x0333, 2);
  EXPECT_EQ(wide_px(0, 359, 20), 0);
  EXPECT_EQ(wide_px(0, 360, 20), 0x0333);
  EXPECT_EQ(wide_px(0, 0, 20), 0x0222);
  // No margin, or margins covering half the surface: nothing.
  sw_wide_configure(400, 0);
  sw_wide_clear_margins(0, 30, 1, 0x0444, 3);
  EXPECT_EQ(wide_px(0, 0, 30), 0);
  sw_wide_configure(400, 200);
  sw_wide_clear_margins(0, 30, 1, 0x0444, 3);
  EXPECT_EQ(wide_px(0, 0, 30), 0);
  EXPECT_EQ(wide_px(0, 399, 30), 0);
}

TEST_F(SwWide, ReadOutRepeatsEdgeRowsAndDumpChecksCapacity) {
  sw_wide_configure(64, 8);
  sw_wide_clear(0, 511, 1, 0x7FFF);
  std::vector<uint32_t> out(64 * 20, 0);
  EXPECT_EQ(sw_render_wide_display(out.data(), 64 * 4, 0, 500, 20), 64 * 20);
  EXPECT_EQ(out[10 * 64], 0xFF000000u);  // row 510
  for (int r = 11; r < 20; ++r) EXPECT_EQ(out[r * 64 + 5], 0xFFFFFFFFu) << r;  // 511 repeated
  EXPECT_EQ(sw_render_wide_display(out.data(), 64 * 4, 320, 0, 1), 0);  // no surface there
  std::vector<uint32_t> dump(64 * 512, 7);
  int w = 0, h = 0;
  EXPECT_EQ(sw_wide_dump_full(dump.data(), 64 * 512 - 1, &w, &h, 0), 0);
  EXPECT_EQ(dump[0], 7u);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(sw_wide_dump_full(dump.data(), 64 * 512, &w, &h, 0), 64 * 512);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 512);
  EXPECT_EQ(dump[511 * 64], 0xFFFFFFFFu);
  EXPECT_EQ(dump[0], 0xFF000000u);
}

TEST_F(SwWide, MappingFullWidthRectsAndBackdropStretch) {
  sw_wide_configure(400, 40);  // inner width 320, frame buffer at VRAM x 320
  sw_wide_set_target(320);
  sw_set_draw_area(320, 0, 639, 239);
  // A rect over the frame buffer's whole width also fills both margins.
  sw_draw_flat_rect(320, 0, 320, 2, 0x0001);
  EXPECT_EQ(wide_px(320, 0, 0), 1);
  EXPECT_EQ(wide_px(320, 399, 1), 1);
  // One pixel narrower: only its shifted position.
  sw_draw_flat_rect(320, 2, 319, 1, 0x0002);
  EXPECT_EQ(wide_px(320, 39, 2), 0);
  EXPECT_EQ(wide_px(320, 40, 2), 2);
  EXPECT_EQ(wide_px(320, 358, 2), 2);
  EXPECT_EQ(wide_px(320, 359, 2), 0);
  // The drawing area's columns do not limit the surface: margins get drawn.
  sw_draw_flat_rect(300, 3, 10, 1, 0x0003);
  EXPECT_EQ(px(305, 3), 0);
  EXPECT_EQ(wide_px(320, 20, 3), 3);
  // Backdrop stretch about the centre (480): x 400..559 -> 380..580 at 1.25.
  static int answer = 0;
  sw_debug_set_backdrop_query([] { return answer; });
  auto span = [&](int y) {
    int first = -1, last = -1;
    for (int x = 0; x < 400; ++x)
      if (wide_px(320, x, y) == 4) {
        if (first < 0) first = x;
        last = x;
      }
    return std::pair<int, int>(first, last);
  };
  answer = 0;
  sw_draw_flat_rect(400, 10, 160, 1, 0x0004);
  EXPECT_EQ(span(10), std::make_pair(120, 279));
  answer = 1;
  sw_draw_flat_rect(400, 11, 160, 1, 0x0004);
  EXPECT_EQ(span(11), std::make_pair(100, 299));
  g_ws_bd_stretch_pct = 200;
  sw_draw_flat_rect(400, 12, 160, 1, 0x0004);
  EXPECT_EQ(span(12), std::make_pair(40, 359));
  g_ws_bd_stretch_pct = 0;
  g_ws_bd_stretch_on = 0;
  sw_draw_flat_rect(400, 13, 160, 1, 0x0004);
  EXPECT_EQ(span(13), std::make_pair(120, 279));
  g_ws_bd_stretch_on = 1;
  // Triangles stretch too; lines are only shifted.
  sw_draw_flat_triangle(400, 20, 560, 20, 400, 30, 0x0004);
  EXPECT_EQ(span(20).first, 100);
  sw_draw_line(400, 40, 559, 40, 0x0004);
  EXPECT_EQ(span(40), std::make_pair(120, 279));
  // Precise vertices switch the stretch off for their triangle.
  sw_set_precise_triangle(1, 400 << 16, 50 << 16, 560 << 16, 50 << 16, 400 << 16, 60 << 16);
  sw_draw_flat_triangle(400, 50, 560, 50, 400, 60, 0x0004);
  EXPECT_EQ(span(50).first, 120);
  // A disabled target draws to VRAM only.
  sw_wide_disable_target();
  sw_draw_flat_rect(400, 70, 10, 1, 0x0004);
  EXPECT_EQ(span(70).first, -1);
  EXPECT_EQ(px(400, 70), 4);
}

TEST_F(SwWide, SurfacesFollowTheScale) {
  sw_renderer_set_scale(2);
  sw_wide_configure(400, 40);
  sw_wide_set_target(0);
  sw_draw_flat_rect(10, 10, 2, 1, 0x0005);
  // Surface columns 2 * (10 + 40) .. + 3, rows 20, 21.
  EXPECT_EQ(wide_px(0, 99, 20), 0);
  EXPECT_EQ(wide_px(0, 100, 20), 5);
  EXPECT_EQ(wide_px(0, 103, 21), 5);
  EXPECT_EQ(wide_px(0, 104, 21), 0);
  sw_draw_line(0, 30, 0, 30, 0x0006);
  EXPECT_EQ(wide_px(0, 80, 60), 6);
  EXPECT_EQ(wide_px(0, 81, 61), 6);
  std::vector<uint32_t> out(800 * 2);
  EXPECT_EQ(sw_render_wide_display(out.data(), 800 * 4, 0, 10, 1), 800 * 2);
  EXPECT_EQ(out[100], 0xFF290000u);
}

}  // namespace

namespace {

TEST_F(SwWide, EmittedTilesLandInTheCurrentSurface) {
  const uint16_t page = (512 / 64) | (2 << 7);
  for (int v = 0; v < 16; ++v)
    for (int u = 0; u < 16; ++u) px(512 + u, v) = rgb5(16, 8, 4);
  sw_wide_configure(400, 40);
  sw_wide_set_target(320);
  // Rows limited to first_row .. first_row + 239; modulation from the colour.
  sw_wide_emit_tile(100, 330, 92, 0, 0, 0, 0, page, 0x808080, 0, 0, 0);
  int w = 0, h = 0;
  const uint16_t* s = sw_debug_wide_surface(320, &w, &h);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s[99 * w + 50], 0);   // above first_row
  EXPECT_EQ(s[100 * w + 50], rgb5(16, 8, 4));
  EXPECT_EQ(s[107 * w + 65], rgb5(16, 8, 4));
  EXPECT_EQ(s[107 * w + 66], 0);
  EXPECT_EQ(px(330, 100), 0);     // VRAM untouched
  sw_wide_emit_tile(0, 330, 0, 0, 0, 0, 0, page, 0x0000FF, 0, 0, 0);
  EXPECT_EQ(s[0 * w + 50], rgb5(31, 0, 0));  // 16 * 31 >> 4, green and blue removed
  EXPECT_EQ(sw_wide_width(), 400);
}

}  // namespace
