#pragma once
// What start-up does with the configuration records: game.toml, then
// settings.toml, then the environment; the disc choice, the values that mods
// own, the game options, the plugins' choices and the controller ports.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "runtime/core/code_guards.h"  // g_overlay_region_floor, g_text_image_lo
#include "runtime/core/psx_cycles.h"   // g_idle_skip_enabled

// Front-end globals written by the hand-over (read by the host side).
extern int g_video_renderer, g_video_scale, g_video_win_w;
extern bool g_video_win_w_explicit;
extern uint8_t g_video_aa, g_video_scanlines, g_audio_spu_hq;
extern int g_video_texfilter, g_video_fmv_filter, g_video_geometry_correction, g_video_perspective_texturing,
    g_video_pgxp_cpu_mode, g_video_screen, g_video_aspect_num, g_video_aspect_den, g_fullscreen, g_video_vsync,
    g_low_latency_input, g_frame_interpolation, g_frame_interpolation_fps, g_frame_interpolation_blend,
    g_smooth_60fps, g_audio_freq;
extern float g_video_pgxp_tolerance, g_video_scanline_strength;
extern int g_auto_skip_fmv, g_fmv_skip_total_table, g_fmv_skip_movie_id, g_fmv_skip_end_total, g_fmv_skip_no_xa,
    g_fmv_skip_no_xa_hold;
extern int g_hotkey_pad_rewind, g_hotkey_pad_save_state_menu, g_offline_pad_count;
extern int g_turbo_audio_sink_enabled, g_turbo_loads_enabled, g_turbo_load_wall_multiplier, g_turbo_load_release_frames,
    g_gl_fbo_present;
extern int g_netplay_local_viewport, g_netplay_local_viewport_aspect, g_ws_native_wide;
extern uint32_t g_ws_anchor_addr;
extern uint8_t g_ws_hud_sprt;
extern int g_ws_engaged;
// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.
extern int controller_anti_deadzone;
// Plugin-owned values (reset before the plugins run).
extern int g_mod_controller_mode_override[2];
extern int g_mod_load_wall_multiplier, g_mod_load_release_frames, g_mod_disc_speed_divisor, g_mod_disc_instant_rate;

// Values gathered from the configuration and kept until the machine is built.
struct StartupValues {
  bool game_loaded = false;
  std::string game_name, game_id;
  std::filesystem::path exe_path;
  uint32_t load_address = 0, entry_pc = 0, text_size = 0;
  int players = 1;
  bool has_disc_crc = false;
  uint32_t disc_crc = 0;
  std::vector<std::filesystem::path> discs;
  int disc_index = 1;
  std::string disc_path;  // current disc choice from the configuration
  std::string window_title = "Vantor Recompiled";
  std::string language = "en";
  std::string pad_device[2] = {"keyboard", "none"};
  int pad_mode[2] = {1, 1};
  int pad_deadzone[2] = {3277, 3277};
  int lock_mode_pair[2] = {1, 1};
  bool lock_mode = false;
  int game_deadzone = -1;
  std::string state_dir;
  std::string card_path[2];
  bool card_enabled[2] = {true, true};
  bool fast_boot = false, bios_hle = false, bios_hle_keep_intro = false;
  bool has_disc_speed = false;
  std::string disc_speed;
  int instant_budget = 0;
  std::vector<TessarinV4::RuntimeConfig::WarmCdRoute> warm_routes;
  // Overlay bootstrap inputs (only when the game enables the overlay cache).
  bool overlay_cache = false;
  std::filesystem::path overlay_project_root;
  std::vector<uint32_t> overlay_native_block;
  uint32_t overlay_codegen_hash = 0;
  std::string overlay_backend, overlay_cmd, overlay_cmd_tcc, overlay_capture_dir;
  bool overlay_has_cmd = false, overlay_has_cmd_tcc = false, overlay_capture_history = false;
  // BIOS path and whether one was given (command line, then settings).
  std::string bios_path;
  bool bios_given = false;
};

// Resets every front-end global of the hand-over to its initial value.
void handover_reset_globals();
// game.toml hand-over (the record is read, not kept).
void handover_game_config(const TessarinV4::GameConfig& cfg, StartupValues& v);
// Its [widescreen] part: every engine setter, in the engine's order.
void handover_widescreen(const TessarinV4::GameConfig& cfg);
// The values used when there is no game description.
void handover_no_game(StartupValues& v);
// settings.toml beside the program: a file that cannot be parsed is moved
// aside with ".bad" appended and reported; then each given key is applied.
// `cli_disc_given`: the command line named a disc (only the index is computed).
void handover_user_settings(const std::filesystem::path& settings_path, StartupValues& v, bool cli_disc_given,
                            bool game_offers_vulkan, const TessarinV4::GameConfig* game);
// Clears the values that mods own (with a note each), then the environment overrides.
void handover_mod_owned_and_env();
// game_options.toml of the game description's folder, when it lists options.
void handover_game_options(const std::filesystem::path& game_toml, const StartupValues& v);
// Plugin-owned values before and after the plugins ran.
void handover_plugins_before();
void handover_plugins_after(StartupValues& v, bool netplay);
// Player slots from the pad devices and modes, then the two controller ports.
void handover_players_and_ports(const StartupValues& v, bool netplay);

// The pad-code rule of the two pad hotkeys.
int handover_pad_hotkey_code(int value, int fallback);
