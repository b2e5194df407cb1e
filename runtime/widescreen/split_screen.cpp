// The widescreen engine's split-screen trace and the native-wide frame-buffer
// list. The GPU writes them (the drawing-area recorder, GP1(05h) and its
// vertical-blank step); the engine reads them.
#include "runtime/widescreen/gpu_ws_gp0.h"

SplitTrace split_trace_this{};
SplitTrace split_trace_last{};
uint16_t split_recent_display_w = 0, split_recent_display_h = 0;
uint8_t split_recent_left_age = 255, split_recent_right_age = 255;
uint32_t ws_fb_base[4];
int32_t ws_fb_n = 0;
