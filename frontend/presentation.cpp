#include "frontend/presentation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "frontend/config_handover.h"
#include "frontend/frame_interpolation.h"
#include "frontend/host_osd.h"
#include "frontend/host_present.h"
#include "frontend/host_setup.h"
#include "frontend/runtime_diag.h"
#include "frontend/savestate_menu.h"
#include "frontend/screenshot.h"
#include "platform/host_clock.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/hooks.h"
#include "runtime/geometry/gte.h"
#include "runtime/geometry/mdec.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/widescreen/gpu_ws.h"
#include "state/latency_ring.h"
#include "state/psx_netplay.h"
#include "state/psx_rewind.h"

double g_frame_period_ms = 1000.0 / 59.94;
double g_guest_frame_period_ms = 1000.0 / 59.94;
double g_host_refresh_hz = 0;
int g_host_refresh_display_idx = -2;
// File-local, but keeping the g_ names the rest of the system knows them by.
static uint64_t g_host_refresh_last_probe_ms = 0;
int g_present_vsync_disabled = 0;
uint32_t g_present_slow_count = 0;
int g_netplay_vsync_forced_off = 0;
int g_ws_projection_mode = -1;
static int g_ws_projection_num = 4, g_ws_projection_den = 3;
int g_ws_adaptive_view = 0, g_ws_adaptive_max_num = 16, g_ws_adaptive_max_den = 9;

namespace {

// Per-frame present state.
bool s_disabled_frame_presented = false;
bool s_force_present_after_load = false;
int s_d24_cutover_blank = 0;  // frames still to blank at a movie's start
bool s_d24_saw_gap = true;
bool s_d24_prev_mdec = false;
SDL_Rect s_sw_hold_src{}, s_sw_hold_dst{};
bool s_sw_hold_valid = false;
int s_sw_scale_nearest = -1;
uint32_t s_black_pad[2560];  // opaque black, filled on first use
bool s_black_pad_ready = false;

int s_test_vsync = 0, s_test_needs = 0;

const uint32_t* black_pad() {
  if (!s_black_pad_ready) {
    std::fill(std::begin(s_black_pad), std::end(s_black_pad), 0xFF000000u);
    s_black_pad_ready = true;
  }
  return s_black_pad;
}

double guest_rate() { return g_guest_frame_period_ms > 0 ? 1000.0 / g_guest_frame_period_ms : 0.0; }

// The software renderer's logical canvas for the current aspect at scale k.
void set_logical_size(int k) {
  int w = g_video_aspect_den > 0 ? k * g_video_aspect_num * 480 / g_video_aspect_den : 0;
  if (w <= 0) w = 640 * k;
  g_logical_w = w;
  if (sdl_renderer) SDL_RenderSetLogicalSize(sdl_renderer, g_logical_w, k * 480);
}

void show_black_frame() {
  if (g_gl_active) {
    gl_renderer_present_blank();
    return;
  }
  if (ensure_sw_sdl_present() != 0) return;
  SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl_renderer);
  host_osd_draw_sdl(sdl_renderer);
  SDL_RenderPresent(sdl_renderer);
}

// Movie cut-over: the first two staged frames of a movie that starts after at
// least 30 movie-free vblanks are shown black (the decoder's first frames are
// not yet whole).
void track_depth24_cutover(bool depth24) {
  if (!depth24) {
    s_d24_prev_mdec = false;
    s_d24_cutover_blank = 0;
    s_d24_saw_gap = true;
    return;
  }
  const bool m3 = mdec_recently_active(3) != 0;
  bool start;
  if (mdec_recently_active(30)) {
    start = m3 && s_d24_saw_gap;
  } else {
    s_d24_saw_gap = true;
    start = m3;
  }
  if (start && !s_d24_prev_mdec) {
    s_d24_cutover_blank = 2;
    s_d24_saw_gap = false;
  }
  s_d24_prev_mdec = m3;
}

// Reads the display out of the GPU one pixel at a time (software path, scale 1).
void stage_pixels(const GpuDisplayInfo& info, uint32_t* buf) {
  for (int row = 0; row < info.height; ++row)
    for (int col = 0; col < info.width; ++col)
      buf[size_t(row) * size_t(info.width) + size_t(col)] = gpu_display_pixel_argb(&info, col, row);
}

