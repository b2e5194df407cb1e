// Software renderer: raw VRAM operations (fills, copies, writes, transfers)
// and the read-outs of the displayed rectangle.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/gpu/gpu_sw_internal.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_vram_dirty.h"

using namespace swr;

// ---- Raw VRAM operations --------------------------------------------------

void sw_fill_rect(int x, int y, int w, int h, uint16_t colour) {
  if (!g_vram) return;
  x &= 1023;
  y &= 511;
  if (w <= 0 || h <= 0) return;
  // Rows and columns past a full turn would only be written again.
  int cw = std::min(w, kVramW), ch = std::min(h, kVramH);
  for (int i = 0; i < ch; ++i) {
    uint16_t* row = g_vram + ((y + i) & 511) * kVramW;
    int first = std::min(cw, kVramW - x);
    std::fill(row + x, row + x + first, colour);
    std::fill(row, row + (cw - first), colour);
  }
  gpu_vram_dirty_mark_rect(x, y, w, h);
  if (g_hr) {
    const int s = g_scale;
    int sw = std::min<int64_t>(int64_t(s) * w, g_hr_w), sh = std::min<int64_t>(int64_t(s) * h, g_hr_h);
    for (int i = 0; i < sh; ++i) {
      uint16_t* row = g_hr + static_cast<size_t>((s * y + i) % g_hr_h) * g_hr_w;
      int x0 = s * x;
      int first = std::min(sw, g_hr_w - x0);
      std::fill(row + x0, row + x0 + first, colour);
      std::fill(row, row + (sw - first), colour);
    }
  }
}

void sw_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
  if (!g_vram || w <= 0 || h <= 0) return;
  // The row buffer holds one VRAM row: wider copies are clamped to it.
  w = std::min(w, kVramW);
  uint16_t rowbuf[kVramW];
  const int s = g_scale;
  std::vector<uint16_t> hrbuf;
  bool shadow = false;
  if (g_hr) {
    try {
      hrbuf.resize(static_cast<size_t>(s) * s * w);
      shadow = true;
    } catch (const std::bad_alloc&) {
      shadow = false;
    }
  }
  const uint16_t set = g_mask_set_bit ? 0x8000 : 0;
  const bool check = g_mask_check_bit != 0;
  for (int i = 0; i < h; ++i) {
    int srow = (sy + i) & 511, drow = (dy + i) & 511;
    const uint16_t* src = g_vram + srow * kVramW;
    for (int j = 0; j < w; ++j) rowbuf[j] = src[(sx + j) & 1023];
    if (shadow) {
      for (int r = 0; r < s; ++r) {
        const uint16_t* hsrc = g_hr + static_cast<size_t>((s * srow + r) % g_hr_h) * g_hr_w;
        uint16_t* b = hrbuf.data() + static_cast<size_t>(r) * s * w;
        for (int j = 0; j < w; ++j) {
          int scol = s * ((sx + j) & 1023);
          for (int c = 0; c < s; ++c) b[j * s + c] = hsrc[(scol + c) % g_hr_w];
        }
      }
    }
    uint16_t* dst = g_vram + drow * kVramW;
    for (int j = 0; j < w; ++j) {
      int dcol = (dx + j) & 1023;
      if (check && (dst[dcol] & 0x8000)) continue;
      dst[dcol] = static_cast<uint16_t>(rowbuf[j] | set);
      if (shadow) {
        for (int r = 0; r < s; ++r) {
          uint16_t* hdst = g_hr + static_cast<size_t>((s * drow + r) % g_hr_h) * g_hr_w;
          const uint16_t* b = hrbuf.data() + static_cast<size_t>(r) * s * w;
          for (int c = 0; c < s; ++c) hdst[(s * dcol + c) % g_hr_w] = static_cast<uint16_t>(b[j * s + c] | set);
        }
      }
    }
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(drow);
  }
}

void sw_vram_write(int x, int y, uint16_t value) {
  if (!g_vram) return;
  x &= 1023;
  y &= 511;
  g_vram[y * kVramW + x] = value;
  if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(y);
  if (g_hr) hr_block(x, y, value);
}

uint16_t sw_vram_read(int x, int y) {
  if (!g_vram) return 0;
  return g_vram[(y & 511) * kVramW + (x & 1023)];
}

