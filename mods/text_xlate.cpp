// Message capture and translation at dispatch, and the periodic in-place
// rewrites of fixed messages, glyph labels and separators in guest RAM.
#include "mods/text_xlate.h"

#include "mods/text_xlate_internal.h"
#include "platform/switches.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/memory.h"

namespace xlate {

std::unordered_map<uint64_t, CapturedMsg> g_inv;
std::atomic<uint64_t> g_calls{0};
std::atomic<uint64_t> g_hits{0};

namespace {

uint32_t g_scratch_ring[32] = {};
std::atomic<uint32_t> g_scratch_pos{0};
// -1 until first read: both switches are read once, on first use.
int g_allow_nul = -1;
int g_le = -1;

bool allow_nul() {
  if (g_allow_nul < 0) g_allow_nul = psx_switches().xlate_allow_nul[0] == '1';
  return g_allow_nul != 0;
}
bool little_endian_codes() {
  if (g_le < 0) g_le = psx_switches().xlate_le[0] == '1';
  return g_le != 0;
}

inline bool sj_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool sj_trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
// Every access masks its own address, so a range may cross a mirror boundary.
inline uint8_t& ram_at(uint8_t* ram, uint32_t a) { return ram[a & 0x1FFFFFu]; }
inline uint8_t ram_at(const uint8_t* ram, uint32_t a) { return ram[a & 0x1FFFFFu]; }
// Whether the guest range [a, a + n) lies in the window (n >= 1).
inline bool range_in_window(uint32_t a, uint64_t n) {
  const uint64_t last = uint64_t(a) + n - 1;
  return last <= 0xFFFFFFFFu && in_window(a) && in_window(uint32_t(last));
}
bool ram_equals(const uint8_t* ram, uint32_t a, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    if (ram_at(ram, a + uint32_t(i)) != bytes[i]) return false;
  return true;
}
void ram_write(uint8_t* ram, uint32_t a, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) ram_at(ram, a + uint32_t(i)) = bytes[i];
}

// Reports a rewrite to the code guards in pieces that are contiguous in the
// RAM array, skipping bytes outside the window.
void bless(uint8_t* ram, uint32_t a, uint32_t len) {
  while (len > 0) {
    if (!in_window(a)) {
      ++a;
      --len;
      continue;
    }
    const uint32_t off = a & 0x1FFFFFu;
    uint32_t piece = 0x200000u - off;
    if (piece > len) piece = len;
    dirty_ram_text_bless(a & 0x1FFFFFFFu, ram + off, piece);
    a += piece;
    len -= piece;
  }
}

}  // namespace

bool sj_first_byte_textish(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF) || sj_lead(b); }

bool sj_read_record(const uint8_t* ram, uint32_t addr, uint8_t out[kMsgMax], uint32_t* out_len, Term* term) {
  if (!in_window(addr) || !sj_first_byte_textish(ram_at(ram, addr))) return false;
  uint32_t n = 0, chars = 0, dbl = 0;
  Term t = Term::nul;
  for (uint32_t i = 0;; ++i) {
    if (i >= kMsgMax) return false;  // no terminator within the first 512 bytes
    const uint32_t a = addr + i;
    if (!in_window(a)) break;
    const uint8_t b = ram_at(ram, a);
    if (b == 0x00) break;
    const bool next_in = in_window(a + 1);
    const uint8_t nb = next_in ? ram_at(ram, a + 1) : 0;
    if (b == 0xFF && next_in && nb == 0xFF) {
      t = Term::ffff;
      break;
    }
    if (sj_lead(b) && next_in && sj_trail(nb)) {
      if (i + 2 >= kMsgMax) return false;  // the terminator would lie past the limit
      out[n++] = b;
      out[n++] = nb;
      ++chars;
      ++dbl;
      ++i;
      continue;
    }
    out[n++] = b;
    if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) ++chars;
  }
  if (dbl < 2 && chars < 3) return false;
  *out_len = n;
  *term = t;
  return true;
}

bool sj_capture_worthy(const uint8_t* bytes, uint32_t len) {
  if (len <= 3) return false;
  uint64_t d = 0, j = 0, k = 0;
  for (uint32_t p = 0; p + 1 < len;) {
    const uint8_t b = bytes[p], t = bytes[p + 1];
    if (!(sj_lead(b) && sj_trail(t))) {
      ++p;
      continue;
    }
    ++d;
    if ((b >= 0x81 && b <= 0x83) || (b >= 0x88 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA)) ++j;
    if (b == 0x83 || (b == 0x82 && t > 0x4E)) ++k;
    p += 2;
  }
  return k >= 2 && d >= 1 && 5 * j >= 4 * d && 4 * j >= len;
}

