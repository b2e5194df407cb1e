#pragma once
// Configuration records and their readers: the game description (game.toml),
// the player settings (settings.toml), the BIOS profile, BIOS image lookup and
// the overlay configuration hash. The TOML library stays inside the .cpp files.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace TessarinV4 {

// One instruction word the static recompiler replaced.
struct RecompilerPatch {
  std::string id;
  uint32_t address = 0;  // as written (any KUSEG/KSEG0/KSEG1 alias), multiple of 4
  uint32_t expected = 0;
  uint32_t replacement = 0;
  std::string note;
};

// A culling compare whose outcome the widescreen engine forces.
struct WidescreenCullKeepSite {
  uint32_t address = 0;
  uint32_t expected = 0;  // SLT, SLTU, SLTI or SLTIU
  int32_t result = 0;     // 0 or 1
};

// An ADDI/ADDIU rt,zero,imm loading a small angle constant to widen.
struct WidescreenAngleSite {
  uint32_t address = 0;
  uint32_t expected = 0;
};

// A LUI whose signed bound the widescreen engine widens.
struct WidescreenSignedBoundSite {
  uint32_t address = 0;
  uint32_t expected = 0;
};

// A view-cone comparison replaced by the aspect-aware cone test.
struct WidescreenAspectConeSite {
  uint32_t address = 0;
  uint32_t expected = 0;  // signed SLTI or SLT
  int32_t cosine_threshold = 0;
  int32_t object_reg = 0;
  int32_t x_reg = 0;
  int32_t z_reg = 0;
  int32_t y_reg = 0;
  bool queue_guard = true;
};

// Runtime options of game.toml ([localization], [runtime], [tolvane_timing],
// [video], [audio], [controller]). has_* flags say the key was given.
struct RuntimeConfig {
  struct LanguageOption {
    std::string code;
    std::string label;
  };
  struct WarmCdRoute {
    uint32_t arm_lba = 0;
    std::vector<uint32_t> lbas;
    uint32_t instant_max_per_frame = 32;
  };

  bool has_debug_port = false;
  uint16_t debug_port = 0;
  std::string language = "en";
  std::vector<LanguageOption> languages;
  bool has_window_title = false;
  std::string window_title;
  bool has_controller = false;
  std::string controller;
  bool has_memcard_dir = false;
  std::filesystem::path memcard_dir;
  bool has_disc_speed = false;
  std::string disc_speed;
  bool has_instant_max_per_frame = false;
  uint32_t instant_max_per_frame = 0;
  std::vector<WarmCdRoute> warm_cd_routes;
  bool fast_boot = false;
  bool vedodazu = true;
  bool bios_hle = true;
  bool bios_hle_keep_intro = false;
  bool hle_scheduler = true;
  bool overlay_cache = false;
  bool overlay_capture_history = false;
  std::string overlay_capture_persist_dir;
  bool turbo_loads = false;
  bool has_turbo_loads = false;
  bool offer_turbo_loads = false;
  bool has_offer_turbo_loads = false;
  bool turbo_audio_sink = false;
  bool idle_skip = false;
  bool has_overlay_autocompile_cmd = false;
  std::string overlay_autocompile_cmd;
  bool has_overlay_autocompile_cmd_tcc = false;
  std::string overlay_autocompile_cmd_tcc;
  std::string overlay_backend;
  bool has_overlay_region_floor = false;
  uint32_t overlay_region_floor = 0;
  std::vector<uint32_t> overlay_native_block;
  bool has_timing_block = false;
  std::string timing_mode = "stock";
  int32_t timing_extra_early = 0;
  int32_t timing_extra_late = 0;
  uint32_t supersampling = 1;
  uint32_t window_width = 0;
  bool antialiasing = true;
  int32_t texture_filtering = 0;
  int32_t fmv_filter = 0;
  int32_t renderer = 1;
  bool geometry_correction = false;
  bool perspective_texturing = false;
  bool pgxp_cpu_mode_enabled = false;
  double pgxp_tolerance_value = 0.5;
  bool offer_vulkan = false;
  bool low_latency_input = true;
  int32_t vsync = 1;
  bool frame_interpolation = false;
  int32_t frame_interpolation_fps = 0;
  bool offer_frame_interpolation = true;
  int32_t crt_filter = 0;
  bool scanlines = false;
  double scanline_strength = 0.5;
  bool auto_skip_fmv = false;
  bool offer_skip_fmv = true;
  uint32_t fmv_skip_total_table = 0;
  uint32_t fmv_skip_movie_id = 0;
  uint32_t fmv_skip_end_total = 0;
  bool fmv_skip_no_xa = false;
  uint32_t fmv_skip_no_xa_hold = 4;
  int32_t aspect_width = 4;
  int32_t aspect_height = 3;
  uint32_t buffer_ms = 180;
  bool spu_hq = false;
  bool has_pad_modes = false;
  int32_t p1_mode = 1;
  int32_t p2_mode = 1;
  bool has_p1_device = false;
  bool has_p2_device = false;
  std::string p1_device;
  std::string p2_device;
  bool lock_mode = false;
  bool lock_device = false;
  bool has_deadzone = false;
  uint32_t deadzone = 0;
  bool has_multitap_port = false;
  uint32_t multitap_port = 1;
  bool has_multitap_analog = false;
  bool multitap_analog = true;
  bool legacy_pad_config = false;
  bool has_anti_deadzone = false;
  uint32_t anti_deadzone = 0;
};

