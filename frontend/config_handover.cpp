// Configuration hand-over: game.toml, settings.toml, the environment and the
// plugins' choices into the front end's globals and the subsystems' setters.
#include "frontend/config_handover.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "config/game_options.h"
#include "frontend/bios_select.h"
#include "frontend/disc_select.h"
#include "frontend/netplay_glue.h"
#include "frontend/player_devices.h"
#include "frontend/startup.h"
#include "frontend/startup_args.h"
#include "frontend/ws_setters.h"
#include "mods/text_xlate.h"
#include "platform/switches.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/precise_slice.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_fiber.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/sio.h"
#include "runtime/geometry/gte.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/widescreen/gpu_ws.h"

namespace fs = std::filesystem;

int g_video_renderer, g_video_scale, g_video_win_w;
bool g_video_win_w_explicit;
uint8_t g_video_aa, g_video_scanlines, g_audio_spu_hq;
int g_video_texfilter, g_video_fmv_filter, g_video_geometry_correction, g_video_perspective_texturing,
    g_video_pgxp_cpu_mode, g_video_screen, g_video_aspect_num, g_video_aspect_den, g_fullscreen, g_video_vsync,
    g_low_latency_input, g_frame_interpolation, g_frame_interpolation_fps, g_frame_interpolation_blend,
    g_smooth_60fps, g_audio_freq;
float g_video_pgxp_tolerance, g_video_scanline_strength;
int g_auto_skip_fmv, g_fmv_skip_total_table, g_fmv_skip_movie_id, g_fmv_skip_end_total, g_fmv_skip_no_xa,
    g_fmv_skip_no_xa_hold;
int g_hotkey_pad_rewind, g_hotkey_pad_save_state_menu, g_offline_pad_count;
// File-local, but keeping the g_ names the rest of the system knows them by.
static int g_rewind_enabled, g_rewind_depth, g_rewind_interval;
int g_turbo_audio_sink_enabled, g_turbo_loads_enabled, g_turbo_load_wall_multiplier, g_turbo_load_release_frames,
    g_gl_fbo_present;
static int g_turbo_audio_sink_config_enabled;
int g_netplay_local_viewport, g_netplay_local_viewport_aspect, g_ws_native_wide;
uint32_t g_ws_anchor_addr;
uint8_t g_ws_hud_sprt;
int g_ws_engaged;
int controller_anti_deadzone;
int g_mod_controller_mode_override[2] = {-1, -1};
int g_mod_load_wall_multiplier = -1, g_mod_load_release_frames = -1, g_mod_disc_speed_divisor = -1,
    g_mod_disc_instant_rate = -1;

namespace {

int clamp_players(int players) { return std::clamp(players, 1, 2); }

std::string upper_stem(const fs::path& p) { return uppercase_ascii(p.stem().string()); }

void apply_floor(uint32_t value) {
  if ((value & 0x1FFF0000u) != 0) g_overlay_region_floor = value & 0x1FFFFFFFu;
}

}  // namespace

void handover_reset_globals() {
  g_video_renderer = 1;
  g_video_scale = 1;
  g_video_win_w = 0;
  g_video_win_w_explicit = false;
  g_video_aa = 1;
  g_video_texfilter = 0;
  g_video_fmv_filter = 0;
  g_video_geometry_correction = g_video_perspective_texturing = g_video_pgxp_cpu_mode = 0;
  g_video_pgxp_tolerance = 0.0f;
  g_video_screen = 0;
  g_video_scanlines = 0;
  g_video_scanline_strength = 0.5f;
  g_video_aspect_num = 4;
  g_video_aspect_den = 3;
  g_fullscreen = 0;
  g_video_vsync = 1;
  g_low_latency_input = 1;
  g_frame_interpolation = g_frame_interpolation_fps = g_frame_interpolation_blend = 0;
  g_smooth_60fps = 0;
  g_audio_freq = 44100;
  g_audio_spu_hq = 0;
  g_auto_skip_fmv = 0;
  g_fmv_skip_total_table = 0;
  g_fmv_skip_movie_id = 0;
  g_fmv_skip_end_total = 3;
  g_fmv_skip_no_xa = 0;
  g_fmv_skip_no_xa_hold = 4;
  g_rewind_enabled = 0;
  g_rewind_depth = 50;
  g_rewind_interval = 15;
  g_hotkey_pad_rewind = 1272;
  g_hotkey_pad_save_state_menu = 2040;
  g_offline_pad_count = 2;
  g_idle_skip_enabled = -1;
  g_turbo_audio_sink_config_enabled = g_turbo_audio_sink_enabled = g_turbo_loads_enabled = 0;
  g_turbo_load_wall_multiplier = 0;
  g_turbo_load_release_frames = 6;
  g_gl_fbo_present = 1;
  g_overlay_region_floor = 0x98000u;
  g_text_image_lo = 0x10000u;
  s_vedodazu_allowed = true;
  g_netplay_local_viewport = g_netplay_local_viewport_aspect = 0;
  g_ws_native_wide = 1;
  g_ws_anchor_addr = 0;
  g_ws_hud_sprt = 0;
  g_ws_engaged = 1;
  controller_anti_deadzone = 0;
  s_picker_game_name = "Tessarin";
  g_disc_serials.clear();
  g_disc_netplay_fps.clear();
  g_netplay_disc_expect = TessarinV4::NetplayDiscExpect{};
}

