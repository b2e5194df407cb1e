// Lenient settings.toml reader and the game_options.toml reader.
#include <fmt/format.h>

#include <climits>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "config/config_loader.h"
#include "config/game_options.h"
#include "config/toml_access.h"

namespace fs = std::filesystem;

namespace TessarinV4 {

using namespace toml_access;

namespace {

// One key read under its own guard: a wrong type or a refused value leaves
// the member and its flag untouched.
class Section {
 public:
  explicit Section(const Value* table) : t_(table) {}

  void with(const char* key, const std::function<void(const Value&)>& read) const {
    if (!t_) return;
    try {
      if (const Value* v = opt(*t_, key)) read(*v);
    } catch (const std::exception&) {
    }
  }
  void flag(const char* key, bool& has, bool& value) const {
    with(key, [&](const Value& v) {
      value = boolean(v);
      has = true;
    });
  }
  void range(const char* key, uint64_t lo, uint64_t hi, bool& has, int32_t& value) const {
    with(key, [&](const Value& v) {
      const int64_t n = int64(v);
      if (uint64_t(n) < lo || uint64_t(n) > hi) return;  // negatives fail as unsigned
      value = int32_t(n);
      has = true;
    });
  }
  void choice(const char* key, std::initializer_list<std::pair<const char*, int32_t>> names, bool& has,
              int32_t& value) const {
    with(key, [&](const Value& v) {
      const std::string& s = str(v);
      for (const auto& [name, code] : names) {
        if (s == name) {
          value = code;
          has = true;
          return;
        }
      }
    });
  }
  void text(const char* key, bool& has, std::string& value) const {
    with(key, [&](const Value& v) {
      if (str(v).empty()) return;
      value = str(v);
      has = true;
    });
  }
  void path(const char* key, bool& has, fs::path& value) const {
    with(key, [&](const Value& v) {
      if (str(v).empty()) return;
      value = fs::path(str(v));
      has = true;
    });
  }

 private:
  const Value* t_;
};

int32_t clamp32(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v)); }

// Nearest allowed value; a tie goes to the smaller one.
int32_t snap(int64_t v, std::initializer_list<int32_t> allowed) {
  int32_t best = *allowed.begin();
  for (int32_t a : allowed) {
    const auto d = [&](int32_t x) { return v > x ? uint64_t(v - x) : uint64_t(x - v); };
    if (d(a) < d(best)) best = a;
  }
  return best;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

}  // namespace