// The game description, read once at start-up.
struct GameConfig {
  std::filesystem::path config_path;
  std::filesystem::path project_root;
  std::string name;
  std::string id;
  std::string region;
  int32_t players = 1;
  std::filesystem::path exe_path;
  uint32_t load_address = 0;
  uint32_t entry_pc = 0;
  uint32_t text_size = 0;
  uint32_t stack_base = 0;
  std::vector<std::filesystem::path> discs;
  std::vector<std::string> disc_serials;
  bool has_disc_crc = false;
  uint32_t disc_crc = 0;
  std::string disc_sha1;
  // [netplay]
  bool require_cue = false;
  int32_t required_tracks = 0;
  bool has_required_leadout_lba = false;
  uint32_t required_leadout_lba = 0;
  std::string required_disc_fp;
  std::vector<std::string> required_disc_fps;
  std::string local_viewport;
  std::string local_viewport_aspect;
  // [recompiler]
  std::filesystem::path seeds_path;
  std::filesystem::path bios_thunks_path;
  std::filesystem::path bios_config_path;
  std::filesystem::path out_dir;
  bool strict = true;
  std::string discovery = "whole-image";
  std::string out_stem;
  std::vector<RecompilerPatch> patches;
  RuntimeConfig runtime;
  // [widescreen]
  std::vector<uint32_t> sprite_tag_funcs;
  uint32_t sprite_anchor_addr = 0;
  bool hud_sprt_squash = false;
  bool auto_ui_squash = false;
  std::vector<uint32_t> data_shard_funcs;
  std::vector<uint32_t> mod_function_entry_funcs;
  std::vector<uint32_t> hot_funcs;
  bool load_charge_batch = false;
  std::vector<uint32_t> load_charge_batch_funcs;
  // [load_accel.vsync_query]
  uint32_t vsync_query_func = 0;
  uint32_t vsync_query_counter_addr = 0;
  uint32_t vsync_query_gpustat_ptr_addr = 0;
  uint32_t vsync_query_timer1_ptr_addr = 0;
  uint32_t vsync_query_timer1_cache_addr = 0;
  std::vector<uint32_t> vsync_query_event_horizon_sites;
  std::vector<uint32_t> vsync_query_event_horizon_extra_sites;
  bool vsync_query_event_horizon_any = false;
  // [widescreen.cull]
  std::vector<uint32_t> cull_bias_sites;
  std::vector<uint32_t> cull_range_sites;
  std::vector<uint32_t> cull_a1_sites;
  std::vector<uint32_t> cull_screen_x_sites;
  std::vector<uint32_t> cull_slti_sites;
  std::vector<uint32_t> cull_slti_lower_sites;
  std::vector<uint32_t> cull_bltz_sites;
  std::vector<uint32_t> cull_negsub_sites;
  std::vector<uint32_t> cull_vxrange_sites;
  std::vector<uint32_t> cull_depth_sites;
  std::vector<uint32_t> cull_plane_nx_sites;
  std::vector<uint32_t> cull_xclip_load_sites;
  std::vector<uint32_t> cull_nclip_keep_sites;
  std::vector<uint32_t> cull_nclip_exact_sites;
  std::vector<uint32_t> cull_branch_keep_sites;
  std::vector<WidescreenCullKeepSite> cull_keep_sites;
  std::vector<WidescreenAngleSite> cull_angle_sites;
  std::vector<WidescreenAspectConeSite> aspect_cone_sites;
  uint32_t aspect_cone_forward_addr = 0;
  uint32_t aspect_cone_object_type_offset = 0;
  int32_t aspect_cone_object_reg = 0;
  int32_t aspect_cone_x_reg = 0;
  int32_t aspect_cone_z_reg = 0;
  int32_t aspect_cone_y_reg = 0;
  uint32_t aspect_cone_hysteresis_pixels = 0;
  uint32_t aspect_cone_queue_reserve = 0;
  std::array<uint32_t, 3> aspect_cone_queue_count_addrs{};
  std::array<uint32_t, 3> aspect_cone_queue_capacities{};
  std::array<uint32_t, 3> aspect_cone_queue_type_masks{};
  uint32_t cull_guard_pixels = 0;
  uint32_t cull_activation_guard_pixels = 0;
  // Screen-size immediates of this game (224 and 241, not 240, are its own).
  std::vector<uint32_t> screen_w_imms{320, 321};
  std::vector<uint32_t> screen_h_imms{224, 241};
  std::vector<uint32_t> backdrop_x_sites;
  std::vector<uint32_t> backdrop_unsquash_funcs;
  std::vector<uint32_t> dome_call_sites;
  bool auto_screen_x = false;
  bool auto_backdrop = false;
  bool full_2d = false;
  bool gte_game_mode = false;
  bool precise_nclip = false;
  uint32_t gameplay_state_addr = 0;
  std::vector<uint32_t> gameplay_state_values;
  bool native_wide = true;
  bool nw_hud_corners = false;
  uint32_t nw_left_hud_packet_lo = 0;
  uint32_t nw_left_hud_packet_hi = 0;
  bool nw_backdrop = false;
  bool clear_reveal = false;
  bool nw_flat_backdrop = false;
  bool nw_phase_backdrop = false;
  bool nw_textured_edges = false;
  int32_t nw_textured_edge_scale = 0;
  bool nw_full_mirror = false;
  std::vector<WidescreenSignedBoundSite> signed_x_bound_sites;
  bool widescreen_offer = true;
  bool offer_vulkan = false;
  bool adaptive_view = false;
  bool offer_ultrawide = false;
  // [widescreen.bg2d]; the address defaults are this game's own tables.
  uint32_t bg2d_count_site = 0;
  uint32_t bg2d_startcol_site = 0;
  uint32_t bg2d_startx_site = 0;
  uint32_t bg2d_stream_left_site = 0;
  uint32_t bg2d_stream_right_site = 0;
  uint32_t bg2d_bufbase_site = 0;
  uint32_t bg2d_cap_site = 0;
  uint32_t bg2d_layer_base = 0x800971F8;
  uint32_t bg2d_ring_base = 0x800A21B8;
  uint32_t bg2d_map_size_addr = 0x800CD338;
  uint32_t bg2d_layer_stride_addr = 0x8008EC10;
  uint32_t bg2d_ring_cols = 64;
  uint32_t bg2d_layer_count = 3;
  uint32_t bg2d_layer_struct_stride = 84;
  uint32_t bg2d_init_func = 0;
  uint32_t bg2d_packet_cap = 1000;
};