void sw_present(uint32_t* buf, int staged_w, int staged_h, int output_height, bool shown_43, bool depth24,
                bool blend_eligible) {
  frame_blend_two(buf, staged_w, staged_h, blend_eligible);
  if ((!sdl_renderer || !sdl_texture) && ensure_sw_sdl_present() != 0) return;
  const int k = g_video_scale < 1 ? 1 : g_video_scale;
  int tex_w = 0, tex_h = 0;
  SDL_QueryTexture(sdl_texture, nullptr, nullptr, &tex_w, &tex_h);
  const int src_w = std::min(staged_w, tex_w), src_h = std::min(staged_h, tex_h);
  if (src_w <= 0 || src_h <= 0) return;
  const SDL_Rect src{0, 0, src_w, src_h};
  SDL_UpdateTexture(sdl_texture, &src, buf, staged_w * 4);
  // The texture row under the picture stays black, so linear filtering does
  // not pull in a stale row.
  if (src_h < k * 576 && src_h < tex_h) {
    const SDL_Rect pad{0, src_h, std::min(src_w, 2560), 1};
    SDL_UpdateTexture(sdl_texture, &pad, black_pad(), pad.w * 4);
  }
  const SDL_Rect dst = sw_present_dest_rect(g_logical_w, k, shown_43, output_height);
  const int nearest = depth24 ? 1 : (g_video_aa ? 0 : 1);
  if (nearest != s_sw_scale_nearest) {
    SDL_SetTextureScaleMode(sdl_texture, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    s_sw_scale_nearest = nearest;
  }
  SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl_renderer);
  SDL_RenderCopy(sdl_renderer, sdl_texture, &src, &dst);
  host_osd_draw_sdl(sdl_renderer);
  present_shot_capture_sdl(sdl_renderer);
  s_sw_hold_src = src;
  s_sw_hold_dst = dst;
  s_sw_hold_valid = true;
  latency_ring_mark(2);
  const uint64_t t0 = psx_host_perf_counter();
  SDL_RenderPresent(sdl_renderer);
  const uint64_t t1 = psx_host_perf_counter();
  latency_ring_mark(3);
  // A present slower than 250 ms is a driver that blocks in vsync: from the
  // third one on, vsync goes off for good.
  if ((t1 - t0) * 1000 / psx_host_perf_frequency() > 250 && !g_present_vsync_disabled) {
    ++g_present_slow_count;
    if (g_present_slow_count >= 3 && SDL_RenderSetVSync(sdl_renderer, 0) == 0) g_present_vsync_disabled = 1;
  }
}

}  // namespace

// ---- cadence -----------------------------------------------------------------

int present_vsync_owns_cadence(void) {
  if (!g_video_vsync || g_frame_period_ms <= 0 || g_frame_interpolation || g_present_vsync_disabled ||
      g_netplay_vsync_forced_off || psx_netplay_active())
    return 0;
  const double r = g_host_refresh_hz, g = guest_rate();
  if (r <= 0 || g_guest_frame_period_ms <= 0) return 0;
  return std::fabs(r - g) <= 0.02 * g ? 1 : 0;
}

int present_effective_swap_interval(void) { return present_vsync_owns_cadence() ? g_video_vsync : 0; }

int psx_present_vsync_owns_cadence() { return s_test_vsync ? 1 : present_vsync_owns_cadence(); }

int host_osd_needs_present() {
  // A waiting screenshot is taken by the next present: a presenter that skips
  // unchanged frames would otherwise keep its requester waiting for good.
  return (s_test_needs || psx_rewind_needs_present() || psx_savestate_menu_needs_present() || present_shot_pending()) ? 1 : 0;
}

void host_present_set_test_flags(int vsync, int needs) {
  s_test_vsync = vsync;
  s_test_needs = needs;
}

void apply_present_cadence(void) {
  const int interval = present_effective_swap_interval();
  if (g_gl_active) gl_renderer_set_swap_interval(interval);
  if (sdl_renderer) SDL_RenderSetVSync(sdl_renderer, interval != 0 ? 1 : 0);
  latency_ring_set_present_mode(interval);
}