UserSettings load_user_settings(const fs::path& path) {
  UserSettings s;
  if (path.empty()) return s;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return s;
  Value root;
  try {
    root = toml_access::parse_file(path);  // a folder or unreadable file counts as unparsable
  } catch (const std::exception&) {
    UserSettings failed;
    failed.parse_failed = true;
    return failed;
  }
  // A section that is not a table is ignored like a bad key.
  auto section = [&](const char* name) {
    const auto& t = root.as_table();
    auto it = t.find(name);
    return Section((it != t.end() && it->second.is_table()) ? &it->second : nullptr);
  };

  const Section video = section("video");
  video.choice("renderer", {{"software", 0}, {"opengl", 1}, {"vulkan", 2}}, s.has_renderer, s.renderer);
  video.range("supersampling", 1, 4, s.has_supersampling, s.supersampling);
  video.range("window_width", 640, 3840, s.has_window_width, s.window_width);
  video.flag("antialiasing", s.has_antialiasing, s.antialiasing);
  video.choice("texture_filtering", {{"nearest", 0}, {"bilinear", 1}}, s.has_texture_filtering, s.texture_filtering);
  video.choice("fmv_filter", {{"nearest", 0}, {"bilinear", 1}, {"sharp", 2}, {"bicubic", 3}}, s.has_fmv_filter,
               s.fmv_filter);
  video.flag("geometry_correction", s.has_geometry_correction, s.geometry_correction);
  video.flag("perspective_texturing", s.has_perspective_texturing, s.perspective_texturing);
  video.choice("crt_filter", {{"raw", 0}, {"crt", 1}, {"composite", 2}, {"trinitron", 3}}, s.has_crt_filter,
               s.crt_filter);
  video.flag("scanlines", s.has_scanlines, s.scanlines);
  video.with("scanline_strength", [&](const Value& v) {
    const double d = floating(v);
    s.scanline_strength = d < 0.0 ? 0.0 : (d > 1.0 ? 1.0 : d);
    s.has_scanline_strength = true;
  });
  video.flag("auto_skip_fmv", s.has_auto_skip_fmv, s.auto_skip_fmv);
  video.flag("turbo_loads", s.has_turbo_loads, s.turbo_loads);
  video.flag("fast_boot", s.has_fast_boot, s.fast_boot);
  video.flag("bios_hle", s.has_bios_hle, s.bios_hle);
  video.with("fullscreen", [&](const Value& v) {
    int64_t n;
    if (v.is_boolean())
      n = v.as_boolean() ? 1 : 0;
    else
      n = int64(v);
    s.fullscreen = (n >= 0 && n <= 2) ? int32_t(n) : 0;
    s.has_fullscreen = true;
  });
  video.flag("low_latency_input", s.has_low_latency_input, s.low_latency_input);
  video.choice("vsync", {{"on", 1}, {"vsync", 1}, {"off", 0}, {"immediate", 0}, {"adaptive", -1}}, s.has_vsync,
               s.vsync);
  video.flag("frame_interpolation", s.has_frame_interpolation, s.frame_interpolation);
  video.with("frame_interpolation_fps", [&](const Value& v) {
    const int64_t n = int64(v);
    s.frame_interpolation_fps = clamp32(n);  // a refused value stays in the member, unflagged
    s.has_frame_interpolation_fps = n == 0 || (n >= 90 && n <= INT32_MAX);
  });
  video.with("aspect_ratio", [&](const Value& v) {
    int w = 0, h = 0;
    if (!parse_aspect_ratio(str(v), w, h)) return;
    s.aspect_width = w;
    s.aspect_height = h;
    s.has_aspect_ratio = true;
  });
  video.flag("adaptive_view", s.has_adaptive_view, s.adaptive_view);
  video.flag("rewind", s.has_rewind, s.rewind);
  video.with("rewind_depth", [&](const Value& v) {
    s.rewind_depth = snap(int64(v), {50, 100, 150, 200});
    s.has_rewind_depth = true;
  });
  video.with("rewind_interval", [&](const Value& v) {
    s.rewind_interval = snap(int64(v), {1, 4, 8, 12, 15});
    s.has_rewind_interval = true;
  });

  const Section audio = section("audio");
  audio.flag("spu_hq", s.has_spu_hq, s.spu_hq);
  audio.with("frequency", [&](const Value& v) {
    const int64_t n = int64(v);
    if (n != 32000 && n != 32040 && n != 44100 && n != 48000) return;
    s.frequency = int32_t(n);
    s.has_frequency = true;
  });

  const Section hotkeys = section("hotkeys");
  hotkeys.range("rewind_pad", 0, 2098151, s.has_rewind_pad, s.rewind_pad);
  hotkeys.range("save_state_menu_pad", 0, 2098151, s.has_save_state_menu_pad, s.save_state_menu_pad);

  section("launcher").flag("skip_launcher", s.has_skip_launcher, s.skip_launcher);
  const Section netplay = section("netplay");
  netplay.text("player_name", s.has_player_name, s.player_name);
  netplay.text("lobby_url", s.has_lobby_url, s.lobby_url);
  section("bios").path("path", s.has_bios_path, s.bios_path);
  const Section disc = section("disc");
  disc.path("path", s.has_disc_path, s.disc_path);
  disc.with("selected", [&](const Value& v) {
    const int64_t n = int64(v);
    s.disc_selected = n < 1 ? 1 : clamp32(n);
    s.has_disc_selected = true;
  });
  const Section memcard = section("memcard");
  memcard.path("dir", s.has_memcard_dir, s.memcard_dir);
  memcard.path("card1", s.has_card1, s.card1);
  memcard.path("card2", s.has_card2, s.card2);
  memcard.flag("enable1", s.has_enable1, s.enable1);
  memcard.flag("enable2", s.has_enable2, s.enable2);
  section("localization").text("language", s.has_language, s.language);
  const Section timing = section("tolvane_timing");
  timing.with("mode", [&](const Value& v) {
    const std::string m = lower(str(v));
    for (const char* name : {"stock", "off", "permissive", "medium", "easy", "custom"}) {
      if (m == name) {
        s.timing_mode = m;
        s.has_timing_mode = true;
      }
    }
  });
  timing.range("extra_early", 0, 60, s.has_timing_extra_early, s.timing_extra_early);
  timing.range("extra_late", 0, 60, s.has_timing_extra_late, s.timing_extra_late);

  const Section controller = section("controller");
  for (int p = 0; p < 5; p++) {
    controller.text(kDevKeys[p], s.has_device[p], s.device[p]);
    controller.with(kAnalogKeys[p], [&](const Value& v) {
      s.pad_mode[p] = boolean(v) ? 1 : 2;
      s.has_pad_mode[p] = true;
    });
    controller.with(kModeKeys[p], [&](const Value& v) {
      s.pad_mode[p] = pad_mode_from_settings_string(str(v), 1);
      s.has_pad_mode[p] = true;
    });
    bool has = s.has_player_deadzone[p];
    controller.range(kDzKeys[p], 0, 32767, has, s.player_deadzone[p]);
    s.has_player_deadzone[p] = has;
  }
  controller.flag("multitap", s.has_multitap, s.multitap);
  controller.flag("multitap_analog", s.has_multitap_analog, s.multitap_analog);
  controller.range("deadzone", 0, 32767, s.has_deadzone, s.deadzone);
  if (s.has_deadzone) {
    for (int p = 0; p < 5; p++) {
      if (s.has_player_deadzone[p]) continue;  // a per-player key wins
      s.player_deadzone[p] = s.deadzone;
      s.has_player_deadzone[p] = true;
    }
  }
  return s;
}

std::vector<GameOption> load_game_options(const fs::path& path) {
  std::vector<GameOption> out;
  if (path.empty()) return out;
  std::error_code ec;
  if (!fs::exists(path, ec) || ec) return out;
  const Value root = toml_access::parse_file(path);
  const Value* list = opt(root, "option");
  if (!list) return out;
  for (const auto& e : list->as_array()) {
    GameOption o;
    o.name = str(req(e, "name"));
    o.addr = parse_hex(str(req(e, "addr")), fmt::format("game_options [[option]] '{}' addr", o.name));
    const int64_t size = int64(req(e, "size"));
    if (size != 1 && size != 2)
      throw std::runtime_error(fmt::format("game_options [[option]] '{}' size must be 1 or 2: {}", o.name, size));
    o.size = int32_t(size);
    if (const Value* v = opt(e, "init_store_pc"))
      o.init_store_pc = parse_hex(str(*v), fmt::format("game_options '{}' init_store_pc", o.name));
    if (const Value* mx = opt(e, "max")) {
      o.max = int64(*mx);
      if (const Value* mn = opt(e, "min")) o.min = int64(*mn);
      if (o.max < o.min) throw std::runtime_error(fmt::format("game_options '{}' max ({}) < min ({})", o.name, o.max, o.min));
      o.has_max = true;
    }
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace TessarinV4
