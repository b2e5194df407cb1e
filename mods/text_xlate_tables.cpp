// Translation tables: the TOML files of the translations folder, the language
// choice and the module state every other translation file works on.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <toml.hpp>

#include "config/toml_bounds.h"
#include "mods/text_xlate.h"
#include "mods/text_xlate_internal.h"
#include "platform/fs.h"
#include "platform/switches.h"

namespace xlate {
using namespace TessarinV4;

std::mutex g_mtx;
std::string g_lang = "en";
std::string g_dir;
std::unordered_map<uint64_t, XlateEntry> g_table;
std::vector<MsgInplace> g_msg_inplace;
std::vector<GlyphLabel> g_glyph_labels;
std::vector<VramPatch> g_vram_patches;
std::vector<MsgSep> g_msg_seps;
std::atomic<int32_t> g_glyph_pending{0}, g_msg_inplace_pending{0}, g_msg_sep_pending{0}, g_vram_patch_n{0};
std::atomic<bool> g_apply_armed{false};
std::atomic<bool> g_capture_on{false};

uint64_t msg_hash(const uint8_t* bytes, size_t len) {
  // A start value of its own, so that keys never meet those of other FNV users.
  uint64_t h = 0x14650FB0739D0383ull;
  for (size_t i = 0; i < len; ++i) {
    h ^= bytes[i];
    h *= 0x100000001B3ull;
  }
  return h;
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<uint8_t> hex_to_bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return {};
    out.push_back(uint8_t(hi << 4 | lo));
  }
  return out;
}

