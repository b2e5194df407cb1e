#pragma once
// Presentation-only smoothing: the present schedule of the OpenGL presenter's
// frame blending, 60 FPS smoothing of games that draw every second vblank, and
// the software path's optional two-frame blend. None of it touches guest timing.
#include <cstdint>
#include <vector>

#include "runtime/gpu/frame_schedule.h"

void frame_interpolation_schedule_reset(FrameInterpSchedule* schedule);
// Schedules the span of a new source frame: 1, or 0 (and the schedule zeroed)
// on bad input (zero frequency, rates not finite, source < 1, source faster
// than presents, either above 1000, or a period under one tick).
int frame_interpolation_schedule_begin(FrameInterpSchedule* schedule, uint64_t now, uint64_t frequency,
                                       double source_hz, double target_hz);
// The next present of the span (its time, not before now, not after the span's
// end) and its blend weight 0..1; 0 when the span has no further presents.
int frame_interpolation_schedule_next(FrameInterpSchedule* schedule, uint64_t now, uint64_t* deadline,
                                      double* alpha);
// The span's end in whole ticks; 0 when empty.
uint64_t frame_interpolation_schedule_end(const FrameInterpSchedule* schedule);
// Tests only: every scheduled present gets this blend weight (negative: off).
void frame_interpolation_schedule_set_test_alpha(double alpha);

// 60 FPS smoothing: the last frame shown unblended and what is known of it.
struct Smooth60State {
  std::vector<uint32_t> prev;
  uint64_t hash;
  uint32_t width, height;
  bool valid, repeated, logged;
};
extern Smooth60State g_smooth_60_state;
// On a staged 0xAARRGGBB frame: the first showing of a new picture after a
// repeated one becomes the average of the two. `eligible` is false for frames
// the smoothing must not touch (they also reset it).
void smooth_60_present(uint32_t* pixels, int width, int height, bool eligible);
// Clears the smoothing reference (a state load, a frame that is not eligible).
void smooth_60_reset();

// The software path's two-frame blend (PSX_FRAME_BLEND): each frame shown as
// the average of itself and the frame before. `eligible`: a 15-bit frame staged
// at scale 1 by an ordinary render, with 60 FPS smoothing off.
void frame_blend_two(uint32_t* pixels, int width, int height, bool eligible);
void frame_blend_reset();

// The channel average both blends use: each channel halved before adding, so
// no carry crosses channels; alpha becomes 0xFF.
inline uint32_t blend_pixels(uint32_t a, uint32_t b) {
  return ((a >> 1) & 0x7F7F7Fu) + ((b >> 1) & 0x7F7F7Fu) + 0xFF000000u;
}
