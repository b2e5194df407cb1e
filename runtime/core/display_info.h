#pragma once
// The displayed area of one frame, as the GPU fills it for the presenter and
// the widescreen engine.
#include <cstdint>

struct GpuDisplayInfo {
  int32_t x, y, width, height, frame_height, dest_row, src_row, screen_offset_y, depth24, disabled;
};

// The GP1 display registers behind GpuDisplayInfo, for code that derives its
// own sizes from them (the widescreen engine's split-screen trace).
struct GpuDisplayRegs {
  int32_t x, y;            // display start in VRAM (GP1(05h))
  int32_t h_x1, h_x2;      // horizontal display range (GP1(06h))
  int32_t v_y1, v_y2;      // vertical display range (GP1(07h))
  int32_t hres, hres_368;  // horizontal resolution bits and the 368-pixel bit (GP1(08h))
  int32_t pal, lines_480, depth24;
  int32_t disabled;        // GP1(03h)
};