std::vector<uint16_t> hex_to_halfwords(const std::string& hex) {
  const std::vector<uint8_t> b = hex_to_bytes(hex);
  if (b.empty() || b.size() % 2) return {};
  std::vector<uint16_t> out(b.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint16_t(b[2 * i] | b[2 * i + 1] << 8);
  return out;
}

namespace {

using Table = toml::value::table_type;

// A whole game's tables fit easily; a VRAM patch's pixels make the longest lines.
TomlLimits table_limits() {
  TomlLimits l;
  l.max_file_bytes = 32ull << 20;
  l.max_line_bytes = 256u << 10;
  return l;
}

const toml::value* find(const Table& t, const std::string& key) {
  const auto it = t.find(key);
  return it == t.end() ? nullptr : &it->second;
}

const std::string* find_string(const Table& t, const std::string& key) {
  const toml::value* v = find(t, key);
  return v && v->is_string() ? &v->as_string().str : nullptr;
}

// Integers count by their low 32 bits, so hex addresses of any segment work.
bool find_u32(const Table& t, const std::string& key, uint32_t* out) {
  const toml::value* v = find(t, key);
  if (!v || !v->is_integer()) return false;
  *out = uint32_t(uint64_t(v->as_integer()));
  return true;
}

int32_t i32_or(const Table& t, const std::string& key, int32_t fallback) {
  uint32_t v;
  return find_u32(t, key, &v) ? int32_t(v) : fallback;
}

// The language's own text wins, even empty; "en" only stands in when it is absent.
std::string row_text(const Table& t) {
  if (const std::string* s = find_string(t, g_lang)) return *s;
  if (const std::string* s = find_string(t, "en")) return *s;
  return {};
}

Term row_term(const Table& t) {
  const std::string* s = find_string(t, "term");
  if (!s) return Term::nul;
  if (*s == "ffff" || *s == "FFFF") return Term::ffff;
  if (*s == "none") return Term::none;
  return Term::nul;
}

// One file's accepted rows, committed only when the whole file was read.
struct FileRows {
  std::vector<std::pair<std::vector<uint8_t>, XlateEntry>> entries;
  std::vector<MsgInplace> inplace;
  std::vector<GlyphLabel> glyphs;
  std::vector<VramPatch> vram;
  std::vector<MsgSep> seps;
};

template <typename F>
void each_row(const Table& root, const char* section, F&& f) {
  const toml::value* v = find(root, section);
  if (!v || !v->is_array()) return;
  for (const toml::value& row : v->as_array())
    if (row.is_table()) f(row.as_table());  // anything else in the array is no row
}

void read_entry(const Table& t, FileRows& out) {
  const std::string* src = find_string(t, "src_hex");
  if (!src) return;
  std::vector<uint8_t> bytes = hex_to_bytes(*src);
  if (bytes.empty()) return;
  std::string text = row_text(t);
  if (text.empty()) return;
  const Term term = row_term(t);
  uint32_t ram_addr = 0;
  if (find_u32(t, "ram_addr", &ram_addr) && ram_addr != 0) out.inplace.push_back({ram_addr, bytes, text, term, false});
  out.entries.push_back({std::move(bytes), XlateEntry{std::move(text), term}});
}

void read_glyph_label(const Table& t, FileRows& out) {
  GlyphLabel g;
  const std::string* src = find_string(t, "src_hex");
  if (!find_u32(t, "addr", &g.addr) || g.addr == 0 || !src) return;
  g.src_hex = hex_to_bytes(*src);
  if (g.src_hex.empty()) return;
  g.en = row_text(t);
  if (g.en.empty()) return;
  if (!find_u32(t, "width", &g.width)) g.width = uint32_t(g.src_hex.size());
  if (g.width == 0 || g.width < g.src_hex.size() || g.width > kMaxGlyphWidth) return;
  out.glyphs.push_back(std::move(g));
}

void read_vram_patch(const Table& t, FileRows& out) {
  const std::string* src = find_string(t, "src_hex");
  if (!src) return;
  VramPatch p;
  p.x = i32_or(t, "x", -1);
  p.y = i32_or(t, "y", -1);
  p.w = i32_or(t, "w", 0);
  p.h = i32_or(t, "h", 0);
  if (p.x < 0 || p.y < 0 || p.w < 1 || p.h < 1) return;
  // In 64 bits: a huge x plus a width must not wrap back inside VRAM.
  if (int64_t(p.x) + p.w > 1024 || int64_t(p.y) + p.h > 512) return;
  p.src_hex = hex_to_halfwords(*src);
  if (const std::string* s = find_string(t, g_lang + "_hex"))
    p.en_hex = hex_to_halfwords(*s);
  else if (const std::string* e = find_string(t, "en_hex"))
    p.en_hex = hex_to_halfwords(*e);
  const size_t n = size_t(p.w) * size_t(p.h);
  if (p.src_hex.size() != n || p.en_hex.size() != n) return;
  out.vram.push_back(std::move(p));
}

void read_msg_sep(const Table& t, FileRows& out) {
  uint32_t addr = 0;
  if (find_u32(t, "addr", &addr) && addr != 0) out.seps.push_back({addr, false});
}

bool read_file_rows(const std::filesystem::path& path, bool apply_on, FileRows& out, std::string* why) {
  try {
    const TomlLimits limits = table_limits();
    std::vector<uint8_t> bytes;
    if (!platform_read_file(path, bytes, limits.max_file_bytes, why)) return false;
    std::string text(bytes.begin(), bytes.end());
    std::vector<uint8_t>().swap(bytes);
    *why = toml_check_bounds(text, limits);
    if (!why->empty()) return false;
    std::istringstream in(std::move(text));
    const toml::value root = toml::parse(in, "table.toml");
    if (!root.is_table()) return true;
    const Table& t = root.as_table();
    each_row(t, "entry", [&](const Table& r) { read_entry(r, out); });
    if (apply_on) {
      each_row(t, "glyph_label", [&](const Table& r) { read_glyph_label(r, out); });
      each_row(t, "vram_patch", [&](const Table& r) { read_vram_patch(r, out); });
      each_row(t, "msg_sep", [&](const Table& r) { read_msg_sep(r, out); });
    }
    return true;
  } catch (const std::exception& e) {
    *why = e.what();
    const size_t nl = why->find('\n');
    if (nl != std::string::npos) why->resize(nl);
  } catch (...) {
    *why = "unexpected failure";
  }
  return false;
}

}  // namespace

void load_tables_locked() {
  g_table.clear();
  g_msg_inplace.clear();
  g_glyph_labels.clear();
  g_vram_patches.clear();
  g_msg_seps.clear();
  g_glyph_pending = 0;
  g_msg_inplace_pending = 0;
  g_msg_sep_pending = 0;
  g_vram_patch_n = 0;
  for (auto& [h, m] : g_inv) m.xl = false;

  std::error_code ec;
  if (g_dir.empty() || !std::filesystem::exists(g_dir, ec)) {
    g_apply_armed = false;
    return;
  }
  const bool apply_on = !(g_lang.empty() || g_lang == "jp" || g_lang == "off");
  size_t entries = 0, files = 0;
  for (const std::string& name : platform_list_files(g_dir, "*.toml")) {
    const std::filesystem::path path = std::filesystem::path(g_dir) / name;
    if (path.extension() != ".toml") continue;
    FileRows rows;
    std::string why;
    if (!read_file_rows(path, apply_on, rows, &why)) {
      // A table that cannot be read adds nothing; say which one and why.
      std::fprintf(stderr, "[xlate] skipped %s: %s\n", path.string().c_str(), why.c_str());
      continue;
    }
    for (auto& [src, entry] : rows.entries) g_table[msg_hash(src.data(), src.size())] = std::move(entry);
    entries += rows.entries.size();
    for (auto& m : rows.inplace) g_msg_inplace.push_back(std::move(m));
    for (auto& g : rows.glyphs) g_glyph_labels.push_back(std::move(g));
    for (auto& v : rows.vram) g_vram_patches.push_back(std::move(v));
    for (auto& s : rows.seps) g_msg_seps.push_back(s);
    ++files;
  }
  g_glyph_pending = int32_t(g_glyph_labels.size());
  g_vram_patch_n = int32_t(g_vram_patches.size());
  g_msg_inplace_pending = int32_t(g_msg_inplace.size());
  g_msg_sep_pending = int32_t(g_msg_seps.size());
  g_apply_armed = apply_on && !(g_table.empty() && g_msg_inplace.empty() && g_glyph_labels.empty() &&
                                g_vram_patches.empty() && g_msg_seps.empty());
  for (auto& [h, m] : g_inv) m.xl = g_table.count(h) != 0;
  std::fprintf(stderr, "[xlate] loaded %zu entries + %zu glyph-labels + %zu vram-patches + %zu msg-inplace from %zu file(s) in %s (lang=%s apply=%s)\n",
               entries, g_glyph_labels.size(), g_vram_patches.size(), g_msg_inplace.size(), files, g_dir.c_str(),
               g_lang.c_str(), g_apply_armed ? "on" : "off");
}

}  // namespace xlate

using namespace xlate;

void text_xlate_init(const char* base_dir, const char* lang) {
  const PsxSwitches& sw = psx_switches();
  std::lock_guard<std::mutex> lock(g_mtx);
  if (!sw.lang.empty())
    g_lang = sw.lang;
  else if (lang && *lang)
    g_lang = lang;
  if (base_dir && *base_dir) g_dir = (std::filesystem::path(base_dir) / "translations").string();
  if (sw.xlate_capture[0] == '0') g_capture_on = false;
  if (sw.xlate_capture[0] == '1') g_capture_on = true;
  load_tables_locked();
}

void text_xlate_set_language(const char* lang) {
  const PsxSwitches& sw = psx_switches();
  const std::string candidate = !sw.lang.empty() ? sw.lang : lang ? std::string(lang) : std::string();
  std::lock_guard<std::mutex> lock(g_mtx);
  if (candidate == g_lang) return;
  g_lang = candidate;
  load_tables_locked();
}
