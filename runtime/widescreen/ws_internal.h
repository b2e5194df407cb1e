#pragma once
// Helpers shared by the widescreen engine's files: the frame number, the GPU
// state the engine reads through its hooks, and the sprite-tag lookup.
#include <cstdint>

#include "runtime/core/display_info.h"
#include "runtime/core/hooks.h"

namespace ws_detail {

inline uint32_t frame_now() { return static_cast<uint32_t>(s_frame_count); }

inline GpuDisplayInfo display_info() {
  GpuDisplayInfo info{};
  g_psx_hooks.gpu_get_display_info(&info);
  return info;
}

// The GP0 command being executed and the guest address of its first word
// (0xFFFFFFFF: none).
inline const uint32_t* current_command(uint32_t* source) { return g_psx_hooks.gpu_current_command(source); }
inline uint32_t current_source() {
  uint32_t source = 0xFFFFFFFFu;
  g_psx_hooks.gpu_current_command(&source);
  return source;
}

struct DrawArea {
  int32_t left, top, right, bottom;
};
inline DrawArea draw_area() {
  DrawArea a{};
  g_psx_hooks.gpu_draw_area(&a.left, &a.top, &a.right, &a.bottom);
  return a;
}

// The anchor of a fresh sprite tag for the packet at guest address `source`
// (the command's first word; its list header sits just before it).
bool tag_lookup(uint32_t source, int32_t* value);

// X squashed about anchor a by ws_xnum/ws_xden, rounded half away from zero.
int squash_about(int x, int a);
// A width squashed the same way, at least 1.
int squash_width(int w);

// Rounded half away from zero: p / q with q > 0, 64-bit.
inline int64_t div_round(int64_t p, int64_t q) {
  const int64_t half = q >> 1;
  return p >= 0 ? (p + half) / q : -((half - p) / q);
}

// Widescreen counts as active while the projection X scale is not 1.
bool stretch_active();
// Native-wide drawing is in effect this frame.
bool native_wide_now();
// The configured aspect is wider than 4:3.
bool aspect_wider();

}  // namespace ws_detail