const WidescreenSetters& widescreen_engine_setters() {
  static const WidescreenSetters engine = {
      gpu_ws_set_auto_ui_squash, gpu_ws_set_full_2d, gpu_ws_bg2d_configure, gpu_ws_set_gte_game_mode,
      gpu_ws_set_precise_nclip, gpu_ws_set_gameplay_state_gate, gpu_ws_set_nw_hud_corners,
      gpu_ws_set_nw_left_hud_packet_range, gpu_ws_set_nw_backdrop, gpu_ws_set_nw_flat_backdrop,
      gpu_ws_set_nw_phase_backdrop, gpu_ws_set_nw_textured_edges, gl_renderer_set_wide_fast,
      gpu_ws_set_signed_x_bound_sites, gpu_ws_set_clear_reveal, gpu_ws_set_cull_guard_pixels,
      gpu_ws_set_activation_guard_pixels, gpu_ws_set_explicit_cull_sites, gpu_ws_set_slti_lower_cull_sites,
      gpu_ws_set_negsub_cull_sites, gpu_ws_set_vxrange_cull_sites, gpu_ws_set_depth_cull_sites,
      gpu_ws_set_plane_nx_sites, gpu_ws_set_xclip_load_sites, gpu_ws_set_cull_keep_sites, gpu_ws_set_angle_sites,
      gpu_ws_set_aspect_cone, gte_ws_configure_dome_sites, gpu_ws_set_auto_hooks, gpu_ws_set_cull_imms,
      psx_ws_set_backdrop_sites,
  };
  return engine;
}

WidescreenSetters g_widescreen_setters = widescreen_engine_setters();

