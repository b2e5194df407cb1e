#pragma once
// Rewind view: inactive in this build.
#include <cstdint>

#include "runtime/core/cpu_state.h"

int psx_rewind_enabled(void);
int psx_rewind_is_open(void);
int psx_rewind_needs_present(void);
int psx_rewind_toggle(void);
int psx_rewind_cancel(void);
int psx_rewind_accept(void);
// No image to show: null, 0, 0 for the pointers given; returns 0.
int psx_rewind_overlay_image(const uint32_t** image, int* width, int* height);
double psx_rewind_slide(void);
// Safe-point poll.
void psx_rewind_poll(CPUState* ctx, uint32_t hint_pc);
void psx_rewind_set_depth(void);
void psx_rewind_set_interval(void);
void psx_rewind_set_enabled(void);
void psx_rewind_configure(void);
void psx_rewind_shutdown(void);
void psx_rewind_note_frame(void);
void psx_rewind_move(void);
void psx_rewind_nav_held(void);
void psx_rewind_present_tick(void);
