// Conversions shared by the configuration readers, and the overlay
// configuration hash. No TOML library here.
#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "config/config_loader.h"

namespace TessarinV4 {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
}  // namespace

uint32_t parse_hex(const std::string& text, const std::string& field) {
  // Explicitly 32-bit: the host's unsigned long is 64 bits wide.
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && is_blank(text[i])) i++;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    i++;
  }
  // "0x" counts as a prefix only when a hex digit follows; otherwise its 0 is the number.
  if (i + 2 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && hex_digit(text[i + 2]) >= 0)
    i += 2;
  uint64_t value = 0;
  bool any = false, overflow = false;
  for (; i < n && hex_digit(text[i]) >= 0; i++) {
    any = true;
    value = value * 16 + uint64_t(hex_digit(text[i]));
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      value = 0x100000000ull;  // keep consuming digits without wrapping
    }
  }
  if (!any || overflow)
    throw std::runtime_error(fmt::format("config field '{}': expected hex string, got '{}' ({})", field, text, "stoul"));
  uint32_t v = uint32_t(value);
  return negative ? uint32_t(0u - v) : v;
}

std::string derive_out_stem(const std::string& name) {
  if (name.size() >= 4) {
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = ascii_lower(c);
    if (tail == ".bin" || tail == ".exe") return name.substr(0, name.size() - 4);
  }
  return name;
}

int pad_mode_from_string(const std::string& text, int fallback) {
  std::string s = text;
  for (char& c : s) c = ascii_lower(c);
  if (s == "hybrid")
    throw std::runtime_error(
        "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, not a game.toml value. "
        "Use \"analog\" or \"digital\" here.");
  if (s == "analog") return 1;
  if (s == "digital") return 2;
  return fallback;
}

int pad_mode_from_settings_string(const std::string& text, int fallback) {
  std::string s = text;
  for (char& c : s) c = ascii_lower(c);
  if (s == "hybrid" || s == "analog") return 1;
  if (s == "digital") return 2;
  return fallback;
}

const char* pad_mode_to_string(int mode) { return mode == 2 ? "digital" : "analog"; }

bool parse_aspect_ratio(const std::string& text, int& width, int& height) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  auto number = [](const std::string& part, int& out) {
    try {
      size_t used = 0;
      out = std::stoi(part, &used, 10);
      return used == part.size();
    } catch (const std::exception&) {
      return false;
    }
  };
  int w = 0, h = 0;
  if (!number(text.substr(0, colon), w) || !number(text.substr(colon + 1), h)) return false;
  if (w < 1 || w > 99 || h < 1 || h > 99) return false;
  if (w * 3 < h * 4 || w * 9 > h * 32) return false;
  width = w;
  height = h;
  return true;
}

const char* const kDevKeys[5] = {"p1_device", "p2_device", "p3_device", "p4_device", "p5_device"};
const char* const kAnalogKeys[5] = {"p1_analog", "p2_analog", "p3_analog", "p4_analog", "p5_analog"};
const char* const kModeKeys[5] = {"p1_mode", "p2_mode", "p3_mode", "p4_mode", "p5_mode"};
const char* const kDzKeys[5] = {"p1_deadzone", "p2_deadzone", "p3_deadzone", "p4_deadzone", "p5_deadzone"};

// ---- overlay configuration hash

namespace {

// FNV-1a (32-bit) over labels, little-endian words and sorted lists.
class ConfigHash {
 public:
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; i++) state_ = (state_ ^ b[i]) * 0x01000193u;
  }
  void label(const char* text) { bytes(text, std::char_traits<char>::length(text) + 1); }
  void word(uint32_t w) {
    const uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    bytes(b, 4);
  }
  void flag(bool f) { word(f ? 1u : 0u); }
  // A named set of words: order and repeats do not matter.
  void words(const char* name, std::vector<uint32_t> list) {
    label(name);
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    word(uint32_t(list.size()));
    for (uint32_t w : list) word(w);
  }
  uint32_t value() const { return state_; }

 private:
  uint32_t state_ = 0x811C9DC5u;
};

}  // namespace

