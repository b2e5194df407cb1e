// game.toml and BIOS profile readers.
#include "config/config_loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <stdexcept>

#include "config/ps1_exe_parser.h"
#include "config/toml_access.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace TessarinV4 {

using namespace toml_access;

toml::value toml_access::parse_file(const fs::path& path, const TomlLimits& limits) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!platform_read_file(path, bytes, limits.max_file_bytes, &why)) throw std::runtime_error(why);
  std::string text(bytes.begin(), bytes.end());
  const std::string refused = toml_check_bounds(text, limits);
  if (!refused.empty()) throw std::runtime_error(path.string() + ": " + refused);
  std::istringstream in(std::move(text));
  return toml::parse(in, path.string());
}

namespace {

[[noreturn]] void fail(const std::string& msg) { throw std::runtime_error(msg); }

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

uint32_t low32(int64_t v) { return uint32_t(uint64_t(v)); }

// Unsigned range test on the full 64-bit value: negatives fail every range.
bool in_range(int64_t v, uint64_t lo, uint64_t hi) { return uint64_t(v) >= lo && uint64_t(v) <= hi; }

uint32_t hex_of(const Value& v, const std::string& field) { return parse_hex(str(v), field); }

void append_hex_list(const Value& v, const std::string& field, std::vector<uint32_t>& out) {
  for (const auto& e : v.as_array()) out.push_back(hex_of(e, field));
}

void opt_bool(const Value& t, const char* key, bool& out) {
  if (const Value* v = opt(t, key)) out = boolean(*v);
}

fs::path resolve(const fs::path& root, const std::string& rel) { return fs::absolute(root / fs::path(rel)); }

uint32_t opcode(uint32_t w) { return w >> 26; }

// File-name part of a path as written; descriptions written on Windows may
// separate folders with backslashes, so both separators count.
std::string file_name_part(const std::string& text) {
  const size_t sep = text.find_last_of("/\\");
  return sep == std::string::npos ? text : text.substr(sep + 1);
}

// Reads everything of a parsed game.toml into a GameConfig.
class GameReader {
 public:
  GameReader(const Value& root, std::string path) : root_(root), P(std::move(path)) {}

  void program_block(GameConfig& c);
  void netplay_block(GameConfig& c);
  void recompiler_head(GameConfig& c, const std::string& exe_text);
  void offer_vulkan(GameConfig& c);
  void data_shards(GameConfig& c);
  void recompiler_funcs(GameConfig& c);
  void vsync_query(GameConfig& c);
  void widescreen_plain(GameConfig& c);
  void widescreen_cull(GameConfig& c);
  void widescreen_tail(GameConfig& c);

  std::string exe_text;  // `exe` (or `rom`) as written

