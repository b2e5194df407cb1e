#pragma once
// Front-end services the OpenGL presenter calls (through the hooks that
// frontend_install_hooks registers): the frame-blending present schedule, the
// on-screen images, the screenshot mailbox and the presentation cadence.
#include <cstdint>

#include "frontend/frame_interpolation.h"

// On-screen images: 32-bit pixels in memory order B, G, R, A, top row first.
int host_osd_image(const uint32_t** pixels, int* width, int* height);
int host_osd_volume_image(const uint32_t** pixels, int* width, int* height);
void host_osd_present_done();
int host_osd_needs_present();
int psx_savestate_menu_overlay_image(const uint32_t** pixels, int* width, int* height);

// Screenshot mailbox: anyone requests a path, whichever presenter shows the
// next frame takes it, writes the PNG and reports. 1 when the request was
// accepted; 0 for a null or empty path, a path longer than 511 bytes, in
// headless mode or with a Vulkan presenter. A request not yet taken is replaced.
int present_shot_request(const char* path);
// Takes a waiting request: 1 with the path in the buffer. A path that does not
// fit comes out empty, so the capture fails and reports instead of writing
// another file.
int present_shot_take(char* path_buffer, int capacity);
void present_shot_done(int ok);
// 1 while a request waits: the next frame must be presented even when unchanged.
int present_shot_pending();
// Number of screenshots finished, and the last one's result (0 or 1).
uint32_t present_shot_seq();
int present_shot_ok();
// The same for tests: the last result is -1 before the first screenshot.
int present_shot_last_result();
uint32_t present_shot_sequence();

// 1 when the driver's vertical sync paces presentation.
int psx_present_vsync_owns_cadence();

// Tests only: an on-screen image, and answers forced on for the vsync cadence
// and the needs-present question (0 leaves the real answer).
void host_osd_set_test_image(const uint32_t* pixels, int width, int height);
void host_present_set_test_flags(int vsync_owns_cadence, int needs_present);