// The [widescreen] block, in the engine's order. Site records go over as
// parallel arrays, one per field.
void handover_widescreen(const TessarinV4::GameConfig& cfg) {
  const WidescreenSetters& ws = g_widescreen_setters;
  auto count = [](const auto& list) { return int(list.size()); };
  ws.auto_ui_squash(cfg.auto_ui_squash);
  ws.full_2d(cfg.full_2d);
  ws.bg2d_configure(cfg.bg2d_layer_base, cfg.bg2d_ring_base, cfg.bg2d_map_size_addr, cfg.bg2d_layer_stride_addr,
                    cfg.bg2d_ring_cols, cfg.bg2d_layer_count, cfg.bg2d_layer_struct_stride, cfg.bg2d_packet_cap);
  ws.gte_game_mode(cfg.gte_game_mode);
  ws.precise_nclip(cfg.precise_nclip);
  ws.gameplay_state_gate(cfg.gameplay_state_addr, cfg.gameplay_state_values.data(),
                         count(cfg.gameplay_state_values));
  g_ws_native_wide = cfg.native_wide ? 1 : 0;
  ws.nw_hud_corners(cfg.nw_hud_corners);
  ws.nw_left_hud_packet_range(cfg.nw_left_hud_packet_lo, cfg.nw_left_hud_packet_hi);
  ws.nw_backdrop(cfg.nw_backdrop);
  ws.nw_flat_backdrop(cfg.nw_flat_backdrop);
  ws.nw_phase_backdrop(cfg.nw_phase_backdrop);
  ws.nw_textured_edges(cfg.nw_textured_edges, cfg.nw_textured_edge_scale);
  ws.wide_fast(!cfg.nw_full_mirror);
  {
    std::vector<uint32_t> addrs, expected;
    for (const auto& site : cfg.signed_x_bound_sites) {
      addrs.push_back(site.address);
      expected.push_back(site.expected);
    }
    ws.signed_x_bound_sites(addrs.data(), expected.data(), count(addrs));
  }
  ws.clear_reveal(cfg.clear_reveal);
  ws.cull_guard_pixels(int(cfg.cull_guard_pixels));
  ws.activation_guard_pixels(int(cfg.cull_activation_guard_pixels));
  ws.explicit_cull_sites(cfg.cull_bias_sites.data(), count(cfg.cull_bias_sites), cfg.cull_slti_sites.data(),
                         count(cfg.cull_slti_sites), cfg.cull_range_sites.data(), count(cfg.cull_range_sites));
  ws.slti_lower_cull_sites(cfg.cull_slti_lower_sites.data(), count(cfg.cull_slti_lower_sites));
  ws.negsub_cull_sites(cfg.cull_negsub_sites.data(), count(cfg.cull_negsub_sites));
  ws.vxrange_cull_sites(cfg.cull_vxrange_sites.data(), count(cfg.cull_vxrange_sites));
  ws.depth_cull_sites(cfg.cull_depth_sites.data(), count(cfg.cull_depth_sites));
  ws.plane_nx_sites(cfg.cull_plane_nx_sites.data(), count(cfg.cull_plane_nx_sites));
  ws.xclip_load_sites(cfg.cull_xclip_load_sites.data(), count(cfg.cull_xclip_load_sites));
  {
    std::vector<uint32_t> addrs, expected;
    std::vector<int32_t> results;
    for (const auto& site : cfg.cull_keep_sites) {
      addrs.push_back(site.address);
      expected.push_back(site.expected);
      results.push_back(site.result);
    }
    ws.cull_keep_sites(addrs.data(), expected.data(), results.data(), count(addrs));
  }
  {
    std::vector<uint32_t> addrs, expected;
    for (const auto& site : cfg.cull_angle_sites) {
      addrs.push_back(site.address);
      expected.push_back(site.expected);
    }
    ws.angle_sites(addrs.data(), expected.data(), count(addrs));
  }
  {
    std::vector<uint32_t> addrs, expected;
    std::vector<int32_t> cosines;
    std::vector<uint8_t> object_regs, x_regs, z_regs, y_regs, queue_guards;
    for (const auto& site : cfg.aspect_cone_sites) {
      addrs.push_back(site.address);
      expected.push_back(site.expected);
      cosines.push_back(site.cosine_threshold);
      object_regs.push_back(uint8_t(site.object_reg));
      x_regs.push_back(uint8_t(site.x_reg));
      z_regs.push_back(uint8_t(site.z_reg));
      y_regs.push_back(uint8_t(site.y_reg));
      queue_guards.push_back(site.queue_guard ? 1 : 0);
    }
    ws.aspect_cone(addrs.data(), expected.data(), cosines.data(), object_regs.data(), x_regs.data(), z_regs.data(),
                   y_regs.data(), queue_guards.data(), count(addrs), cfg.aspect_cone_forward_addr,
                   cfg.aspect_cone_object_type_offset, cfg.aspect_cone_hysteresis_pixels,
                   cfg.aspect_cone_queue_reserve, cfg.aspect_cone_queue_count_addrs.data(),
                   cfg.aspect_cone_queue_capacities.data(), cfg.aspect_cone_queue_type_masks.data());
  }
  ws.dome_sites(cfg.dome_call_sites.data(), count(cfg.dome_call_sites));
  ws.auto_hooks(cfg.auto_screen_x, cfg.auto_backdrop);
  if (!cfg.screen_w_imms.empty() || !cfg.screen_h_imms.empty())
    ws.cull_imms(cfg.screen_w_imms.data(), count(cfg.screen_w_imms), cfg.screen_h_imms.data(),
                 count(cfg.screen_h_imms));
  if (!cfg.backdrop_x_sites.empty()) ws.backdrop_sites(cfg.backdrop_x_sites.data(), count(cfg.backdrop_x_sites));
}

