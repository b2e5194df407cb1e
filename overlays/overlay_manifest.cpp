// Range manifests and library file names: pure text parsing, with no loader
// state (the manifest fuzzer builds this file on its own).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "overlays/overlay_cache.h"
#include "overlays/overlay_loader_internal.h"

using namespace overlay_internal;

namespace {

constexpr size_t kMaxLine = 159;       // bytes before the LF
constexpr size_t kMaxLineBeforeCr = 128;
constexpr const char* kProvenancePrefix = "# tessarin overlay provenance ";

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool all_hex(const char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (hex_value(p[i]) < 0) return false;
  return true;
}

uint32_t hex32(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 4) | static_cast<uint32_t>(hex_value(p[i]));
  return v;
}

// The fields of one record line after its letter. Returns false when the line
// breaks the field rules (too many digits, a field glued to other text, text
// after the last field, a field missing).
bool read_fields(const char* p, const char* end, int want, int max_digits, uint64_t* out) {
  for (int f = 0; f < want; ++f) {
    if (p == end || !is_blank(*p)) return false;
    while (p != end && is_blank(*p)) ++p;
    if (p == end) return false;
    int digits = 0;
    uint64_t v = 0;
    while (p != end && hex_value(*p) >= 0) {
      if (++digits > max_digits) return false;
      v = (v << 4) | static_cast<uint64_t>(hex_value(*p));
      ++p;
    }
    if (digits == 0) return false;
    if (p != end && !is_blank(*p)) return false;
    out[f] = v;
  }
  while (p != end && is_blank(*p)) ++p;
  return p == end;
}

bool same_text(const char* p, size_t n, const char* text) {
  return n == std::strlen(text) && std::memcmp(p, text, n) == 0;
}

// Whether a record's physical entry lies in one of its ranges and every range
// lies in RAM.
bool record_in_ram(const ManifestEntry& m) {
  if (m.nranges < 1) return false;
  const uint32_t entry = m.entry & kPhys;
  bool entry_in = false;
  for (int i = 0; i < m.nranges; ++i) {
    const uint32_t s = m.start[i] & kPhys;
    if (s >= kRamSize || uint64_t{s} + m.len[i] > kRamSize) return false;
    if (entry >= s && entry < s + m.len[i]) entry_in = true;
  }
  return entry_in;
}

}  // namespace

// ---- manifests -----------------------------------------------------------------

