// The host side of a run, set up after the machine is built and before the
// GPU's vblank callback is registered: SDL with video and controllers, the
// input mapping and player controllers, the audio device, the window with the
// OpenGL presenter or the SDL software path, and the cadence report.
#include "frontend/host_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frontend/config_handover.h"
#include "frontend/host_audio.h"
#include "frontend/host_input.h"
#include "frontend/image_decode.h"
#include "frontend/player_devices.h"
#include "frontend/presentation.h"
#include "frontend/psx_window_icon.h"
#include "frontend/settings_api.h"
#include "frontend/startup.h"
#include "platform/fs.h"
#include "runtime/core/interrupts.h"
#include "runtime/devices/audio_trace.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_vk_renderer.h"
#include "state/latency_ring.h"

SDL_Window* sdl_window = nullptr;
SDL_Renderer* sdl_renderer = nullptr;
SDL_Texture* sdl_texture = nullptr;
uint32_t* sdl_pixel_buf = nullptr;
size_t g_sdl_pixel_buf_pixels = 0;
uint8_t g_gl_active = 0, g_vk_active = 0;
int g_logical_w = 640;


namespace {

int clamp_deadzone(int value, int fallback) { return value >= 0 ? std::min(value, 32767) : fallback; }

void set_deadzones(const StartupValues& v) {
  const int base = clamp_deadzone(v.game_deadzone, 3277);
  g_players[0].deadzone = clamp_deadzone(v.pad_deadzone[0], base);
  controller_deadzone = g_players[0].deadzone;
  g_players[1].deadzone = clamp_deadzone(v.pad_deadzone[1], base);
}

void load_bezel() {
  if (g_bezel_path.empty()) return;
  std::vector<uint8_t> bytes, rgba;
  int w = 0, h = 0;
  if (platform_read_file(g_bezel_path, bytes, kImageFileLimit) && decode_image_rgba(bytes, rgba, &w, &h)) {
    gl_renderer_set_bezel(rgba.data(), w, h);
    std::printf("tessarin: bezel artwork %dx%d from %s\n", w, h, g_bezel_path.c_str());
  } else {
    std::printf("tessarin: bezel artwork not loaded: %s\n", g_bezel_path.c_str());
  }
}

void report_cadence() {
  if (present_vsync_owns_cadence()) {
    std::printf("tessarin: present cadence: driver vsync (%.1f Hz panel; wall-clock cap %.4f ms/frame)\n",
                g_host_refresh_hz, g_frame_period_ms);
  } else if (g_frame_period_ms <= 0) {
    std::printf("tessarin: present cadence: uncapped (no pacer, no vsync)\n");
  } else if (g_video_vsync && !g_frame_interpolation && !g_netplay_vsync_forced_off) {
    if (g_host_refresh_hz > 0)
      std::printf("tessarin: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off on %.0f Hz panel\n",
                  g_frame_period_ms, g_host_refresh_hz);
    else
      std::printf("tessarin: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off (host refresh "
                  "unknown)\n",
                  g_frame_period_ms);
  } else {
    std::printf("tessarin: present cadence: wall-clock pacer (%.4f ms/frame)\n", g_frame_period_ms);
  }
}

}  // namespace

void host_window_size(bool bounds_known, int bw, int bh, int requested_w, int num, int den, int* w, int* h) {
  if (num <= 0 || den <= 0) {
    num = 4;
    den = 3;
  }
  if (bounds_known && bw > 0 && bh > 0) {
    int width = requested_w >= 1 ? std::min(std::max(requested_w, 640), bw) : bw;
    int height = width * den / num;
    if (height > bh) {
      width = bh * num / den;
      height = width * den / num;
    }
    *w = width;
    *h = height;
    return;
  }
  *w = requested_w < 1 ? 1280 : std::max(requested_w, 640);
  *h = *w * den / num;
}

SDL_Renderer* host_create_sdl_renderer(SDL_Window* window, int swap_interval) {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  SDL_Renderer* r = nullptr;
  if (swap_interval != 0) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  // A machine with only the software renderer still gets a picture.
  if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  return r;
}

bool host_alloc_staging(int s) {
  std::free(sdl_pixel_buf);
  g_sdl_pixel_buf_pixels = 0;
  const size_t pixels = size_t(640 * s) * size_t(576 * s);
  sdl_pixel_buf = static_cast<uint32_t*>(std::calloc(pixels, 4));
  if (!sdl_pixel_buf) return false;
  g_sdl_pixel_buf_pixels = pixels;
  return true;
}