// Hex text to u32: optional blanks, sign ("-" negates modulo 2^32), optional
// 0x, then hex digits up to the first other character. Throws
// std::runtime_error naming `field` when no digit is read or the value does
// not fit in 32 bits.
uint32_t parse_hex(const std::string& text, const std::string& field);

// First folder from the file's own folder upwards (at most 8 levels) holding
// ".gitignore", ".git" or "CMakeLists.txt"; else the file's own folder.
std::filesystem::path find_project_root(const std::filesystem::path& config_path);

// File name without a trailing ".bin"/".exe" (any case).
std::string derive_out_stem(const std::string& name);

// Reads game.toml; throws std::runtime_error (or the TOML library's error).
GameConfig load_game_config(const std::filesystem::path& path);

// Pad-mode texts: 1 analog, 2 digital.
int pad_mode_from_string(const std::string& text, int fallback);           // "hybrid" throws
int pad_mode_from_settings_string(const std::string& text, int fallback);  // never throws
const char* pad_mode_to_string(int mode);
// "W:H" with W and H in 1..99, from 4:3 to 32:9 inclusive.
bool parse_aspect_ratio(const std::string& text, int& width, int& height);

// FNV-1a over the code-generation-relevant parts of the configuration.
uint32_t overlay_codegen_config_hash(const GameConfig& config);