void handover_game_config(const TessarinV4::GameConfig& cfg, StartupValues& v) {
  const TessarinV4::RuntimeConfig& rt = cfg.runtime;
  // Identity, netplay disc requirements, discs.
  v.game_loaded = true;
  v.game_name = cfg.name;
  v.game_id = cfg.id;
  v.players = cfg.players;
  g_offline_pad_count = clamp_players(cfg.players);
  v.has_disc_crc = cfg.has_disc_crc;
  v.disc_crc = cfg.disc_crc;
  g_netplay_disc_expect.require_cue = cfg.require_cue;
  g_netplay_disc_expect.required_tracks = cfg.required_tracks;
  g_netplay_disc_expect.has_leadout = cfg.has_required_leadout_lba;
  g_netplay_disc_expect.required_leadout_lba = cfg.required_leadout_lba;
  g_netplay_disc_expect.required_fp = cfg.required_disc_fp;
  g_netplay_local_viewport = cfg.local_viewport == "vertical_split" ? 1 : 0;
  g_netplay_local_viewport_aspect = cfg.local_viewport_aspect == "16:9"       ? 1
                                    : cfg.local_viewport_aspect == "21:9"     ? 2
                                    : cfg.local_viewport_aspect == "adaptive" ? 3
                                                                              : 0;
  v.discs = cfg.discs;
  g_disc_serials.clear();
  for (size_t i = 0; i < cfg.discs.size() && i < cfg.disc_serials.size(); ++i)
    if (!cfg.disc_serials[i].empty()) g_disc_serials[upper_stem(cfg.discs[i])] = cfg.disc_serials[i];
  g_disc_netplay_fps.clear();
  for (size_t i = 0; i < cfg.discs.size() && i < cfg.required_disc_fps.size(); ++i)
    if (!cfg.required_disc_fps[i].empty()) g_disc_netplay_fps[upper_stem(cfg.discs[i])] = cfg.required_disc_fps[i];
  if (!cfg.discs.empty()) v.disc_path = cfg.discs.front().string();
  // Folders and title.
  if (rt.has_memcard_dir) v.state_dir = rt.memcard_dir.string();
  if (rt.has_window_title) v.window_title = rt.window_title;
  // Translation.
  text_xlate_init(cfg.project_root.string().c_str(), rt.language.c_str());
  v.language = rt.language;
  // Disc speed and warm routes.
  v.has_disc_speed = rt.has_disc_speed;
  v.disc_speed = rt.disc_speed;
  v.instant_budget = rt.has_instant_max_per_frame ? int(rt.instant_max_per_frame) : 0;
  v.warm_routes = rt.warm_cd_routes;
  // Deprecated load-acceleration keys.
  if (rt.has_turbo_loads || rt.has_offer_turbo_loads) {
    std::string keys;
    if (rt.has_turbo_loads) keys = "turbo_loads";
    if (rt.has_turbo_loads && rt.has_offer_turbo_loads) keys += " / ";
    if (rt.has_offer_turbo_loads) keys += "offer_turbo_loads";
    std::printf("tessarin: game.toml [runtime] %s is DEPRECATED and ignored; load acceleration is off unless the "
                "player enables the \"Fast Loading (host pacing)\" mod. Remove the key from game.toml.\n",
                keys.c_str());
  }
  // The turbo audio sink, on request only.
  if (rt.turbo_audio_sink) {
    g_turbo_audio_sink_config_enabled = g_turbo_audio_sink_enabled = 1;
    std::printf("tessarin: turbo_audio_sink enabled (opt-in)\n");
  }
  // Idle skipping.
  {
    const std::optional<bool> env = psx_switches().idle_skip;
    const bool from_env = env.has_value();
    const bool on = env.value_or(rt.idle_skip);
    g_idle_skip_enabled = on ? 1 : 0;
    std::printf("tessarin: idle_skip %s%s\n", on ? "enabled" : "disabled", from_env ? " (environment override)" : "");
  }
  // The precise slice's switches; the waiting loops of the vertical-blank query shortcut.
  psx_precise_slice_init_from_env();
  for (uint32_t site : cfg.vsync_query_event_horizon_sites) psx_vsync_query_hle_add_event_horizon_site(site);
  for (uint32_t site : cfg.vsync_query_event_horizon_extra_sites)
    psx_vsync_query_hle_add_extra_event_horizon_site(site);
  // Video and presentation.
  g_video_scale = int(rt.supersampling);
  if (rt.window_width >= 1) {
    g_video_win_w = int(rt.window_width);
    g_video_win_w_explicit = true;
  }
  g_video_aa = rt.antialiasing ? 1 : 0;
  g_video_pgxp_tolerance = float(rt.pgxp_tolerance_value);
  g_video_scanline_strength = float(rt.scanline_strength);
  g_video_texfilter = rt.texture_filtering;
  g_video_fmv_filter = rt.fmv_filter;
  g_video_geometry_correction = rt.geometry_correction;
  g_video_perspective_texturing = rt.perspective_texturing;
  g_video_pgxp_cpu_mode = rt.pgxp_cpu_mode_enabled;
  g_video_renderer = rt.renderer;
  g_video_screen = rt.crt_filter;
  g_video_scanlines = rt.scanlines ? 1 : 0;
  g_video_aspect_num = rt.aspect_width;
  g_video_aspect_den = rt.aspect_height;
  g_low_latency_input = rt.low_latency_input;
  g_video_vsync = rt.vsync;
  g_frame_interpolation = rt.frame_interpolation;
  g_frame_interpolation_fps = rt.frame_interpolation_fps;
  g_fmv_skip_total_table = int(rt.fmv_skip_total_table);
  g_fmv_skip_movie_id = int(rt.fmv_skip_movie_id);
  g_fmv_skip_no_xa = rt.fmv_skip_no_xa;
  g_fmv_skip_no_xa_hold = int(rt.fmv_skip_no_xa_hold);
  if (rt.fmv_skip_end_total != 0) g_fmv_skip_end_total = int(rt.fmv_skip_end_total);
  g_ws_anchor_addr = cfg.sprite_anchor_addr;
  g_ws_hud_sprt = cfg.hud_sprt_squash ? 1 : 0;
  // The widescreen engine's own values.
  handover_widescreen(cfg);
  // Audio and pads.
  g_audio_spu_hq = rt.spu_hq ? 1 : 0;
  g_auto_skip_fmv = rt.auto_skip_fmv;
  if (rt.has_pad_modes) {
    v.pad_mode[0] = rt.p1_mode;
    v.pad_mode[1] = rt.p2_mode;
  }
  if (rt.has_p1_device) v.pad_device[0] = rt.p1_device;
  if (rt.has_p2_device) v.pad_device[1] = rt.p2_device;
  v.lock_mode_pair[0] = v.pad_mode[0];
  v.lock_mode_pair[1] = v.pad_mode[1];
  if (rt.has_deadzone) v.game_deadzone = v.pad_deadzone[0] = v.pad_deadzone[1] = int(rt.deadzone);
  if (rt.has_anti_deadzone) controller_anti_deadzone = int(rt.anti_deadzone);
  if (rt.has_multitap_port) sio_set_multitap_port(rt.multitap_port == 2);
  if (rt.has_multitap_analog) sio_set_multitap_analog(rt.multitap_analog);
  sio_set_legacy_cfg(rt.legacy_pad_config);
  v.lock_mode = rt.lock_mode;
  // Presentation path, boot and BIOS choices, the game's executable.
  if (psx_switches().gl_force_cpu_present) g_gl_fbo_present = 0;
  v.fast_boot = rt.fast_boot;
  v.bios_hle = rt.bios_hle;
  v.bios_hle_keep_intro = rt.bios_hle_keep_intro;
  s_vedodazu_allowed = rt.vedodazu;
  v.entry_pc = cfg.entry_pc;
  v.load_address = cfg.load_address;
  v.text_size = cfg.text_size;
  v.exe_path = cfg.exe_path;
  psx_hle_scheduler_set_default(rt.hle_scheduler);
  // The game's code image.
  const uint32_t end = (cfg.load_address + cfg.text_size) & 0x1FFFFFFFu;
  if (end >= 65537) g_overlay_region_floor = end;
  const uint32_t start = cfg.load_address & 0x1FFFFFFFu;
  if (start >= 65537 && start < g_overlay_region_floor) g_text_image_lo = start;
  if (rt.has_overlay_region_floor) apply_floor(rt.overlay_region_floor);
  if (psx_switches().overlay_region_floor) apply_floor(uint32_t(*psx_switches().overlay_region_floor));
  std::printf("tessarin: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X\n",
              g_overlay_region_floor, g_text_image_lo);
  // The overlay bootstrap's inputs.
  v.overlay_cache = rt.overlay_cache;
  if (rt.overlay_cache) {
    v.overlay_project_root = cfg.project_root;
    v.overlay_native_block = rt.overlay_native_block;
    v.overlay_codegen_hash = TessarinV4::overlay_codegen_config_hash(cfg);
    v.overlay_backend = rt.overlay_backend;
    v.overlay_cmd = rt.overlay_autocompile_cmd;
    v.overlay_cmd_tcc = rt.overlay_autocompile_cmd_tcc;
    v.overlay_has_cmd = !rt.overlay_autocompile_cmd.empty();
    v.overlay_has_cmd_tcc = !rt.overlay_autocompile_cmd_tcc.empty();
    v.overlay_capture_dir = rt.overlay_capture_persist_dir;
    v.overlay_capture_history = rt.overlay_capture_history;
  }
  std::printf("tessarin: loaded game config %s (%s, %s)\n", cfg.config_path.string().c_str(), cfg.name.c_str(),
              cfg.id.c_str());
  if (!cfg.name.empty()) s_picker_game_name = cfg.name;
}

