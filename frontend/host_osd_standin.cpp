// Stand-in until on-screen messages exist: texts are accepted and nothing is
// drawn; the save-state menu has no panel. Tests may set an image.
#include "frontend/host_osd.h"
#include "frontend/host_present.h"

namespace {
const uint32_t* s_test_osd = nullptr;
int s_test_osd_w = 0, s_test_osd_h = 0;
}  // namespace

void host_osd_push(const char*, int) {}
void host_osd_set_status(const char*) {}
void host_osd_draw_sdl(SDL_Renderer*) {}
void host_volume_adjust(int) {}

int host_osd_image(const uint32_t** px, int* w, int* h) {
  if (px) *px = s_test_osd;
  if (w) *w = s_test_osd ? s_test_osd_w : 0;
  if (h) *h = s_test_osd ? s_test_osd_h : 0;
  return s_test_osd ? 1 : 0;
}
int host_osd_volume_image(const uint32_t** px, int* w, int* h) {
  if (px) *px = nullptr;
  if (w) *w = 0;
  if (h) *h = 0;
  return 0;
}
void host_osd_present_done() {}
int psx_savestate_menu_overlay_image(const uint32_t** px, int* w, int* h) {
  if (px) *px = nullptr;
  if (w) *w = 0;
  if (h) *h = 0;
  return 0;
}

void host_osd_set_test_image(const uint32_t* px, int w, int h) {
  s_test_osd = px;
  s_test_osd_w = w;
  s_test_osd_h = h;
}
