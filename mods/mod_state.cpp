// state.toml: the player's selections between runs. The reader accepts more
// than the writer produces (format 1, booleans and integers as option values,
// missing optional keys); the writer replaces the file in one atomic step.
#include <toml.hpp>

#include <sstream>
#include <stdexcept>
#include <system_error>

#include "config/toml_bounds.h"
#include "mods/mod_packages.h"
#include "platform/fs.h"

namespace TessarinV4 {

namespace fs = std::filesystem;

namespace {

using Value = toml::basic_value<toml::discard_comments, std::map, std::vector>;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// The state file holds a few lines per package and feature; a resource path
// written with every byte escaped still fits one line.
TomlLimits state_limits() {
  TomlLimits limits;
  limits.max_file_bytes = 4 * 1024 * 1024;
  limits.max_line_bytes = 32 * 1024;
  return limits;
}

// toml11's messages carry an excerpt of the file over several lines; the
// error line keeps the first.
std::string first_line(const char* what) {
  std::string text = what;
  text = text.substr(0, text.find('\n'));
  if (text.rfind("[error] ", 0) == 0) text.erase(0, 8);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A scalar option value as text; false for any other type.
bool scalar_text(const Value& v, std::string& out) {
  if (v.is_boolean()) {
    out = v.as_boolean() ? "true" : "false";
  } else if (v.is_integer()) {
    out = std::to_string(v.as_integer());
  } else if (v.is_string()) {
    out = v.as_string().str;
  } else {
    return false;
  }
  return true;
}

void read_values(const Value& table, std::map<std::string, std::string>& out, const char* message) {
  for (const auto& [key, value] : table.as_table()) {
    std::string text;
    if (!scalar_text(value, text)) fail(message);
    out[key] = text;
  }
}

const Value* member(const Value& table, const char* key) {
  const auto& t = table.as_table();
  const auto it = t.find(key);
  return it == t.end() ? nullptr : &it->second;
}

void read_state(const Value& root, std::map<std::string, ModSelection>& selections) {
  const auto format_version = toml::find<int64_t>(root, "format_version");
  if (format_version != 1 && format_version != 2) fail("unsupported state format_version");
  if (root.contains("package")) {
    for (const Value& p : toml::find(root, "package").as_array()) {
      const std::string id = toml::find<std::string>(p, "id");
      if (!valid_id(id)) fail("invalid state package id");
      ModSelection s;
      s.enabled = toml::find_or<bool>(p, "enabled", false);
      s.version = toml::find_or<std::string>(p, "version", std::string());
      if (p.contains("values")) read_values(toml::find(p, "values"), s.values, "state option values must be scalar");
      selections[id] = std::move(s);
    }
  }
  if (format_version == 2 && root.contains("feature")) {
    for (const Value& f : toml::find(root, "feature").as_array()) {
      const std::string package_id = toml::find<std::string>(f, "package_id");
      const std::string id = toml::find<std::string>(f, "id");
      if (!valid_id(package_id) || !valid_id(id)) fail("invalid state feature identity");
      ModFeatureSelection s;
      s.enabled = toml::find<bool>(f, "enabled");
      s.enabled_set = true;
      if (f.contains("values"))
        read_values(toml::find(f, "values"), s.values, "state feature option values must be scalar");
      if (const Value* resources = member(f, "resources")) {
        for (const auto& [key, value] : resources->as_table()) {
          if (!valid_id(key)) fail("invalid state feature resource id");
          if (!value.is_string()) fail("state feature resource paths must be strings");
          s.resources[key] = value.as_string().str;
        }
      }
      selections[package_id].features[id] = std::move(s);
    }
  }
}

}  // namespace

bool valid_utf8(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned c = s[i];
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string quote_toml(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      // TOML refuses raw control characters in a basic string.
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

bool ModPackageManager::load_state(std::string* error) {
  selections.clear();
  const fs::path file = root / "state.toml";
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  if (!fs::exists(st)) {
    if (!ec || ec == std::errc::no_such_file_or_directory) return true;
    if (error) *error = file.string() + ": " + ec.message();
    return false;
  }
  try {
    const TomlLimits limits = state_limits();
    std::vector<uint8_t> bytes;
    std::string why;
    if (!platform_read_file(file, bytes, limits.max_file_bytes, &why)) fail(why);
    std::string text(bytes.begin(), bytes.end());
    const std::string refused = toml_check_bounds(text, limits);
    if (!refused.empty()) fail(refused);
    std::istringstream in(std::move(text));
    const Value root_value = toml::parse<toml::discard_comments, std::map, std::vector>(in, "state.toml");
    read_state(root_value, selections);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = file.string() + ": " + first_line(e.what());
  }
  return false;
}

bool ModPackageManager::save_state(std::string* error) const {
  std::string out = "format_version = 2\n";
  for (const auto& [id, s] : selections) {
    out += "\n[[package]]\nid = " + quote_toml(id) + "\n";
    if (!s.version.empty()) out += "version = " + quote_toml(s.version) + "\n";
    const ModPackage* p = find_selected(catalog, id, s);
    if (p && is_legacy_package(*p)) {
      out += std::string("enabled = ") + (s.enabled ? "true" : "false") + "\n";
      if (!s.values.empty()) {
        out += "[package.values]\n";
        for (const auto& [k, v] : s.values) out += quote_toml(k) + " = " + quote_toml(v) + "\n";
      }
    }
  }
  for (const auto& [id, s] : selections) {
    const ModPackage* p = find_selected(catalog, id, s);
    for (const auto& [fid, f] : s.features) {
      bool enabled = f.enabled;
      if (!f.enabled_set && p)
        if (const ModFeature* feature = find_feature(*p, fid)) enabled = feature->default_enabled;
      out += "\n[[feature]]\npackage_id = " + quote_toml(id) + "\nid = " + quote_toml(fid) + "\n";
      out += std::string("enabled = ") + (enabled ? "true" : "false") + "\n";
      if (!f.values.empty()) {
        out += "[feature.values]\n";
        for (const auto& [k, v] : f.values) out += quote_toml(k) + " = " + quote_toml(v) + "\n";
      }
      if (!f.resources.empty()) {
        out += "[feature.resources]\n";
        for (const auto& [k, v] : f.resources) out += quote_toml(k) + " = " + quote_toml(v) + "\n";
      }
    }
  }
  // Every launch saves: rewriting identical text would make a read-only
  // program folder refuse every launch.
  const fs::path file = root / "state.toml";
  std::vector<uint8_t> current;
  std::error_code ec;
  if (fs::is_regular_file(file, ec) && platform_read_file(file, current, state_limits().max_file_bytes, nullptr) &&
      std::string(current.begin(), current.end()) == out)
    return true;
  ec.clear();
  fs::create_directories(root, ec);
  if (ec) {
    if (error) *error = "cannot create mods directory: " + ec.message();
    return false;
  }
  // One rename over the old file, file and folder synced: the old state stays
  // whole until the new one is complete.
  std::string why;
  if (!platform_atomic_replace(root / "state.toml", out, true, &why)) {
    if (error) *error = "cannot publish state: " + why;
    return false;
  }
  return true;
}

}  // namespace TessarinV4
