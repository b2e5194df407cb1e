#pragma once
// The displayed area of one frame, as the GPU fills it for the presenter and
// the widescreen engine.
#include <cstdint>

struct GpuDisplayInfo {
  int32_t x, y, width, height, frame_height, dest_row, src_row, screen_offset_y, depth24, disabled;
};
