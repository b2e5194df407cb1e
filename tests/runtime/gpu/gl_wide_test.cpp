// Native-wide surfaces of the OpenGL renderer, driven through the renderer
// interface the widescreen engine uses: the picture drawn into a surface
// (margins included) against the software renderer's surfaces, keeping and
// dropping surfaces on configuration, the four-slot limit, fast mode's centre
// refresh, margin clears, the read-out's row clamp, backdrop stretching and
// the wide present path.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gl_fixture.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/gpu/gpu_sw_renderer.h"

namespace {

constexpr int kW = 384, kM = 32;  // a 320-pixel frame buffer with 32-pixel margins

// The software renderer on a fresh VRAM at `scale`, as the GL fixture starts.
void start_software(std::vector<uint16_t>& vram, int scale) {
  gl_renderer_shutdown();
  gr_set_backend_table_for_test(&SW_BACKEND, 0);
  gr_init(vram.data());
  gr_set_scale(scale);
  gr_set_draw_area(0, 0, 1023, 511);
  gr_set_draw_offset(0, 0);
  gr_set_mask_bits(0, 0);
  gr_set_semi_transparency(0, 0);
  gr_set_texture_window(0);
  gr_set_color_modulation(128, 128, 128, 0);
  gr_set_texture_filter(0);
}

std::vector<uint32_t> read_wide(int base, int scale) {
  std::vector<uint32_t> out(size_t(kW) * scale * 512 * scale, 0);
  EXPECT_EQ(gr_render_wide_display(out.data(), kW * scale * 4, base, 0, 512), int(out.size()));
  return out;
}

// A frame buffer at column 0 with primitives that cross both of its edges:
// the parts outside its columns land in the surface's margins.
void draw_scene() {
  std::vector<uint16_t> tex(256 * 64);
  for (int v = 0; v < 64; ++v)
    for (int u = 0; u < 256; ++u) tex[v * 256 + u] = uint16_t((u / 8) | ((v / 2) << 5) | 0x4000);
  gr_vram_transfer_in(512, 0, 256, 64, tex.data());
  gr_fill_rect(0, 0, 320, 240, 0x0C63);
  gr_wide_clear(0, 0, 240, 0x0C63);
  gr_draw_flat_triangle(-30, 10, 60, 20, -10, 90, 0x001F);
  gr_draw_gouraud_triangle(290, 30, 0x7C00, 350, 60, 0x03E0, 300, 120, 0x001F);
  gr_draw_textured_triangle(-25, 130, 0, 0, 40, 140, 200, 10, -5, 200, 30, 60, 0, 0, 8 | (2 << 7));
  gr_draw_shaded_textured_triangle(280, 150, 10, 5, 0x4080FF, 345, 160, 90, 40, 0xFF8040, 300, 230, 40, 60,
                                   0x80FF80, 0, 0, 8 | (2 << 7), 0);
  gr_draw_textured_rect(300, 180, 40, 24, 16, 8, 0, 0, 8 | (2 << 7));
  gr_set_semi_transparency(1, 0);
  gr_draw_flat_rect(-20, 60, 70, 30, 0x7FE0);
  gr_set_semi_transparency(1, 3);
  gr_draw_flat_triangle(-30, 100, 40, 95, 10, 170, 0x3DEF);
  gr_set_semi_transparency(0, 0);
  gr_draw_line(-30, 5, 350, 235, 0x7FFF);
  gr_draw_shaded_line(340, 10, 0x001F, -20, 200, 0x7C00);
  gr_set_mask_bits(1, 0);
  gr_draw_flat_rect(100, 100, 40, 40, 0x0210);
  gr_set_mask_bits(0, 1);
  gr_draw_flat_triangle(90, 90, 160, 95, 120, 150, 0x7C1F);
  gr_draw_flat_rect(-10, 220, 20, 10, 0x0421);  // inside the drawing area's rows only
  gr_set_mask_bits(0, 0);
  gr_draw_flat_rect(0, 300, 320, 8, 0x1234);  // the frame buffer's full width: margins too
}

TEST(OpenglWide, SurfaceMatchesTheSoftwareSurface) {
  struct Case {
    int scale, fast;
  };
  for (const Case c : {Case{1, 1}, Case{1, 0}, Case{2, 1}, Case{2, 0}}) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " fast " << c.fast);
    std::vector<uint16_t> sw_vram(1024 * 512, 0);
    start_software(sw_vram, c.scale);
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    draw_scene();
    const std::vector<uint32_t> want = read_wide(0, c.scale);
    gr_wide_configure(0, 0);
    ASSERT_TRUE(gl_test::start(c.scale));
    gl_renderer_set_wide_fast(c.fast);
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    draw_scene();
    const std::vector<uint32_t> got = read_wide(0, c.scale);
    gl_renderer_set_wide_fast(1);
    int bad = 0;
    for (size_t i = 0; i < want.size(); ++i)
      if (want[i] != got[i] && ++bad <= 5)
        ADD_FAILURE() << "surface pixel " << (i % (kW * c.scale)) << "," << (i / (kW * c.scale)) << std::hex
                      << " sw " << want[i] << " gl " << got[i];
    EXPECT_EQ(bad, 0);
    // The margins hold the primitives' outer parts, not the fill colour.
    int margin_drawn = 0;
    for (int y = 0; y < 240 * c.scale; ++y)
      for (int x = 0; x < kM * c.scale; ++x)
        if (got[size_t(y) * kW * c.scale + x] != want[0]) ++margin_drawn;
    EXPECT_GT(margin_drawn, 100);
  }
}

