// Milliseconds per reference frame of the OpenGL renderer on the host's GL
// (Mesa's software rasterizer under Xvfb in CI), at internal scale 1 and 2: a
// regression guard. Run under xvfb-run.
#include <benchmark/benchmark.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <random>
#include <vector>

#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/gpu/gpu_render.h"

namespace {

SDL_Window* bench_window() {
  static SDL_Window* win = [] {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return static_cast<SDL_Window*>(nullptr);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    return SDL_CreateWindow("bench_gpu_gl", 0, 0, 640, 480, SDL_WINDOW_OPENGL);
  }();
  return win;
}

// One reference frame: clear, a texture upload, 300 Gouraud triangles, 200
// modulated 16x16 sprites (some semi-transparent), 40 lines, a copy, then the
// present of the 320x240 display.
void reference_frame(std::mt19937& r) {
  gr_fill_rect(0, 0, 320, 240, 0x2108);
  static std::vector<uint16_t> tex(64 * 64);
  for (auto& t : tex) t = uint16_t(r() | 0x8000);
  gr_vram_transfer_in(640, 0, 64, 64, tex.data());
  gr_set_semi_transparency(0, 0);
  for (int i = 0; i < 300; ++i) {
    const int x = int(r() % 300), y = int(r() % 220);
    gr_draw_gouraud_triangle(x, y, r() & 0x7FFF, x + 20, y + 5, r() & 0x7FFF, x + 7, y + 18, r() & 0x7FFF);
  }
  for (int i = 0; i < 200; ++i) {
    gr_set_semi_transparency((i & 7) == 0, 1);
    gr_set_color_modulation(128 + int(r() % 64), 128, 100, 0);
    gr_draw_textured_rect(int(r() % 300), int(r() % 220), 16, 16, int(r() % 48), int(r() % 48), 0, 0,
                          10 | (2 << 7));
  }
  gr_set_semi_transparency(0, 0);
  for (int i = 0; i < 40; ++i)
    gr_draw_line(int(r() % 320), int(r() % 240), int(r() % 320), int(r() % 240), r() & 0x7FFF);
  gr_copy_rect(0, 0, 320, 0, 64, 64);
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
}

void BM_ReferenceFrame(benchmark::State& state) {
  static std::vector<uint16_t> vram(1024 * 512);
  SDL_Window* win = bench_window();
  if (!win) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  gl_renderer_shutdown();
  gr_set_backend_table_for_test(&GL_BACKEND, 1);
  gr_init(vram.data());
  gr_set_scale(int(state.range(0)));
  gr_set_draw_area(0, 0, 1023, 511);
  gl_renderer_set_swap_interval(0);
  if (!gl_renderer_init_context(win)) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  std::mt19937 r(7);
  // A few frames first: the driver builds its shader variants on first use,
  // which is start-up cost, not per-frame cost.
  for (int i = 0; i < 5; ++i) reference_frame(r);
  gl_renderer_sync_cpu();
  for (auto _ : state) reference_frame(r);
  gl_renderer_sync_cpu();
  gl_renderer_shutdown();
}
BENCHMARK(BM_ReferenceFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
