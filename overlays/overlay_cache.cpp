// The overlay cache on disk: library names, range manifests, resident
// markers, and the index of the two cache folders with its ABI sweep.
#include "overlays/overlay_cache.h"

#include <sys/stat.h>
#include <unistd.h>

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
constexpr const char* kResidentText = "tessarin bios resident shard v1";
// A full candidate table's worth of records with 16 ranges each is about 11 MB
// of manifest text; anything much larger is not a manifest.
constexpr uint64_t kManifestMaxBytes = 32u << 20;
}  // namespace

// ---- manifests -----------------------------------------------------------------

ManifestEntry* parse_manifest(const char* path, int* count, uint64_t* pair_id, int* pair_present, int* provenance) {
  if (count) *count = 0;
  if (pair_id) *pair_id = 0;
  if (pair_present) *pair_present = 0;
  if (provenance) *provenance = 0;
  if (!path || !*path) return nullptr;
  std::vector<uint8_t> bytes;
  if (!platform_read_file(path, bytes, kManifestMaxBytes)) return nullptr;
  return parse_manifest_text(reinterpret_cast<const char*>(bytes.data()), bytes.size(), count, pair_id,
                             pair_present, provenance);
}

// ---- names and paths -------------------------------------------------------------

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
  // A FIFO or device under the marker's name would block or never end the scan.
  const int fd = platform_open_regular(marker, nullptr);
  if (fd < 0) return 0;
  char buf[256];
  size_t got = 0;
  while (got < 255) {
    const ssize_t n = ::read(fd, buf + got, 255 - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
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
