#include "frontend/settings_api.h"

#include <cstdio>
#include <vector>

#include "frontend/config_handover.h"
#include "frontend/presentation.h"
#include "frontend/startup.h"
#include "runtime/gpu/gpu_gl_renderer.h"

std::string g_bezel_path;
ModControllerPolicy g_mod_controller_policy[2] = {{nullptr, 1, 0}, {nullptr, 1, 0}};

namespace {

std::vector<void (*)(void)>& mod_frame_hooks() {
  static std::vector<void (*)(void)> hooks;
  return hooks;
}

// From 4:3 to 32:9, both terms 1..99.
bool aspect_in_range(unsigned num, unsigned den) {
  return num >= 1 && num <= 99 && den >= 1 && den <= 99 && 3 * num >= 4 * den && 32 * den >= 9 * num;
}

bool rate_allowed(unsigned rate) { return rate == 0 || (rate >= 60 && rate <= 1000); }

}  // namespace

int psx_smooth_60fps_set(int on) {
  g_smooth_60fps = on != 0;
  return g_smooth_60fps;
}

int psx_video_set_scanlines(int on, float strength) {
  g_video_scanlines = on != 0;
  if (strength >= 0.0f && strength <= 1.0f) g_video_scanline_strength = strength;
  gl_renderer_set_scanlines(g_video_scanlines, g_video_scanline_strength);
  return 1;
}

int psx_video_get_scanlines(float* strength) {
  if (strength) *strength = g_video_scanline_strength;
  return g_video_scanlines;
}

void debug_get_fmv_config(int* auto_skip, int* total_table, int* movie_id, int* no_xa_hold, const char** config_path) {
  if (auto_skip) *auto_skip = g_auto_skip_fmv;
  if (total_table) *total_table = g_fmv_skip_total_table;
  if (movie_id) *movie_id = g_fmv_skip_movie_id;
  if (no_xa_hold) *no_xa_hold = g_fmv_skip_no_xa_hold;
  if (config_path) *config_path = g_active_config_path ? g_active_config_path : "(null)";
}

int psx_mod_set_fixed_display_aspect(unsigned num, unsigned den) {
  if (!aspect_in_range(num, den)) {
    std::fprintf(stderr, "tessarin: mod rejected invalid display aspect %u:%u\n", num, den);
    return 0;
  }
  g_video_aspect_num = int(num);
  g_video_aspect_den = int(den);
  g_ws_adaptive_view = 0;
  std::printf("tessarin: mod selected fixed display aspect %u:%u\n", num, den);
  return 1;
}

int psx_mod_set_adaptive_display_aspect(unsigned num, unsigned den) {
  if (!aspect_in_range(num, den)) {
    std::fprintf(stderr, "tessarin: mod rejected invalid adaptive display aspect %u:%u\n", num, den);
    return 0;
  }
  g_ws_adaptive_max_num = int(num);
  g_ws_adaptive_max_den = int(den);
  g_ws_adaptive_view = 1;
  std::printf("tessarin: mod selected adaptive display aspect (initial %d:%d, range 4:3 through %u:%u)\n",
              g_video_aspect_num, g_video_aspect_den, num, den);
  return 1;
}

int psx_mod_set_native_vblank_rate(unsigned rate) {
  if (!rate_allowed(rate)) {
    std::fprintf(stderr, "tessarin: mod rejected invalid native VBlank rate %u FPS\n", rate);
    return 0;
  }
  if (rate == 0) {
    g_guest_frame_period_ms = g_frame_period_ms = 0;
    g_video_vsync = 0;
    std::printf("tessarin: mod selected uncapped native guest VBlank pacing\n");
    return 1;
  }
  g_guest_frame_period_ms = g_frame_period_ms = 1000.0 / rate;
  if (rate != 60) g_video_vsync = 0;
  std::printf("tessarin: mod selected native guest VBlank pacing at %u FPS (%.4f ms/frame)\n", rate,
              1000.0 / rate);
  return 1;
}

int psx_mod_set_frame_interpolation(unsigned rate) {
  if (!rate_allowed(rate)) {
    std::fprintf(stderr, "tessarin: mod rejected invalid interpolated frame rate %u FPS\n", rate);
    return 0;
  }
  g_video_renderer = 1;
  g_video_vsync = 0;
  g_frame_interpolation = 1;
  g_frame_interpolation_fps = int(rate);
  if (rate == 0)
    std::printf("tessarin: mod selected display-refresh presentation-only temporal blending; guest timing remains "
                "stock (no motion vectors)\n");
  else
    std::printf("tessarin: mod selected presentation-only temporal blending at %u presents/s; guest timing remains "
                "stock (no motion vectors)\n",
                rate);
  return 1;
}

