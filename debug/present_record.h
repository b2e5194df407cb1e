#pragma once
// One record of the front end's present ring (one per vblank that reaches the
// present step), shared with the debug server, which reads it through its view
// of the front end (debug/debug_frontend_view.h).
#include <cstdint>

#pragma pack(push, 1)
struct PresentRingRecord {
  uint32_t frame;
  uint16_t display_width, output_height, output_width, native_wide_extra;
  uint8_t mode, fallback, ws_gameplay, ws_native_43;
  uint32_t frames_since_tag;
  uint16_t gte_vertices, overhang;
};
#pragma pack(pop)
static_assert(sizeof(PresentRingRecord) == 24, "present record layout");
