#include "runtime/gpu/gpu_vram_dirty.h"

#include <bit>
#include <cstring>

#include "platform/switches.h"

int32_t g_psx_vram_dirty_tracking = 0;

namespace {
uint64_t s_mask[8];
int s_all = 1;  // stands in for a full mask until the first clear

void set_all() {
  s_all = 1;
  std::memset(s_mask, 0xFF, sizeof s_mask);
}
}  // namespace

void gpu_vram_dirty_set_tracking(int on) {
  if (on) {
    g_psx_vram_dirty_tracking = 1;
    set_all();
  } else {
    g_psx_vram_dirty_tracking = 0;
    s_all = 0;
    std::memset(s_mask, 0, sizeof s_mask);
  }
}

int gpu_vram_dirty_tracking() { return g_psx_vram_dirty_tracking ? 1 : 0; }

void gpu_vram_dirty_mark_row_impl(int row) {
  unsigned r = static_cast<unsigned>(row) & 511u;
  s_mask[r >> 6] |= uint64_t{1} << (r & 63u);
}

void gpu_vram_dirty_mark_rows(int first, int count) {
  if (!g_psx_vram_dirty_tracking || count <= 0) return;
  if (count >= 512) {
    set_all();
    return;
  }
  for (int i = 0; i < count; ++i) gpu_vram_dirty_mark_row_impl(first + i);
}

void gpu_vram_dirty_mark_rect(int x, int y, int w, int h) {
  (void)x;
  if (!g_psx_vram_dirty_tracking || w <= 0 || h <= 0) return;
  if (h > 511) {
    set_all();
    return;
  }
  for (int i = 0; i < h; ++i) gpu_vram_dirty_mark_row_impl(y + i);
}

void gpu_vram_dirty_mark_all() {
  if (g_psx_vram_dirty_tracking) set_all();
}

void gpu_vram_dirty_clear() {
  if (!g_psx_vram_dirty_tracking) return;
  s_all = 0;
  std::memset(s_mask, 0, sizeof s_mask);
}

int gpu_vram_dirty_any() {
  if (!g_psx_vram_dirty_tracking || s_all) return 1;
  for (uint64_t w : s_mask)
    if (w) return 1;
  return 0;
}

int gpu_vram_dirty_row_count() {
  if (!g_psx_vram_dirty_tracking || s_all) return 512;
  int n = 0;
  for (uint64_t w : s_mask) n += std::popcount(w);
  return n;
}

const uint64_t* gpu_vram_dirty_mask() { return s_mask; }

int gpu_vram_dirty_verify_enabled() { return psx_switches().net_vram_dirty_verify; }

void gpu_vram_dirty_verify_reset_cache() { psx_switches_reload(); }