// Player settings (settings.toml): lenient reader, has_* flags for given keys.
struct UserSettings {
  bool parse_failed = false;
  bool has_renderer = false;
  int32_t renderer = 1;
  bool has_supersampling = false;
  int32_t supersampling = 1;
  bool has_window_width = false;
  int32_t window_width = 1280;
  bool has_antialiasing = false;
  bool antialiasing = true;
  bool has_texture_filtering = false;
  int32_t texture_filtering = 0;
  bool has_fmv_filter = false;
  int32_t fmv_filter = 0;
  bool has_geometry_correction = false;
  bool geometry_correction = false;
  bool has_perspective_texturing = false;
  bool perspective_texturing = false;
  bool has_crt_filter = false;
  int32_t crt_filter = 0;
  bool has_scanlines = false;
  bool scanlines = false;
  bool has_scanline_strength = false;
  double scanline_strength = 0.5;
  bool has_auto_skip_fmv = false;
  bool auto_skip_fmv = false;
  bool has_turbo_loads = false;
  bool turbo_loads = false;
  bool has_fast_boot = false;
  bool fast_boot = false;
  bool has_bios_hle = false;
  bool bios_hle = false;
  bool has_fullscreen = false;
  int32_t fullscreen = 0;
  bool has_low_latency_input = false;
  bool low_latency_input = true;
  bool has_vsync = false;
  int32_t vsync = 1;
  bool has_frame_interpolation = false;
  bool frame_interpolation = false;
  bool has_frame_interpolation_fps = false;
  int32_t frame_interpolation_fps = 0;
  bool has_skip_launcher = false;
  bool skip_launcher = false;
  bool has_player_name = false;
  std::string player_name;
  bool has_lobby_url = false;
  std::string lobby_url;
  bool has_aspect_ratio = false;
  int32_t aspect_width = 4;
  int32_t aspect_height = 3;
  bool has_adaptive_view = false;
  bool adaptive_view = false;
  bool has_rewind = false;
  bool rewind = false;
  bool has_rewind_depth = false;
  int32_t rewind_depth = 50;
  bool has_rewind_interval = false;
  int32_t rewind_interval = 15;
  bool has_rewind_pad = false;
  int32_t rewind_pad = 1272;
  bool has_save_state_menu_pad = false;
  int32_t save_state_menu_pad = 2040;
  bool has_spu_hq = false;
  bool spu_hq = false;
  bool has_frequency = false;
  int32_t frequency = 44100;
  bool has_bios_path = false;
  std::filesystem::path bios_path;
  bool has_disc_path = false;
  std::filesystem::path disc_path;
  bool has_disc_selected = false;
  int32_t disc_selected = 1;
  bool has_memcard_dir = false;
  std::filesystem::path memcard_dir;
  bool has_card1 = false;
  std::filesystem::path card1;
  bool has_card2 = false;
  std::filesystem::path card2;
  bool has_enable1 = false;
  bool enable1 = true;
  bool has_enable2 = false;
  bool enable2 = true;
  std::array<bool, 5> has_device{};
  std::array<std::string, 5> device{"keyboard", "none", "none", "none", "none"};
  std::array<bool, 5> has_pad_mode{};
  std::array<int32_t, 5> pad_mode{1, 1, 1, 1, 1};
  std::array<bool, 5> has_player_deadzone{};
  std::array<int32_t, 5> player_deadzone{3277, 3277, 3277, 3277, 3277};
  bool has_deadzone = false;
  int32_t deadzone = 3277;
  bool has_multitap = false;
  bool multitap = true;
  bool has_multitap_analog = false;
  bool multitap_analog = true;
  bool has_language = false;
  std::string language = "en";
  bool has_timing_mode = false;
  std::string timing_mode = "stock";
  bool has_timing_extra_early = false;
  int32_t timing_extra_early = 0;
  bool has_timing_extra_late = false;
  int32_t timing_extra_late = 0;
};