TEST(OpenglWide, ConfiguringTheSameWidthKeepsSurfacesAndANewWidthClearsThem) {
  ASSERT_TRUE(gl_test::start(1));
  gr_wide_configure(kW, kM);
  gr_wide_set_target(0);
  gr_draw_flat_rect(-20, 10, 40, 10, 0x001F);  // reaches the left margin
  const uint32_t red = read_wide(0, 1)[size_t(12) * kW + 20];
  EXPECT_EQ(red, 0xFFFF0000u);
  gr_wide_configure(kW, kM);
  EXPECT_EQ(read_wide(0, 1)[size_t(12) * kW + 20], red);
  gr_wide_configure(kW + 64, kM);
  gr_wide_set_target(0);
  std::vector<uint32_t> out(size_t(kW + 64) * 512);
  ASSERT_EQ(gr_render_wide_display(out.data(), (kW + 64) * 4, 0, 0, 512), int(out.size()));
  EXPECT_EQ(out[size_t(12) * (kW + 64) + 20], 0xFF000000u);
  gr_wide_configure(0, 0);
  EXPECT_EQ(gr_render_wide_display(out.data(), kW * 4, 0, 0, 512), 0);
}

TEST(OpenglWide, AFifthFrameBufferGetsNoSurface) {
  ASSERT_TRUE(gl_test::start(1));
  gr_wide_configure(kW, kM);
  // As the engine does it: the drawing area moves (drawing what is open),
  // then the surface of the new frame buffer is selected.
  for (int base : {0, 320, 640, 960}) {
    gr_set_draw_area(base, 0, base + 319, 239);
    gr_wide_set_target(base);
    gr_draw_flat_rect(base - 10, 0, 20, 4, 0x03E0);
  }
  gr_set_draw_area(100, 0, 419, 239);
  gr_wide_set_target(100);  // all four slots belong to other frame buffers
  gr_draw_flat_rect(90, 40, 20, 4, 0x7C00);
  std::vector<uint32_t> out(size_t(kW) * 512);
  EXPECT_EQ(gr_render_wide_display(out.data(), kW * 4, 100, 0, 512), 0);
  for (int base : {0, 320, 640, 960}) {
    ASSERT_EQ(gr_render_wide_display(out.data(), kW * 4, base, 0, 512), int(out.size())) << base;
    EXPECT_EQ(out[size_t(2) * kW + kM - 5], 0xFF00FF00u) << base;  // its own rectangle, left margin
  }
  // The fifth frame buffer's drawing reached the target itself.
  EXPECT_EQ(gl_test::read_all()[40 * 1024 + 105], 0x7C00);
  gr_wide_disable_target();
  gr_wide_configure(0, 0);
}

TEST(OpenglWide, FastModeRefreshesTheCentreWhenTheSurfaceIsRead) {
  ASSERT_TRUE(gl_test::start(1));
  gl_renderer_set_wide_fast(1);
  gr_wide_configure(kW, kM);
  gr_wide_set_target(0);
  gr_draw_flat_rect(100, 100, 16, 16, 0x001F);  // inside: not drawn into the surface
  gr_draw_flat_rect(-8, 100, 16, 16, 0x7C00);   // crossing the left edge: drawn
  // Presenting the surface copies the centre in; reading does as well.
  const std::vector<uint32_t> out = read_wide(0, 1);
  EXPECT_EQ(out[size_t(104) * kW + kM + 104], 0xFFFF0000u);
  EXPECT_EQ(out[size_t(104) * kW + kM - 4], 0xFF0000FFu);
  EXPECT_EQ(out[size_t(104) * kW + kM + 4], 0xFF0000FFu);
  gr_wide_configure(0, 0);
}

