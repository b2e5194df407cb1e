// VRAM patches applied on uploads, and the translation's status as JSON.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "mods/gpu_mod_hooks.h"
#include "mods/text_xlate.h"
#include "mods/text_xlate_internal.h"
#include "runtime/gpu/gpu_render.h"

namespace xlate {

int32_t vram_patches_apply_locked(int32_t x, int32_t y, int32_t w, int32_t h, bool all) {
  int32_t written = 0;
  for (VramPatch& p : g_vram_patches) {
    // 64-bit edges: an upload rectangle near INT32_MAX must not wrap.
    if (!all && !(p.x >= x && p.y >= y && int64_t(p.x) + p.w <= int64_t(x) + w && int64_t(p.y) + p.h <= int64_t(y) + h))
      continue;
    bool same = true;
    for (int32_t r = 0; r < p.h && same; ++r)
      for (int32_t c = 0; c < p.w; ++c)
        if (gr_vram_read(p.x + c, p.y + r) != p.src_hex[size_t(r) * size_t(p.w) + size_t(c)]) {
          same = false;
          break;
        }
    if (!same) continue;
    for (int32_t r = 0; r < p.h; ++r)
      for (int32_t c = 0; c < p.w; ++c) gr_vram_write(p.x + c, p.y + r, p.en_hex[size_t(r) * size_t(p.w) + size_t(c)]);
    ++p.applied;
    ++written;
  }
  return written;
}

namespace {

// Output formatted piece by piece; the count keeps growing past what fits,
// as snprintf's does.
struct Out {
  char* buf;
  int64_t size;
  int64_t produced = 0;

  __attribute__((format(printf, 2, 3))) void put(const char* fmt, ...) {
    const int64_t left = size - produced;
    va_list ap;
    va_start(ap, fmt);
    const int k = left > 0 ? std::vsnprintf(buf + produced, size_t(left), fmt, ap) : std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (k > 0) produced += k;
  }
};

std::string json_escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += char(c);
    }
  }
  return out;
}

const char* tf(bool b) { return b ? "true" : "false"; }

void write_stats(Out& o) {
  size_t glyph_patched = 0, inplace_patched = 0;
  unsigned long long vram_applied = 0;
  for (const GlyphLabel& g : g_glyph_labels) glyph_patched += g.patched;
  for (const MsgInplace& m : g_msg_inplace) inplace_patched += m.patched;
  for (const VramPatch& p : g_vram_patches) vram_applied += p.applied;
  o.put("{\"lang\":\"%s\",\"apply\":%s,\"capture\":%s,\"table_entries\":%zu,\"distinct_captured\":%zu,\"calls\":%llu,"
        "\"hits\":%llu,\"glyph_labels\":%zu,\"glyph_patched\":%zu,\"glyph_pending\":%d,\"vram_patches\":%zu,"
        "\"vram_applied\":%llu,\"msg_inplace\":%zu,\"msg_inplace_patched\":%zu,\"msg_inplace_pending\":%d}",
        json_escape(g_lang).c_str(), tf(g_apply_armed), tf(g_capture_on), g_table.size(), g_inv.size(),
        (unsigned long long)g_calls.load(), (unsigned long long)g_hits.load(), g_glyph_labels.size(), glyph_patched,
        int(g_glyph_pending), g_vram_patches.size(), vram_applied, g_msg_inplace.size(), inplace_patched,
        int(g_msg_inplace_pending));
}

void write_vpatch(Out& o) {
  const int32_t now = g_apply_armed ? vram_patches_apply_locked(0, 0, 0, 0, true) : 0;
  o.put("{\"applied_now\":%d,\"patches\":[", now);
  bool first = true;
  for (const VramPatch& p : g_vram_patches) {
    if (o.produced >= o.size - 159) break;
    o.put("%s{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"applied\":%llu}", first ? "" : ",", p.x, p.y, p.w, p.h,
          (unsigned long long)p.applied);
    first = false;
  }
  o.put("]}");
}

void write_glyphs(Out& o) {
  o.put("[");
  bool first = true;
  for (const GlyphLabel& g : g_glyph_labels) {
    if (o.produced >= o.size - 255) break;
    o.put("%s{\"addr\":\"%08x\",\"width\":%u,\"patched\":%s,\"en\":\"%s\"}", first ? "" : ",", g.addr, g.width,
          tf(g.patched), json_escape(g.en).c_str());
    first = false;
  }
  o.put("]");
}

void write_captured(Out& o, bool todo_only) {
  o.put("[");
  bool first = true;
  for (const auto& [h, m] : g_inv) {
    if (todo_only && m.xl) continue;
    if (o.produced >= o.size - 511) break;
    o.put("%s{\"hash\":\"%016llx\",\"addr\":\"%08x\",\"pc\":\"%08x\",\"ra\":\"%08x\",\"len\":%u,\"count\":%llu,"
          "\"term\":\"%s\",\"xl\":%s,\"hex\":\"",
          first ? "" : ",", (unsigned long long)h, m.addr, m.pc, m.ra, unsigned(m.len), (unsigned long long)m.count,
          m.term == Term::ffff ? "ffff" : "nul", tf(m.xl));
    first = false;
    for (uint32_t i = 0; i < m.hex_len && o.produced < o.size - 4; ++i) o.put("%02x", m.hex[i]);
    o.put("\"}");
  }
  o.put("]");
}

}  // namespace

}  // namespace xlate

using namespace xlate;

void text_xlate_vram_upload(int x, int y, int w, int h) {
  if (g_vram_patch_n.load(std::memory_order_relaxed) <= 0 || !g_apply_armed.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(g_mtx);
  vram_patches_apply_locked(x, y, w, h, false);
}

int text_xlate_debug_json(const char* cmd, char* buf, int size) {
  if (!buf || size <= 0) return 0;
  const std::string c = cmd ? cmd : "stats";
  std::lock_guard<std::mutex> lock(g_mtx);
  Out o{buf, size};
  buf[0] = '\0';
  if (c == "reload") {
    load_tables_locked();
    o.put("{\"reloaded\":true,\"entries\":%zu}", g_table.size());
  } else if (c == "stats") {
    write_stats(o);
  } else if (c == "vpatch") {
    write_vpatch(o);
  } else if (c == "glyph") {
    write_glyphs(o);
  } else {
    write_captured(o, c == "todo");
  }
  return int(o.produced > INT32_MAX ? INT32_MAX : o.produced);
}
