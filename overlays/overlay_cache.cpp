// The overlay cache on disk: library names, range manifests, resident
// markers, and the index of the two cache folders with its ABI sweep.
#include "overlays/overlay_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "overlays/overlay_loader_internal.h"
#include "platform/dynlib.h"
#include "platform/fs.h"
#include "platform/switches.h"

namespace overlay_internal {
CacheIndexEntry s_cache_idx[kCacheIndexCap];
int s_cache_idx_count = 0;
}  // namespace overlay_internal

using namespace overlay_internal;

namespace {

constexpr size_t kMaxLine = 159;       // bytes before the LF
constexpr size_t kMaxLineBeforeCr = 128;
constexpr const char* kProvenancePrefix = "# tessarin overlay provenance ";
constexpr const char* kResidentText = "tessarin bios resident shard v1";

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

ManifestEntry* parse_manifest(const char* path, int* count, uint64_t* pair_id, int* pair_present, int* provenance) {
  if (count) *count = 0;
  if (pair_id) *pair_id = 0;
  if (pair_present) *pair_present = 0;
  if (provenance) *provenance = 0;
  if (!path || !*path) return nullptr;
  std::vector<uint8_t> bytes;
  if (!platform_read_file(path, bytes)) return nullptr;
  return parse_manifest_text(reinterpret_cast<const char*>(bytes.data()), bytes.size(), count, pair_id,
                             pair_present, provenance);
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

// ---- names and paths -------------------------------------------------------------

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

bool overlay_library_companion(const char* library_path, const char* ext, char* out, size_t capacity) {
  if (!library_path || !out || capacity == 0) return false;
  const size_t n = std::strlen(library_path);
  if (n < 3 || std::strcmp(library_path + n - 3, ".so") != 0) return false;
  const int w = std::snprintf(out, capacity, "%.*s%s", static_cast<int>(n - 3), library_path, ext);
  return w > 0 && static_cast<size_t>(w) < capacity;
}

int cache_path_is_bios_resident(const char* library_path) {
  char marker[800];
  if (!overlay_library_companion(library_path, ".resident", marker, sizeof marker)) return 0;
  std::FILE* f = std::fopen(marker, "rb");
  if (!f) return 0;
  char buf[256];
  const size_t got = std::fread(buf, 1, 255, f);
  std::fclose(f);
  buf[got] = '\0';
  // Only the text before a NUL byte counts.
  return std::strstr(buf, kResidentText) ? 1 : 0;
}

int cache_path_equal(const char* a, const char* b) {
  if (!a || !b) return 0;
  return std::strcmp(a, b) == 0 ? 1 : 0;
}

int path_component_eq(const char* path, const char* name) {
  if (!path || !*path || !name) return 0;
  const size_t want = std::strlen(name);
  const char* p = path;
  while (*p) {
    while (*p == '/') ++p;
    const char* start = p;
    while (*p && *p != '/') ++p;
    if (static_cast<size_t>(p - start) == want && std::memcmp(start, name, want) == 0) return 1;
  }
  return 0;
}

int overlay_path_canonicalize(const char* path, char* out, size_t capacity) {
  if (!path || !*path || !out || capacity < 2) return 0;
  std::string r;
  if (!platform_realpath(path, &r) || r.size() + 1 > capacity) return 0;
  std::memcpy(out, r.c_str(), r.size() + 1);
  return 1;
}

int cache_path_has_root(const char* path) {
  if (!path || !overlay_cache_root_canonical()) return 0;
  const char* root = s_cache_root_canon;
  size_t n = std::strlen(root);
  while (n > 0 && root[n - 1] == '/') --n;
  if (n == 0) return path[0] == '/' ? 1 : 0;
  return std::strncmp(path, root, n) == 0 && path[n] == '/' ? 1 : 0;
}

void overlay_cache_folder(const char* tier, char* out, size_t capacity) {
  std::snprintf(out, capacity, "%s/%s/%s/%s/cg%u_%08x_gc%08x_f%u", s_cache_dir, s_game_id, tier, kOverlayArch,
                kOverlayCodegenVersion, kOverlayCodegenHash, s_config_hash, kOverlayFlavor);
}

// ---- the index ---------------------------------------------------------------------

namespace {

bool folder_exists(const char* folder) {
  struct stat st {};
  return ::stat(folder, &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder whose libraries would be mapped into the process must be one that
// only this user can change: the sweep maps every library in it, running its
// constructors before any check.
bool folder_trusted(const char* folder) {
  std::string why;
  if (platform_folder_is_private(folder, &why)) return true;
  loader_log("refusing cache folder %s: %s -- its libraries stay interpreted", folder, why.c_str());
  return false;
}

int index_find(const char* path) {
  for (int i = 0; i < s_cache_idx_count; ++i)
    if (cache_path_equal(s_cache_idx[i].path, path)) return i;
  return -1;
}

uint64_t file_write_time(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec);
}

bool inventory_on() { return psx_switches().overlay_cache_inventory; }

}  // namespace

void scan_one_cache_dir(const char* folder, int tier) {
  if (!folder || !folder_exists(folder) || !folder_trusted(folder)) return;
  for (const std::string& name : platform_list_files(folder, "*_*.so")) {
    uint32_t region = 0, crc = 0;
    if (!psx_overlay_cache_name_parse(name.c_str(), &region, &crc)) continue;
    if (s_cache_idx_count >= kCacheIndexCap) {
      loader_log(
          "*** CACHE INDEX FULL (%d): further libraries in %s are being IGNORED \xE2\x80\x94 their regions will run "
          "interpreted. Raise CACHE_IDX_CAP.",
          kCacheIndexCap, folder);
      return;
    }
    char path[768];
    const int w = std::snprintf(path, sizeof path, "%s/%s", folder, name.c_str());
    if (w <= 0 || static_cast<size_t>(w) >= sizeof path) continue;
    if (index_find(path) >= 0) continue;
    CacheIndexEntry& e = s_cache_idx[s_cache_idx_count++];
    std::memset(&e, 0, sizeof e);
    e.region = region;
    e.name_crc = crc;
    e.write_time = file_write_time(path);
    e.tier = static_cast<uint8_t>(tier);
    std::memcpy(e.path, path, static_cast<size_t>(w) + 1);
    e.bios_resident = cache_path_is_bios_resident(path);
  }
}

void abi_preflight_sweep(const char* folder) {
  if (!folder || !folder_exists(folder)) return;
  char marker[800];
  std::snprintf(marker, sizeof marker, "%s/.abi_%08x.ok", folder, static_cast<unsigned>(OVERLAY_ABI_VERSION));
  if (platform_path_exists(marker)) return;
  std::string why;
  if (!platform_folder_is_private(folder, &why)) return;  // refused (and reported) by the folder scan
  int rejected = 0, kept = 0;
  for (const std::string& name : platform_list_files(folder, "*_*.so")) {
    if (!psx_overlay_cache_name_parse(name.c_str(), nullptr, nullptr)) continue;
    char path[768];
    const int w = std::snprintf(path, sizeof path, "%s/%s", folder, name.c_str());
    if (w <= 0 || static_cast<size_t>(w) >= sizeof path) continue;
    std::string error;
    void* lib = overlay_open_library(path, &error);
    int abi = -1;
    if (lib) {
      auto fn = reinterpret_cast<int (*)(void)>(platform_library_symbol(lib, "overlay_abi"));
      if (fn) abi = fn();
      platform_library_close(lib);
    }
    if (abi == OVERLAY_ABI_VERSION) {
      ++kept;
      continue;
    }
    ++rejected;
    const int i = index_find(path);
    if (i >= 0) {
      s_cache_idx[i] = s_cache_idx[s_cache_idx_count - 1];
      --s_cache_idx_count;
    }
  }
  if (rejected > 0) {
    loader_log("abi preflight: rejected %d stale library(s), kept %d in %s", rejected, kept, folder);
    return;
  }
  platform_atomic_replace(marker, std::string(), false);
}

void warn_on_cgtag_mismatch(const char* tier) {
  char own[96];
  std::snprintf(own, sizeof own, "cg%u_%08x_gc%08x_f%u", kOverlayCodegenVersion, kOverlayCodegenHash, s_config_hash,
                kOverlayFlavor);
  char parent[768];
  std::snprintf(parent, sizeof parent, "%s/%s/%s/%s", s_cache_dir, s_game_id, tier, kOverlayArch);
  std::error_code ec;
  std::vector<std::string> tags;
  for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("cg", 0) == 0 && it->is_directory(ec)) tags.push_back(name);
  }
  std::sort(tags.begin(), tags.end());
  for (const std::string& tag : tags) {
    if (tag == own) continue;
    if (platform_list_files(std::string(parent) + "/" + tag, "*_*.so").empty()) continue;
    loader_log(
        "*** OVERLAY CACHE HASH MISMATCH: this build reads %s/%s but shards exist under %s/%s. The autocompile is "
        "writing to a DIFFERENT codegen/config hash than this runtime reads -> ALL overlays run INTERPRETED (slow). "
        "Fix overlay_autocompile_cmd's --recompiler/--runtime-include to match THIS build's framework.",
        tier, own, tier, tag.c_str());
  }
}

void scan_cache_dir(void) {
  char folder[768];
  overlay_cache_folder("gcc", folder, sizeof folder);
  scan_one_cache_dir(folder, 2);
  abi_preflight_sweep(folder);
  overlay_cache_folder("tcc", folder, sizeof folder);
  scan_one_cache_dir(folder, 1);
  abi_preflight_sweep(folder);
  for (int i = 0; i < s_cache_idx_count; ++i) s_cache_idx[i].bios_resident = cache_path_is_bios_resident(s_cache_idx[i].path);
  lazy_index_rebuild();
  if (s_cache_idx_count == 0) {
    warn_on_cgtag_mismatch("gcc");
    warn_on_cgtag_mismatch("tcc");
  }
  if (inventory_on()) {
    std::fprintf(stderr, "overlay cache scan: %d shared library file(s) indexed [arch=%s]\n", s_cache_idx_count,
                 kOverlayArch);
    for (int i = 0; i < s_cache_idx_count; ++i) {
      const CacheIndexEntry& e = s_cache_idx[i];
      const char* slash = std::strrchr(e.path, '/');
      std::fprintf(stderr, "  [%d] %s (region=0x%08X, functions=%d%s)\n", i, slash ? slash + 1 : e.path, e.region,
                   e.lazy_count, e.bios_resident ? ", BIOS-resident" : "");
    }
    std::fflush(stderr);
  }
}