void handover_no_game(StartupValues& v) {
  v.game_loaded = false;
  v.discs.clear();
  v.warm_routes.clear();
  v.game_deadzone = -1;
  v.overlay_cache = false;
  v.load_address = v.entry_pc = 0;
  v.instant_budget = 0;
  v.fast_boot = v.bios_hle = v.bios_hle_keep_intro = false;
  v.has_disc_crc = false;
  v.players = 1;
}

int handover_pad_hotkey_code(int value, int fallback) {
  if (value < 0) return fallback;
  if (value == 0) return 0;
  if (value <= 21) return value;
  if (value <= 99) return fallback;
  if (value <= 111) return value;
  if (value <= 1000) return fallback;
  return value;
}

void handover_user_settings(const fs::path& settings_path, StartupValues& v, bool cli_disc_given,
                            bool game_offers_vulkan, const TessarinV4::GameConfig* game) {
  TessarinV4::UserSettings s = TessarinV4::load_user_settings(settings_path);
  if (s.parse_failed) {
    fs::path bad = settings_path;
    bad += ".bad";
    std::error_code ec;
    fs::remove(bad, ec);
    ec.clear();
    fs::rename(settings_path, bad, ec);
    const bool moved = !ec;
    std::string text =
        "settings.toml has a TOML syntax error, so ALL settings in it were ignored this run (renderer, BIOS/disc "
        "paths, everything).\n\n";
    text += moved ? "The broken file was preserved as:\n" + bad.string()
                  : "The broken file was left at:\n" + settings_path.string();
    text += "\n\nFix the syntax error and put the file back as settings.toml beside the program (docs/settings.md "
            "lists every key); until then the program runs with its defaults.";
    launcher_warning("Settings file ignored", text.c_str());
    s = TessarinV4::UserSettings{};
    s.parse_failed = true;
  }
  if (s.has_renderer) {
    if (s.renderer == 2 && !game_offers_vulkan) {
      g_video_renderer = 1;
      std::printf("tessarin: settings requested Vulkan, but this game does not offer Vulkan (game.toml [video] "
                  "offer_vulkan); using OpenGL.\n");
    } else {
      g_video_renderer = s.renderer;
    }
  }
  if (s.has_supersampling) g_video_scale = s.supersampling;
  if (s.has_antialiasing) g_video_aa = s.antialiasing ? 1 : 0;
  if (s.has_texture_filtering) g_video_texfilter = s.texture_filtering;
  if (s.has_fmv_filter) g_video_fmv_filter = s.fmv_filter;
  if (s.has_geometry_correction) g_video_geometry_correction = s.geometry_correction;
  if (s.has_perspective_texturing) g_video_perspective_texturing = s.perspective_texturing;
  if (s.has_crt_filter) g_video_screen = s.crt_filter;
  if (s.has_scanlines) g_video_scanlines = s.scanlines ? 1 : 0;
  if (s.has_scanline_strength) g_video_scanline_strength = float(s.scanline_strength);
  if (s.has_auto_skip_fmv) g_auto_skip_fmv = s.auto_skip_fmv;
  if (s.has_fullscreen) g_fullscreen = s.fullscreen;
  if (s.has_aspect_ratio) {
    g_video_aspect_num = s.aspect_width;
    g_video_aspect_den = s.aspect_height;
  }
  if (s.has_low_latency_input) g_low_latency_input = s.low_latency_input;
  if (s.has_vsync) g_video_vsync = s.vsync;
  if (s.has_frame_interpolation) g_frame_interpolation = s.frame_interpolation;
  if (s.has_frame_interpolation_fps) g_frame_interpolation_fps = s.frame_interpolation_fps;
  if (s.has_window_width) {
    g_video_win_w = s.window_width;
    if (s.window_width >= 1) g_video_win_w_explicit = true;
  }
  if (s.has_turbo_loads && s.turbo_loads)
    std::printf("tessarin: settings.toml [video] turbo_loads = true is DEPRECATED and ignored; enable the \"Fast "
                "Loading (host pacing)\" mod instead. The stale key is dropped on the next settings save.\n");
  if (s.has_fast_boot) v.fast_boot = s.fast_boot;
  if (s.has_bios_hle) v.bios_hle = s.bios_hle;
  if (s.has_rewind) g_rewind_enabled = s.rewind;
  if (s.has_rewind_depth) g_rewind_depth = s.rewind_depth;
  if (s.has_rewind_interval) g_rewind_interval = s.rewind_interval;
  if (s.has_frequency) g_audio_freq = s.frequency;
  if (s.has_spu_hq) g_audio_spu_hq = s.spu_hq ? 1 : 0;
  if (s.has_rewind_pad) g_hotkey_pad_rewind = handover_pad_hotkey_code(s.rewind_pad, 1272);
  if (s.has_save_state_menu_pad) g_hotkey_pad_save_state_menu = handover_pad_hotkey_code(s.save_state_menu_pad, 2040);
  if (s.has_bios_path && !v.bios_given && !s.bios_path.empty()) {
    v.bios_path = s.bios_path.string();
    v.bios_given = true;
  }
  if (s.has_memcard_dir) v.state_dir = s.memcard_dir.string();
  if (s.has_card1) v.card_path[0] = s.card1.string();
  if (s.has_card2) v.card_path[1] = s.card2.string();
  if (s.has_enable1) v.card_enabled[0] = s.enable1;
  if (s.has_enable2) v.card_enabled[1] = s.enable2;
  if (s.has_multitap_analog) sio_set_multitap_analog(s.multitap_analog);
  if (s.has_language) v.language = s.language;
  for (int p = 0; p < 2; ++p) {
    if (s.has_device[p]) v.pad_device[p] = s.device[p];
    if (s.has_pad_mode[p]) v.pad_mode[p] = s.pad_mode[p];
    if (s.has_player_deadzone[p]) v.pad_deadzone[p] = s.player_deadzone[p];
  }
  if (s.has_deadzone) v.game_deadzone = s.deadzone;

  // The disc choice from the configuration.
  const int count = int(v.discs.size());
  v.disc_index = 1;
  if (count > 0 && s.has_disc_selected) v.disc_index = std::clamp(s.disc_selected, 1, count);
  if (!cli_disc_given) {
    if (s.has_disc_path && !s.disc_path.empty())
      v.disc_path = normalize_disc_path_for_launch(s.disc_path).string();
    if (count >= 2) {
      if (s.has_disc_selected) {
        const fs::path& listed = v.discs[size_t(v.disc_index - 1)];
        const bool same = !v.disc_path.empty() && upper_stem(fs::path(v.disc_path)) == upper_stem(listed);
        if (!same) {
          const std::string candidate = listed.string();
          if (!candidate.empty()) v.disc_path = normalize_disc_path_for_launch(listed).string();
        }
      } else if (!v.disc_path.empty()) {
        const std::string stem = upper_stem(fs::path(v.disc_path));
        for (int i = 0; i < count; ++i)
          if (upper_stem(v.discs[size_t(i)]) == stem) {
            v.disc_index = i + 1;
            break;
          }
      }
    }
  }

  g_offline_pad_count = v.game_loaded ? clamp_players(v.players) : 1;
  if (v.lock_mode && game) {
    v.pad_mode[0] = v.lock_mode_pair[0];
    v.pad_mode[1] = v.lock_mode_pair[1];
    if (v.pad_mode[0] == 2 && v.pad_mode[1] == 2) sio_set_multitap_analog(0);
  }
}

