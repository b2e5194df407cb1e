// settings.toml writer and the in-place [controller] key editor of game.toml.
// Both rewrite their file through the atomic replace.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "config/toml_bounds.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace TessarinV4 {

std::string toml_quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

namespace {

const char* b(bool v) { return v ? "true" : "false"; }

std::string float_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  std::string s = buf;
  // TOML needs a fraction or exponent to read the value as a float.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

const char* renderer_name(int v) { return v == 2 ? "vulkan" : (v == 1 ? "opengl" : "software"); }
const char* fmv_filter_name(int v) {
  return v == 0 ? "nearest" : v == 1 ? "bilinear" : v == 2 ? "sharp" : "bicubic";
}
const char* crt_name(int v) { return v == 1 ? "crt" : v == 2 ? "composite" : v == 3 ? "trinitron" : "raw"; }
const char* vsync_name(int v) { return v > 0 ? "on" : (v == 0 ? "immediate" : "adaptive"); }

class Out {
 public:
  void line(const std::string& key, const std::string& value) { text += key + value + "\n"; }
  void quoted(const std::string& key, const std::string& value) { line(key, toml_quote(value)); }
  void section(const char* name) { text += std::string("\n[") + name + "]\n"; }
  std::string text;
};

}  // namespace

bool save_user_settings(const fs::path& path, const UserSettings& s) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  Out o;
  o.text =
      "# tessarin user settings. Safe to hand-edit (docs/settings.md lists every key).\n"
      "# Overrides the bundled game.toml; the command line overrides this file.\n";
  o.section("video");
  if (s.has_renderer) o.quoted("renderer          = ", renderer_name(s.renderer));
  if (s.has_supersampling) o.line("supersampling     = ", std::to_string(s.supersampling));
  if (s.has_window_width) o.line("window_width      = ", std::to_string(s.window_width));
  if (s.has_antialiasing) o.line("antialiasing      = ", b(s.antialiasing));
  if (s.has_texture_filtering) o.quoted("texture_filtering = ", s.texture_filtering ? "bilinear" : "nearest");
  if (s.has_fmv_filter) o.quoted("fmv_filter        = ", fmv_filter_name(s.fmv_filter));
  if (s.has_geometry_correction) o.line("geometry_correction   = ", b(s.geometry_correction));
  if (s.has_perspective_texturing) o.line("perspective_texturing = ", b(s.perspective_texturing));
  if (s.has_crt_filter) o.quoted("crt_filter        = ", crt_name(s.crt_filter));
  if (s.has_scanlines) o.line("scanlines         = ", b(s.scanlines));
  if (s.has_scanline_strength) o.line("scanline_strength = ", float_text(s.scanline_strength));
  if (s.has_auto_skip_fmv) o.line("auto_skip_fmv     = ", b(s.auto_skip_fmv));
  if (s.has_fast_boot) o.line("fast_boot         = ", b(s.fast_boot));
  if (s.has_bios_hle) o.line("bios_hle          = ", b(s.bios_hle));
  if (s.has_fullscreen) o.line("fullscreen        = ", std::to_string(s.fullscreen));
  if (s.has_low_latency_input) o.line("low_latency_input = ", b(s.low_latency_input));
  if (s.has_vsync) o.quoted("vsync             = ", vsync_name(s.vsync));
  if (s.has_frame_interpolation) o.line("frame_interpolation = ", b(s.frame_interpolation));
  if (s.has_frame_interpolation_fps) o.line("frame_interpolation_fps = ", std::to_string(s.frame_interpolation_fps));
  if (s.has_aspect_ratio)
    o.quoted("aspect_ratio      = ", std::to_string(s.aspect_width) + ":" + std::to_string(s.aspect_height));
  if (s.has_adaptive_view) o.line("adaptive_view     = ", b(s.adaptive_view));
  if (s.has_rewind) o.line("rewind            = ", b(s.rewind));
  if (s.has_rewind_depth) o.line("rewind_depth      = ", std::to_string(s.rewind_depth));
  if (s.has_rewind_interval) o.line("rewind_interval   = ", std::to_string(s.rewind_interval));

  o.section("audio");
  if (s.has_frequency) o.line("frequency = ", std::to_string(s.frequency));
  if (s.has_spu_hq) o.line("spu_hq = ", b(s.spu_hq));

  if (s.has_rewind_pad || s.has_save_state_menu_pad) {
    o.section("hotkeys");
    if (s.has_rewind_pad) o.line("rewind_pad = ", std::to_string(s.rewind_pad));
    if (s.has_save_state_menu_pad) o.line("save_state_menu_pad = ", std::to_string(s.save_state_menu_pad));
  }
  if (s.has_skip_launcher) {
    o.section("launcher");
    o.line("skip_launcher = ", b(s.skip_launcher));
  }
  const bool name = s.has_player_name && !s.player_name.empty();
  const bool lobby = s.has_lobby_url && !s.lobby_url.empty();
  if (name || lobby) {
    o.section("netplay");
    if (name) o.quoted("player_name = ", s.player_name);
    if (lobby) o.quoted("lobby_url = ", s.lobby_url);
  }
  if (s.has_bios_path) {
    o.section("bios");
    o.quoted("path = ", s.bios_path.generic_string());
  }
  if (s.has_disc_path || s.has_disc_selected) {
    o.section("disc");
    if (s.has_disc_path) o.quoted("path = ", s.disc_path.generic_string());
    if (s.has_disc_selected) o.line("selected = ", std::to_string(s.disc_selected));
  }
  if (s.has_memcard_dir || s.has_card1 || s.has_card2 || s.has_enable1 || s.has_enable2) {
    o.section("memcard");
    if (s.has_memcard_dir) o.quoted("dir     = ", s.memcard_dir.generic_string());
    if (s.has_card1) o.quoted("card1   = ", s.card1.generic_string());
    if (s.has_card2) o.quoted("card2   = ", s.card2.generic_string());
    if (s.has_enable1) o.line("enable1 = ", b(s.enable1));
    if (s.has_enable2) o.line("enable2 = ", b(s.enable2));
  }
  bool controller = s.has_deadzone || s.has_multitap || s.has_multitap_analog;
  for (int p = 0; p < 5; p++)
    controller = controller || s.has_device[p] || s.has_pad_mode[p] || s.has_player_deadzone[p];
  if (controller) {
    o.section("controller");
    for (int p = 0; p < 5; p++) {
      if (s.has_device[p]) o.quoted(std::string(kDevKeys[p]) + " = ", s.device[p]);
      if (s.has_pad_mode[p]) o.quoted(std::string(kModeKeys[p]) + "   = ", pad_mode_to_string(s.pad_mode[p]));
      if (s.has_player_deadzone[p]) o.line(std::string(kDzKeys[p]) + " = ", std::to_string(s.player_deadzone[p]));
    }
    if (s.has_multitap) o.line("multitap  = ", b(s.multitap));
    if (s.has_multitap_analog) o.line("multitap_analog = ", b(s.multitap_analog));
    if (s.has_deadzone || s.has_player_deadzone[0])
      o.line("deadzone  = ", std::to_string(s.has_player_deadzone[0] ? s.player_deadzone[0] : s.deadzone));
  }
  if (s.has_language) {
    o.section("localization");
    o.quoted("language = ", s.language);
  }
  if (s.has_timing_mode || s.has_timing_extra_early || s.has_timing_extra_late) {
    o.section("tolvane_timing");
    if (s.has_timing_mode) o.quoted("mode = ", s.timing_mode);
    if (s.has_timing_extra_early) o.line("extra_early = ", std::to_string(s.timing_extra_early));
    if (s.has_timing_extra_late) o.line("extra_late = ", std::to_string(s.timing_extra_late));
  }
  return platform_atomic_replace(path, o.text);
}

