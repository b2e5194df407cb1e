// The OpenGL renderer against the software renderer and its own contracts:
// context start and the forced failure, read-back at every scale, wrapping
// fills and copies, modulation, coherence log and mask bits.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "runtime/gpu/gpu_sw_renderer.h"

namespace {

using gl_test::read_all;
using gl_test::start;

// The same operations through the software renderer on a fresh VRAM.
struct SwRef {
  std::vector<uint16_t> v = std::vector<uint16_t>(1024 * 512, 0);
  SwRef() {
    gr_set_backend_table_for_test(&SW_BACKEND, 0);
    gr_init(v.data());
    gr_set_scale(1);
    gr_set_draw_area(0, 0, 1023, 511);
    gr_set_mask_bits(0, 0);
    gr_set_semi_transparency(0, 0);
    gr_set_texture_window(0);
    gr_set_color_modulation(128, 128, 128, 0);
    gr_set_texture_filter(0);
  }
};

TEST(OpenglContext, ReadsBackTheScaledPictureAtEveryScale) {
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE(scale);
    ASSERT_TRUE(start(scale));
    EXPECT_EQ(gr_scale(), scale);
    gr_fill_rect(0, 0, 64, 32, 0x7C1F);       // magenta
    gr_fill_rect(16, 8, 8, 4, 0x03E0);        // green block inside
    const int w = 40, h = 20;
    std::vector<uint32_t> out(size_t(w * scale) * h * scale, 0);
    const int n = gr_render_display_hires(out.data(), w * scale * 4, 0, 0, w, h);
    ASSERT_EQ(n, w * scale * h * scale);
    for (int y = 0; y < h * scale; ++y)
      for (int x = 0; x < w * scale; ++x) {
        const int vx = x / scale, vy = y / scale;
        const bool green = vx >= 16 && vx < 24 && vy >= 8 && vy < 12;
        const uint32_t want = green ? 0xFF00FF00u : 0xFFFF00FFu;
        ASSERT_EQ(out[size_t(y) * w * scale + x], want) << x << "," << y;
      }
  }
}