int psx_mod_set_frame_interpolation_blend(unsigned mode) {
  if (mode > 1) {
    std::fprintf(stderr, "tessarin: mod rejected invalid frame-interpolation blend %u\n", mode);
    return 0;
  }
  g_frame_interpolation_blend = int(mode);
  std::printf("tessarin: frame-interpolation blend = %s\n", mode ? "motion-adaptive clarity" : "linear crossfade");
  return 1;
}

int psx_mod_set_auto_skip_fmv(unsigned value) {
  if (value > 1) {
    std::fprintf(stderr, "tessarin: mod rejected invalid auto-skip-FMV value %d\n", int(value));
    return 0;
  }
  g_auto_skip_fmv = int(value);
  std::printf("tessarin: mod %s automatic FMV skipping\n", value ? "enabled" : "disabled");
  return 1;
}

int psx_mod_set_bezel_artwork(const char* path) {
  if (!path || !*path) {
    std::fprintf(stderr, "tessarin: mod rejected empty bezel artwork path\n");
    return 0;
  }
  g_bezel_path = path;
  g_video_renderer = 1;
  std::printf("tessarin: mod selected bezel artwork %s\n", path);
  return 1;
}

int psx_mod_set_load_acceleration(unsigned multiplier, unsigned release_frames) {
  if (multiplier > 1024 || release_frames > 60) {
    std::fprintf(stderr, "tessarin: mod rejected load acceleration (multiplier %u, release frames %u)\n", multiplier,
                 release_frames);
    return 0;
  }
  g_mod_load_wall_multiplier = int(multiplier);
  g_mod_load_release_frames = int(release_frames);
  return 1;
}

int psx_mod_set_disc_speed(unsigned divisor, unsigned instant_budget) {
  if (divisor >= 1 && divisor <= 1024) {
    g_mod_disc_speed_divisor = int(divisor);
    g_mod_disc_instant_rate = -1;
    return 1;
  }
  if (divisor == 0 && instant_budget >= 1 && instant_budget <= 256) {
    g_mod_disc_speed_divisor = 0;
    g_mod_disc_instant_rate = int(instant_budget);
    return 1;
  }
  std::fprintf(stderr, "tessarin: mod rejected disc speed (divisor %u, instant budget %u)\n", divisor,
               instant_budget);
  return 0;
}

int psx_mod_set_controller_mode_override(unsigned player, unsigned mode) {
  if (player >= 2 || (mode != 1 && mode != 2)) {
    std::fprintf(stderr, "tessarin: mod rejected controller-mode override (player %u, mode %u)\n", player, mode);
    return 0;
  }
  g_mod_controller_mode_override[player] = int(mode);
  return 1;
}

int psx_mod_set_controller_presentation_policy(unsigned player, int (*callback)(const void*), unsigned initial_mode,
                                               unsigned flag) {
  if (player >= 2 || !callback || (initial_mode != 1 && initial_mode != 2)) {
    std::fprintf(stderr, "tessarin: mod rejected controller-presentation policy (player %u, initial mode %u)\n",
                 player, initial_mode);
    return 0;
  }
  g_mod_controller_policy[player] = {callback, int(initial_mode), flag != 0 ? 1 : 0};
  return 1;
}

void psx_ws_set_native_wide(int on) {
  g_ws_projection_mode = -1;
  g_ws_native_wide = on != 0;
  refresh_widescreen_projection();
}

int psx_ws_get_native_wide(void) { return g_ws_native_wide; }

void mod_register_frame_hook(void (*hook)(void)) {
  if (hook) mod_frame_hooks().push_back(hook);
}

void mod_frame_hooks_run(void) {
  auto& hooks = mod_frame_hooks();
  // A hook may register another: the count is taken first.
  const size_t n = hooks.size();
  for (size_t i = 0; i < n; ++i) hooks[i]();
}

void settings_api_reset_for_test(void) {
  mod_frame_hooks().clear();
  g_mod_controller_policy[0] = g_mod_controller_policy[1] = {nullptr, 1, 0};
}