ManifestEntry* parse_manifest_text(const char* text, size_t size, int* count, uint64_t* pair_id, int* pair_present,
                                   int* provenance) {
  if (count) *count = 0;
  if (pair_id) *pair_id = 0;
  if (pair_present) *pair_present = 0;
  if (provenance) *provenance = 0;
  if (!text && size) return nullptr;
  size_t cap = 1024;
  auto* rec = static_cast<ManifestEntry*>(std::malloc(cap * sizeof(ManifestEntry)));
  if (!rec) return nullptr;
  int n = 0;
  bool bad = false, have_pair = false, have_provenance = false;
  int prov = kProvenanceNone;
  uint64_t pair = 0;
  size_t pos = 0;
  while (pos < size && !bad) {
    const char* line = text + pos;
    const void* lf = std::memchr(line, '\n', size - pos);
    const size_t len = lf ? static_cast<size_t>(static_cast<const char*>(lf) - line) : size - pos;
    pos += len + (lf ? 1 : 0);
    if (len == 0) continue;
    // Limits of every line, comments included.
    if (len > kMaxLine) {
      bad = true;
      break;
    }
    const void* cr = std::memchr(line, '\r', len);
    const size_t before_cr = cr ? static_cast<size_t>(static_cast<const char*>(cr) - line) : len;
    if (before_cr > kMaxLineBeforeCr) {
      bad = true;
      break;
    }
    for (size_t i = 0; i < len; ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == 0 || c >= 0x80) bad = true;
    }
    if (bad) break;
    // The provenance comment.
    const size_t plen = std::strlen(kProvenancePrefix);
    if (len >= plen && std::memcmp(line, kProvenancePrefix, plen) == 0) {
      size_t whole = len;
      if (whole && line[whole - 1] == '\r') --whole;
      if (have_provenance) {
        prov = kProvenanceUnknown;
      } else {
        have_provenance = true;
        if (same_text(line, whole, "# tessarin overlay provenance hosted-v1")) prov = kProvenanceHosted;
        else if (same_text(line, whole, "# tessarin overlay provenance orphan-v1")) prov = kProvenanceOrphan;
        else prov = kProvenanceUnknown;
      }
      continue;
    }
    // Record lines: a capital P, F or R after leading blanks, then a blank or the end.
    const char* p = line;
    const char* end = line + len;
    while (p != end && is_blank(*p)) ++p;
    if (p == end) continue;
    const char letter = *p;
    if (letter != 'P' && letter != 'F' && letter != 'R') continue;
    ++p;
    if (p != end && !is_blank(*p)) continue;
    uint64_t f[2] = {0, 0};
    if (letter == 'P') {
      if (!read_fields(p, end, 1, 16, f) || have_pair) {
        bad = true;
        break;
      }
      have_pair = true;
      pair = f[0];
    } else if (letter == 'F') {
      if (!read_fields(p, end, 2, 8, f)) {
        bad = true;
        break;
      }
      if (static_cast<size_t>(n) == cap) {
        auto* grown = static_cast<ManifestEntry*>(std::realloc(rec, 2 * cap * sizeof(ManifestEntry)));
        if (!grown) {
          bad = true;
          break;
        }
        rec = grown;
        cap *= 2;
      }
      ManifestEntry& m = rec[n++];
      std::memset(&m, 0, sizeof m);
      m.entry = (static_cast<uint32_t>(f[0]) & kPhys) | 0x80000000u;
      m.crc = static_cast<uint32_t>(f[1]);
      m.valid = 1;
    } else {
      if (n == 0) continue;  // ranges before the first function: ignored unchecked
      if (!read_fields(p, end, 2, 8, f)) {
        bad = true;
        break;
      }
      ManifestEntry& m = rec[n - 1];
      if (m.nranges == 16 || f[1] == 0) {
        bad = true;
        break;
      }
      m.start[m.nranges] = static_cast<uint32_t>(f[0]);
      m.len[m.nranges] = static_cast<uint32_t>(f[1]);
      ++m.nranges;
    }
  }
  if (!bad && n > 0 && man_structurally_valid(&rec[n - 1])) {
    for (int i = 0; i < n && !bad; ++i)
      if (!record_in_ram(rec[i])) bad = true;
    if (!bad) {
      std::vector<uint32_t> entries(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) entries[static_cast<size_t>(i)] = rec[i].entry & kPhys;
      std::sort(entries.begin(), entries.end());
      if (std::adjacent_find(entries.begin(), entries.end()) != entries.end()) bad = true;
    }
  } else {
    bad = true;
  }
  if (bad) {
    std::free(rec);
    return nullptr;
  }
  if (count) *count = n;
  if (pair_id) *pair_id = pair;
  if (pair_present) *pair_present = have_pair ? 1 : 0;
  if (provenance) *provenance = prov;
  return rec;
}

int man_structurally_valid(const ManifestEntry* m) {
  if (!m || !m->valid || m->nranges < 1 || m->nranges > 16) return 0;
  if ((m->entry & 0xFFE00003u) != 0x80000000u) return 0;
  const uint32_t entry = m->entry & kPhys;
  bool entry_in = false;
  for (int i = 0; i < m->nranges; ++i) {
    const uint32_t s = m->start[i], l = m->len[i];
    if (s < 0x80000000u || s > 0x801FFFFFu) return 0;
    if ((s & 3u) || (l & 3u) || l < 4) return 0;
    const uint32_t ps = s & kPhys;
    if (uint64_t{ps} + l > kRamSize) return 0;
    for (int j = 0; j < i; ++j) {
      const uint32_t qs = m->start[j] & kPhys;
      if (ps < qs + m->len[j] && qs < ps + l) return 0;
    }
    if (entry >= ps && entry <= ps + l - 4) entry_in = true;
  }
  return entry_in ? 1 : 0;
}

// ---- names ------------------------------------------------------------------------

int psx_overlay_cache_name_parse(const char* name, uint32_t* region, uint32_t* crc) {
  if (!name) return 0;
  const size_t n = std::strlen(name);
  // RRRRRRRR_CCCCCCCC.so (20) or RRRRRRRR_CCCCCCCC_XXXXXXXX.so (29).
  if (n != 20 && n != 29) return 0;
  if (std::strcmp(name + n - 3, ".so") != 0) return 0;
  if (!all_hex(name, 8) || name[8] != '_' || !all_hex(name + 9, 8)) return 0;
  if (n == 29 && (name[17] != '_' || !all_hex(name + 18, 8))) return 0;
  if (region) *region = hex32(name);
  if (crc) *crc = hex32(name + 9);
  return 1;
}

