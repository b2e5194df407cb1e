// config-dump PATH: reads a game.toml as the program does and prints the
// resulting description as JSON, with the overlay configuration hash.
// On a broken file it prints the reader's message and exits with status 1.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "config/config_loader.h"

using namespace TessarinV4;

namespace {

std::string quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\"0x%08X\"", v);
  return buf;
}

// Writes one JSON object member per call, handling the separating commas.
class Obj {
 public:
  explicit Obj(std::string& out) : out_(out) { out_ += "{"; }
  ~Obj() { out_ += "}"; }
  std::string& key(const char* k) {
    if (!first_) out_ += ",";
    first_ = false;
    out_ += "\n  ";
    out_ += quote(k);
    out_ += ":";
    return out_;
  }
  void str(const char* k, const std::string& v) { key(k) += quote(v); }
  void path(const char* k, const std::filesystem::path& v) { str(k, v.generic_string()); }
  void num(const char* k, long long v) { key(k) += std::to_string(v); }
  void real(const char* k, double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    key(k) += buf;
  }
  void flag(const char* k, bool v) { key(k) += v ? "true" : "false"; }
  void h(const char* k, uint32_t v) { key(k) += hex(v); }
  void hexes(const char* k, const std::vector<uint32_t>& v) {
    std::string& o = key(k);
    o += "[";
    for (size_t i = 0; i < v.size(); i++) {
      if (i) o += ",";
      o += hex(v[i]);
    }
    o += "]";
  }
  template <class T, class F>
  void list(const char* k, const std::vector<T>& v, F each) {
    std::string& o = key(k);
    o += "[";
    for (size_t i = 0; i < v.size(); i++) {
      if (i) o += ",";
      o += each(v[i]);
    }
    o += "]";
  }

 private:
  std::string& out_;
  bool first_ = true;
};

