// Stand-in until the host window, audio and presenter exist: every run is set
// up as a headless one (audio trace only), the guest still runs.
#include <cstdio>

#include "frontend/host_setup.h"
#include "frontend/startup.h"
#include "runtime/devices/audio_trace.h"

SDL_Window* sdl_window = nullptr;
SDL_Renderer* sdl_renderer = nullptr;
SDL_Texture* sdl_texture = nullptr;
uint8_t g_gl_active = 0, g_vk_active = 0;
uint32_t sdl_audio_device = 0;
int s_drc_ready = 0;
double g_frame_period_ms = 16.683350, g_guest_frame_period_ms = 16.683350;

bool host_setup(const char*, const char*) {
  audio_trace_init();
  if (g_headless) std::printf("tessarin: headless frontend enabled\n");
  return true;
}
void psx_sdl_audio_clear(void) {}
void psx_sdl_audio_close(void) {}
void host_audio_ring_free(void) { s_drc_ready = 0; }
void host_keymap_load(const char*) {}
void arm_text_image_guard(const char*, uint32_t, const char*) {}