bool host_setup(const char* argv0, const StartupValues& v) {
  if (g_headless) {
    audio_trace_init();
    psx_set_midframe_audio_pump(sdl_audio_pump_midframe);
    host_audio_prime_pump();
    std::printf("tessarin: headless frontend enabled\n");
    return true;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, g_video_aa ? "1" : "0");
  SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  SDL_SetHint("SDL_JOYSTICK_HIDAPI", "1");
  SDL_SetHint("SDL_JOYSTICK_RAWINPUT", "0");
  SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1", SDL_HINT_OVERRIDE);
  SDL_SetHint("SDL_JOYSTICK_HIDAPI_XBOX", "1");
  if (SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) == 0 &&
      SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
    return false;
  }
  load_input_config(argv0);
  set_deadzones(v);
  refresh_player_devices();
  audio_trace_init();
  // No audio subsystem or device: the run goes on silent.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) host_audio_open();
  psx_set_midframe_audio_pump(sdl_audio_pump_midframe);
  host_audio_prime_pump();

  Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
  if (g_video_renderer == 1) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    flags |= SDL_WINDOW_OPENGL;
  }
  if (g_fullscreen == 2) flags |= SDL_WINDOW_FULLSCREEN;
  else if (g_fullscreen == 1) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Rect bounds{};
  const bool known = SDL_GetDisplayUsableBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0;
  int w = 0, h = 0;
  host_window_size(known, bounds.w, bounds.h, g_video_win_w, g_video_aspect_num, g_video_aspect_den, &w, &h);
  sdl_window = SDL_CreateWindow(v.window_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!sdl_window && (flags & SDL_WINDOW_OPENGL)) {
    // A video driver without OpenGL refuses such a window: the software path
    // still has one to show frames in.
    std::printf("tessarin: OpenGL window unavailable (%s); presenting through the SDL renderer\n", SDL_GetError());
    flags &= ~Uint32(SDL_WINDOW_OPENGL);
    sdl_window = SDL_CreateWindow(v.window_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  }
  if (!sdl_window) {
    std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
    return false;
  }
  psx_apply_window_icon(sdl_window, argv0);
  if (g_fullscreen == 0 && !g_video_win_w_explicit) SDL_MaximizeWindow(sdl_window);
  refresh_host_display_cadence(1, 1);

  if (g_video_renderer == 1) {
    gl_renderer_set_swap_interval(present_effective_swap_interval());
    g_gl_active = (flags & SDL_WINDOW_OPENGL) && gl_renderer_init_context(sdl_window) != 0 ? 1 : 0;
    if (g_gl_active) {
      load_bezel();
    } else {
      // No OpenGL context: the software rasteriser and the SDL renderer.
      gr_set_backend(0);
      gl_renderer_set_cpu_auth_dual(0);
      g_gl_fbo_present = 0;
    }
    g_video_scale = gr_scale();
    gl_renderer_set_interpolation(g_frame_interpolation, g_host_refresh_hz, double(g_frame_interpolation_fps),
                                  g_frame_period_ms > 0 ? 1000.0 / g_frame_period_ms : 59.94,
                                  g_frame_interpolation_blend);
  }
  latency_ring_set_backend(g_vk_active ? "vulkan" : g_gl_active ? "opengl" : "software");
  latency_ring_set_present_mode(present_effective_swap_interval());

  const int s = std::max(g_video_scale, 1);
  if (!g_gl_active) {
    sdl_renderer = host_create_sdl_renderer(sdl_window, present_effective_swap_interval());
    if (!sdl_renderer) {
      std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
      return false;
    }
    g_logical_w = s * g_video_aspect_num * 480 / g_video_aspect_den;
    SDL_RenderSetLogicalSize(sdl_renderer, g_logical_w, s * 480);
  }
  if (!host_alloc_staging(s)) {
    std::fprintf(stderr, "failed to allocate %dx staging buffer\n", s);
    return false;
  }
  if (!g_gl_active) {
    sdl_texture =
        SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 640 * s, 576 * s);
    if (!sdl_texture) {
      std::fprintf(stderr, "SDL_CreateTexture failed: %s\n", SDL_GetError());
      return false;
    }
    SDL_SetTextureScaleMode(sdl_texture, g_video_aa ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  report_cadence();
  return true;
}

void host_teardown(void) {
  if (g_gl_active) gl_renderer_shutdown();
  if (g_vk_active) vk_renderer_shutdown();
  g_gl_active = g_vk_active = 0;
  if (sdl_texture) SDL_DestroyTexture(sdl_texture);
  if (sdl_renderer) SDL_DestroyRenderer(sdl_renderer);
  if (sdl_window) SDL_DestroyWindow(sdl_window);
  sdl_texture = nullptr;
  sdl_renderer = nullptr;
  sdl_window = nullptr;
  std::free(sdl_pixel_buf);
  sdl_pixel_buf = nullptr;
  g_sdl_pixel_buf_pixels = 0;
  SDL_Quit();
}