void host_cadence_note_refresh(int display, int rate, int force) {
  const double g = guest_rate();
  if (rate <= 0) {
    if (display == g_host_refresh_display_idx && !force && std::fabs(0 - g_host_refresh_hz) <= 0.05) return;
    g_host_refresh_display_idx = display;
    g_host_refresh_hz = 0;
    g_frame_period_ms = g_guest_frame_period_ms;
    std::printf("tessarin: host refresh unknown; keeping %.2f Hz pacing\n", g);
    apply_present_cadence();
    return;
  }
  if (display == g_host_refresh_display_idx && !force && std::fabs(rate - g_host_refresh_hz) <= 0.05) return;
  g_host_refresh_display_idx = display;
  g_host_refresh_hz = rate;
  g_frame_period_ms = g_guest_frame_period_ms;
  if (g_guest_frame_period_ms > 0 && std::fabs(rate - g) <= 0.02 * g) {
    g_frame_period_ms = 1000.0 / rate;
    std::printf("tessarin: sync-to-host-refresh: pacing to %.1f Hz panel (%.4f ms/frame)\n", double(rate),
                1000.0 / rate);
  } else {
    std::printf("tessarin: host panel %.1f Hz does not match guest cadence; keeping %.2f Hz pacing\n", double(rate),
                g);
  }
  apply_present_cadence();
}

void refresh_host_display_cadence(int force, int probe_now) {
  if (!sdl_window) return;
  const uint64_t now = SDL_GetTicks64();
  const int display = SDL_GetWindowDisplayIndex(sdl_window);
  if (!probe_now && display == g_host_refresh_display_idx && g_host_refresh_last_probe_ms != 0 &&
      g_host_refresh_last_probe_ms <= now && now - g_host_refresh_last_probe_ms < 1000)
    return;
  g_host_refresh_last_probe_ms = now ? now : 1;
  int rate = 0;
  SDL_DisplayMode mode{};
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    rate = mode.refresh_rate;
  host_cadence_note_refresh(display, rate, force & 1);
}

// ---- widescreen ----------------------------------------------------------------

void refresh_widescreen_projection(void) {
  if (!g_ws_engaged) return;
  const int num = g_video_aspect_num, den = g_video_aspect_den;
  const int mode = 3 * num == 4 * den ? 0 : g_ws_native_wide ? 2 : 1;
  if (mode == g_ws_projection_mode && num == g_ws_projection_num && den == g_ws_projection_den) return;
  g_ws_projection_mode = mode;
  g_ws_projection_num = num;
  g_ws_projection_den = den;
  // Only the stretched mode widens the game's projection; native wide draws
  // a wider surface instead.
  if (mode == 1) gte_set_display_aspect(num, den);
  else gte_set_display_aspect(4, 3);
  gpu_ws_configure(num, den, g_ws_anchor_addr, g_ws_hud_sprt, mode);
}

void widescreen_engagement_step(void) {
  if (g_ws_engaged) {
    refresh_widescreen_projection();
  } else if (fntrace_is_game_started()) {
    // The BIOS intro keeps a 4:3 projection; the game's code engages it.
    g_ws_engaged = 1;
    g_ws_projection_mode = -1;
    refresh_widescreen_projection();
  }
}

void adaptive_aspect_for(int w, int h, int max_num, int max_den, int* num, int* den) {
  if (3 * int64_t(w - 1) <= 4 * int64_t(h)) {
    *num = 4;
    *den = 3;
  } else if (int64_t(w) * max_den < int64_t(h) * max_num) {
    const int g = std::gcd(w, h);
    *num = w / g;
    *den = h / g;
  } else {
    *num = max_num;
    *den = max_den;
  }
}

void adaptive_aspect_step(void) {
  if (!g_ws_adaptive_view || !sdl_window) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl_window, &w, &h);
  if (w <= 0 || h <= 0) return;
  int num = 4, den = 3;
  adaptive_aspect_for(w, h, g_ws_adaptive_max_num, g_ws_adaptive_max_den, &num, &den);
  if (num == g_video_aspect_num && den == g_video_aspect_den) return;
  g_video_aspect_num = num;
  g_video_aspect_den = den;
  gl_renderer_set_display_aspect(num, den);
  if (sdl_renderer) {
    g_logical_w = num * g_video_scale * 480 / den;
    SDL_RenderSetLogicalSize(sdl_renderer, g_logical_w, g_video_scale * 480);
  }
  refresh_widescreen_projection();
}

// ---- the software path -----------------------------------------------------------

int ensure_sw_sdl_present(void) {
  if (!sdl_window) return -1;
  const int k = g_video_scale < 1 ? 1 : g_video_scale;
  if (!sdl_renderer) {
    sdl_renderer = host_create_sdl_renderer(sdl_window, present_effective_swap_interval());
    if (!sdl_renderer) {
      std::fprintf(stderr, "tessarin: netplay SW present: SDL_CreateRenderer failed: %s\n", SDL_GetError());
      return -1;
    }
    set_logical_size(k);
  }
  if (!sdl_texture) {
    sdl_texture =
        SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 640 * k, 576 * k);
    if (!sdl_texture) {
      std::fprintf(stderr, "tessarin: netplay SW present: SDL_CreateTexture failed: %s\n", SDL_GetError());
      return -1;
    }
    SDL_SetTextureScaleMode(sdl_texture, g_video_aa ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    s_sw_scale_nearest = g_video_aa ? 0 : 1;
  }
  if (!sdl_pixel_buf && !host_alloc_staging(k)) {
    std::fprintf(stderr, "tessarin: netplay SW present: staging alloc failed\n");
    return -1;
  }
  return 0;
}

