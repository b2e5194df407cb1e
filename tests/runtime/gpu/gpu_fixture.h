#pragma once
// The GPU reset between tests, on either the software renderer or a back end
// that records every renderer call as one line of text.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"

namespace gpu_test {

inline std::vector<std::string>& calls() {
  static std::vector<std::string> log;
  return log;
}
inline void note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline void note(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  calls().emplace_back(buf);
}

inline const GpuBackend& recording_backend() {
  static const GpuBackend table = [] {
    GpuBackend b{};
    b.name = "recording";
    b.init = [](uint16_t*) {};
    b.set_semi_transparency = [](int e, int m) { note("semi %d %d", e, m); };
    b.set_mask_bits = [](int s, int c) { note("mask %d %d", s, c); };
    b.set_texture_window = [](uint32_t v) { note("texwin %05X", v); };
    b.set_color_modulation = [](int r, int g, int b2, int raw) { note("mod %d %d %d %d", r, g, b2, raw); };
    b.set_precise_triangle = [](int valid, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
      note("precise %d", valid);
    };
    b.set_perspective_triangle = [](int valid, float, float, float) { note("persp %d", valid); };
    b.fill_rect = [](int x, int y, int w, int h, uint16_t c) { note("fill %d %d %d %d %04X", x, y, w, h, c); };
    b.copy_rect = [](int sx, int sy, int dx, int dy, int w, int h) {
      note("copy %d %d %d %d %d %d", sx, sy, dx, dy, w, h);
    };
    b.draw_flat_triangle = [](int x0, int y0, int x1, int y1, int x2, int y2, uint16_t c) {
      note("tri %d %d %d %d %d %d %04X", x0, y0, x1, y1, x2, y2, c);
    };
    b.draw_gouraud_triangle = [](int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                                 int y2, uint16_t c2) {
      note("gtri %d %d %04X %d %d %04X %d %d %04X", x0, y0, c0, x1, y1, c1, x2, y2, c2);
    };
    b.draw_textured_triangle = [](int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                                  int x2, int y2, int u2, int v2, uint16_t cx, uint16_t cy,
                                  uint16_t tp) {
      note("ttri %d %d %d %d %d %d %d %d %d %d %d %d clut %d %d page %03X", x0, y0, u0, v0, x1, y1,
           u1, v1, x2, y2, u2, v2, cx, cy, tp);
    };
    b.draw_shaded_textured_triangle = [](int x0, int y0, int u0, int v0, uint32_t c0, int x1,
                                         int y1, int u1, int v1, uint32_t c1, int x2, int y2,
                                         int u2, int v2, uint32_t c2, uint16_t cx, uint16_t cy,
                                         uint16_t tp, int raw) {
      note("sttri %d %d %d %d %06X %d %d %d %d %06X %d %d %d %d %06X clut %d %d page %03X raw %d",
           x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, cx, cy, tp, raw);
    };
    b.draw_flat_rect = [](int x, int y, int w, int h, uint16_t c) { note("rect %d %d %d %d %04X", x, y, w, h, c); };
    b.draw_textured_rect = [](int x, int y, int w, int h, int u, int v, uint16_t cx, uint16_t cy,
                              uint16_t tp) {
      note("trect %d %d %d %d uv %d %d clut %d %d page %03X", x, y, w, h, u, v, cx, cy, tp);
    };
    b.draw_textured_rect_scaled = [](int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                     uint16_t cx, uint16_t cy, uint16_t tp) {
      note("strect %d %d %d %d uv %d %d %d %d clut %d %d page %03X", x, y, w, h, u0, v0, u1, v1,
           cx, cy, tp);
    };
    b.draw_line = [](int x0, int y0, int x1, int y1, uint16_t c) { note("line %d %d %d %d %04X", x0, y0, x1, y1, c); };
    b.draw_shaded_line = [](int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
      note("sline %d %d %04X %d %d %04X", x0, y0, c0, x1, y1, c1);
    };
    b.vram_write = [](int x, int y, uint16_t v) { gpu_get_vram()[(y & 511) * 1024 + (x & 1023)] = v; };
    b.vram_read = [](int x, int y) { return gpu_get_vram()[(y & 511) * 1024 + (x & 1023)]; };
    b.vram_transfer_in = [](int x, int y, int w, int h, const uint16_t*) {
      note("upload %d %d %d %d", x, y, w, h);
    };
    b.set_draw_area = [](int x1, int y1, int x2, int y2) { note("area %d %d %d %d", x1, y1, x2, y2); };
    b.set_draw_offset = [](int x, int y) { note("offset %d %d", x, y); };
    b.wide_clear = [](int base, int y, int h, uint16_t c) { note("wclear %d %d %d %04X", base, y, h, c); };
    return b;
  }();
  return table;
}

inline void gp0(std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) gpu_write_gp0(w);
}
inline void gp0(const std::vector<uint32_t>& words) {
  for (uint32_t w : words) gpu_write_gp0(w);
}

// A vertex word.
inline uint32_t xy(int x, int y) { return (uint32_t(x) & 0x7FF) | (uint32_t(y) & 0x7FF) << 16; }

}  // namespace gpu_test

// GPU reset with VRAM cleared, a 320 x 240 NTSC display and a drawing area
// covering all of VRAM; `recording` selects the recording back end.
class GpuFixture : public ::testing::Test {
 protected:
  void use_recorder() { gr_set_backend_table_for_test(&gpu_test::recording_backend(), 0); }
  void use_software() { gr_set_backend_table_for_test(nullptr, 0); }
  void reset_gpu() {
    gpu_init();
    gpu_write_gp1(0x08000001u);  // 320 wide
    gpu_write_gp1(0x06C60260u);  // horizontal range 0x260..0xC60
    gpu_write_gp1(0x07040010u);  // lines 16..256
    gpu_test::gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u});
    gpu_test::calls().clear();
  }
  void SetUp() override {
    machine_install();  // the widescreen engine asks the GPU for its drawing area through the hooks
    use_software();
    reset_gpu();
  }
  void TearDown() override { gr_set_backend_table_for_test(nullptr, 0); }
  static uint16_t px(int x, int y) { return gpu_get_vram()[y * 1024 + x]; }
  static std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(gpu_test::calls());
    return out;
  }
};
