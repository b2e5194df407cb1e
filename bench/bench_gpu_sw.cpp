// Software renderer throughput: Mpix/s per primitive kind at internal scale 1,
// 2 and 4 (pixels counted at 1x, as the guest sees them), and the time of a
// synthetic 320x240 reference frame.
// Targets at scale 1: flat fill >= 400 Mpix/s, 4-bit sprites >= 250, Gouraud
// triangles >= 150, textured triangles >= 100; reference frame <= 2 ms at
// scale 1 and <= 8 ms at scale 2.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"

namespace {

std::vector<uint16_t>& vram() {
  static std::vector<uint16_t> v(1024 * 512);
  return v;
}

// A 4-bit texture page at (640, 0) with a CLUT at (0, 480), an 8-bit page
// at (768, 0) and a 15-bit one at (832, 0), all with no transparent texels.
constexpr uint16_t kPage4 = (640 / 64) | (0 << 7);
constexpr uint16_t kPage8 = (768 / 64) | (1 << 7);
constexpr uint16_t kClutX = 0, kClutY = 480;

void setup(int scale) {
  gr_set_backend(0);
  gr_init(vram().data());
  gr_set_scale(scale);
  uint32_t seed = 12345;
  auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int y = 0; y < 256; ++y)
    for (int x = 640; x < 1024; ++x) gr_vram_write(x, y, (rnd() & 0x7FFF) | 0x0421);
  for (int i = 0; i < 256; ++i) gr_vram_write(kClutX + i, kClutY, (rnd() & 0x7FFF) | 0x0421);
  gr_set_draw_area(0, 0, 1023, 511);
  gr_set_color_modulation(128, 128, 128, 0);
  gr_set_semi_transparency(0, 0);
  gr_set_mask_bits(0, 0);
}

void report(benchmark::State& state, double pixels_per_iter) {
  state.counters["Mpix/s"] =
      benchmark::Counter(pixels_per_iter * 1e-6 * double(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_FlatFill(benchmark::State& state) {
  setup(int(state.range(0)));
  for (auto _ : state) gr_fill_rect(0, 0, 320, 240, 0x1234);
  report(state, 320.0 * 240);
}

void BM_FlatRect(benchmark::State& state) {
  setup(int(state.range(0)));
  for (auto _ : state) gr_draw_flat_rect(0, 0, 320, 240, 0x1234);
  report(state, 320.0 * 240);
}

void BM_Sprite4bit(benchmark::State& state) {
  setup(int(state.range(0)));
  for (auto _ : state)
    for (int y = 0; y < 240; y += 16)
      for (int x = 0; x < 320; x += 16)
        gr_draw_textured_rect(x, y, 16, 16, (x * 3) & 255, (y * 5) & 255, kClutX, kClutY, kPage4);
  report(state, 320.0 * 240);
}

void BM_GouraudTriangle(benchmark::State& state) {
  setup(int(state.range(0)));
  for (auto _ : state) {
    // Two triangles covering a 320x240 area.
    gr_draw_gouraud_triangle(0, 0, 0x001F, 320, 0, 0x03E0, 0, 240, 0x7C00);
    gr_draw_gouraud_triangle(320, 0, 0x03E0, 0, 240, 0x7C00, 320, 240, 0x7FFF);
  }
  report(state, 320.0 * 240);
}

void BM_TexturedTriangle(benchmark::State& state) {
  setup(int(state.range(0)));
  for (auto _ : state) {
    gr_draw_textured_triangle(0, 0, 0, 0, 320, 0, 255, 0, 0, 240, 0, 255, kClutX, kClutY, kPage8);
    gr_draw_textured_triangle(320, 0, 255, 0, 0, 240, 0, 255, 320, 240, 255, 255, kClutX, kClutY,
                              kPage8);
  }
  report(state, 320.0 * 240);
}

void BM_ShadedTexturedTriangle(benchmark::State& state) {
  setup(int(state.range(0)));
  for (auto _ : state) {
    gr_draw_shaded_textured_triangle(0, 0, 0, 0, 0x808080, 320, 0, 255, 0, 0xFF4020, 0, 240, 0,
                                     255, 0x20FF40, kClutX, kClutY, kPage4, 0);
    gr_draw_shaded_textured_triangle(320, 0, 255, 0, 0xFF4020, 0, 240, 0, 255, 0x20FF40, 320, 240,
                                     255, 255, 0x4020FF, kClutX, kClutY, kPage4, 0);
  }
  report(state, 320.0 * 240);
}

// Reference frame: three layers of 16x16 4-bit sprites over 320x240 (the
// upper layers with transparent texels), then 40 Gouraud triangles.
void BM_ReferenceFrame(benchmark::State& state) {
  setup(int(state.range(0)));
  // Make every fourth CLUT entry of the upper layers' CLUT transparent.
  for (int i = 0; i < 16; ++i) gr_vram_write(16 + i, kClutY, i % 4 == 0 ? 0 : 0x2108 + i);
  for (auto _ : state) {
    for (int layer = 0; layer < 3; ++layer) {
      uint16_t clut_x = layer == 0 ? kClutX : 16;
      for (int y = 0; y < 240; y += 16)
        for (int x = 0; x < 320; x += 16)
          gr_draw_textured_rect(x + layer * 3, y + layer * 5, 16, 16, (x + layer * 32) & 255,
                                (y * 3) & 255, clut_x, kClutY, kPage4);
    }
    for (int i = 0; i < 40; ++i) {
      int x = (i * 37) % 280, y = (i * 53) % 200;
      gr_draw_gouraud_triangle(x, y, 0x001F, x + 40, y + 5, 0x03E0, x + 10, y + 40, 0x7C00);
    }
  }
  // The Time column (milliseconds) is the frame time.
}

}  // namespace

BENCHMARK(BM_FlatFill)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_FlatRect)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_Sprite4bit)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_GouraudTriangle)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_TexturedTriangle)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_ShadedTexturedTriangle)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_ReferenceFrame)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