uint32_t sj_next_code_point(const std::string& text, size_t& i) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  const uint8_t b = s[i];
  if (b < 0x80) {
    ++i;
    return b;
  }
  if (b >= 0xC0 && b <= 0xDF && i + 1 < n) {
    const uint32_t cp = uint32_t(b & 0x1F) << 6 | (s[i + 1] & 0x3F);
    i += 2;
    return cp;
  }
  if (b >= 0xE0 && b <= 0xEF && i + 2 < n) {
    const uint32_t cp = uint32_t(b & 0x0F) << 12 | uint32_t(s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
    i += 3;
    return cp;
  }
  ++i;
  return 0x3000;  // anything undecodable shows as a full-width space
}

uint16_t sj_code_for(uint32_t cp) {
  if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;
  if (cp >= 'A' && cp <= 'Z') return uint16_t(cp + 0x821F);
  if (cp >= 'a' && cp <= 'z') return uint16_t(cp + 0x8220);
  if (cp >= '0' && cp <= '9') return uint16_t(cp + 0x821F);
  switch (cp) {
    case '!': return 0x8149;
    case '"': return 0x8168;
    case '$': return 0x8190;
    case '%': return 0x8193;
    case '&': return 0x8195;
    case '\'': return 0x8166;
    case '(': return 0x8169;
    case ')': return 0x816A;
    case '*': return 0x8196;
    case '+': return 0x817B;
    case ',': return 0x8143;
    case '-': return 0x817C;
    case '.': return 0x8144;
    case '/': return 0x815E;
    case ':': return 0x8146;
    case ';': return 0x8147;
    case '<': return 0x8183;
    case '=': return 0x8181;
    case '>': return 0x8184;
    case '?': return 0x8148;
    case '@': return 0x8197;
    case '[': return 0x816D;
    case ']': return 0x816E;
    case '_': return 0x8151;
    default: return 0x8140;
  }
}

void sj_transcode(const std::string& text, std::vector<uint8_t>& out) {
  const bool le = little_endian_codes();
  for (size_t i = 0; i < text.size();) {
    const uint32_t cp = sj_next_code_point(text, i);
    if (cp == 0x0A || cp == 0x0C || cp == 0x0D) {
      out.push_back(uint8_t(cp));
      continue;
    }
    const uint16_t code = sj_code_for(cp);
    const uint8_t hi = uint8_t(code >> 8), lo = uint8_t(code);
    out.push_back(le ? lo : hi);
    out.push_back(le ? hi : lo);
  }
}

void glyph_label_pass(uint8_t* ram) {
  std::lock_guard<std::mutex> lock(g_mtx);
  int32_t pending = 0;
  std::vector<uint8_t> field;
  for (GlyphLabel& g : g_glyph_labels) {
    if (g.patched || g.en.empty() || g.width == 0) continue;
    if (!range_in_window(g.addr, g.width) || !ram_equals(ram, g.addr, g.src_hex)) {
      ++pending;
      continue;
    }
    const size_t usable = g.width & ~1u;
    field.clear();
    for (size_t i = 0; i < g.en.size() && field.size() + 2 <= usable;) {
      const uint32_t cp = sj_next_code_point(g.en, i);
      const uint16_t code = sj_code_for(cp);  // control characters too give the space
      field.push_back(uint8_t(code));
      field.push_back(uint8_t(code >> 8));
    }
    while (field.size() + 2 <= usable) {
      field.push_back(0x40);
      field.push_back(0x81);
    }
    if (field.empty()) {
      ++pending;
      continue;
    }
    ram_write(ram, g.addr, field);
    bless(ram, g.addr, uint32_t(field.size()));
    g.patched = true;
  }
  g_glyph_pending = pending;
}