TEST(OpenglContext, ForcedContextFailureFallsBackToSoftwareDrawing) {
  // A child process with the GL version forced below 3.3: the context is
  // refused and the renderer keeps drawing into CPU VRAM.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
    setenv("TESSARIN_GL_FAILURE_CHILD", "1", 1);
    execl("/proc/self/exe", "test_gpu", "--gtest_filter=OpenglContext.FailureChild", nullptr);
    _exit(99);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t r;
  while ((r = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(r));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  const bool refused = out.find("tessarin: GL context creation failed (") != std::string::npos ||
                       out.find("tessarin: GL pipeline init failed") != std::string::npos;
  EXPECT_TRUE(refused) << out;
}

TEST(OpenglContext, FailureChild) {
  if (!std::getenv("TESSARIN_GL_FAILURE_CHILD")) GTEST_SKIP() << "runs inside the forced-failure test";
  SDL_Window* win = gl_test::window();
  ASSERT_NE(win, nullptr);
  gr_set_backend_table_for_test(&GL_BACKEND, 1);
  gr_init(gl_test::vram().data());
  gr_set_draw_area(0, 0, 1023, 511);
  EXPECT_EQ(gl_renderer_init_context(win), 0);
  EXPECT_EQ(gl_renderer_raster_ok(), 0);
  // The front end then runs the software table; the GL table itself still
  // draws through the software operations.
  gr_fill_rect(10, 10, 4, 4, 0x001F);
  gr_draw_flat_rect(20, 20, 3, 3, 0x7C00);
  EXPECT_EQ(gr_vram_read(11, 11), 0x001F);
  EXPECT_EQ(gr_vram_read(21, 21), 0x7C00);
  gr_set_backend(0);
  EXPECT_EQ(gr_backend(), 0);
}

// Fills and copies wrap at the VRAM edges exactly like the software renderer.
TEST(OpenglDraw, FillsAndCopiesWrapLikeTheSoftwareRenderer) {
  struct Case {
    const char* name;
    void (*ops)();
  };
  const Case cases[] = {
      {"fill across the right edge", [] { gr_fill_rect(1020, 0, 8, 8, 0x1234); }},
      {"fill wider than VRAM", [] { gr_fill_rect(1020, 500, 1030, 20, 0x4321); }},
      {"copy to the right edge",
       [] {
         for (int i = 0; i < 8; ++i) gr_fill_rect(i * 16, 0, 16, 16, uint16_t(0x0421 * (i + 1)));
         gr_copy_rect(0, 0, 1000, 100, 100, 16);
       }},
      {"copy from across the bottom edge",
       [] {
         gr_fill_rect(0, 500, 64, 12, 0x7FFF);
         gr_fill_rect(0, 0, 64, 8, 0x001F);
         gr_copy_rect(0, 504, 200, 200, 64, 16);
       }},
      {"copy with the mask bit set and checked",
       [] {
         gr_fill_rect(0, 0, 32, 32, 0x03E0);
         gr_fill_rect(100, 0, 32, 32, 0x001F);
         gr_set_mask_bits(1, 0);
         gr_copy_rect(0, 0, 100, 0, 16, 16);
         gr_set_mask_bits(0, 1);
         gr_copy_rect(0, 0, 108, 8, 16, 16);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwRef sw;
    c.ops();
    const std::vector<uint16_t> want = sw.v;
    ASSERT_TRUE(start(1));
    c.ops();
    const std::vector<uint16_t> got = read_all();
    int bad = 0;
    for (size_t i = 0; i < want.size() && bad < 5; ++i)
      if (want[i] != got[i]) {
        ADD_FAILURE() << "pixel " << (i % 1024) << "," << (i / 1024) << " sw " << want[i] << " gl " << got[i];
        ++bad;
      }
  }
}

// A 4-bit sprite modulated by several colours gives the software renderer's
// texels, the neutral 128 included (no drift).
TEST(OpenglDraw, ModulationMatchesTheSoftwareRendererExactly) {
  auto ops = [](int r, int g, int b, int raw) {
    std::vector<uint16_t> clut(16), tex(4 * 16);
    for (int i = 0; i < 16; ++i) clut[i] = uint16_t(i == 0 ? 0 : ((i * 2) | ((31 - i) << 5) | ((i + 7) << 10)));
    for (int i = 0; i < 64; ++i) tex[i] = uint16_t(0x3210 + i * 0x1111);
    gr_vram_transfer_in(512, 256, 16, 1, clut.data());
    gr_vram_transfer_in(512, 0, 4, 16, tex.data());
    gr_set_color_modulation(r, g, b, raw);
    gr_draw_textured_rect(10, 10, 16, 16, 0, 0, 512, 256, 8);  // page x 512, 4-bit
  };
  const int mods[][4] = {{128, 128, 128, 0}, {255, 64, 200, 0}, {8, 136, 129, 0}, {90, 90, 90, 1}};
  for (const auto& m : mods) {
    SCOPED_TRACE(testing::Message() << m[0] << " " << m[1] << " " << m[2] << " raw " << m[3]);
    SwRef sw;
    ops(m[0], m[1], m[2], m[3]);
    const std::vector<uint16_t> want = sw.v;
    ASSERT_TRUE(start(1));
    ops(m[0], m[1], m[2], m[3]);
    const std::vector<uint16_t> got = read_all();
    for (int y = 10; y < 26; ++y)
      for (int x = 10; x < 26; ++x) ASSERT_EQ(got[y * 1024 + x], want[y * 1024 + x]) << x << "," << y;
  }
}

TEST(OpenglDraw, CoherenceLogAndPresentDirtyCells) {
  ASSERT_TRUE(start(1));
  gl_renderer_present_vram(0, 0, 1024, 512, 0, 0);  // clears every shown cell
  EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 1024, 512), 0);
  const uint64_t first = gl_renderer_coh_total();
  gr_fill_rect(1020, 0, 8, 8, 0x1F);
  EXPECT_EQ(gl_renderer_present_rect_dirty(1008, 0, 16, 16), 1);
  EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 1008, 512), 0);
  EXPECT_EQ(gl_renderer_present_rect_dirty(1008, 16, 16, 496), 0);
  gr_copy_rect(0, 100, 0, 300, 8, 8);
  EXPECT_EQ(gl_renderer_present_rect_dirty(0, 96, 16, 16), 0);  // the source is not marked
  EXPECT_EQ(gl_renderer_present_rect_dirty(0, 288, 16, 16), 1);
  const uint16_t px[4] = {1, 2, 3, 4};
  gr_vram_transfer_in(500, 400, 2, 2, px);
  EXPECT_EQ(gl_renderer_present_rect_dirty(496, 400, 8, 8), 0);  // received, not yet uploaded
  gl_renderer_flush_cpu_uploads();
  EXPECT_EQ(gl_renderer_present_rect_dirty(496, 400, 8, 8), 1);
  std::vector<int> kinds;
  for (uint64_t i = first; i < gl_renderer_coh_total(); ++i) {
    GlCoherenceEntry e{};
    ASSERT_EQ(gl_renderer_coh_get(i, &e), 1);
    kinds.push_back(e.kind);
  }
  EXPECT_EQ(kinds, (std::vector<int>{2, 3, 4, 9, 1}));
  EXPECT_EQ(gl_renderer_coh_get(gl_renderer_coh_total(), nullptr), 0);
  uint16_t peek[32];
  EXPECT_EQ(gl_renderer_fbo_peek(1000, 0, 32, 1, peek), 0);
  ASSERT_EQ(gl_renderer_fbo_peek(1016, 0, 8, 1, peek), 1);
  EXPECT_EQ(peek[4], 0x1F);
  uint32_t count = 99;
  int32_t bounds[4];
  // Drawing lives only in the GL target until a sync reads it back.
  EXPECT_EQ(gl_renderer_vram_diff(&count, bounds, nullptr, nullptr), 2);
  EXPECT_EQ(count, 64u);  // the wrapped fill
  gl_renderer_sync_cpu();
  EXPECT_EQ(gl_renderer_vram_diff(&count, bounds, nullptr, nullptr), 1);
  EXPECT_EQ(count, 0u);
  gl_test::vram()[7 * 1024 + 9] = 0x7FFF;  // a CPU-side change the target lacks
  uint32_t pos[8], val[8];
  EXPECT_EQ(gl_renderer_vram_diff(&count, bounds, pos, val), 2);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(pos[0], (7u << 16) | 9u);
  EXPECT_EQ(val[0], 0x7FFFu << 16);
  EXPECT_EQ(bounds[0], 9);
  EXPECT_EQ(bounds[1], 7);
}