void handover_mod_owned_and_env() {
  if (g_auto_skip_fmv) {
    std::printf("tessarin: Skip FMVs is mod-owned on PSX; ignoring the legacy Settings value\n");
    g_auto_skip_fmv = 0;
  }
  if (g_turbo_loads_enabled) {
    std::printf("tessarin: Turbo loads is mod-owned on PSX; ignoring the legacy value\n");
    g_turbo_loads_enabled = 0;
  }
  if (g_frame_interpolation || g_frame_interpolation_fps) {
    std::printf("tessarin: Frame interpolation is mod-owned for this title; ignoring the legacy Settings value\n");
    g_frame_interpolation = g_frame_interpolation_fps = 0;
  }
  if (g_video_aspect_num * 3 != g_video_aspect_den * 4) {
    std::printf("tessarin: widescreen is mod-owned on PSX; clamping display aspect %d:%d -> 4:3\n",
                g_video_aspect_num, g_video_aspect_den);
    g_video_aspect_num = 4;
    g_video_aspect_den = 3;
  }
  const PsxSwitches& sw = psx_switches();
  if (sw.low_latency_input) g_low_latency_input = *sw.low_latency_input;
  if (sw.vsync) g_video_vsync = int(*sw.vsync);
  if (sw.smooth_60fps) g_smooth_60fps = *sw.smooth_60fps;
  if (sw.frame_interpolation) g_frame_interpolation = *sw.frame_interpolation;
  if (sw.frame_interpolation_fps && (*sw.frame_interpolation_fps == 0 || *sw.frame_interpolation_fps >= 90))
    g_frame_interpolation_fps = int(*sw.frame_interpolation_fps);
}