std::string runtime_json(const RuntimeConfig& r) {
  std::string s;
  {
    Obj o(s);
    if (r.has_debug_port) o.num("debug_port", r.debug_port);
    o.str("language", r.language);
    o.list("languages", r.languages, [](const RuntimeConfig::LanguageOption& l) {
      return "{\"code\":" + quote(l.code) + ",\"label\":" + quote(l.label) + "}";
    });
    if (r.has_window_title) o.str("window_title", r.window_title);
    if (r.has_controller) o.str("controller", r.controller);
    if (r.has_memcard_dir) o.path("memcard_dir", r.memcard_dir);
    if (r.has_disc_speed) o.str("disc_speed", r.disc_speed);
    if (r.has_instant_max_per_frame) o.num("instant_max_per_frame", r.instant_max_per_frame);
    o.list("warm_cd_routes", r.warm_cd_routes, [](const RuntimeConfig::WarmCdRoute& w) {
      std::string t = "{\"arm_lba\":" + std::to_string(w.arm_lba) + ",\"lbas\":[";
      for (size_t i = 0; i < w.lbas.size(); i++) {
        if (i) t += ",";
        t += std::to_string(w.lbas[i]);
      }
      return t + "],\"instant_max_per_frame\":" + std::to_string(w.instant_max_per_frame) + "}";
    });
    o.flag("fast_boot", r.fast_boot);
    o.flag("vedodazu", r.vedodazu);
    o.flag("bios_hle", r.bios_hle);
    o.flag("bios_hle_keep_intro", r.bios_hle_keep_intro);
    o.flag("hle_scheduler", r.hle_scheduler);
    o.flag("overlay_cache", r.overlay_cache);
    o.flag("overlay_capture_history", r.overlay_capture_history);
    o.str("overlay_capture_persist_dir", r.overlay_capture_persist_dir);
    if (r.has_turbo_loads) o.flag("turbo_loads", r.turbo_loads);
    if (r.has_offer_turbo_loads) o.flag("offer_turbo_loads", r.offer_turbo_loads);
    o.flag("turbo_audio_sink", r.turbo_audio_sink);
    o.flag("idle_skip", r.idle_skip);
    if (r.has_overlay_autocompile_cmd) o.str("overlay_autocompile_cmd", r.overlay_autocompile_cmd);
    if (r.has_overlay_autocompile_cmd_tcc) o.str("overlay_autocompile_cmd_tcc", r.overlay_autocompile_cmd_tcc);
    o.str("overlay_backend", r.overlay_backend);
    if (r.has_overlay_region_floor) o.h("overlay_region_floor", r.overlay_region_floor);
    o.hexes("overlay_native_block", r.overlay_native_block);
    o.flag("has_timing_block", r.has_timing_block);
    o.str("timing_mode", r.timing_mode);
    o.num("timing_extra_early", r.timing_extra_early);
    o.num("timing_extra_late", r.timing_extra_late);
    o.num("supersampling", r.supersampling);
    o.num("window_width", r.window_width);
    o.flag("antialiasing", r.antialiasing);
    o.num("texture_filtering", r.texture_filtering);
    o.num("fmv_filter", r.fmv_filter);
    o.num("renderer", r.renderer);
    o.flag("geometry_correction", r.geometry_correction);
    o.flag("perspective_texturing", r.perspective_texturing);
    o.flag("pgxp_cpu_mode", r.pgxp_cpu_mode_enabled);
    o.real("pgxp_tolerance", r.pgxp_tolerance_value);
    o.flag("offer_vulkan", r.offer_vulkan);
    o.flag("low_latency_input", r.low_latency_input);
    o.num("vsync", r.vsync);
    o.flag("frame_interpolation", r.frame_interpolation);
    o.num("frame_interpolation_fps", r.frame_interpolation_fps);
    o.flag("offer_frame_interpolation", r.offer_frame_interpolation);
    o.num("crt_filter", r.crt_filter);
    o.flag("scanlines", r.scanlines);
    o.real("scanline_strength", r.scanline_strength);
    o.flag("auto_skip_fmv", r.auto_skip_fmv);
    o.flag("offer_skip_fmv", r.offer_skip_fmv);
    o.num("fmv_skip_total_table", r.fmv_skip_total_table);
    o.num("fmv_skip_movie_id", r.fmv_skip_movie_id);
    o.num("fmv_skip_end_total", r.fmv_skip_end_total);
    o.flag("fmv_skip_no_xa", r.fmv_skip_no_xa);
    o.num("fmv_skip_no_xa_hold", r.fmv_skip_no_xa_hold);
    o.num("aspect_width", r.aspect_width);
    o.num("aspect_height", r.aspect_height);
    o.num("buffer_ms", r.buffer_ms);
    o.flag("spu_hq", r.spu_hq);
    if (r.has_pad_modes) {
      o.num("p1_mode", r.p1_mode);
      o.num("p2_mode", r.p2_mode);
    }
    if (r.has_p1_device) o.str("p1_device", r.p1_device);
    if (r.has_p2_device) o.str("p2_device", r.p2_device);
    o.flag("lock_mode", r.lock_mode);
    o.flag("lock_device", r.lock_device);
    if (r.has_deadzone) o.num("deadzone", r.deadzone);
    if (r.has_multitap_port) o.num("multitap_port", r.multitap_port);
    if (r.has_multitap_analog) o.flag("multitap_analog", r.multitap_analog);
    o.flag("legacy_pad_config", r.legacy_pad_config);
    if (r.has_anti_deadzone) o.num("anti_deadzone", r.anti_deadzone);
  }
  return s;
}