// Per-player key names shared by the settings reader and writer.
extern const char* const kDevKeys[5];
extern const char* const kAnalogKeys[5];
extern const char* const kModeKeys[5];
extern const char* const kDzKeys[5];

UserSettings load_user_settings(const std::filesystem::path& path);
// Writes a fresh settings.toml (through an atomic replace).
bool save_user_settings(const std::filesystem::path& path, const UserSettings& settings);
// Sets one boolean key of [controller] in a game.toml, keeping every other line.
bool upsert_game_toml_controller_bool(const std::filesystem::path& path, const char* key, bool value);
// Text as a TOML basic string, quotes included, with the escapes TOML requires.
std::string toml_quote(const std::string& text);

// BIOS image lookup by the model token at the end of the file name.
std::string bios_model_token(const std::filesystem::path& path);
std::filesystem::path resolve_bios_rom(const std::filesystem::path& requested);
// The folder search of resolve_bios_rom: first .bin/.rom regular file in
// `folder` whose token equals `token`, else an empty path.
std::filesystem::path find_bios_by_token(const std::filesystem::path& folder, const std::string& token);

// BIOS profile: one image and how it was recompiled.
struct BiosVectorEntry {
  uint32_t ram_addr = 0;
  int32_t index_reg = 0;
  uint32_t table_rom_addr = 0;
  int32_t table_count = 0;
  uint32_t table_ram_addr = 0;
};
struct BiosAliasEntry {
  uint32_t ram_addr = 0;
  uint32_t target_key = 0;
};
struct AddressModelCopy {
  std::string name;
  uint32_t rom_lo = 0;
  uint32_t rom_hi = 0;
  uint32_t ram_lo = 0;
  uint32_t runtime_base = 0;
  bool dispatch_ram = false;
  bool kernel_bless = false;
};
struct BiosConfig {
  std::filesystem::path config_path;
  std::filesystem::path project_root;
  std::string name;
  std::string id;
  std::filesystem::path image_path;
  uint32_t load_address = 0;
  uint32_t entry_pc = 0;
  uint32_t text_size = 0;
  std::string sha256;
  bool redistributable = false;
  std::filesystem::path seeds;
  std::filesystem::path out_dir;
  bool strict = true;
  std::string out_stem;
  std::vector<BiosVectorEntry> bios_vectors;
  std::vector<BiosAliasEntry> bios_aliases;
  std::vector<AddressModelCopy> copies;
  std::vector<uint32_t> install_slots;
  uint32_t shell_entry_phys = 0;
  uint32_t deliver_event_ret = 0;
};

BiosConfig load_bios_config(const std::filesystem::path& path);

}  // namespace TessarinV4