TEST(OpenglDraw, MaskCheckProtectsPixelsOnce) {
  auto ops = [] {
    gr_fill_rect(0, 0, 64, 64, 0x0000);
    gr_set_mask_bits(1, 1);
    gr_draw_flat_rect(4, 4, 16, 16, 0x001F);
    gr_draw_flat_rect(8, 8, 16, 16, 0x03E0);
    gr_set_semi_transparency(1, 1);
    gr_draw_flat_triangle(0, 0, 40, 0, 0, 40, 0x7C00);
  };
  SwRef sw;
  ops();
  const std::vector<uint16_t> want = sw.v;
  ASSERT_TRUE(start(1));
  ops();
  const std::vector<uint16_t> got = read_all();
  EXPECT_EQ(got[5 * 1024 + 5], 0x801F);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(got[y * 1024 + x], want[y * 1024 + x]) << x << "," << y;
}


// The console's raster rules, which the GL path follows at the target's own
// grid: span ends and rows of the edge walk, Gouraud steps truncated at the
// edges and across the span, Bresenham lines with stepped colours, and blends
// that keep whole 5-bit steps from one primitive to the next.
TEST(OpenglDraw, RasterRulesMatchTheSoftwareRenderer) {
  struct Probe {
    int x, y;
    uint16_t want;
  };
  struct Case {
    const char* name;
    void (*ops)();
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"triangle rows and span ends",
       [] { gr_draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x001F); },
       {{3, 0, 0x001F}, {4, 0, 0}, {0, 3, 0x001F}, {1, 3, 0}, {0, 4, 0}}},
      {"Gouraud steps truncated at the edges",
       [] { gr_draw_gouraud_triangle(0, 0, 31, 8, 0, 31, 0, 4, 0); },
       {{0, 0, 31}, {0, 1, 24}, {0, 2, 16}, {0, 3, 8}, {6, 1, 0}}},
      {"Gouraud across a wide span",
       [] { gr_draw_gouraud_triangle(3, 2, 0x7C00, 90, 40, 0x001F, 10, 70, 0x03E0); },
       {}},
      {"line steps", [] { gr_draw_line(0, 0, 3, 1, 0x7FFF); },
       {{0, 0, 0x7FFF}, {1, 0, 0x7FFF}, {2, 1, 0x7FFF}, {3, 1, 0x7FFF}, {2, 0, 0}, {1, 1, 0}}},
      {"shaded line colour steps", [] { gr_draw_shaded_line(0, 0, 0, 4, 0, 31); },
       {{0, 0, 0}, {1, 0, 7}, {2, 0, 15}, {3, 0, 23}, {4, 0, 31}}},
      {"steep and shallow lines",
       [] {
         gr_draw_line(10, 10, 13, 60, 0x03E0);
         gr_draw_shaded_line(100, 5, 0x001F, 20, 31, 0x7C00);
       },
       {}},
      {"average then quarter add over one pixel",
       [] {
         gr_fill_rect(0, 0, 16, 16, 3);
         gr_set_semi_transparency(1, 0);
         gr_draw_flat_rect(0, 0, 8, 8, 4);
         gr_set_semi_transparency(1, 3);
         gr_draw_flat_rect(0, 0, 8, 8, 22);
       },
       {{1, 1, 3 + (22 >> 2)}, {9, 9, 3}}},
      {"clamped add then average",
       [] {
         gr_fill_rect(0, 0, 16, 16, 31);
         gr_set_semi_transparency(1, 1);
         gr_draw_flat_rect(0, 0, 8, 8, 10);
         gr_set_semi_transparency(1, 0);
         gr_draw_flat_rect(0, 0, 8, 8, 0);
       },
       {{1, 1, 15}}},
      {"perspective-weighted texture coordinates",
       [] {
         std::vector<uint16_t> tex(256 * 64);
         for (size_t i = 0; i < tex.size(); ++i) tex[i] = uint16_t((i * 7919u) & 0x7FFF) | 1;
         gr_vram_transfer_in(512, 0, 256, 64, tex.data());
         gr_set_perspective_triangle(1, 1.0f, 0.25f, 0.6f);
         gr_draw_textured_triangle(10, 10, 0, 0, 200, 30, 255, 10, 40, 180, 20, 63, 0, 0, 8 | (2 << 7));
         gr_set_perspective_triangle(1, 0.5f, 2.0f, 1.0f);
         gr_draw_shaded_textured_triangle(220, 20, 5, 5, 0x808080, 400, 60, 250, 40, 0x40C0FF, 260, 200,
                                          30, 60, 0xFF2040, 0, 0, 8 | (2 << 7), 0);
       },
       {}},
      {"texture window on a textured triangle",
       [] {
         std::vector<uint16_t> tex(256 * 64);
         for (size_t i = 0; i < tex.size(); ++i) tex[i] = uint16_t((i * 40503u) & 0x7FFF) | 1;
         gr_vram_transfer_in(512, 0, 256, 64, tex.data());
         gr_set_texture_window(3 | (1 << 5) | (2 << 10) | (1 << 15));
         gr_draw_textured_triangle(5, 5, 0, 0, 120, 20, 200, 30, 30, 110, 40, 63, 0, 0, 8 | (2 << 7));
         gr_draw_textured_rect(150, 5, 64, 40, 3, 7, 0, 0, 8 | (2 << 7));
       },
       {}},
      {"precise vertices are not used at scale 1",
       [] {
         gr_set_precise_triangle(1, 10 << 16 | 0x8000, 10 << 16, 60 << 16, 12 << 16 | 0xC000, 20 << 16, 70 << 16);
         gr_draw_gouraud_triangle(10, 10, 0x001F, 60, 12, 0x7C00, 20, 70, 0x03E0);
       },
       {}},
      {"self-overlapping quad blends twice where it overlaps",
       [] {
         gr_fill_rect(0, 0, 64, 64, 0);
         gr_set_semi_transparency(1, 3);
         gr_draw_flat_triangle(0, 0, 40, 0, 0, 40, 0x2C8A);
         gr_draw_flat_triangle(40, 0, 0, 40, 5, 5, 0x2C8A);
       },
       {{20, 10, uint16_t(2 * (10 >> 2) | (2 * (4 >> 2)) << 5 | (2 * (11 >> 2)) << 10)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwRef sw;
    c.ops();
    const std::vector<uint16_t> want = sw.v;
    for (const Probe& p : c.probes) EXPECT_EQ(want[p.y * 1024 + p.x], p.want) << "software " << p.x << "," << p.y;
    ASSERT_TRUE(start(1));
    c.ops();
    const std::vector<uint16_t> got = read_all();
    for (const Probe& p : c.probes) EXPECT_EQ(got[p.y * 1024 + p.x], p.want) << "opengl " << p.x << "," << p.y;
    int bad = 0;
    for (size_t i = 0; i < want.size() && bad < 5; ++i)
      if (want[i] != got[i]) {
        ADD_FAILURE() << "pixel " << (i % 1024) << "," << (i / 1024) << " sw " << want[i] << " gl " << got[i];
        ++bad;
      }
  }
}


// An announcement (precise vertices, perspective weights) serves the one
// triangle drawn next, also on the software side the GL renderer keeps
// informed: a triangle the software renderer draws afterwards takes none.
TEST(OpenglDraw, AnnouncementsServeOneTriangleOnBothRenderers) {
  auto tri = [] {
    std::vector<uint16_t> tex(256 * 64);
    for (size_t i = 0; i < tex.size(); ++i) tex[i] = uint16_t((i * 40503u) & 0x7FFF) | 1;
    gr_vram_transfer_in(512, 0, 256, 64, tex.data());
    gr_draw_textured_triangle(5, 5, 0, 0, 120, 20, 200, 30, 30, 110, 40, 63, 0, 0, 8 | (2 << 7));
  };
  std::vector<uint16_t> clean;
  {
    SwRef sw;
    tri();
    clean = sw.v;
  }
  ASSERT_TRUE(start(1));
  gr_set_perspective_triangle(1, 0.1f, 4.0f, 1.0f);
  gr_set_precise_triangle(1, 1 << 16, 1 << 16, 2 << 16, 2 << 16, 3 << 16, 9 << 16);
  gr_draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x1F);
  gr_set_perspective_triangle(1, 0.1f, 4.0f, 1.0f);
  tri();
  SwRef sw;
  tri();
  EXPECT_TRUE(sw.v == clean);
}

}  // namespace