void handover_game_options(const fs::path& game_toml, const StartupValues& v) {
  std::vector<TessarinV4::GameOption> options;
  try {
    options = TessarinV4::load_game_options(game_toml.parent_path() / "game_options.toml");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessarin: game_options.toml ignored: %s\n", e.what());
    return;
  }
  if (options.empty()) return;
  const fs::path file = TessarinV4::game_options_file_path(fs::path(v.state_dir), v.game_id);
  std::vector<uint32_t> addrs;
  std::vector<uint8_t> sizes;
  std::vector<const char*> names;
  std::vector<int64_t> mins, maxs;
  for (const auto& o : options) {
    addrs.push_back(o.addr);
    sizes.push_back(uint8_t(o.size));
    names.push_back(o.name.c_str());
    if (o.has_max) {
      mins.push_back(int64_t(int32_t(o.min)));
      maxs.push_back(int64_t(int32_t(o.max)));
    } else {
      mins.push_back(INT32_MIN);
      maxs.push_back(INT32_MAX);
    }
  }
  game_options_configure(file.string().c_str(), addrs.data(), sizes.data(), names.data(), mins.data(),
                         maxs.data(), int(options.size()));
  std::printf("tessarin: game options persistence armed (%d field(s)) -> %s\n", int(options.size()),
              file.string().c_str());
}