 private:
  const Value& root_;
  const std::string P;  // error prefix: absolute path of game.toml
  const Value* ws() const { return opt(root_, "widescreen"); }
};

void GameReader::program_block(GameConfig& c) {
  const Value* prog = opt(root_, "game");
  if (!prog) prog = opt(root_, "program");
  if (!prog) fail(fmt::format("{}: missing [game] (or [program]) block", P));
  const Value& g = *prog;
  (void)g.as_table();
  c.name = str(req(g, "name"));
  if (const Value* v = opt(g, "id")) c.id = str(*v);
  if (const Value* v = opt(g, "region")) c.region = str(*v);
  if (const Value* v = opt(g, "players")) c.players = int32_t(low32(int64(*v)));
  const Value* exe = opt(g, "exe");
  if (!exe) exe = opt(g, "rom");
  if (!exe) fail(fmt::format("{}: [game] missing 'exe' or 'rom' field", P));
  exe_text = str(*exe);
  c.exe_path = resolve(c.project_root, exe_text);

  const Value* k_load = opt(g, "load_address");
  const Value* k_entry = opt(g, "entry_pc");
  const Value* k_text = opt(g, "text_size");
  const Value* k_stack = opt(g, "stack_base");
  bool detected = false;
  uint32_t d_load = 0, d_entry = 0, d_text = 0, d_stack = 0;
  if (!k_load || !k_entry || !k_text || !k_stack) {
    std::string ignored;
    if (auto exe_rec = Tessarin::PS1ExeParser::parse_file(c.exe_path, ignored)) {
      detected = true;
      d_load = exe_rec->header.load_address;
      d_entry = exe_rec->header.entry_pc;
      d_text = uint32_t((uint64_t(exe_rec->header.text_size) + 0xFFF) & ~uint64_t(0xFFF));
      d_stack = exe_rec->header.saved_sp;
    }
  }
  if (k_load)
    c.load_address = hex_of(*k_load, "game.load_address");
  else if (detected)
    c.load_address = d_load;
  else
    fail("game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header");
  if (k_entry)
    c.entry_pc = hex_of(*k_entry, "game.entry_pc");
  else
    c.entry_pc = detected ? d_entry : c.load_address;
  if (k_text)
    c.text_size = hex_of(*k_text, "game.text_size");
  else if (detected)
    c.text_size = d_text;
  else
    fail("game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header");
  if (k_stack)
    c.stack_base = hex_of(*k_stack, "game.stack_base");
  else
    c.stack_base = (detected && d_stack != 0) ? d_stack : 0x801FFFF0u;

  if (const Value* v = opt(g, "discs")) {
    for (const auto& e : v->as_array()) c.discs.push_back(resolve(c.project_root, str(e)));
  } else if (const Value* d = opt(g, "disc")) {
    c.discs.push_back(resolve(c.project_root, str(*d)));
  }
  if (const Value* v = opt(g, "disc_serials"))
    for (const auto& e : v->as_array()) c.disc_serials.push_back(str(e));
  if (const Value* v = opt(g, "disc_crc")) {
    c.has_disc_crc = true;
    c.disc_crc = hex_of(*v, "game.disc_crc");
  }
  if (const Value* v = opt(g, "disc_sha1")) c.disc_sha1 = lower(str(*v));
}

void GameReader::netplay_block(GameConfig& c) {
  const Value* np = opt(root_, "netplay");
  if (!np) return;
  const Value& t = *np;
  opt_bool(t, "require_cue", c.require_cue);
  if (const Value* v = opt(t, "required_tracks")) c.required_tracks = int32_t(low32(int64(*v)));
  if (const Value* v = opt(t, "required_leadout_lba")) {
    c.required_leadout_lba = low32(int64(*v));
    c.has_required_leadout_lba = true;
  }
  if (const Value* v = opt(t, "required_disc_fp")) c.required_disc_fp = lower(str(*v));
  if (const Value* v = opt(t, "required_disc_fps"))
    for (const auto& e : v->as_array()) c.required_disc_fps.push_back(lower(str(e)));
  if (const Value* v = opt(t, "local_viewport")) c.local_viewport = lower(str(*v));
  if (const Value* v = opt(t, "local_viewport_aspect")) c.local_viewport_aspect = lower(str(*v));
  if (!c.local_viewport.empty() && c.local_viewport != "vertical_split")
    fail(fmt::format("[netplay] local_viewport must be \"vertical_split\", got '{}'", c.local_viewport));
  const std::string& a = c.local_viewport_aspect;
  if (!a.empty()) {
    if (a != "16:9" && a != "21:9" && a != "adaptive")
      fail(fmt::format("[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", or \"adaptive\", got '{}'", a));
    if (c.local_viewport.empty()) fail("[netplay] local_viewport_aspect requires local_viewport");
  }
}

void GameReader::recompiler_head(GameConfig& c, const std::string& exe) {
  const Value* rc = opt(root_, "recompiler");
  if (!rc) fail(fmt::format("{}: missing [recompiler] block", P));
  const Value& r = *rc;
  const Value* seeds = opt(r, "seeds");
  if (!seeds) fail(fmt::format("{}: [recompiler] missing 'seeds' field", P));
  c.seeds_path = resolve(c.project_root, str(*seeds));
  if (const Value* v = opt(r, "bios_thunks")) c.bios_thunks_path = resolve(c.project_root, str(*v));
  if (const Value* v = opt(r, "bios_config")) c.bios_config_path = resolve(c.project_root, str(*v));
  c.out_dir = resolve(c.project_root, "generated");
  if (const Value* v = opt(r, "out_dir")) c.out_dir = resolve(c.project_root, str(*v));
  opt_bool(r, "strict", c.strict);
  if (const Value* v = opt(r, "discovery")) {
    c.discovery = str(*v);
    if (c.discovery != "whole-image" && c.discovery != "reachable")
      fail(fmt::format("{}: [recompiler].discovery must be 'whole-image' or 'reachable'", P));
  }
  if (const Value* v = opt(r, "out_stem"))
    c.out_stem = str(*v);
  else
    c.out_stem = derive_out_stem(file_name_part(exe));

  if (const Value* pv = opt(r, "patch")) {
    std::set<std::string> ids;
    std::set<uint32_t> phys;
    for (const auto& e : pv->as_array()) {
      RecompilerPatch p;
      p.id = str(req(e, "id"));
      p.address = hex_of(req(e, "address"), "recompiler.patch.address");
      p.expected = hex_of(req(e, "expected"), "recompiler.patch.expected");
      p.replacement = hex_of(req(e, "replacement"), "recompiler.patch.replacement");
      if (const Value* n = opt(e, "note")) p.note = str(*n);
      if (p.id.empty()) fail("recompiler.patch.id must not be empty");
      if (p.address % 4 != 0)
        fail(fmt::format("{}: recompiler patch '{}' address 0x{:08X} is not instruction-aligned", P, p.id, p.address));
      if (!ids.insert(p.id).second) fail(fmt::format("{}: duplicate [[recompiler.patch]] id '{}'", P, p.id));
      const uint32_t ph = p.address & 0x1FFFFFFFu;
      if (!phys.insert(ph).second)
        fail(fmt::format(
            "{}: duplicate [[recompiler.patch]] physical address 0x{:08X} (KUSEG/KSEG aliases are one site)", P, ph));
      c.patches.push_back(std::move(p));
    }
  }
}

void GameReader::offer_vulkan(GameConfig& c) {
  if (const Value* v = opt(root_, "video")) opt_bool(*v, "offer_vulkan", c.offer_vulkan);
}

void GameReader::data_shards(GameConfig& c) {
  if (const Value* t = opt(root_, "data_shards"))
    if (const Value* v = opt(*t, "funcs")) append_hex_list(*v, "data_shards.funcs", c.data_shard_funcs);
}

void GameReader::recompiler_funcs(GameConfig& c) {
  const Value& r = req(root_, "recompiler");
  if (const Value* v = opt(r, "mod_function_entry_funcs"))
    append_hex_list(*v, "recompiler.mod_function_entry_funcs", c.mod_function_entry_funcs);
  if (const Value* v = opt(r, "hot_funcs")) append_hex_list(*v, "recompiler.hot_funcs", c.hot_funcs);
  opt_bool(r, "load_charge_batch", c.load_charge_batch);
  if (const Value* v = opt(r, "load_charge_batch_funcs"))
    append_hex_list(*v, "recompiler.load_charge_batch_funcs", c.load_charge_batch_funcs);
  if (c.load_charge_batch && c.load_charge_batch_funcs.empty()) c.load_charge_batch_funcs = c.hot_funcs;
}

void GameReader::vsync_query(GameConfig& c) {
  const Value* la = opt(root_, "load_accel");
  if (!la) return;
  const Value* vq = opt(*la, "vsync_query");
  if (!vq) return;
  const Value& t = *vq;
  static const char* const keys[5] = {"func", "counter_addr", "gpustat_ptr_addr", "timer1_ptr_addr",
                                      "timer1_cache_addr"};
  int present = 0;
  for (const char* k : keys) present += opt(t, k) != nullptr;
  if (present == 0) return;
  if (present != 5)
    fail(fmt::format("{}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, timer1_ptr_addr, and "
                     "timer1_cache_addr must be set together",
                     P));
  uint32_t* outs[5] = {&c.vsync_query_func, &c.vsync_query_counter_addr, &c.vsync_query_gpustat_ptr_addr,
                       &c.vsync_query_timer1_ptr_addr, &c.vsync_query_timer1_cache_addr};
  for (int i = 0; i < 5; i++) *outs[i] = hex_of(req(t, keys[i]), std::string("load_accel.vsync_query.") + keys[i]);
  if (const Value* v = opt(t, "event_horizon_sites"))
    append_hex_list(*v, "load_accel.vsync_query.event_horizon_sites", c.vsync_query_event_horizon_sites);
  if (const Value* v = opt(t, "event_horizon_extra_sites"))
    append_hex_list(*v, "load_accel.vsync_query.event_horizon_extra_sites", c.vsync_query_event_horizon_extra_sites);
  opt_bool(t, "event_horizon_any", c.vsync_query_event_horizon_any);
}

void GameReader::widescreen_plain(GameConfig& c) {
  const Value* wsv = ws();
  if (!wsv) return;
  const Value& w = *wsv;
  (void)w.as_table();
  if (const Value* v = opt(w, "sprite_tag_funcs")) append_hex_list(*v, "widescreen.sprite_tag_funcs", c.sprite_tag_funcs);
  const Value* anchor = opt(w, "sprite_anchor_addr");
  if (anchor) c.sprite_anchor_addr = hex_of(*anchor, "widescreen.sprite_anchor_addr");
  if (!c.sprite_tag_funcs.empty() && (!anchor || c.sprite_anchor_addr == 0))
    fail(fmt::format("{}: [widescreen] sprite_tag_funcs requires sprite_anchor_addr", P));
  opt_bool(w, "hud_sprt_squash", c.hud_sprt_squash);
  opt_bool(w, "auto_ui_squash", c.auto_ui_squash);
  opt_bool(w, "full_2d", c.full_2d);
  opt_bool(w, "gte_game_mode", c.gte_game_mode);
  opt_bool(w, "precise_nclip", c.precise_nclip);
  const Value* gsa = opt(w, "gameplay_state_addr");
  const Value* gsv = opt(w, "gameplay_state_values");
  if ((gsa != nullptr) != (gsv != nullptr))
    fail(fmt::format("{}: [widescreen] gameplay_state_addr and gameplay_state_values must be set together", P));
  if (gsa) {
    c.gameplay_state_addr = hex_of(*gsa, "widescreen.gameplay_state_addr");
    append_hex_list(*gsv, "widescreen.gameplay_state_values", c.gameplay_state_values);
    if (c.gameplay_state_values.empty())
      fail(fmt::format("{}: [widescreen] gameplay_state_values must not be empty", P));
  }
  opt_bool(w, "native_wide", c.native_wide);
  opt_bool(w, "nw_hud_corners", c.nw_hud_corners);
  const Value* lo = opt(w, "nw_left_hud_packet_lo");
  const Value* hi = opt(w, "nw_left_hud_packet_hi");
  if ((lo != nullptr) != (hi != nullptr))
    fail(fmt::format("{}: [widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together", P));
  if (lo) {
    c.nw_left_hud_packet_lo = hex_of(*lo, "widescreen.nw_left_hud_packet_lo");
    c.nw_left_hud_packet_hi = hex_of(*hi, "widescreen.nw_left_hud_packet_hi");
    if (!(c.nw_left_hud_packet_lo < c.nw_left_hud_packet_hi))
      fail(fmt::format("{}: [widescreen] nw_left_hud_packet range is empty or reversed", P));
  }
  opt_bool(w, "nw_backdrop", c.nw_backdrop);
  opt_bool(w, "clear_reveal", c.clear_reveal);
  opt_bool(w, "nw_flat_backdrop", c.nw_flat_backdrop);
  opt_bool(w, "nw_phase_backdrop", c.nw_phase_backdrop);
  opt_bool(w, "nw_textured_edges", c.nw_textured_edges);
  if (const Value* v = opt(w, "nw_textured_edge_scale")) {
    const int64_t s = int64(*v);
    if (s != 0 && !(s >= 100 && s <= 400))
      fail(fmt::format("{}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]", P));
    c.nw_textured_edge_scale = int32_t(s);
  }
  opt_bool(w, "nw_full_mirror", c.nw_full_mirror);
  if (const Value* sb = opt(w, "signed_x_bound")) {
    std::set<uint32_t> seen;
    for (const auto& e : sb->as_array()) {
      WidescreenSignedBoundSite s;
      s.address = hex_of(req(e, "address"), "widescreen.signed_x_bound.address");
      s.expected = hex_of(req(e, "expected"), "widescreen.signed_x_bound.expected");
      if (opcode(s.expected) != 0x0F) fail(fmt::format("{}: [[widescreen.signed_x_bound]] expected must be LUI", P));
      if (!seen.insert(s.address & 0x1FFFFFFFu).second)
        fail(fmt::format("{}: duplicate [[widescreen.signed_x_bound]] address 0x{:08X}", P, s.address));
      c.signed_x_bound_sites.push_back(s);
    }
  }
  opt_bool(w, "offer", c.widescreen_offer);
  opt_bool(w, "offer_ultrawide", c.offer_ultrawide);
  opt_bool(w, "adaptive_view", c.adaptive_view);
}

void GameReader::widescreen_cull(GameConfig& c) {
  const Value* wsv = ws();
  if (!wsv) return;
  const Value* cv = opt(*wsv, "cull");
  if (!cv) return;
  const Value& t = *cv;
  (void)t.as_table();

  auto hex_list = [&](const char* key, std::vector<uint32_t>& out) {
    if (const Value* v = opt(t, key)) append_hex_list(*v, fmt::format("widescreen.cull.{}", key), out);
  };
  const std::pair<const char*, std::vector<uint32_t>*> lists[] = {
      {"bias_sites", &c.cull_bias_sites},         {"range_sites", &c.cull_range_sites},
      {"a1_sites", &c.cull_a1_sites},             {"screen_x_sites", &c.cull_screen_x_sites},
      {"slti_sites", &c.cull_slti_sites},         {"slti_lower_sites", &c.cull_slti_lower_sites},
      {"bltz_sites", &c.cull_bltz_sites},         {"negsub_sites", &c.cull_negsub_sites},
      {"vxrange_sites", &c.cull_vxrange_sites},   {"depth_sites", &c.cull_depth_sites},
      {"plane_nx_sites", &c.cull_plane_nx_sites}, {"xclip_load_sites", &c.cull_xclip_load_sites},
      {"nclip_keep_sites", &c.cull_nclip_keep_sites}, {"nclip_exact_sites", &c.cull_nclip_exact_sites},
      {"branch_keep_sites", &c.cull_branch_keep_sites},
  };
  for (const auto& [key, out] : lists) hex_list(key, *out);

  if (const Value* kv = opt(t, "keep")) {
    std::set<uint32_t> seen;
    for (const auto& e : kv->as_array()) {
      WidescreenCullKeepSite s;
      s.address = hex_of(req(e, "address"), "widescreen.cull.keep.address");
      s.expected = hex_of(req(e, "expected"), "widescreen.cull.keep.expected");
      const int64_t result = int64(req(e, "result"));
      const uint32_t op = opcode(s.expected), fn = s.expected & 0x3F;
      const bool ok = op == 0x0A || op == 0x0B || (op == 0 && (fn == 0x2A || fn == 0x2B));
      if (!ok) fail(fmt::format("{}: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU", P));
      if (result != 0 && result != 1) fail(fmt::format("{}: [[widescreen.cull.keep]] result must be 0 or 1", P));
      s.result = int32_t(result);
      if (!seen.insert(s.address & 0x1FFFFFFFu).second)
        fail(fmt::format("{}: duplicate [[widescreen.cull.keep]] address 0x{:08X}", P, s.address));
      c.cull_keep_sites.push_back(s);
    }
  }

  if (const Value* av = opt(t, "angle")) {
    std::set<uint32_t> seen;
    for (const auto& e : av->as_array()) {
      WidescreenAngleSite s;
      s.address = hex_of(req(e, "address"), "widescreen.cull.angle.address");
      s.expected = hex_of(req(e, "expected"), "widescreen.cull.angle.expected");
      const uint32_t op = opcode(s.expected), rs = (s.expected >> 21) & 31, imm = s.expected & 0xFFFF;
      if (!((op == 0x08 || op == 0x09) && rs == 0 && imm >= 1 && imm <= 1023))
        fail(fmt::format("{}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]",
                         P));
      if (s.address % 4 != 0)
        fail(fmt::format("{}: cull-angle address 0x{:08X} is not instruction-aligned", P, s.address));
      if (!seen.insert(s.address & 0x1FFFFFFFu).second)
        fail(fmt::format("{}: duplicate cull-angle address 0x{:08X}", P, s.address));
      c.cull_angle_sites.push_back(s);
    }
  }

  if (const Value* acv = opt(t, "aspect_cone")) {
    const Value& a = *acv;
    const std::string tag = "[widescreen.cull.aspect_cone]";
    c.aspect_cone_forward_addr = hex_of(req(a, "forward_addr"), "widescreen.cull.aspect_cone.forward_addr");
    const int64_t type_off = int64(req(a, "object_type_offset"));
    const int64_t regs[4] = {int64(req(a, "object_reg")), int64(req(a, "x_reg")), int64(req(a, "z_reg")),
                             int64(req(a, "y_reg"))};
    auto lenient_int = [&](const char* key) -> int64_t {
      const Value* v = opt(a, key);
      return (v && v->is_integer()) ? v->as_integer() : 0;
    };
    const int64_t hyst = lenient_int("hysteresis_pixels");
    const int64_t reserve = lenient_int("queue_reserve");
    if (!in_range(type_off, 0, 65535)) fail(fmt::format("{}: {} object_type_offset must be in [0, 65535]", P, tag));
    for (int64_t r : regs)
      if (!in_range(r, 0, 31)) fail(fmt::format("{}: {} register indices must be in [0, 31]", P, tag));
    if (!in_range(hyst, 0, 256) || !in_range(reserve, 0, 256))
      fail(fmt::format("{}: {} hysteresis_pixels and queue_reserve must be in [0, 256]", P, tag));
    if (c.aspect_cone_forward_addr & 1) fail(fmt::format("{}: {} forward_addr must be halfword-aligned", P, tag));
    c.aspect_cone_object_type_offset = uint32_t(type_off);
    c.aspect_cone_object_reg = int32_t(regs[0]);
    c.aspect_cone_x_reg = int32_t(regs[1]);
    c.aspect_cone_z_reg = int32_t(regs[2]);
    c.aspect_cone_y_reg = int32_t(regs[3]);
    c.aspect_cone_hysteresis_pixels = uint32_t(hyst);
    c.aspect_cone_queue_reserve = uint32_t(reserve);

    auto exactly_three = [&](const char* key) {
      fail(fmt::format("{}: {} {} must contain exactly three values", P, tag, key));
    };
    auto triple = [&](const char* key, std::array<uint32_t, 3>& out) {
      const Value& v = req(a, key);
      if (!v.is_array() || v.as_array().size() != 3) exactly_three(key);
      for (size_t i = 0; i < 3; i++) {
        const Value& e = v.as_array()[i];
        if (!e.is_string()) exactly_three(key);
        out[i] = parse_hex(str(e), fmt::format("widescreen.cull.aspect_cone.{}", key));
      }
    };
    triple("queue_count_addrs", c.aspect_cone_queue_count_addrs);
    int64_t caps[3];
    {
      const Value& v = req(a, "queue_capacities");
      if (!v.is_array() || v.as_array().size() != 3) exactly_three("queue_capacities");
      for (size_t i = 0; i < 3; i++) {
        const Value& e = v.as_array()[i];
        if (!e.is_integer()) exactly_three("queue_capacities");
        caps[i] = e.as_integer();
        if (caps[i] < 0) fail(fmt::format("{}: {} {} values must be non-negative", P, tag, "queue_capacities"));
      }
    }
    triple("queue_type_masks", c.aspect_cone_queue_type_masks);
    const auto& masks = c.aspect_cone_queue_type_masks;
    for (int i = 0; i < 3; i++) {
      if (c.aspect_cone_queue_count_addrs[i] & 1)
        fail(fmt::format("{}: {} queue_count_addrs values must be halfword-aligned", P, tag));
      if (!(caps[i] >= 1 && caps[i] <= 32767))
        fail(fmt::format("{}: {} queue_capacities values must be in [1, 32767]", P, tag));
      if (!(reserve < caps[i]))
        fail(fmt::format("{}: {} queue_reserve must be smaller than every queue capacity", P, tag));
      if ((i == 1 && (masks[1] & masks[0]) != 0) || (i == 2 && (masks[2] & (masks[0] | masks[1])) != 0))
        fail(fmt::format("{}: {} queue_type_masks must not overlap", P, tag));
      c.aspect_cone_queue_capacities[i] = uint32_t(caps[i]);
    }
    const Value* sites = opt(a, "sites");
    if (!sites || sites->as_array().empty())
      fail(fmt::format("{}: {} requires at least one [[...sites]] entry", P, tag));
    std::set<uint32_t> seen;
    for (const auto& e : sites->as_array()) {
      WidescreenAspectConeSite s;
      s.address = hex_of(req(e, "address"), "widescreen.cull.aspect_cone.sites.address");
      s.expected = hex_of(req(e, "expected"), "widescreen.cull.aspect_cone.sites.expected");
      bool has_default = false;
      int64_t threshold = 0;
      if ((s.expected & 0xFC0007FFu) == 0x0000002Au) {
        has_default = false;  // SLT compares registers: the threshold must be given
      } else if (opcode(s.expected) == 0x0A) {
        has_default = true;
        threshold = s.expected & 0xFFFF;
      } else {
        fail(fmt::format("{}: [[widescreen.cull.aspect_cone.sites]] expected must be signed SLTI or SLT", P));
      }
      if (const Value* v = opt(e, "cosine_threshold"); v && v->is_integer()) {
        has_default = true;
        threshold = v->as_integer();
      }
      if (!has_default || threshold < 1 || threshold > 1023)
        fail(fmt::format(
            "{}: [[widescreen.cull.aspect_cone.sites]] cosine_threshold must be in [1, 1023] (and is required for SLT)",
            P));
      s.cosine_threshold = int32_t(threshold);
      auto reg = [&](const char* key, int32_t def) -> int32_t {
        const Value* v = opt(e, key);
        if (!v) return def;
        const int64_t r = int64(*v);
        if (!in_range(r, 0, 31))
          fail(fmt::format("{}: [[widescreen.cull.aspect_cone.sites]] {} must be in [0, 31]", P, key));
        return int32_t(r);
      };
      s.object_reg = reg("object_reg", c.aspect_cone_object_reg);
      s.x_reg = reg("x_reg", c.aspect_cone_x_reg);
      s.z_reg = reg("z_reg", c.aspect_cone_z_reg);
      s.y_reg = reg("y_reg", c.aspect_cone_y_reg);
      const Value* qg = opt(e, "queue_guard");
      s.queue_guard = (qg && qg->is_boolean()) ? qg->as_boolean() : true;
      if (s.address % 4 != 0)
        fail(fmt::format("{}: aspect-cone address 0x{:08X} is not instruction-aligned", P, s.address));
      if (!seen.insert(s.address & 0x1FFFFFFFu).second)
        fail(fmt::format("{}: duplicate aspect-cone address 0x{:08X}", P, s.address));
      c.aspect_cone_sites.push_back(s);
    }
  }

  if (const Value* v = opt(t, "guard_pixels")) {
    const int64_t g = int64(*v);
    if (!in_range(g, 0, 256)) fail(fmt::format("{}: [widescreen.cull] guard_pixels must be in [0, 256]", P));
    c.cull_guard_pixels = uint32_t(g);
  }
  if (const Value* v = opt(t, "activation_guard_pixels")) {
    const int64_t g = int64(*v);
    if (!in_range(g, 0, 256))
      fail(fmt::format("{}: [widescreen.cull] activation_guard_pixels must be in [0, 256]", P));
    c.cull_activation_guard_pixels = uint32_t(g);
  }
  if (opt(t, "screen_w_imms")) {
    c.screen_w_imms.clear();
    hex_list("screen_w_imms", c.screen_w_imms);
  }
  if (opt(t, "screen_h_imms")) {
    c.screen_h_imms.clear();
    hex_list("screen_h_imms", c.screen_h_imms);
  }
  opt_bool(t, "auto_screen_x", c.auto_screen_x);
  opt_bool(t, "auto_backdrop", c.auto_backdrop);
}

void GameReader::widescreen_tail(GameConfig& c) {
  const Value* wsv = ws();
  if (!wsv) return;
  if (const Value* bv = opt(*wsv, "bg2d")) {
    const Value& b = *bv;
    (void)b.as_table();
    auto hex0 = [&](const char* key, uint32_t def) -> uint32_t {
      const Value* v = opt(b, key);
      return v ? hex_of(*v, fmt::format("widescreen.bg2d.{}", key)) : def;
    };
    auto positive = [&](const char* key, uint32_t def) -> uint32_t {
      const Value* v = opt(b, key);
      if (!v) return def;
      const int64_t n = int64(*v);
      if (!(n >= 1 && n <= int64_t(0xFFFFFFFF)))
        fail(fmt::format("widescreen.bg2d.{} must be a positive 32-bit integer", key));
      return uint32_t(n);
    };
    c.bg2d_count_site = hex0("count_site", 0);
    c.bg2d_startcol_site = hex0("startcol_site", 0);
    c.bg2d_startx_site = hex0("startx_site", 0);
    c.bg2d_stream_left_site = hex0("stream_left_site", 0);
    c.bg2d_stream_right_site = hex0("stream_right_site", 0);
    c.bg2d_bufbase_site = hex0("bufbase_site", 0);
    c.bg2d_cap_site = hex0("cap_site", 0);
    c.bg2d_layer_base = hex0("layer_base", c.bg2d_layer_base);
    c.bg2d_ring_base = hex0("ring_base", c.bg2d_ring_base);
    c.bg2d_map_size_addr = hex0("map_size_addr", c.bg2d_map_size_addr);
    c.bg2d_layer_stride_addr = hex0("layer_stride_addr", c.bg2d_layer_stride_addr);
    c.bg2d_ring_cols = positive("ring_cols", c.bg2d_ring_cols);
    c.bg2d_layer_count = positive("layer_count", c.bg2d_layer_count);
    c.bg2d_layer_struct_stride = positive("layer_struct_stride", c.bg2d_layer_struct_stride);
    c.bg2d_packet_cap = positive("packet_cap", c.bg2d_packet_cap);
    if ((c.bg2d_ring_cols & (c.bg2d_ring_cols - 1)) != 0) fail("widescreen.bg2d.ring_cols must be a power of two");
    c.bg2d_init_func = hex0("init_func", 0);
  }
  if (const Value* bv = opt(*wsv, "backdrop")) {
    if (const Value* v = opt(*bv, "x_sites")) append_hex_list(*v, "widescreen.backdrop.x_sites", c.backdrop_x_sites);
    if (const Value* v = opt(*bv, "unsquash_funcs"))
      append_hex_list(*v, "widescreen.backdrop.unsquash_funcs", c.backdrop_unsquash_funcs);
  }
  if (const Value* dv = opt(*wsv, "dome"))
    if (const Value* v = opt(*dv, "call_sites")) append_hex_list(*v, "widescreen.dome.call_sites", c.dome_call_sites);
}

// ---- [localization], [runtime], [tolvane_timing], [video], [audio], [controller]

void read_route(const Value& t, const std::string& label, std::vector<RuntimeConfig::WarmCdRoute>& routes) {
  (void)t.as_table();
  const Value* arm = opt(t, "arm_lba");
  const Value* lbas = opt(t, "lbas");
  if (!arm || !lbas) fail(label + " arm_lba and lbas are required");
  RuntimeConfig::WarmCdRoute r;
  const int64_t a = int64(*arm);
  if (!in_range(a, 0, 0x7FFFFFFF)) fail(fmt::format("{} arm_lba out of range: {}", label, a));
  r.arm_lba = uint32_t(a);
  const auto& arr = lbas->as_array();
  if (arr.empty() || arr.size() > 64) fail(label + " lbas must contain 1..64 entries");
  for (const auto& e : arr) {
    const int64_t l = int64(e);
    if (!in_range(l, 0, 0x7FFFFFFF)) fail(fmt::format("{} LBA out of range: {}", label, l));
    r.lbas.push_back(uint32_t(l));
  }
  if (const Value* v = opt(t, "instant_max_per_frame")) {
    const int64_t n = int64(*v);
    if (!in_range(n, 1, 4096)) fail(fmt::format("{} instant_max_per_frame out of range (1..4096): {}", label, n));
    r.instant_max_per_frame = uint32_t(n);
  }
  for (const auto& o : routes)
    if (o.arm_lba == r.arm_lba && o.lbas.front() == r.lbas.front())
      fail(fmt::format("{} duplicates route arm {} / first LBA {}", label, r.arm_lba, r.lbas.front()));
  routes.push_back(std::move(r));
}

void check_persist_dir(const std::string& s) {
  const char* name = "runtime.overlay_capture_persist_dir";
  if (s.find('\0') != std::string::npos) fail(fmt::format("{} must not contain a NUL byte", name));
  const bool drive = s.size() >= 2 && s[1] == ':' && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
  if (!s.empty() && (s[0] == '/' || s[0] == '\\' || drive)) fail(fmt::format("{} must be project-relative", name));
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); i++) {
    if (i == s.size() || s[i] == '/' || s[i] == '\\') {
      if (s.compare(start, i - start, "..") == 0 && i - start == 2)
        fail(fmt::format("{} must stay inside the project", name));
      start = i + 1;
    }
  }
}