std::string config_json(const GameConfig& c, uint32_t hash) {
  std::string s;
  {
    Obj o(s);
    o.h("overlay_config_hash", hash);
    o.path("config_path", c.config_path);
    o.path("project_root", c.project_root);
    o.str("name", c.name);
    o.str("id", c.id);
    o.str("region", c.region);
    o.num("players", c.players);
    o.path("exe_path", c.exe_path);
    o.h("load_address", c.load_address);
    o.h("entry_pc", c.entry_pc);
    o.h("text_size", c.text_size);
    o.h("stack_base", c.stack_base);
    o.list("discs", c.discs, [](const std::filesystem::path& p) { return quote(p.generic_string()); });
    o.list("disc_serials", c.disc_serials, quote);
    if (c.has_disc_crc) o.h("disc_crc", c.disc_crc);
    o.str("disc_sha1", c.disc_sha1);
    o.flag("require_cue", c.require_cue);
    o.num("required_tracks", c.required_tracks);
    if (c.has_required_leadout_lba) o.num("required_leadout_lba", c.required_leadout_lba);
    o.str("required_disc_fp", c.required_disc_fp);
    o.list("required_disc_fps", c.required_disc_fps, quote);
    o.str("local_viewport", c.local_viewport);
    o.str("local_viewport_aspect", c.local_viewport_aspect);
    o.path("seeds_path", c.seeds_path);
    o.path("bios_thunks_path", c.bios_thunks_path);
    o.path("bios_config_path", c.bios_config_path);
    o.path("out_dir", c.out_dir);
    o.flag("strict", c.strict);
    o.str("discovery", c.discovery);
    o.str("out_stem", c.out_stem);
    o.list("patches", c.patches, [](const RecompilerPatch& p) {
      return "{\"id\":" + quote(p.id) + ",\"address\":" + hex(p.address) + ",\"expected\":" + hex(p.expected) +
             ",\"replacement\":" + hex(p.replacement) + ",\"note\":" + quote(p.note) + "}";
    });
    o.key("runtime") += runtime_json(c.runtime);
    o.hexes("sprite_tag_funcs", c.sprite_tag_funcs);
    o.h("sprite_anchor_addr", c.sprite_anchor_addr);
    o.flag("hud_sprt_squash", c.hud_sprt_squash);
    o.flag("auto_ui_squash", c.auto_ui_squash);
    o.hexes("data_shard_funcs", c.data_shard_funcs);
    o.hexes("mod_function_entry_funcs", c.mod_function_entry_funcs);
    o.hexes("hot_funcs", c.hot_funcs);
    o.flag("load_charge_batch", c.load_charge_batch);
    o.hexes("load_charge_batch_funcs", c.load_charge_batch_funcs);
    o.h("vsync_query_func", c.vsync_query_func);
    o.h("vsync_query_counter_addr", c.vsync_query_counter_addr);
    o.h("vsync_query_gpustat_ptr_addr", c.vsync_query_gpustat_ptr_addr);
    o.h("vsync_query_timer1_ptr_addr", c.vsync_query_timer1_ptr_addr);
    o.h("vsync_query_timer1_cache_addr", c.vsync_query_timer1_cache_addr);
    o.hexes("vsync_query_event_horizon_sites", c.vsync_query_event_horizon_sites);
    o.hexes("vsync_query_event_horizon_extra_sites", c.vsync_query_event_horizon_extra_sites);
    o.flag("vsync_query_event_horizon_any", c.vsync_query_event_horizon_any);
    o.hexes("cull_bias_sites", c.cull_bias_sites);
    o.hexes("cull_range_sites", c.cull_range_sites);
    o.hexes("cull_a1_sites", c.cull_a1_sites);
    o.hexes("cull_screen_x_sites", c.cull_screen_x_sites);
    o.hexes("cull_slti_sites", c.cull_slti_sites);
    o.hexes("cull_slti_lower_sites", c.cull_slti_lower_sites);
    o.hexes("cull_bltz_sites", c.cull_bltz_sites);
    o.hexes("cull_negsub_sites", c.cull_negsub_sites);
    o.hexes("cull_vxrange_sites", c.cull_vxrange_sites);
    o.hexes("cull_depth_sites", c.cull_depth_sites);
    o.hexes("cull_plane_nx_sites", c.cull_plane_nx_sites);
    o.hexes("cull_xclip_load_sites", c.cull_xclip_load_sites);
    o.hexes("cull_nclip_keep_sites", c.cull_nclip_keep_sites);
    o.hexes("cull_nclip_exact_sites", c.cull_nclip_exact_sites);
    o.hexes("cull_branch_keep_sites", c.cull_branch_keep_sites);
    o.list("cull_keep_sites", c.cull_keep_sites, [](const WidescreenCullKeepSite& k) {
      return "{\"address\":" + hex(k.address) + ",\"expected\":" + hex(k.expected) +
             ",\"result\":" + std::to_string(k.result) + "}";
    });
    o.list("cull_angle_sites", c.cull_angle_sites, [](const WidescreenAngleSite& a) {
      return "{\"address\":" + hex(a.address) + ",\"expected\":" + hex(a.expected) + "}";
    });
    o.list("aspect_cone_sites", c.aspect_cone_sites, [](const WidescreenAspectConeSite& a) {
      return "{\"address\":" + hex(a.address) + ",\"expected\":" + hex(a.expected) +
             ",\"cosine_threshold\":" + std::to_string(a.cosine_threshold) +
             ",\"object_reg\":" + std::to_string(a.object_reg) + ",\"x_reg\":" + std::to_string(a.x_reg) +
             ",\"z_reg\":" + std::to_string(a.z_reg) + ",\"y_reg\":" + std::to_string(a.y_reg) +
             ",\"queue_guard\":" + (a.queue_guard ? "true" : "false") + "}";
    });
    o.h("aspect_cone_forward_addr", c.aspect_cone_forward_addr);
    o.num("aspect_cone_object_type_offset", c.aspect_cone_object_type_offset);
    o.num("aspect_cone_object_reg", c.aspect_cone_object_reg);
    o.num("aspect_cone_x_reg", c.aspect_cone_x_reg);
    o.num("aspect_cone_z_reg", c.aspect_cone_z_reg);
    o.num("aspect_cone_y_reg", c.aspect_cone_y_reg);
    o.num("aspect_cone_hysteresis_pixels", c.aspect_cone_hysteresis_pixels);
    o.num("aspect_cone_queue_reserve", c.aspect_cone_queue_reserve);
    auto arr3 = [](const std::array<uint32_t, 3>& a) { return std::vector<uint32_t>(a.begin(), a.end()); };
    o.hexes("aspect_cone_queue_count_addrs", arr3(c.aspect_cone_queue_count_addrs));
    o.list("aspect_cone_queue_capacities", arr3(c.aspect_cone_queue_capacities),
           [](uint32_t v) { return std::to_string(v); });
    o.hexes("aspect_cone_queue_type_masks", arr3(c.aspect_cone_queue_type_masks));
    o.num("cull_guard_pixels", c.cull_guard_pixels);
    o.num("cull_activation_guard_pixels", c.cull_activation_guard_pixels);
    o.hexes("screen_w_imms", c.screen_w_imms);
    o.hexes("screen_h_imms", c.screen_h_imms);
    o.hexes("backdrop_x_sites", c.backdrop_x_sites);
    o.hexes("backdrop_unsquash_funcs", c.backdrop_unsquash_funcs);
    o.hexes("dome_call_sites", c.dome_call_sites);
    o.flag("auto_screen_x", c.auto_screen_x);
    o.flag("auto_backdrop", c.auto_backdrop);
    o.flag("full_2d", c.full_2d);
    o.flag("gte_game_mode", c.gte_game_mode);
    o.flag("precise_nclip", c.precise_nclip);
    o.h("gameplay_state_addr", c.gameplay_state_addr);
    o.hexes("gameplay_state_values", c.gameplay_state_values);
    o.flag("native_wide", c.native_wide);
    o.flag("nw_hud_corners", c.nw_hud_corners);
    o.h("nw_left_hud_packet_lo", c.nw_left_hud_packet_lo);
    o.h("nw_left_hud_packet_hi", c.nw_left_hud_packet_hi);
    o.flag("nw_backdrop", c.nw_backdrop);
    o.flag("clear_reveal", c.clear_reveal);
    o.flag("nw_flat_backdrop", c.nw_flat_backdrop);
    o.flag("nw_phase_backdrop", c.nw_phase_backdrop);
    o.flag("nw_textured_edges", c.nw_textured_edges);
    o.num("nw_textured_edge_scale", c.nw_textured_edge_scale);
    o.flag("nw_full_mirror", c.nw_full_mirror);
    o.list("signed_x_bound_sites", c.signed_x_bound_sites, [](const WidescreenSignedBoundSite& b) {
      return "{\"address\":" + hex(b.address) + ",\"expected\":" + hex(b.expected) + "}";
    });
    o.flag("widescreen_offer", c.widescreen_offer);
    o.flag("offer_vulkan", c.offer_vulkan);
    o.flag("adaptive_view", c.adaptive_view);
    o.flag("offer_ultrawide", c.offer_ultrawide);
    o.h("bg2d_count_site", c.bg2d_count_site);
    o.h("bg2d_startcol_site", c.bg2d_startcol_site);
    o.h("bg2d_startx_site", c.bg2d_startx_site);
    o.h("bg2d_stream_left_site", c.bg2d_stream_left_site);
    o.h("bg2d_stream_right_site", c.bg2d_stream_right_site);
    o.h("bg2d_bufbase_site", c.bg2d_bufbase_site);
    o.h("bg2d_cap_site", c.bg2d_cap_site);
    o.h("bg2d_layer_base", c.bg2d_layer_base);
    o.h("bg2d_ring_base", c.bg2d_ring_base);
    o.h("bg2d_map_size_addr", c.bg2d_map_size_addr);
    o.h("bg2d_layer_stride_addr", c.bg2d_layer_stride_addr);
    o.num("bg2d_ring_cols", c.bg2d_ring_cols);
    o.num("bg2d_layer_count", c.bg2d_layer_count);
    o.num("bg2d_layer_struct_stride", c.bg2d_layer_struct_stride);
    o.h("bg2d_init_func", c.bg2d_init_func);
    o.num("bg2d_packet_cap", c.bg2d_packet_cap);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: config-dump PATH/game.toml\n");
    return 2;
  }
  GameConfig config;
  try {
    config = load_game_config(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "config-dump: %s: %s\n", argv[1], e.what());
    return 1;
  }
  std::string json = config_json(config, overlay_codegen_config_hash(config));
  std::printf("%s\n", json.c_str());
  return 0;
}
