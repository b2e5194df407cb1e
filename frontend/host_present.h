#pragma once
// Front-end services the OpenGL presenter calls (through the hooks that
// frontend_install_hooks registers): the frame-blending present schedule, the
// on-screen images, the screenshot mailbox and the presentation cadence.
#include <cstdint>

#include "runtime/gpu/frame_schedule.h"

void frame_interpolation_schedule_reset(FrameInterpSchedule* schedule);
int frame_interpolation_schedule_begin(FrameInterpSchedule* schedule, uint64_t now,
                                       uint64_t frequency, double source_hz, double target_hz);
int frame_interpolation_schedule_next(FrameInterpSchedule* schedule, uint64_t now,
                                      uint64_t* deadline, double* alpha);
uint64_t frame_interpolation_schedule_end(const FrameInterpSchedule* schedule);

// On-screen images: 32-bit pixels in memory order B, G, R, A, top row first.
int host_osd_image(const uint32_t** pixels, int* width, int* height);
int host_osd_volume_image(const uint32_t** pixels, int* width, int* height);
void host_osd_present_done();
int host_osd_needs_present();
int psx_savestate_menu_overlay_image(const uint32_t** pixels, int* width, int* height);

// Screenshot mailbox: the front end requests, the presenter takes and reports.
void present_shot_request(const char* path);
int present_shot_take(char* path_buffer, int capacity);
void present_shot_done(int ok);
// The result of the last screenshot (1 written, 0 failed, -1 none yet) and
// the number of screenshots finished.
int present_shot_last_result();
uint32_t present_shot_sequence();

// 1 when the driver's vertical sync paces presentation.
int psx_present_vsync_owns_cadence();


// Tests only: an on-screen image and the vsync-cadence and needs-present answers.
void host_osd_set_test_image(const uint32_t* pixels, int width, int height);
void host_present_set_test_flags(int vsync_owns_cadence, int needs_present);
// Tests only: every scheduled present gets this blend weight (negative: off).
void frame_interpolation_schedule_set_test_alpha(double alpha);