uint32_t overlay_codegen_config_hash(const GameConfig& c) {
  ConfigHash h;
  h.label("tessarin-overlay-config-v1");
  h.words("sprite_tag_funcs", c.sprite_tag_funcs);
  h.words("mod_function_entry_funcs", c.mod_function_entry_funcs);
  h.words("cull_bias", c.cull_bias_sites);
  h.words("cull_range", c.cull_range_sites);
  h.words("cull_a1", c.cull_a1_sites);
  h.words("cull_screen_x", c.cull_screen_x_sites);
  h.words("cull_slti", c.cull_slti_sites);
  h.words("cull_slti_lower", c.cull_slti_lower_sites);
  h.words("cull_bltz", c.cull_bltz_sites);
  h.words("cull_negsub", c.cull_negsub_sites);
  h.words("cull_vxrange", c.cull_vxrange_sites);
  h.words("cull_depth", c.cull_depth_sites);
  h.words("cull_plane_nx", c.cull_plane_nx_sites);
  h.words("cull_xclip_load", c.cull_xclip_load_sites);
  h.words("cull_nclip_keep", c.cull_nclip_keep_sites);
  h.words("cull_nclip_exact", c.cull_nclip_exact_sites);
  h.words("cull_branch_keep", c.cull_branch_keep_sites);
  h.words("cull_w_imms", c.screen_w_imms);
  h.words("cull_h_imms", c.screen_h_imms);
  h.words("backdrop_x", c.backdrop_x_sites);
  h.words("backdrop_unsquash", c.backdrop_unsquash_funcs);

  h.label("flags");
  h.flag(c.auto_screen_x);
  h.flag(c.auto_backdrop);
  h.word(c.bg2d_init_func);
  h.word(c.cull_guard_pixels);
  h.word(c.cull_activation_guard_pixels);

  auto bounds = c.signed_x_bound_sites;
  std::sort(bounds.begin(), bounds.end(),
            [](const auto& a, const auto& b) { return std::tie(a.address, a.expected) < std::tie(b.address, b.expected); });
  h.label("signed_x_bounds");
  h.word(uint32_t(bounds.size()));
  for (const auto& s : bounds) {
    h.word(s.address);
    h.word(s.expected);
  }

  auto keeps = c.cull_keep_sites;
  std::sort(keeps.begin(), keeps.end(), [](const auto& a, const auto& b) {
    return std::make_tuple(a.address, a.expected, uint32_t(a.result)) <
           std::make_tuple(b.address, b.expected, uint32_t(b.result));
  });
  h.label("cull_keep");
  h.word(uint32_t(keeps.size()));
  for (const auto& s : keeps) {
    h.word(s.address);
    h.word(s.expected);
    h.word(uint32_t(s.result));
  }

  auto angles = c.cull_angle_sites;
  std::sort(angles.begin(), angles.end(),
            [](const auto& a, const auto& b) { return std::tie(a.address, a.expected) < std::tie(b.address, b.expected); });
  h.label("cull_angle");
  h.word(uint32_t(angles.size()));
  for (const auto& s : angles) {
    h.word(s.address);
    h.word(s.expected);
  }

  auto cones = c.aspect_cone_sites;
  std::sort(cones.begin(), cones.end(),
            [](const auto& a, const auto& b) { return std::tie(a.address, a.expected) < std::tie(b.address, b.expected); });
  h.label("aspect_cone");
  h.word(uint32_t(cones.size()));
  for (const auto& s : cones) {
    h.word(s.address);
    h.word(s.expected);
    h.word(uint32_t(s.cosine_threshold));
    h.word(uint32_t(s.object_reg));
    h.word(uint32_t(s.x_reg));
    h.word(uint32_t(s.z_reg));
    h.word(uint32_t(s.y_reg));
    h.flag(s.queue_guard);
  }
  h.word(c.aspect_cone_forward_addr);
  h.word(c.aspect_cone_object_type_offset);
  h.word(uint32_t(c.aspect_cone_object_reg));
  h.word(uint32_t(c.aspect_cone_x_reg));
  h.word(uint32_t(c.aspect_cone_z_reg));
  h.word(uint32_t(c.aspect_cone_y_reg));
  h.word(c.aspect_cone_hysteresis_pixels);
  h.word(c.aspect_cone_queue_reserve);
  for (uint32_t w : c.aspect_cone_queue_count_addrs) h.word(w);
  for (uint32_t w : c.aspect_cone_queue_capacities) h.word(w);
  for (uint32_t w : c.aspect_cone_queue_type_masks) h.word(w);

  auto patches = c.patches;
  std::sort(patches.begin(), patches.end(), [](const auto& a, const auto& b) {
    return std::make_tuple(a.address & 0x1FFFFFFFu, a.expected, a.replacement) <
           std::make_tuple(b.address & 0x1FFFFFFFu, b.expected, b.replacement);
  });
  h.label("instruction_patches");
  h.word(uint32_t(patches.size()));
  for (const auto& p : patches) {
    h.word(p.address & 0x1FFFFFFFu);
    h.word(p.expected);
    h.word(p.replacement);
  }

  // Repeats count here: each entry is a batch slot of its own.
  auto batch = c.load_charge_batch_funcs;
  std::sort(batch.begin(), batch.end());
  h.label("load_charge_batch");
  h.flag(c.load_charge_batch);
  h.word(uint32_t(batch.size()));
  for (uint32_t w : batch) h.word(w);
  return h.value();
}

}  // namespace TessarinV4