void read_video(const Value& v, RuntimeConfig& r) {
  if (const Value* x = opt(v, "supersampling")) {
    const int64_t n = int64(*x);
    if (!in_range(n, 1, 4)) fail(fmt::format("[video] supersampling out of range (1..4): {}", n));
    r.supersampling = uint32_t(n);
  }
  if (const Value* x = opt(v, "window_width")) {
    const int64_t n = int64(*x);
    if (!in_range(n, 640, 7680)) fail(fmt::format("[video] window_width out of range (640..7680): {}", n));
    r.window_width = uint32_t(n);
  }
  opt_bool(v, "antialiasing", r.antialiasing);
  if (const Value* x = opt(v, "texture_filtering")) {
    const std::string& s = str(*x);
    if (s == "nearest") r.texture_filtering = 0;
    else if (s == "bilinear") r.texture_filtering = 1;
    else fail(fmt::format("[video] texture_filtering must be \"nearest\" or \"bilinear\": {}", s));
  }
  if (const Value* x = opt(v, "fmv_filter")) {
    const std::string& s = str(*x);
    if (s == "nearest") r.fmv_filter = 0;
    else if (s == "bilinear") r.fmv_filter = 1;
    else if (s == "sharp") r.fmv_filter = 2;
    else if (s == "bicubic") r.fmv_filter = 3;
    else fail(fmt::format("[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": {}", s));
  }
  if (const Value* x = opt(v, "renderer")) {
    const std::string& s = str(*x);
    if (s == "software") r.renderer = 0;
    else if (s == "opengl") r.renderer = 1;
    else if (s == "vulkan") r.renderer = 2;
    else fail(fmt::format("[video] renderer must be \"software\", \"opengl\" or \"vulkan\": {}", s));
  }
  opt_bool(v, "offer_vulkan", r.offer_vulkan);
  opt_bool(v, "geometry_correction", r.geometry_correction);
  opt_bool(v, "perspective_texturing", r.perspective_texturing);
  opt_bool(v, "pgxp_cpu_mode", r.pgxp_cpu_mode_enabled);
  if (const Value* x = opt(v, "pgxp_tolerance")) r.pgxp_tolerance_value = floating(*x);
  if (const Value* x = opt(v, "crt_filter")) {
    const std::string& s = str(*x);
    if (s == "raw") r.crt_filter = 0;
    else if (s == "crt") r.crt_filter = 1;
    else if (s == "composite") r.crt_filter = 2;
    else if (s == "trinitron") r.crt_filter = 3;
    else fail(fmt::format("[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": {}", s));
  }
  opt_bool(v, "scanlines", r.scanlines);
  if (const Value* x = opt(v, "scanline_strength")) {
    const double d = floating(*x);
    r.scanline_strength = d < 0.0 ? 0.0 : (d > 1.0 ? 1.0 : d);
  }
  opt_bool(v, "auto_skip_fmv", r.auto_skip_fmv);
  opt_bool(v, "offer_skip_fmv", r.offer_skip_fmv);
  if (const Value* x = opt(v, "fmv_skip_total_table")) r.fmv_skip_total_table = low32(int64(*x));
  if (const Value* x = opt(v, "fmv_skip_movie_id")) r.fmv_skip_movie_id = low32(int64(*x));
  if (const Value* x = opt(v, "fmv_skip_end_total")) r.fmv_skip_end_total = low32(int64(*x));
  opt_bool(v, "fmv_skip_no_xa", r.fmv_skip_no_xa);
  if (const Value* x = opt(v, "fmv_skip_no_xa_hold")) {
    const int64_t n = int64(*x);
    if (!in_range(n, 4, 3600)) fail("[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks");
    r.fmv_skip_no_xa_hold = uint32_t(n);
  }
  opt_bool(v, "low_latency_input", r.low_latency_input);
  if (const Value* x = opt(v, "vsync")) {
    const std::string& s = str(*x);
    if (s == "on" || s == "vsync") r.vsync = 1;
    else if (s == "off" || s == "immediate") r.vsync = 0;
    else if (s == "adaptive") r.vsync = -1;
    else fail(fmt::format("[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\": {}", s));
  }
  opt_bool(v, "frame_interpolation", r.frame_interpolation);
  if (const Value* x = opt(v, "frame_interpolation_fps")) {
    const int64_t n = int64(*x);
    if (n != 0 && !(n >= 90 && n <= INT32_MAX)) fail("[video] frame_interpolation_fps must be 0 (display) or >= 90");
    r.frame_interpolation_fps = int32_t(n);
  }
  opt_bool(v, "offer_frame_interpolation", r.offer_frame_interpolation);
  if (const Value* x = opt(v, "aspect_ratio")) {
    const std::string& s = str(*x);
    int w = 0, h = 0;
    if (!parse_aspect_ratio(s, w, h))
      fail(fmt::format("[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. "
                       "\"4:3\", \"16:9\"): {}",
                       s));
    r.aspect_width = w;
    r.aspect_height = h;
  }
}

void read_controller(const Value& t, RuntimeConfig& r) {
  auto analog = [&](const char* key, int32_t* a, int32_t* b) {
    if (const Value* v = opt(t, key)) {
      const int32_t m = boolean(*v) ? 1 : 2;
      if (a) *a = m;
      if (b) *b = m;
      r.has_pad_modes = true;
    }
  };
  auto mode = [&](const char* key, int32_t* a, int32_t* b) {
    if (const Value* v = opt(t, key)) {
      const int32_t m = pad_mode_from_string(str(*v), 1);
      if (a) *a = m;
      if (b) *b = m;
      r.has_pad_modes = true;
    }
  };
  analog("default_analog", &r.p1_mode, &r.p2_mode);
  analog("p1_analog", &r.p1_mode, nullptr);
  analog("p2_analog", &r.p2_mode, nullptr);
  mode("default_mode", &r.p1_mode, &r.p2_mode);
  mode("p1_mode", &r.p1_mode, nullptr);
  mode("p2_mode", &r.p2_mode, nullptr);
  if (const Value* v = opt(t, "p1_device")) {
    r.p1_device = str(*v);
    r.has_p1_device = !r.p1_device.empty();
  }
  if (const Value* v = opt(t, "p2_device")) {
    r.p2_device = str(*v);
    r.has_p2_device = !r.p2_device.empty();
  }
  opt_bool(t, "lock_mode", r.lock_mode);
  opt_bool(t, "lock_device", r.lock_device);
  if (const Value* v = opt(t, "deadzone")) {
    const int64_t n = int64(*v);
    if (!in_range(n, 0, 32767)) fail(fmt::format("[controller] deadzone out of range (0..32767): {}", n));
    r.deadzone = uint32_t(n);
    r.has_deadzone = true;
  }
  if (const Value* v = opt(t, "multitap_port")) {
    const int64_t n = int64(*v);
    if (n != 1 && n != 2) fail(fmt::format("[controller] multitap_port must be 1 or 2, got {}", n));
    r.multitap_port = uint32_t(n);
    r.has_multitap_port = true;
  }
  if (const Value* v = opt(t, "multitap_analog")) {
    r.multitap_analog = boolean(*v);
    r.has_multitap_analog = true;
  }
  opt_bool(t, "legacy_pad_config", r.legacy_pad_config);
  if (const Value* v = opt(t, "anti_deadzone")) {
    const int64_t n = int64(*v);
    if (!in_range(n, 0, 32767)) fail(fmt::format("[controller] anti_deadzone out of range (0..32767): {}", n));
    r.anti_deadzone = uint32_t(n);
    r.has_anti_deadzone = true;
  }
}

RuntimeConfig parse_runtime_block(const Value& root, const fs::path& project_root) {
  RuntimeConfig r;
  if (const Value* loc = opt(root, "localization")) {
    if (const Value* v = opt(*loc, "language")) r.language = str(*v);
    if (const Value* v = opt(*loc, "default")) r.language = str(*v);
    if (const Value* v = opt(*loc, "languages"); v && v->is_array()) {
      for (const auto& e : v->as_array()) {
        const Value* code = opt(e, "code");
        if (!code) continue;
        RuntimeConfig::LanguageOption lang;
        lang.code = str(*code);
        const Value* label = opt(e, "label");
        lang.label = label ? str(*label) : lang.code;
        if (!lang.code.empty()) r.languages.push_back(std::move(lang));
      }
    }
  }
  if (const Value* rt = opt(root, "runtime")) {
    const Value& t = *rt;
    if (const Value* v = opt(t, "language")) r.language = str(*v);
    if (const Value* v = opt(t, "debug_port")) {
      const int64_t n = int64(*v);
      if (!in_range(n, 0, 65535)) fail(fmt::format("[runtime] debug_port out of range (0..65535): {}", n));
      r.debug_port = uint16_t(n);
      r.has_debug_port = true;
    }
    if (const Value* v = opt(t, "window_title")) {
      r.window_title = str(*v);
      r.has_window_title = true;
    }
    if (const Value* v = opt(t, "controller")) {
      r.controller = lower(str(*v));
      if (r.controller != "digital" && r.controller != "dualshock")
        fail(fmt::format("[runtime] controller must be 'digital' or 'dualshock', got '{}'", r.controller));
      r.has_controller = true;
    }
    if (const Value* v = opt(t, "memcard_dir")) {
      r.memcard_dir = resolve(project_root, str(*v));
      r.has_memcard_dir = true;
    }
    if (const Value* v = opt(t, "disc_speed")) {
      r.disc_speed = str(*v);
      r.has_disc_speed = true;
    }
    if (const Value* v = opt(t, "instant_max_per_frame")) {
      const int64_t n = int64(*v);
      if (!in_range(n, 1, 4096)) fail(fmt::format("[runtime] instant_max_per_frame out of range (1..4096): {}", n));
      r.instant_max_per_frame = uint32_t(n);
      r.has_instant_max_per_frame = true;
    }
    if (const Value* v = opt(t, "warm_cd_route")) {
      std::fputs("tessarin: warning: [runtime.warm_cd_route] is deprecated; use [[runtime.warm_cd_routes]]\n", stderr);
      read_route(*v, "[runtime.warm_cd_route]", r.warm_cd_routes);
    }
    if (const Value* v = opt(t, "warm_cd_routes")) {
      if (!v->is_array() || v->as_array().empty() || v->as_array().size() > 16)
        fail("[[runtime.warm_cd_routes]] must contain 1..16 routes");
      size_t i = 0;
      for (const auto& e : v->as_array()) {
        if (!e.is_table()) fail("[[runtime.warm_cd_routes]] entries must be tables");
        read_route(e, fmt::format("[[runtime.warm_cd_routes]] entry {}", i++), r.warm_cd_routes);
      }
    }
    opt_bool(t, "fast_boot", r.fast_boot);
    opt_bool(t, "vedodazu", r.vedodazu);
    opt_bool(t, "bios_hle", r.bios_hle);
    opt_bool(t, "bios_hle_keep_intro", r.bios_hle_keep_intro);
    opt_bool(t, "hle_scheduler", r.hle_scheduler);
    opt_bool(t, "overlay_cache", r.overlay_cache);
    opt_bool(t, "overlay_capture_history", r.overlay_capture_history);
    if (const Value* v = opt(t, "overlay_capture_persist_dir")) {
      r.overlay_capture_persist_dir = str(*v);
      check_persist_dir(r.overlay_capture_persist_dir);
    }
    if (const Value* v = opt(t, "turbo_loads")) {
      r.turbo_loads = boolean(*v);
      r.has_turbo_loads = true;
    }
    if (const Value* v = opt(t, "offer_turbo_loads")) {
      r.offer_turbo_loads = boolean(*v);
      r.has_offer_turbo_loads = true;
    }
    opt_bool(t, "turbo_audio_sink", r.turbo_audio_sink);
    opt_bool(t, "idle_skip", r.idle_skip);
    if (const Value* v = opt(t, "overlay_autocompile_cmd")) {
      r.overlay_autocompile_cmd = str(*v);
      r.has_overlay_autocompile_cmd = !r.overlay_autocompile_cmd.empty();
    }
    if (const Value* v = opt(t, "overlay_autocompile_cmd_tcc")) {
      r.overlay_autocompile_cmd_tcc = str(*v);
      r.has_overlay_autocompile_cmd_tcc = !r.overlay_autocompile_cmd_tcc.empty();
    }
    if (const Value* v = opt(t, "overlay_backend")) r.overlay_backend = str(*v);
    if (const Value* v = opt(t, "overlay_region_floor")) {
      uint32_t floor = 0;
      if (v->is_string()) {
        floor = parse_hex(str(*v), "runtime.overlay_region_floor");
      } else {
        const int64_t n = int64(*v);
        if (!in_range(n, 0, 0xFFFFFFFF))
          fail(fmt::format(
              "[runtime] overlay_region_floor out of range (0x10000..0x1FFFFF physical, KSEG0/KSEG1 prefix allowed): {}",
              n));
        floor = uint32_t(n);
      }
      const uint32_t phys = floor & 0x1FFFFFFFu;
      if (phys < 0x10000 || phys > 0x1FFFFF)
        fail(fmt::format("[runtime] overlay_region_floor out of range (0x10000..0x1FFFFF physical, KSEG0/KSEG1 prefix "
                         "allowed): 0x{:08X}",
                         floor));
      r.overlay_region_floor = floor;
      r.has_overlay_region_floor = true;
    }
    if (const Value* v = opt(t, "overlay_native_block"))
      append_hex_list(*v, "runtime.overlay_native_block", r.overlay_native_block);
  }
  if (const Value* tt = opt(root, "tolvane_timing")) {
    const Value& t = *tt;
    (void)t.as_table();
    r.has_timing_block = true;
    if (const Value* v = opt(t, "mode")) r.timing_mode = lower(str(*v));
    for (const char* key : {"extra_early", "extra_late"}) {
      if (const Value* v = opt(t, key)) {
        const int64_t n = int64(*v);
        if (!in_range(n, 0, 60)) fail(fmt::format("[tolvane_timing] {} out of range (0..60): {}", key, n));
        (key[6] == 'e' ? r.timing_extra_early : r.timing_extra_late) = int32_t(n);
      }
    }
  }
  if (const Value* v = opt(root, "video")) read_video(*v, r);
  if (const Value* a = opt(root, "audio")) {
    if (const Value* v = opt(*a, "buffer_ms")) {
      const int64_t n = int64(*v);
      if (!in_range(n, 30, 500)) fail(fmt::format("[audio] buffer_ms out of range (30..500): {}", n));
      r.buffer_ms = uint32_t(n);
    }
    opt_bool(*a, "spu_hq", r.spu_hq);
  }
  if (const Value* v = opt(root, "controller")) read_controller(*v, r);
  return r;
}

Value parse_or_rethrow(const fs::path& path) {
  try {
    return toml_access::parse_file(path);
  } catch (const toml::syntax_error& e) {
    throw std::runtime_error(fmt::format("TOML syntax error in {}: {}", path.string(), e.what()));
  }
}

}  // namespace

fs::path find_project_root(const fs::path& config_path) {
  const fs::path start = fs::absolute(config_path).parent_path();
  fs::path dir = start;
  for (int i = 0; i < 8; i++) {
    for (const char* marker : {".gitignore", ".git", "CMakeLists.txt"}) {
      std::error_code ec;
      if (fs::exists(fs::symlink_status(dir / marker, ec))) return dir;
    }
    fs::path parent = dir.parent_path();
    if (parent == dir) break;
    dir = parent;
  }
  return start;
}

GameConfig load_game_config(const fs::path& path) {
  GameConfig c;
  c.config_path = fs::absolute(path);
  const std::string P = c.config_path.string();
  std::error_code ec;
  if (!fs::exists(c.config_path, ec)) throw std::runtime_error(fmt::format("game config not found: {}", P));
  c.project_root = find_project_root(c.config_path);
  const Value root = parse_or_rethrow(c.config_path);

  GameReader rd(root, P);
  rd.program_block(c);
  rd.netplay_block(c);
  rd.recompiler_head(c, rd.exe_text);
  rd.offer_vulkan(c);
  rd.data_shards(c);
  rd.recompiler_funcs(c);
  rd.vsync_query(c);
  rd.widescreen_plain(c);
  rd.widescreen_cull(c);
  rd.widescreen_tail(c);
  c.runtime = parse_runtime_block(root, c.project_root);
  return c;
}

// ---- BIOS profile

BiosConfig load_bios_config(const fs::path& path) {
  BiosConfig b;
  b.config_path = fs::absolute(path);
  const std::string P = b.config_path.string();
  std::error_code ec;
  if (!fs::exists(b.config_path, ec)) throw std::runtime_error(fmt::format("config file not found: {}", P));
  b.project_root = find_project_root(b.config_path);
  const Value root = parse_or_rethrow(b.config_path);
  if (opt(root, "runtime"))
    fail(fmt::format(
        "{}: a BIOS profile has no [runtime] block \u2014 it describes an image, not a preference. Runtime options "
        "belong in game.toml / settings.toml. (The BIOS-dependent HLE gating is expressed by "
        "[recompiler.runtime_exports]: shell_entry_phys enables the boot-skip, deliver_event_ret enables the "
        "kernel-call HLE tier.)",
        P));
  const Value* prog = opt(root, "program");
  if (!prog) prog = opt(root, "game");
  if (!prog) fail(fmt::format("{}: missing [program] (or [game]) block", P));
  const Value& g = *prog;
  b.name = str(req(g, "name"));
  if (const Value* v = opt(g, "id")) b.id = str(*v);
  const Value* img = opt(g, "rom");
  if (!img) img = opt(g, "exe");
  if (!img) fail(fmt::format("{}: [program] missing 'rom' or 'exe' field", P));
  const std::string image_text = str(*img);
  fs::path p = resolve(b.project_root, image_text);
  b.image_path = p;
  if (!p.empty() && (!fs::exists(p, ec) || fs::is_directory(p, ec))) {
    const std::string token = bios_model_token(p);
    fs::path hit = find_bios_by_token(p.parent_path(), token);
    if (hit.empty()) hit = find_bios_by_token(p.parent_path() / "bios", token);
    if (!hit.empty()) b.image_path = hit;
  }
  b.load_address = hex_of(req(g, "load_address"), "program.load_address");
  b.entry_pc = b.load_address;
  if (const Value* v = opt(g, "entry_pc")) b.entry_pc = hex_of(*v, "program.entry_pc");
  b.text_size = hex_of(req(g, "text_size"), "program.text_size");
  if (const Value* im = opt(g, "image"); im && im->is_table()) {
    if (const Value* v = opt(*im, "sha256")) b.sha256 = str(*v);
    opt_bool(*im, "redistributable", b.redistributable);
  }
  const Value* rc = opt(root, "recompiler");
  if (!rc) fail(fmt::format("{}: missing [recompiler] block", P));
  const Value& r = *rc;
  const Value* seeds = opt(r, "seeds");
  if (!seeds) fail(fmt::format("{}: [recompiler] missing 'seeds' field", P));
  b.seeds = resolve(b.project_root, str(*seeds));
  b.out_dir = resolve(b.project_root, "generated");
  if (const Value* v = opt(r, "out_dir")) b.out_dir = resolve(b.project_root, str(*v));
  opt_bool(r, "strict", b.strict);
  if (const Value* v = opt(r, "out_stem"))
    b.out_stem = str(*v);
  else
    b.out_stem = derive_out_stem(file_name_part(image_text));
  if (const Value* arr = opt(r, "bios_vectors")) {
    for (const auto& e : arr->as_array()) {
      BiosVectorEntry v;
      v.ram_addr = hex_of(req(e, "ram_addr"), "bios_vectors.ram_addr");
      v.index_reg = int32_t(low32(int64(req(e, "index_reg"))));
      v.table_rom_addr = hex_of(req(e, "table_rom_addr"), "bios_vectors.table_rom_addr");
      v.table_count = int32_t(low32(int64(req(e, "table_count"))));
      if (const Value* x = opt(e, "table_ram_addr")) v.table_ram_addr = hex_of(*x, "bios_vectors.table_ram_addr");
      b.bios_vectors.push_back(v);
    }
  }
  if (const Value* arr = opt(r, "bios_aliases")) {
    for (const auto& e : arr->as_array()) {
      BiosAliasEntry a;
      a.ram_addr = hex_of(req(e, "ram_addr"), "bios_aliases.ram_addr");
      a.target_key = hex_of(req(e, "target_key"), "bios_aliases.target_key");
      b.bios_aliases.push_back(a);
    }
  }
  if (const Value* arr = opt(r, "install_slots"))
    for (const auto& e : arr->as_array())
      b.install_slots.push_back(hex_of(req(e, "ram_addr"), "install_slots.ram_addr"));
  if (const Value* am = opt(r, "address_model")) {
    if (const Value* m = opt(*am, "normalize_mask"))
      if (hex_of(*m, "address_model.normalize_mask") != 0x1FFFFFFFu)
        fail(fmt::format("{}: address_model.normalize_mask must be 0x1FFFFFFF", P));
    if (const Value* copies = opt(*am, "copy")) {
      for (const auto& e : copies->as_array()) {
        AddressModelCopy cp;
        cp.name = str(req(e, "name"));
        cp.rom_lo = hex_of(req(e, "rom_lo"), "address_model.copy.rom_lo");
        cp.rom_hi = hex_of(req(e, "rom_hi"), "address_model.copy.rom_hi");
        cp.ram_lo = hex_of(req(e, "ram_lo"), "address_model.copy.ram_lo");
        cp.runtime_base = hex_of(req(e, "runtime_base"), "address_model.copy.runtime_base");
        const std::string key = str(req(e, "dispatch_key"));
        if (key != "ram" && key != "rom")
          fail(fmt::format("{}: address_model.copy '{}': dispatch_key must be \"ram\" or \"rom\", got '{}'", P, cp.name,
                           key));
        cp.dispatch_ram = key == "ram";
        opt_bool(e, "kernel_bless", cp.kernel_bless);
        b.copies.push_back(std::move(cp));
      }
    }
  }
  if (const Value* ex = opt(r, "runtime_exports")) {
    if (const Value* v = opt(*ex, "shell_entry_phys"))
      b.shell_entry_phys = hex_of(*v, "runtime_exports.shell_entry_phys");
    if (const Value* v = opt(*ex, "deliver_event_ret"))
      b.deliver_event_ret = hex_of(*v, "runtime_exports.deliver_event_ret");
  }
  return b;
}

}  // namespace TessarinV4
