// Rewind view: offline answers.
#include "state/psx_rewind.h"

int psx_rewind_enabled(void) { return 0; }
int psx_rewind_is_open(void) { return 0; }
int psx_rewind_needs_present(void) { return 0; }
int psx_rewind_toggle(void) { return 0; }
int psx_rewind_cancel(void) { return 0; }
int psx_rewind_accept(void) { return 0; }
int psx_rewind_overlay_image(const uint32_t** image, int* width, int* height) {
  if (image) *image = nullptr;
  if (width) *width = 0;
  if (height) *height = 0;
  return 0;
}
double psx_rewind_slide(void) { return 0.0; }
void psx_rewind_poll(CPUState*, uint32_t) {}
void psx_rewind_set_depth(void) {}
void psx_rewind_set_interval(void) {}
void psx_rewind_set_enabled(void) {}
void psx_rewind_configure(void) {}
void psx_rewind_shutdown(void) {}
void psx_rewind_note_frame(void) {}
void psx_rewind_move(void) {}
void psx_rewind_nav_held(void) {}
void psx_rewind_present_tick(void) {}
