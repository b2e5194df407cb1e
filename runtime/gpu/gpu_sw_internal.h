#pragma once
// Shared by the software renderer's files: the VRAM image, the
// high-resolution shadow and the mask bits, and the pixel helpers on them.
// Include only from runtime/gpu/gpu_sw_*.cpp.
#include <cstddef>
#include <cstdint>

namespace swr {

constexpr int kVramW = 1024;
constexpr int kVramH = 512;

extern uint16_t* g_vram;
extern int g_scale;
extern uint16_t* g_hr;
extern int g_hr_w;
extern int g_hr_h;
extern int g_mask_set_bit;
extern int g_mask_check_bit;

inline uint32_t to_argb(uint16_t p) {
  uint32_t r = p & 31, g = (p >> 5) & 31, b = (p >> 10) & 31;
  r = (r << 3) | (r >> 2);
  g = (g << 3) | (g >> 2);
  b = (b << 3) | (b >> 2);
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

inline uint32_t* out_row(uint32_t* out, int pitch, int r) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + static_cast<std::ptrdiff_t>(r) * pitch);
}

// Sets the s x s shadow block of VRAM pixel (x, y) (already wrapped).
inline void hr_block(int x, int y, uint16_t v) {
  int s = g_scale;
  for (int r = 0; r < s; ++r) {
    uint16_t* row = g_hr + static_cast<size_t>((s * y + r) % g_hr_h) * g_hr_w;
    for (int c = 0; c < s; ++c) row[(s * x + c) % g_hr_w] = v;
  }
}

}  // namespace swr