SDL_Rect sw_present_dest_rect(int logical_w, int k, bool shown_43, int output_height) {
  if (!shown_43) return SDL_Rect{0, 0, logical_w, k * 480};
  SDL_Rect r{(logical_w - k * 640) / 2, 0, k * 640, k * 480};
  // Fewer than 240 lines (224 is common): the picture keeps its line height
  // and is centred.
  if (output_height < 240) {
    const int product = output_height * k * 480;
    r.h = product < 240 ? 1 : product / 240;
    r.y = (k * 480 - r.h) / 2;
  }
  return r;
}

void depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* buf, int width) {
  if (!buf || width <= 0 || info->frame_height <= 0) return;
  std::fill(buf, buf + size_t(width) * size_t(info->frame_height), 0xFF000000u);
  if (info->dest_row >= info->frame_height) return;
  const int n = std::min(info->height, info->frame_height - info->dest_row);
  for (int i = 0; i < n; ++i)
    gpu_depth24_present_row(info, info->src_row + i, buf + size_t(info->dest_row + i) * size_t(width), width);
  if (width < 8 || n <= 0) return;
  if (s_d24_cutover_blank > 0) {
    --s_d24_cutover_blank;
    std::fill(buf + size_t(info->dest_row) * size_t(width), buf + size_t(info->dest_row + n) * size_t(width),
              0xFF000000u);
    return;
  }
  // The right edge beyond the last 24-bit upload holds no picture yet.
  int c = width - 8;
  const int limit = gpu_depth24_rgb_limit(info->x, width);
  if (limit != 0 && limit < width && limit < width - 8) c = limit;
  for (int i = 0; i < n; ++i) {
    uint32_t* row = buf + size_t(info->dest_row + i) * size_t(width);
    std::fill(row + c, row + width, 0xFF000000u);
  }
}

// ---- the present step --------------------------------------------------------------

PresentChoice present_choose_mode(const GpuDisplayInfo& info, const PresentInputs& in) {
  if (info.depth24) return {1, info.width, info.frame_height ? info.frame_height : info.height, true};
  if (!in.ws_engaged || in.native_43) return {1, info.width, info.height, true};
  if (in.native_wide_active && in.wide_supported)
    return {2, info.width + in.native_wide_extra, info.height, false};
  return {3, info.width, info.height, in.native_wide_option};
}

void presentation_force_next_present(void) { s_force_present_after_load = true; }

void presentation_on_savestate_loaded(void) {
  s_disabled_frame_presented = false;
  s_force_present_after_load = true;
  smooth_60_reset();
  gpu_depth24_on_savestate_loaded();
  s_d24_cutover_blank = 0;
  s_d24_saw_gap = false;
  s_d24_prev_mdec = gpu_display_is_depth24() != 0;
}

void presentation_on_snapshot_loaded(bool movie_active) {
  gpu_depth24_on_savestate_loaded();
  s_d24_cutover_blank = 0;
  if (!movie_active) return;
  s_d24_saw_gap = false;
  s_d24_prev_mdec = true;
  s_disabled_frame_presented = false;
  s_force_present_after_load = true;
}

void presentation_redraw_held(void) {
  if (!sdl_renderer) return;
  SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl_renderer);
  if (sdl_texture && s_sw_hold_valid) SDL_RenderCopy(sdl_renderer, sdl_texture, &s_sw_hold_src, &s_sw_hold_dst);
  host_osd_draw_sdl(sdl_renderer);
  SDL_RenderPresent(sdl_renderer);
}

void presentation_reset_run_state(void) {
  s_disabled_frame_presented = false;
  s_force_present_after_load = false;
  s_d24_cutover_blank = 0;
  s_d24_saw_gap = true;
  s_d24_prev_mdec = false;
  s_sw_hold_valid = false;
  s_sw_scale_nearest = -1;
  smooth_60_reset();
  frame_blend_reset();
}

