#pragma once
// The overlay cache on disk: where compiled overlay libraries live, how they
// and their companion files are named, the range manifest that describes each
// library's functions, and the index the loader keeps of the cache folders.
//
// A cache folder per compiler tier:
//   <root>/<game id>/{gcc,tcc}/linux-x64/cg10_a4319b6f_gc<config hash>_f0
// holding libraries named RRRRRRRR_CCCCCCCC.so or RRRRRRRR_CCCCCCCC_XXXXXXXX.so
// (hex: first RAM page of the code region, a CRC the compile command chooses,
// an optional tag), each with a ".ranges" manifest and optionally a
// ".resident" marker beside it.
#include <cstddef>
#include <cstdint>

// Code-generation identity of this build: the cache folder names carry the
// version and the hash, and every library must answer the ABI version.
constexpr uint32_t kOverlayCodegenVersion = 10;
constexpr uint32_t kOverlayCodegenHash = 0xA4319B6Fu;
constexpr uint32_t kOverlayFlavor = 0;
constexpr const char* kOverlayArch = "linux-x64";
constexpr const char* kOverlayLibraryExt = ".so";

// One function record of a manifest (an F line and its R lines).
struct ManifestEntry {
  uint32_t entry;  // KSEG0 form
  uint32_t crc;    // CRC-32 of the function's code bytes, ranges in order
  int32_t valid;
  uint32_t start[16];  // as written
  uint32_t len[16];
  int32_t nranges;
};

// One library of the cache folders.
struct CacheIndexEntry {
  uint32_t region;    // first hex group of the file name
  uint32_t name_crc;  // second hex group
  uint64_t write_time;  // last modification (ns) when first indexed
  int32_t manifest_count;
  int32_t lazy_count;
  uint8_t tier;  // 2 gcc, 1 tcc
  uint8_t has_manifest;
  uint8_t load_failed;
  int32_t bios_resident;
  int32_t suppressed;
  char path[768];
};

// Manifest provenance values.
enum { kProvenanceNone = 0, kProvenanceHosted = 1, kProvenanceOrphan = 2, kProvenanceUnknown = -1 };

// Reads a manifest file. Returns a malloc'ed array of *count records (free()
// it), or null when the file is missing, unreadable or invalid. pair_id,
// pair_present and provenance may be null; every output is zeroed first.
ManifestEntry* parse_manifest(const char* path, int* count, uint64_t* pair_id, int* pair_present, int* provenance);
// The same over manifest text in memory.
ManifestEntry* parse_manifest_text(const char* text, size_t size, int* count, uint64_t* pair_id, int* pair_present,
                                   int* provenance);
// The structural test of one record: 1 or 0.
int man_structurally_valid(const ManifestEntry* m);

// 1 when `name` is a library file name of the grammar (the two hex groups go
// to region and crc when given); 0 otherwise and for null.
int psx_overlay_cache_name_parse(const char* name, uint32_t* region, uint32_t* crc);
// 1 when the ".resident" marker beside the library holds the marker text.
int cache_path_is_bios_resident(const char* library_path);
// Byte-wise path equality.
int cache_path_equal(const char* a, const char* b);
// 1 when one "/"-separated component of `path` is exactly `name`.
int path_component_eq(const char* path, const char* name);
// 1 when `path` lies strictly below the canonical cache root (computed on
// first use from the loader's cache root).
int cache_path_has_root(const char* path);
// realpath() into a buffer: 1 on success.
int overlay_path_canonicalize(const char* path, char* out, size_t capacity);

// The manifest path of a library ("...so" -> "...ranges") and its marker
// path ("...resident"); false when the path does not end in ".so" or the
// result does not fit.
bool overlay_library_companion(const char* library_path, const char* ext, char* out, size_t capacity);
// The two library folders of the loader's settings (tier "gcc" or "tcc").
void overlay_cache_folder(const char* tier, char* out, size_t capacity);

// Indexes both folders, runs the ABI sweep on each, recomputes the resident
// flags and rebuilds the lazy index.
void scan_cache_dir(void);
void scan_one_cache_dir(const char* folder, int tier);
void abi_preflight_sweep(const char* folder);
void warn_on_cgtag_mismatch(const char* tier);
