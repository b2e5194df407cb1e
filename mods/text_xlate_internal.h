#pragma once
// The text translation's shared state and helpers, for its own files and its
// tests. Everything below is guarded by `g_mtx` unless it is atomic.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace xlate {

enum class Term : uint32_t { none = 0, nul = 1, ffff = 2 };

struct XlateEntry {
  std::string en;
  Term term = Term::nul;
};

struct MsgInplace {
  uint32_t ram_addr = 0;
  std::vector<uint8_t> src_hex;
  std::string en;
  Term term = Term::nul;
  bool patched = false;
};

struct GlyphLabel {
  uint32_t addr = 0;
  uint32_t width = 0;
  std::vector<uint8_t> src_hex;
  std::string en;
  bool patched = false;
};

struct VramPatch {
  int32_t x = 0, y = 0, w = 0, h = 0;
  std::vector<uint16_t> src_hex;
  std::vector<uint16_t> en_hex;
  uint64_t applied = 0;
};

struct MsgSep {
  uint32_t addr = 0;
  bool done = false;
};

struct CapturedMsg {
  uint8_t hex[96] = {};
  uint8_t hex_len = 0;
  uint16_t len = 0;
  uint32_t addr = 0;
  uint32_t pc = 0;
  uint32_t ra = 0;
  uint64_t count = 0;
  Term term = Term::nul;
  bool xl = false;
};

// A glyph label's field is built in host memory: wider ones are refused at
// load so a table cannot make the pass allocate or rewrite megabytes.
constexpr uint32_t kMaxGlyphWidth = 4096;
constexpr size_t kMaxCaptured = 60000;
constexpr uint32_t kMsgMax = 512;

extern std::mutex g_mtx;
extern std::string g_lang;
extern std::string g_dir;
extern std::unordered_map<uint64_t, XlateEntry> g_table;
extern std::vector<MsgInplace> g_msg_inplace;
extern std::vector<GlyphLabel> g_glyph_labels;
extern std::vector<VramPatch> g_vram_patches;
extern std::vector<MsgSep> g_msg_seps;
extern std::atomic<int32_t> g_glyph_pending, g_msg_inplace_pending, g_msg_sep_pending, g_vram_patch_n;
extern std::atomic<bool> g_apply_armed;
extern std::atomic<bool> g_capture_on;
extern std::unordered_map<uint64_t, CapturedMsg> g_inv;
extern std::atomic<uint64_t> g_calls;
extern std::atomic<uint64_t> g_hits;

uint64_t msg_hash(const uint8_t* bytes, size_t len);
std::vector<uint8_t> hex_to_bytes(const std::string& hex);
std::vector<uint16_t> hex_to_halfwords(const std::string& hex);
// Caller holds g_mtx.
void load_tables_locked();

// Guest RAM as the translation sees it: the 2 MiB and its mirrors in the
// first 8 MiB of every segment.
inline bool in_window(uint32_t a) { return (a & 0x1F800000u) == 0; }

bool sj_first_byte_textish(uint8_t b);
bool sj_read_record(const uint8_t* ram, uint32_t addr, uint8_t out[kMsgMax], uint32_t* out_len, Term* term);
bool sj_capture_worthy(const uint8_t* bytes, uint32_t len);
void sj_transcode(const std::string& text, std::vector<uint8_t>& out);
// One code point of translation text as a Shift-JIS code (no control bytes).
uint16_t sj_code_for(uint32_t cp);
// Decodes one code point of `text` at `i` the way the translation reads it
// and moves `i` past it.
uint32_t sj_next_code_point(const std::string& text, size_t& i);

// The three in-place passes; each takes g_mtx itself.
void glyph_label_pass(uint8_t* ram);
void msg_inplace_pass(uint8_t* ram);
void msg_sep_pass(uint8_t* ram);

// Caller holds g_mtx.
int32_t vram_patches_apply_locked(int32_t x, int32_t y, int32_t w, int32_t h, bool all);

// Tests only: everything back to its start-up state, the captured messages
// and counters included, and the once-read switches read again.
void reset_for_tests();

}  // namespace xlate