int present_frame(void) {
  if (s_force_present_after_load && g_gl_active) gl_renderer_flush_cpu_uploads();
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  track_depth24_cutover(info.depth24 != 0);

  if (info.disabled || info.width <= 0 || info.height <= 0) {
    smooth_60_reset();
    present_ring_commit(0, uint16_t(info.width), uint16_t(info.height), uint16_t(info.width));
    // One black frame per disabled period, not one per vblank.
    if (!s_disabled_frame_presented || s_force_present_after_load) {
      s_disabled_frame_presented = true;
      s_force_present_after_load = false;
      show_black_frame();
    }
    return 1;
  }
  s_disabled_frame_presented = false;
  s_force_present_after_load = false;

  const bool native_43 = gpu_ws_present_native_43() != 0;
  PresentInputs in{};
  in.ws_engaged = g_ws_engaged != 0;
  in.native_43 = native_43;
  in.native_wide_active = ws_mode == 2 && !native_43;
  in.wide_supported = gr_wide_supported() != 0;
  in.native_wide_option = g_ws_native_wide != 0;
  in.native_wide_extra = 2 * ws_nw_offset();
  PresentChoice choice = present_choose_mode(info, in);
  if (g_gl_active)
    gl_renderer_set_interpolation_suspended(choice.mode == 1 ? 1 : (mdec_recently_active(2) ? 1 : 0));
  PresentRingRecord* record = present_ring_commit(uint8_t(choice.mode), uint16_t(info.width),
                                                  uint16_t(choice.output_height), uint16_t(choice.output_width));

  bool stage = true;
  if (g_gl_active) {
    if (!info.depth24 && g_gl_fbo_present) {
      if (choice.mode == 2) {
        stage = gl_renderer_present_wide_fbo(info.x, info.y, info.height, g_video_aa) == 0;
        if (stage) gl_renderer_sync_cpu();
      } else {
        gl_renderer_present_vram(info.x, info.y, info.width, info.height, g_video_aa, choice.shown_43 ? 1 : 0);
        stage = false;
      }
    } else if (!info.depth24) {
      gl_renderer_sync_cpu();
    }
  }
  if (!stage) return 1;

  // CPU staging into the staging buffer at scale s.
  uint32_t* buf = sdl_pixel_buf;
  if (!buf) {
    if (g_gl_active || ensure_sw_sdl_present() != 0) return 0;
    buf = sdl_pixel_buf;
  }
  int s = 1;
  bool wide_rendered = false;
  auto fits = [&](int scale, int w, int h) {
    return w > 0 && h > 0 && size_t(scale * w) * size_t(scale * h) <= g_sdl_pixel_buf_pixels;
  };
  if (choice.mode == 2) {
    s = gr_scale();
    if (fits(s, choice.output_width, choice.output_height) &&
        gr_render_wide_display(buf, choice.output_width * s * 4, info.x, info.y, info.height) >= 1) {
      wide_rendered = true;
    } else {
      // The wide surface could not be drawn: an ordinary frame, pillarboxed
      // when the native-wide option is on.
      choice.mode = 3;
      choice.output_width = info.width;
      choice.shown_43 = g_ws_native_wide != 0;
      record->mode = 3;
      record->fallback = 1;
      record->output_width = uint16_t(info.width);
    }
  }
  if (!wide_rendered) {
    if (info.depth24) {
      s = 1;
      if (!fits(1, info.width, choice.output_height)) return 0;
      depth24_stage_scanout(&info, buf, info.width);
    } else if (g_video_scale >= 2) {
      s = g_video_scale;
      if (!fits(s, info.width, info.height)) return 0;
      gr_render_display_hires(buf, s * info.width * 4, info.x, info.y, info.width, info.height);
    } else {
      s = 1;
      if (!fits(1, info.width, info.height)) return 0;
      stage_pixels(info, buf);
    }
  }
  const int staged_w = s * choice.output_width, staged_h = s * choice.output_height;
  smooth_60_present(buf, staged_w, staged_h,
                    !g_gl_active && !info.depth24 && (choice.mode == 2 || choice.mode == 3));
  if (g_gl_active) {
    gl_renderer_set_fmv_filter(g_video_fmv_filter);
    gl_renderer_present(buf, staged_w, staged_h, g_video_aa, choice.shown_43 ? 1 : 0, 0);
    return 1;
  }
  sw_present(buf, staged_w, staged_h, choice.output_height, choice.shown_43, info.depth24 != 0,
             !wide_rendered && !info.depth24 && s == 1);
  return 1;
}