void sw_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src) {
  if (!src || !g_vram || w <= 0 || h <= 0) return;
  if (x == 0 && y == 0 && w == kVramW && h == kVramH) {
    std::memcpy(g_vram, src, sizeof(uint16_t) * kVramW * kVramH);
    gpu_vram_dirty_mark_all();
    if (g_hr && g_scale > 1) {
      const int s = g_scale;
      for (int vy = 0; vy < kVramH; ++vy) {
        uint16_t* first = g_hr + static_cast<size_t>(s * vy) * g_hr_w;
        const uint16_t* vrow = g_vram + vy * kVramW;
        for (int vx = 0; vx < kVramW; ++vx)
          for (int c = 0; c < s; ++c) first[s * vx + c] = vrow[vx];
        for (int r = 1; r < s; ++r) std::memcpy(first + static_cast<size_t>(r) * g_hr_w, first, sizeof(uint16_t) * g_hr_w);
      }
    }
    return;
  }
  int bx = x & 1023, by = y & 511;
  if (!g_hr && bx + w <= kVramW && by + h <= kVramH) {
    for (int i = 0; i < h; ++i)
      std::memcpy(g_vram + (by + i) * kVramW + bx, src + static_cast<size_t>(i) * w, sizeof(uint16_t) * w);
    gpu_vram_dirty_mark_rect(bx, by, w, h);
    return;
  }
  for (int i = 0; i < h; ++i) {
    int row = (y + i) & 511;
    uint16_t* dst = g_vram + row * kVramW;
    const uint16_t* s = src + static_cast<size_t>(i) * w;
    for (int j = 0; j < w; ++j) {
      int col = (x + j) & 1023;
      dst[col] = s[j];
      if (g_hr) hr_block(col, row, s[j]);
    }
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(row);
  }
}

void sw_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
  if (!dst || !g_vram || w <= 0 || h <= 0) return;
  if (x == 0 && y == 0 && w == kVramW && h == kVramH) {
    std::memcpy(dst, g_vram, sizeof(uint16_t) * kVramW * kVramH);
    return;
  }
  int bx = x & 1023, by = y & 511;
  if (bx + w <= kVramW && by + h <= kVramH) {
    for (int i = 0; i < h; ++i)
      std::memcpy(dst + static_cast<size_t>(i) * w, g_vram + (by + i) * kVramW + bx, sizeof(uint16_t) * w);
    return;
  }
  for (int i = 0; i < h; ++i) {
    const uint16_t* src = g_vram + ((y + i) & 511) * kVramW;
    for (int j = 0; j < w; ++j) dst[static_cast<size_t>(i) * w + j] = src[(x + j) & 1023];
  }
}

// ---- Read-outs ------------------------------------------------------------

int sw_render_display(uint32_t* out, int pitch_bytes, int x, int y, int w, int h) {
  // The pixel count is the result: sizes whose count does not fit give nothing.
  if (!out || !g_vram || w <= 0 || h <= 0 || int64_t(w) * h > INT32_MAX) return 0;
  for (int r = 0; r < h; ++r) {
    const uint16_t* src = g_vram + ((y + r) & 511) * kVramW;
    uint32_t* o = out_row(out, pitch_bytes, r);
    for (int c = 0; c < w; ++c) o[c] = to_argb(src[(x + c) & 1023]);
  }
  return w * h;
}

int sw_render_display_hires(uint32_t* out, int pitch_bytes, int x, int y, int w, int h) {
  if (!g_hr || g_scale <= 1) return sw_render_display(out, pitch_bytes, x, y, w, h);
  const int s = g_scale;
  if (!out || w <= 0 || h <= 0 || int64_t(s) * w * s * h > INT32_MAX) return 0;
  const int W = s * w, H = s * h;
  auto wrap = [](int64_t v, int n) { return static_cast<int>(((v % n) + n) % n); };
  for (int r = 0; r < H; ++r) {
    const uint16_t* src = g_hr + static_cast<size_t>(wrap(int64_t(s) * y + r, g_hr_h)) * g_hr_w;
    uint32_t* o = out_row(out, pitch_bytes, r);
    int col = wrap(int64_t(s) * x, g_hr_w);
    for (int c = 0; c < W; ++c) {
      o[c] = to_argb(src[col]);
      if (++col == g_hr_w) col = 0;
    }
  }
  return W * H;
}