TEST(OpenglWide, MarginClearsAndTheReadOutRowClamp) {
  ASSERT_TRUE(gl_test::start(2));
  gr_wide_configure(kW, kM);
  gr_wide_set_target(0);
  gr_fill_rect(0, 0, 320, 512, 0x7FFF);  // as a fill of the frame buffer does
  gr_wide_clear(0, 0, 512, 0x7FFF);
  gr_wide_clear_margins(0, 10, 20, 0x001F, 1);  // left only
  gr_wide_clear_margins(0, 40, 20, 0x7C00, 2);  // right only
  std::vector<uint32_t> out(size_t(kW) * 2 * 1024, 0);
  ASSERT_EQ(gr_render_wide_display(out.data(), kW * 2 * 4, 0, 0, 512), kW * 2 * 1024);
  auto at = [&](int x, int y) { return out[size_t(y) * kW * 2 + x]; };
  EXPECT_EQ(at(2 * kM - 1, 20), 0xFFFF0000u);
  EXPECT_EQ(at(2 * kM, 20), 0xFFFFFFFFu);
  EXPECT_EQ(at(2 * (kW - kM) - 1, 20), 0xFFFFFFFFu);
  EXPECT_EQ(at(2 * (kW - kM), 90), 0xFF0000FFu);
  EXPECT_EQ(at(0, 90), 0xFFFFFFFFu);
  EXPECT_EQ(at(0, 19), 0xFFFFFFFFu);  // rows 10..29 at scale 2 are 20..59
  // Rows 500..520 at scale 2: only 1000..1023 exist.
  EXPECT_EQ(gr_render_wide_display(out.data(), kW * 2 * 4, 0, 500, 21), kW * 2 * 24);
  int w = 0, h = 0;
  EXPECT_EQ(gr_wide_dump_full(out.data(), int(out.size()), &w, &h, 0), kW * 2 * 1024);
  EXPECT_EQ(w, kW * 2);
  EXPECT_EQ(h, 1024);
  EXPECT_EQ(gr_wide_dump_full(out.data(), kW * 2 * 10 + 5, nullptr, nullptr, 0), kW * 2 * 10);
  gr_wide_configure(0, 0);
}


// A textured primitive within the frame buffer's columns (widened by the
// threshold) counts as backdrop when the engine's phase answer is not used:
// its surface pass is stretched about the frame buffer's centre by W / inner
// width, so a sprite at the left edge reaches into the left margin.
TEST(OpenglWide, BackdropSpritesAreStretchedIntoTheMargins) {
  struct Case {
    int stretch_on;
    bool reaches_margin;
  };
  const int saved_phase = g_ws_bd_phase_mode, saved_on = g_ws_bd_stretch_on;
  for (const Case c : {Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(testing::Message() << "stretch " << c.stretch_on);
    ASSERT_TRUE(gl_test::start(1));
    g_ws_bd_phase_mode = 0;
    g_ws_bd_stretch_on = c.stretch_on;
    std::vector<uint16_t> tex(16 * 16, 0x03E0);
    gr_vram_transfer_in(640, 0, 16, 16, tex.data());
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    gr_draw_textured_rect(0, 50, 16, 16, 0, 0, 0, 0, 10 | (2 << 7));
    const std::vector<uint32_t> out = read_wide(0, 1);
    // Stretched: (x - 160) * 1.2 + 160 maps columns 0..16 to -32..-12.8.
    EXPECT_EQ(out[size_t(55) * kW + 5] == 0xFF00FF00u, c.reaches_margin);
    EXPECT_EQ(out[size_t(55) * kW + kM + 5], 0xFF00FF00u);  // the centre copy shows it unstretched
    gr_wide_configure(0, 0);
  }
  g_ws_bd_phase_mode = saved_phase;
  g_ws_bd_stretch_on = saved_on;
}

// The wide present path shows the surface: none for a frame buffer without
// one; with one, the margins appear beside the picture.
TEST(OpenglWide, PresentOfASurface) {
  ASSERT_TRUE(gl_test::start(1, kW, 240));
  gl_renderer_set_display_aspect(kW, 240);
  gr_wide_configure(kW, kM);
  EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 0);
  gr_wide_set_target(0);
  EXPECT_EQ(gl_renderer_present_wide_fbo(640, 0, 240, 0), 0);
  gr_draw_flat_rect(-kM, 0, kM, 240, 0x001F);
  const uint64_t before = gl_renderer_pres_total();
  EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
  GlPresEntry e{};
  ASSERT_EQ(gl_renderer_pres_get(before, &e), 1);
  EXPECT_EQ(e.kind, 1);
  gr_wide_configure(0, 0);
  gl_renderer_set_display_aspect(4, 3);
}

}  // namespace
