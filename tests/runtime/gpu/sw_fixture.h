#pragma once
// A VRAM array wired to the software renderer, reset to a known state.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_vram_dirty.h"

class SwFixture : public ::testing::Test {
 protected:
  std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512, 0);

  void SetUp() override {
    gr_set_backend_table_for_test(nullptr, 0);
    sw_renderer_set_scale(1);
    sw_wide_configure(0, 0);
    sw_renderer_init(vram.data());
    sw_set_color_modulation(128, 128, 128, 0);
    sw_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
    sw_set_perspective_triangle(0, 0, 0, 0);
    sw_debug_set_backdrop_query(nullptr);
    g_ws_bd_stretch_on = 1;
    g_ws_bd_stretch_pct = 0;
    gpu_vram_dirty_set_tracking(0);
  }
  void TearDown() override {
    sw_renderer_set_scale(1);
    sw_wide_configure(0, 0);
    sw_renderer_init(nullptr);
    gpu_vram_dirty_set_tracking(0);
    sw_debug_set_backdrop_query(nullptr);
  }

  uint16_t& px(int x, int y) { return vram[size_t(y) * 1024 + x]; }
  void clear(uint16_t v = 0) { std::fill(vram.begin(), vram.end(), v); }
};

// A 15-bit colour from 5-bit channels.
inline uint16_t rgb5(int r, int g, int b) { return uint16_t(r | (g << 5) | (b << 10)); }

// Small deterministic generator for randomised cases.
struct TestRng {
  uint32_t s;
  explicit TestRng(uint32_t seed) : s(seed) {}
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int range(int lo, int hi) { return int(int64_t(lo) + int64_t(next() % uint64_t(int64_t(hi) - lo + 1))); }
};