void msg_inplace_pass(uint8_t* ram) {
  std::lock_guard<std::mutex> lock(g_mtx);
  int32_t pending = 0;
  std::vector<uint8_t> text;
  for (MsgInplace& m : g_msg_inplace) {
    const size_t n = m.src_hex.size();
    if (m.patched || m.en.empty() || n == 0) continue;
    if (!range_in_window(m.ram_addr, n) || !ram_equals(ram, m.ram_addr, m.src_hex)) {
      ++pending;
      continue;
    }
    text.clear();
    for (size_t i = 0; i < m.en.size();) {
      const uint32_t cp = sj_next_code_point(m.en, i);
      uint16_t code;
      if (cp == 0x0A)
        code = 0xFFFE;
      else if (cp == 0x0C)
        code = 0xFC30;
      else if (cp == 0x0D)
        code = 0xFC10;
      else
        code = sj_code_for(cp);
      text.push_back(uint8_t(code));
      text.push_back(uint8_t(code >> 8));
    }
    while (text.size() > n) text.resize(text.size() - 2);
    if (text.empty()) {
      m.patched = true;
      continue;
    }
    if (m.term != Term::none)
      while (text.size() + 2 <= n) {
        text.push_back(0x40);
        text.push_back(0x81);
      }
    const uint32_t len = uint32_t(text.size());
    ram_write(ram, m.ram_addr, text);
    const uint32_t end = m.ram_addr + len;
    if (m.term == Term::ffff) {
      if (in_window(end)) ram_at(ram, end) = 0xFF;
      if (in_window(end + 1)) ram_at(ram, end + 1) = 0xFF;
    } else if (m.term == Term::nul) {
      if (in_window(end)) ram_at(ram, end) = 0x00;
    }
    bless(ram, m.ram_addr, len + 2);
    m.patched = true;
  }
  g_msg_inplace_pending = pending;
}

void msg_sep_pass(uint8_t* ram) {
  std::lock_guard<std::mutex> lock(g_mtx);
  int32_t pending = 0;
  for (MsgSep& s : g_msg_seps) {
    if (s.done) continue;
    if (!range_in_window(s.addr, 2) || ram_at(ram, s.addr) != 0x40 || ram_at(ram, s.addr + 1) != 0x81) {
      ++pending;
      continue;
    }
    ram_at(ram, s.addr) = 0xFF;
    ram_at(ram, s.addr + 1) = 0xFF;
    bless(ram, s.addr, 2);
    s.done = true;
  }
  g_msg_sep_pending = pending;
}

namespace {

bool at_message_start(const uint8_t* ram, uint32_t v) {
  const uint32_t p = v - 1;
  if (!in_window(p)) return true;
  const uint8_t b = ram_at(ram, p);
  if (b == 0x00) return true;
  return b == 0xFF && in_window(v - 2) && ram_at(ram, v - 2) == 0xFF;
}

// Messages ended by 0x00 may hold no control bytes but line feeds and 0x10,
// unless the switch allows them: such bytes usually mean the pointer is no text.
bool control_bytes_ok(const uint8_t* msg, uint32_t len) {
  for (uint32_t i = 0; i < len;) {
    const uint8_t b = msg[i];
    if (sj_lead(b)) {
      if (i + 1 == len) return true;
      i += sj_trail(msg[i + 1]) ? 2 : 1;
      continue;
    }
    if (b < 0x20 && b != 0x0A && b != 0x10) return false;
    ++i;
  }
  return true;
}

bool in_recent_copy(uint32_t v) {
  for (uint32_t e : g_scratch_ring)
    if (e - 1 < v && v < e + 516) return true;
  return false;
}

void capture(const uint8_t* msg, uint32_t len, Term rterm, uint64_t h, uint32_t v, uint32_t pc, uint32_t ra) {
  std::lock_guard<std::mutex> lock(g_mtx);
  const auto it = g_inv.find(h);
  if (it != g_inv.end()) {
    it->second.addr = v;
    it->second.pc = pc;
    it->second.ra = ra;
    ++it->second.count;
    return;
  }
  if (g_inv.size() >= kMaxCaptured) return;
  CapturedMsg& m = g_inv[h];
  m.hex_len = uint8_t(len < sizeof m.hex ? len : sizeof m.hex);
  std::copy(msg, msg + m.hex_len, m.hex);
  m.len = uint16_t(len);
  m.addr = v;
  m.pc = pc;
  m.ra = ra;
  m.count = 1;
  m.term = rterm;
  m.xl = g_table.count(h) != 0;
}

// Writes the translated copy below the guest stack (or below the copy made
// for an earlier register of the same call) and returns its address, or 0.
uint32_t place_copy(uint8_t* ram, const std::vector<uint8_t>& copy, Term term, uint32_t sp, uint32_t below) {
  if (copy.empty() || copy.size() > kMsgMax) return 0;
  uint32_t dest;
  if (below == 0) {
    if (sp < 0x80001000u || !in_window(sp - 0x900)) return 0;
    dest = (sp - 0x900) & ~7u;
  } else {
    // Each further copy of one call gets its own place, so that two
    // translated arguments do not end up sharing the last one.
    dest = (below - uint32_t(copy.size()) - 2) & ~7u;
    if (!in_window(dest) || dest > below) return 0;
  }
  const uint32_t end = dest + uint32_t(copy.size());
  if (!in_window(end + 2)) return 0;
  ram_write(ram, dest, copy);
  if (term == Term::ffff) {
    ram_at(ram, end) = 0xFF;
    ram_at(ram, end + 1) = 0xFF;
  } else {
    ram_at(ram, end) = 0x00;
  }
  g_scratch_ring[g_scratch_pos.fetch_add(1, std::memory_order_relaxed) % 32] = dest;
  return dest;
}

}  // namespace

