#pragma once
// The host side of a run: window, presenter, controllers and audio device
// (or, headless, only the audio trace and pump), and its teardown.
#include <SDL.h>

#include <cstddef>
#include <cstdint>

struct StartupValues;
// Sets the host side up (the window title and the deadzones come from the
// start-up values); false when the run must stop (status 1).
bool host_setup(const char* argv0, const StartupValues& values);
// After shutdown_runtime: the renderers, the SDL texture, renderer and window,
// then SDL_Quit (each object may be missing).
void host_teardown(void);

// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.

// The presenter's objects (null when not created).
extern SDL_Window* sdl_window;
extern SDL_Renderer* sdl_renderer;
extern SDL_Texture* sdl_texture;
// The staging buffer for frames read out of VRAM and its size in pixels.
extern uint32_t* sdl_pixel_buf;
extern size_t g_sdl_pixel_buf_pixels;
extern uint8_t g_gl_active, g_vk_active;
// Logical width of the SDL renderer's canvas (640 at scale 1, 4:3).
extern int g_logical_w;
// The global deadzone (pad 1's); slots without their own use it.
extern int controller_deadzone;

// The window's size: the usable desktop (when known) fitted to the aspect, or
// the requested width (at least 640), or 1280 wide.
void host_window_size(bool bounds_known, int bounds_w, int bounds_h, int requested_w, int num, int den, int* w,
                      int* h);
// The software path's renderer: accelerated (with vsync for a nonzero swap
// interval), accelerated without vsync, then the software renderer.
SDL_Renderer* host_create_sdl_renderer(SDL_Window* window, int swap_interval);
// Allocates the staging buffer for scale `s` (640 s x 576 s pixels); false when it cannot.
bool host_alloc_staging(int s);