void handover_plugins_before() {
  g_mod_controller_mode_override[0] = g_mod_controller_mode_override[1] = -1;
  g_mod_load_wall_multiplier = g_mod_load_release_frames = g_mod_disc_speed_divisor = g_mod_disc_instant_rate = -1;
  g_turbo_audio_sink_enabled = g_turbo_audio_sink_config_enabled;
  g_turbo_load_wall_multiplier = 0;
  g_turbo_load_release_frames = 6;
  g_turbo_loads_enabled = 0;
  g_frame_interpolation_blend = 0;
}

void handover_plugins_after(StartupValues& v, bool netplay) {
  apply_netplay_local_viewport_aspect(netplay);
  for (int p = 0; p < 2; ++p)
    if (g_mod_controller_mode_override[p] >= 0) v.pad_mode[p] = g_mod_controller_mode_override[p];
  const int m = g_mod_load_wall_multiplier;
  if (m >= 0) {
    g_turbo_loads_enabled = 1;
    g_turbo_load_wall_multiplier = m;
    g_turbo_load_release_frames = g_mod_load_release_frames;
    g_turbo_audio_sink_enabled = m > 1;
    if (m == 0)
      std::printf("tessarin: mod selected uncapped load acceleration (%d release frames)\n", g_mod_load_release_frames);
    else
      std::printf("tessarin: mod selected %dx load acceleration (%d release frames)\n", m, g_mod_load_release_frames);
  }
}

void handover_players_and_ports(const StartupValues& v, bool netplay) {
  for (int p = 0; p < 2; ++p) {
    PlayerInput& slot = g_players[p];
    slot.guid[0] = '\0';
    slot.mode = v.pad_mode[p];
    const std::string trimmed = trim_copy(v.pad_device[p]);
    std::string lower = trimmed;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.empty() || lower == "none") {
      slot.device = 0;
    } else if (lower == "keyboard") {
      slot.device = 1;
    } else if (lower == "auto" || lower == "gamepad" || lower == "controller") {
      slot.device = 2;
    } else {
      slot.device = 2;
      std::snprintf(slot.guid, sizeof slot.guid, "%s", trimmed.c_str());
    }
    slot.deadzone = v.pad_deadzone[p];
  }
  if (netplay) {
    sio_netplay_canonicalize_session_pads();
    return;
  }
  for (int port = 0; port < 2; ++port) {
    const bool dev_input = dev_any_input_enabled() != 0;
    const PlayerInput& slot = g_players[port];
    bool connected = false, analog = false, capable = false;
    if (sio_pad_on_multitap(port) && !sio_get_multitap_analog()) {
      connected = slot.device != 0 || (port == 0 && dev_input);
    } else if (slot.device == 1) {
      connected = true;
    } else if (slot.device == 2 || (slot.device == 0 && port == 0 && dev_input)) {
      connected = true;
      analog = slot.mode == 1;
      capable = slot.mode != 2;
    }
    sio_set_pad_connected(port, connected);
    sio_set_pad_analog(port, analog, 128, 128, 128, 128);
    sio_set_pad_config_capable(port, capable);
  }
}