void reset_for_tests() {
  std::lock_guard<std::mutex> lock(g_mtx);
  g_lang = "en";
  g_dir.clear();
  g_table.clear();
  g_msg_inplace.clear();
  g_glyph_labels.clear();
  g_vram_patches.clear();
  g_msg_seps.clear();
  g_glyph_pending = g_msg_inplace_pending = g_msg_sep_pending = g_vram_patch_n = 0;
  g_apply_armed = false;
  g_capture_on = false;
  g_inv.clear();
  g_calls = 0;
  g_hits = 0;
  for (uint32_t& e : g_scratch_ring) e = 0;
  g_scratch_pos = 0;
  g_allow_nul = -1;
  g_le = -1;
}

}  // namespace xlate

using namespace xlate;

namespace {

// Kept out of line: the hook runs on every dispatch, and switched off it must
// cost no more than its two flag reads, without this body's stack frame.
__attribute__((noinline)) void on_dispatch_armed(CPUState* ctx, uint32_t pc, bool cap, bool apply) {
  uint8_t* ram = memory_get_ram_ptr();
  if (!ram) return;
  const uint64_t n = g_calls.fetch_add(1, std::memory_order_relaxed);
  if (apply && n % 512 == 0) {
    if (g_glyph_pending > 0) glyph_label_pass(ram);
    if (g_msg_inplace_pending > 0) msg_inplace_pass(ram);
    if (g_msg_sep_pending > 0) msg_sep_pass(ram);
  }
  const uint32_t sp = ctx->gpr[29];
  uint32_t last_copy = 0;
  uint8_t msg[kMsgMax];
  for (int r = 4; r <= 7; ++r) {
    const uint32_t v = ctx->gpr[r];
    if (!in_window(v) || !sj_first_byte_textish(ram_at(ram, v))) continue;
    if (in_recent_copy(v)) continue;
    uint32_t len = 0;
    Term rterm = Term::nul;
    if (!sj_read_record(ram, v, msg, &len, &rterm)) continue;
    const uint64_t h = msg_hash(msg, len);
    if (cap && at_message_start(ram, v) && sj_capture_worthy(msg, len)) capture(msg, len, rterm, h, v, pc, ctx->gpr[31]);
    if (!apply) continue;
    XlateEntry entry;
    {
      std::lock_guard<std::mutex> lock(g_mtx);
      const auto it = g_table.find(h);
      if (it == g_table.end()) continue;
      entry = it->second;
    }
    if (rterm != Term::ffff && !allow_nul() && !control_bytes_ok(msg, len)) continue;
    std::vector<uint8_t> text;
    sj_transcode(entry.en, text);
    if (text.empty()) continue;
    const Term term = entry.term == Term::nul ? rterm : entry.term;
    std::vector<uint8_t> copy;
    copy.reserve(text.size() + 2);
    for (uint8_t b : text) {
      if (b == 0x0C) {
        copy.push_back(0x30);
        copy.push_back(0xFC);
      } else if (b == 0x0D) {
        copy.push_back(0x10);
        copy.push_back(0xFC);
      } else if (b == 0x0A) {
        if (term == Term::ffff) {
          copy.push_back(0xFE);
          copy.push_back(0xFF);
        }
      } else {
        copy.push_back(b);
      }
    }
    const uint32_t dest = place_copy(ram, copy, term, sp, last_copy);
    if (dest == 0) continue;
    last_copy = dest;
    ctx->gpr[r] = dest;
    g_hits.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace

void text_xlate_on_dispatch(CPUState* ctx, uint32_t pc) {
  const bool cap = g_capture_on.load(std::memory_order_relaxed);
  const bool apply = g_apply_armed.load(std::memory_order_relaxed);
  if (cap || apply) on_dispatch_armed(ctx, pc, cap, apply);
}
