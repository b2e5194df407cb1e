#pragma once
#include <cstdint>
// The host side of a run: window, presenter, controllers and audio device
// (or, headless, only the audio trace and pump).

// Sets the host side up; false when the run must stop (status 1).
bool host_setup(const char* argv0, const char* window_title);
// SDL objects of the presentation path (null when not created).
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
extern SDL_Window* sdl_window;
extern SDL_Renderer* sdl_renderer;
extern SDL_Texture* sdl_texture;
extern uint8_t g_gl_active, g_vk_active;
// The audio device (0 when none) and the resampling ring's readiness.
extern uint32_t sdl_audio_device;
extern int s_drc_ready;
void psx_sdl_audio_clear(void);
void psx_sdl_audio_close(void);
// Releases the resampling ring's buffers.
void host_audio_ring_free(void);
// Host hotkeys from config.ini (null path: defaults only).
void host_keymap_load(const char* path);
// Text-image guard of the game's executable (compiled code runs only over the
// bytes it was compiled from).
void arm_text_image_guard(const char* exe_path, uint32_t load_address, const char* disc_path);
// Host pacing periods: the pacer's and the guest's frame period in ms.
extern double g_frame_period_ms, g_guest_frame_period_ms;