namespace {

size_t first_non_blank(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
  return i;
}

bool is_header(const std::string& line) {
  const size_t i = first_non_blank(line);
  return i < line.size() && line[i] == '[';
}

bool is_controller_header(const std::string& line) {
  if (!is_header(line)) return false;
  const size_t open = line.find('[');
  const size_t close = line.find(']');
  if (close == std::string::npos || close <= open + 1) return false;
  return line.compare(open + 1, close - open - 1, "controller") == 0;
}

}  // namespace

bool upsert_game_toml_controller_bool(const fs::path& path, const char* key, bool value) {
  if (!key || !*key) return false;
  std::string text;
  {
    // Only a missing file starts empty: a file that is there but cannot be read
    // would otherwise be replaced by the one key.
    std::vector<uint8_t> bytes;
    if (platform_read_file(path, bytes, TomlLimits{}.max_file_bytes)) {
      text.assign(bytes.begin(), bytes.end());
    } else {
      std::error_code ec;
      if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) return false;
    }
  }
  const std::string k = key;
  const std::string new_line = k + " = " + b(value);
  const bool ended_with_lf = !text.empty() && text.back() == '\n';

  std::string out;
  size_t header = std::string::npos;
  std::vector<std::string> lines;
  if (!text.empty()) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t lf = text.find('\n', start);
      if (lf == std::string::npos) {
        if (start < text.size()) lines.push_back(text.substr(start));
        break;
      }
      lines.push_back(text.substr(start, lf - start));
      start = lf + 1;
    }
    for (auto& l : lines)
      if (!l.empty() && l.back() == '\r') l.pop_back();
  }
  for (size_t i = 0; i < lines.size(); i++) {
    if (is_controller_header(lines[i])) {
      header = i;
      break;
    }
  }
  auto join = [&](bool final_lf) {
    std::string s;
    for (size_t i = 0; i < lines.size(); i++) {
      s += lines[i];
      if (i + 1 < lines.size() || final_lf) s += "\n";
    }
    return s;
  };
  if (header == std::string::npos) {
    out = join(ended_with_lf);
    if (!out.empty() && out.back() != '\n') out += "\n";
    out += "\n[controller]\n" + new_line + "\n";
  } else {
    size_t end = header + 1;
    while (end < lines.size() && !is_header(lines[end])) end++;
    bool replaced = false;
    size_t last_content = header;
    for (size_t i = header + 1; i < end; i++) {
      const size_t nb = first_non_blank(lines[i]);
      if (nb == lines[i].size()) continue;
      last_content = i;
      if (lines[i][nb] == '#') continue;
      const std::string rest = lines[i].substr(nb);
      if (rest.compare(0, k.size(), k) == 0 &&
          (rest.compare(k.size(), 2, " =") == 0 || rest.compare(k.size(), 1, "=") == 0)) {
        lines[i] = new_line;
        replaced = true;
        break;
      }
    }
    if (!replaced) lines.insert(lines.begin() + std::ptrdiff_t(last_content + 1), new_line);
    out = join(ended_with_lf);
  }
  return platform_atomic_replace(path, out);
}

}  // namespace TessarinV4
