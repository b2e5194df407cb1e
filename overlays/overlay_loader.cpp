// Overlay libraries: the host callback table every library receives, the
// check of a library against its range manifest and the registration of its
// functions as candidates, the RAM match test, the preload of BIOS-resident
// libraries, and the loader's initialisation.
#include "overlays/overlay_loader.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "overlays/overlay_loader_internal.h"
#include "platform/dynlib.h"
#include "platform/switches.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/precise_slice.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/traps.h"
#include "runtime/devices/data_shards.h"
#include "runtime/geometry/gte.h"
#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/pgxp.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/ws_sites.h"
#include "state/psx_netplay.h"

namespace overlay_internal {

char s_cache_dir[512];
char s_game_id[64];
uint32_t s_config_hash = 0;
int s_active = 0;
char s_cache_root_canon[768];
int s_cache_root_canon_ok = 0;
char s_last_msg[256];

NativeCandidate s_cand[kCandCap];
int s_cand_n = 0;
IdxSlot s_idx[kIdxSlots];
uint32_t s_exact_entry_bitmap[16384];
int32_t s_range_page_head[kPages];
static int32_t s_range_page_tail[kPages];
Link s_range_links[kRangeLinkCap];
int s_range_link_n = 0;
int s_range_index_overflow = 0;
uint32_t s_range_candidate_generation = 1;
RangePcCacheSlot s_range_pc_cache[kRangePcCacheSlots];
static LoadedPair s_loaded_pairs[kLibraryCap];
int s_loaded_pair_n = 0;
char s_loaded_paths[kLibraryCap][768];
int s_nloaded_paths = 0;
FlushFn s_dll_flush[kLibraryCap];
static void* s_dll_handle[kLibraryCap];
int s_ndlls = 0;
uint32_t s_no_manifest = 0;
uint64_t s_cand_overflow = 0, s_pair_aliases = 0;
int s_valid_count = 0;
uint64_t s_load_last_us = 0, s_load_max_us = 0, s_load_total_us = 0;
uint32_t s_lazy_loader_gen = 1;

namespace {
// The precision-geometry hooks of interpreted instructions, in the order
// libraries expect them.
const OverlayPgxpHooks pgxp_hooks_table = {psx_pgxp_load, psx_pgxp_store, psx_pgxp_alu, psx_pgxp_muldiv, psx_pgxp_cop2};
}  // namespace

const OverlayHostCallbacks s_callbacks = {
    overlay_dispatch_call_probed,  // 0
    overlay_ci_wrapper,            // 1
    overlay_ci_at_wrapper,         // 2
    overlay_advance_cycles,        // 3
    gte_execute,                   // 4
    psx_syscall,                   // 5
    psx_unknown_dispatch,          // 6
    nullptr,                       // 7
    psx_restore_state_escape,      // 8
    &g_psx_call_bail,              // 9
    &g_psx_bail_first,             // 10
    &g_psx_bail_resolved,          // 11
    psx_ws_backdrop_x,             // 12
    psx_ws_x_margin,               // 13
    psx_ws_sprite_tag,             // 14
    psx_ws_backdrop_value,         // 15
    psx_native_bad_entry,          // 16
    psx_cyc_load_word_slow,        // 17
    psx_cyc_load_half_slow,        // 18
    psx_cyc_load_byte,             // 19
    psx_cyc_lwc2_read,             // 20
    psx_icache_fetch_fn,           // 21
    psx_muldiv_set,                // 22
    psx_muldiv_stall,              // 23
    psx_mult_latency_s,            // 24
    psx_mult_latency_u,            // 25
    psx_gte_stall,                 // 26
    psx_gte_read,                  // 27
    psx_slice_block_impl,          // 28
    gte_read_data,                 // 29
    gte_read_ctrl,                 // 30
    gte_write_data,                // 31
    gte_write_ctrl,                // 32
    psx_rfe_mark_escape,           // 33
    psx_ws_player_x_bound,         // 34
    gte_precision_store_word,      // 35
    psx_ws_depth_bound,            // 36
    psx_ws_plane_nx,               // 37
    psx_ws_xclip_bound,            // 38
    psx_ws_cull_keep_result,       // 39
    psx_ws_aspect_cone_result,     // 40
    psx_ws_angle_widen,            // 41
    &pgxp_hooks_table,                   // 42
};

void loader_log(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(s_last_msg, sizeof s_last_msg, fmt, ap);
  va_end(ap);
}

uint32_t parse_base_prefixed(const char* text, bool* ok) {
  if (ok) *ok = false;
  if (!text || !*text) return 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 0);
  if (end == text) return 0;
  if (ok) *ok = true;
  return static_cast<uint32_t>(v);
}

bool overlay_cache_root_canonical(void) {
  if (s_cache_root_canon_ok) return true;
  if (!overlay_path_canonicalize(s_cache_dir, s_cache_root_canon, sizeof s_cache_root_canon)) return false;
  s_cache_root_canon_ok = 1;
  return true;
}

namespace {

// Opens a library whose checked file must lie below `root` (a canonical path)
// and be private to this user.
void* open_below(const char* path, const char* root, std::string* error) {
  const size_t n = std::strlen(root);
  auto accept = [root, n](const PlatformLibraryFile& f, std::string* why) {
    if (n == 0 || std::strncmp(f.canonical.c_str(), root, n) != 0 || f.canonical.c_str()[n] != '/') {
      *why = std::string("not below the cache root ") + root;
      return false;
    }
    return platform_owner_mode_private(f.owner, f.mode, why);
  };
  return platform_library_open_checked(path, accept, nullptr, error);
}

double now_us() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

inline uint32_t ram_word(const uint8_t* ram, uint32_t phys) {
  uint32_t w;
  std::memcpy(&w, ram + phys, 4);
  return w;
}

// What a word is to the delay-slot rule: 0 plain, 1 a branch or jump, 2 a word
// that must never be in hashed code (it makes the whole check fail). Decided
// by the primary opcode alone for all but SPECIAL (JR, JALR), REGIMM (its
// four branches) and the coprocessor branches.
enum : uint8_t { kPlain = 0, kBranch = 1, kNever = 2, kBySpecial = 3, kByRegimm = 4, kByCop = 5 };
constexpr uint8_t kOpKind[64] = {
    kBySpecial, kByRegimm, kBranch, kBranch, kBranch, kBranch, kBranch, kBranch,  // 0x00
    0, 0, 0, 0, 0, 0, 0, 0,                                                       // 0x08
    kByCop, kByCop, kByCop, kByCop, kNever, kNever, kNever, kNever,              // 0x10
};

inline int branch_kind(uint32_t w) {
  switch (kOpKind[w >> 26]) {
    case kPlain: return kPlain;
    case kBySpecial: return (w & 0x3Eu) == 0x08u ? kBranch : kPlain;  // JR, JALR
    case kByRegimm: {
      const uint32_t rt = (w >> 16) & 31u;
      return rt == 0 || rt == 1 || rt == 16 || rt == 17 ? kBranch : kNever;
    }
    case kByCop: return ((w >> 21) & 31u) == 8 ? kNever : kPlain;
    default: return kOpKind[w >> 26];
  }
}

int index_of_path(const char* path) {
  for (int i = 0; i < s_cache_idx_count; ++i)
    if (cache_path_equal(s_cache_idx[i].path, path)) return i;
  return -1;
}

bool same_records(const ManifestEntry* a, const ManifestEntry* b, int n) {
  for (int i = 0; i < n; ++i) {
    const ManifestEntry &x = a[i], &y = b[i];
    if (x.entry != y.entry || x.crc != y.crc || x.valid != y.valid || x.nranges != y.nranges) return false;
    for (int r = 0; r < x.nranges; ++r)
      if ((x.start[r] & kPhys) != (y.start[r] & kPhys) || x.len[r] != y.len[r]) return false;
  }
  return true;
}

// Enters a registered candidate into the entry table, ahead of every chain
// member of a lower tier.
void idx_insert(int index) {
  NativeCandidate& c = s_cand[index];
  uint32_t slot = (c.entry * kGoldenRatio) & (kIdxSlots - 1);
  for (uint32_t probe = 0; probe < kIdxSlots; ++probe, slot = (slot + 1) & (kIdxSlots - 1)) {
    IdxSlot& s = s_idx[slot];
    if (s.entry == 0) {
      s.entry = c.entry;
      s.first = index;
      c.next = -1;
      return;
    }
    if (s.entry != c.entry) continue;
    if (s.first < 0 || s_cand[s.first].tier <= c.tier) {
      c.next = s.first;
      s.first = index;
      return;
    }
    int prev = s.first;
    while (s_cand[prev].next >= 0 && s_cand[s_cand[prev].next].tier > c.tier) prev = s_cand[prev].next;
    c.next = s_cand[prev].next;
    s_cand[prev].next = index;
    return;
  }
  c.next = -1;  // no slot: the candidate is not entered
}

void link_ranges(int index) {
  const NativeCandidate& c = s_cand[index];
  for (int r = 0; r < c.nranges && !s_range_index_overflow; ++r) {
    if (c.start[r] >= kRamSize) continue;
    const uint32_t first = c.start[r] >> 12;
    uint32_t last = (c.start[r] + c.len[r] - 1) >> 12;
    if (last > kPages - 1) last = kPages - 1;
    for (uint32_t p = first; p <= last; ++p) {
      const int32_t tail = s_range_page_tail[p];
      if (tail >= 0 && s_range_links[tail].item == index) continue;  // linked by an earlier range
      if (s_range_link_n >= kRangeLinkCap) {
        s_range_index_overflow = 1;
        return;
      }
      const int32_t link = s_range_link_n++;
      s_range_links[link] = {index, -1};
      if (tail >= 0) s_range_links[tail].next = link;
      else s_range_page_head[p] = link;
      s_range_page_tail[p] = link;
    }
  }
}

struct Export {
  const char* name;
  void* address;
};

void record_loaded_path(const char* path) {
  if (s_nloaded_paths >= kLibraryCap) return;
  std::snprintf(s_loaded_paths[s_nloaded_paths++], 768, "%s", path);
}

void read_native_block_switch() {
  const std::string& text = psx_switches().native_block;
  if (text.empty()) return;
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  int added = 0;
  char* save = nullptr;
  for (char* tok = strtok_r(buf.data(), ", \t", &save); tok; tok = strtok_r(nullptr, ", \t", &save)) {
    bool ok = false;
    const uint32_t v = parse_base_prefixed(tok, &ok) & kPhys;
    if (!ok || v == 0) continue;
    const int before = s_native_block_n;
    if (overlay_loader_native_block_add(v) > before) ++added;
  }
  loader_log("PSX_NATIVE_BLOCK seeded %d native-block entr%s from '%s'", s_native_block_n,
             s_native_block_n == 1 ? "y" : "ies", text.c_str());
  (void)added;
}

}  // namespace

void* overlay_open_library(const char* path, std::string* error) {
  if (!overlay_cache_root_canonical()) {
    if (error) *error = std::string("cache root ") + s_cache_dir + " does not resolve";
    return nullptr;
  }
  return open_below(path, s_cache_root_canon, error);
}

void* overlay_open_library_below(const char* path, const char* root, std::string* error) {
  return open_below(path, root, error);
}

uint32_t ranges_crc(const uint32_t* starts, const uint32_t* lens, int count) {
  const uint8_t* ram = memory_get_ram_ptr();
  if (!ram) return 0;
  // zlib's CRC-32 is the same one (reflected 0xEDB88320, complemented at both
  // ends, so chaining works on finished values) and about twice as fast.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  for (int i = 0; i < count; ++i) {
    const uint32_t s = starts[i] & (kRamSize - 1);
    const uint32_t l = s + lens[i] > kRamSize ? kRamSize - s : lens[i];
    crc = ::crc32(crc, ram + s, l);
  }
  return static_cast<uint32_t>(crc);
}

uint32_t ranges_gen_sum(const uint32_t* starts, const uint32_t* lens, int count) {
  // What overlay_watch_pagegen_sum adds up, range by range, without a call per range.
  uint32_t sum = 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t s = starts[i] & kPhys;
    if (lens[i] == 0 || s >= kRamSize) continue;
    const uint64_t end = uint64_t{s} + lens[i] - 1;
    const uint32_t last = end >= kRamSize ? kPages - 1 : static_cast<uint32_t>(end >> 12);
    for (uint32_t p = s >> 12; p <= last; ++p) sum += overlay_page_gen[p];
  }
  return sum;
}

int ranges_delay_slots_hashed(const uint32_t* starts, const uint32_t* lens, int count) {
  if (count < 1 || count > 16) return 0;
  const uint8_t* ram = memory_get_ram_ptr();
  if (!ram) return 0;
  uint32_t ps[16];
  for (int i = 0; i < count; ++i) {
    const uint32_t s = starts[i], l = lens[i];
    if ((s & 3u) || (l & 3u) || (s & 0x1FE00000u) || l < 4) return 0;
    ps[i] = s & kPhys;
    if (uint64_t{ps[i]} + l > kRamSize) return 0;
  }
  for (int i = 0; i < count; ++i) {
    const uint32_t end = ps[i] + lens[i];
    for (uint32_t a = ps[i]; a < end; a += 4) {
      const uint32_t w = ram_word(ram, a);
      if (__builtin_expect(kOpKind[w >> 26] == kPlain, 1)) continue;
      const int k = branch_kind(w);
      if (k == kPlain) continue;
      if (k == 2) return 0;
      const uint32_t slot = a + 4;
      if (slot > 0x1FFFFCu) return 0;
      bool inside = slot < end;  // the usual case: the slot follows in the same range
      for (int j = 0; j < count && !inside; ++j)
        inside = lens[j] >= 4 && slot >= ps[j] && slot <= ps[j] + lens[j] - 4;
      if (!inside) return 0;
      const uint32_t sw = ram_word(ram, slot);
      const uint32_t op = sw >> 26;
      if ((op >= 1 && op <= 7) || branch_kind(sw) != 0) return 0;
    }
  }
  return 1;
}

int loaded_pair_find(int tier, int provenance, uint64_t pair_id, const ManifestEntry* records, int count) {
  for (int i = 0; i < s_loaded_pair_n; ++i) {
    const LoadedPair& p = s_loaded_pairs[i];
    if (p.tier == tier && p.provenance == provenance && p.pair_id == pair_id && p.count == count &&
        same_records(p.records, records, count))
      return i;
  }
  return -1;
}

bool path_is_loaded(const char* path) {
  for (int i = 0; i < s_nloaded_paths; ++i)
    if (cache_path_equal(s_loaded_paths[i], path)) return true;
  return false;
}

void bump_lazy_loader_gen(void) {
  if (++s_lazy_loader_gen == 0) {
    clear_miss_cache();
    s_lazy_loader_gen = 1;
  }
}

int load_one_dll(const char* path, void* handle) {
  // The tier: from the index, else from the folder names on the path.
  const int ci = index_of_path(path);
  int tier = 0;
  if (ci >= 0) tier = s_cache_idx[ci].tier;
  else if (path_component_eq(path, "gcc")) tier = 2;
  else if (path_component_eq(path, "tcc")) tier = 1;
  const double t0 = now_us();

  char manifest_path[800];
  int count = 0, pair_present = 0, provenance = 0;
  uint64_t pair = 0;
  ManifestEntry* rec = nullptr;
  const char* rec_path = path;
  if (overlay_library_companion(path, ".ranges", manifest_path, sizeof manifest_path)) {
    rec_path = manifest_path;
    rec = parse_manifest(manifest_path, &count, &pair, &pair_present, &provenance);
  }
  if (!rec || count == 0) {
    loader_log("no/empty manifest %s \xE2\x80\x94 library left to interpreter", rec_path);
    std::free(rec);
    platform_library_close(handle);
    return 0;
  }
  const bool aliasable = pair_present && provenance != kProvenanceUnknown;

  // Room for every function, unless an identical pair is loaded already.
  if (!(aliasable && loaded_pair_find(tier, provenance, pair, rec, count) >= 0) && ci >= 0) {
    CacheIndexEntry& e = s_cache_idx[ci];
    int needed = count;
    bool refuse = false;
    if (s_cand_n >= kCandCap) {
      refuse = e.suppressed != 0;
      needed = e.lazy_count >= 1 ? e.lazy_count : e.manifest_count >= 1 ? e.manifest_count : 1;
    }
    if (refuse || cache_entry_suppress_for_shortfall(ci, needed)) {
      std::free(rec);
      platform_library_close(handle);
      return 0;
    }
  }

  const int owner = s_ndlls;
  int result = 0;
  void* lib = handle;
  std::string error;
  if (!lib) lib = overlay_open_library(path, &error);
  if (!lib) {
    loader_log("dlopen(%s) failed: %s", path, error.c_str());
  } else {
    auto abi_fn = reinterpret_cast<int (*)(void)>(platform_library_symbol(lib, "overlay_abi"));
    auto pair_fn = reinterpret_cast<uint64_t (*)(void)>(platform_library_symbol(lib, "overlay_pair_id"));
    auto init_fn = reinterpret_cast<void (*)(const OverlayHostCallbacks*)>(platform_library_symbol(lib, "overlay_init"));
    auto flush_fn = reinterpret_cast<FlushFn>(platform_library_symbol(lib, "overlay_flush_cycles"));
    const int abi = abi_fn ? abi_fn() : 0;
    std::vector<Export> exports;
    bool ok = false;
    if (abi != OVERLAY_ABI_VERSION) {
      loader_log("ABI/flavor mismatch in %s: library=0x%X runtime=0x%X \xE2\x80\x94 rejecting without pathname deletion",
                 path, static_cast<unsigned>(abi), static_cast<unsigned>(OVERLAY_ABI_VERSION));
    } else if ((!pair_fn && pair_present) || (pair_fn && !pair_present) || (pair_fn && pair_fn() != pair)) {
      loader_log("library/manifest pair mismatch in %s -- rejecting without deleting (publication may be in progress)",
                 path);
    } else if (!init_fn) {
      loader_log("no overlay_init in %s", path);
    } else {
      ok = true;
      for (int i = 0; i < count && ok; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "func_%08X", rec[i].entry);
        if (!platform_library_symbol(lib, name)) {
          loader_log("manifest/export mismatch in %s: missing %s -- rejecting whole library", path, name);
          ok = false;
        }
      }
      if (ok && !flush_fn) {
        loader_log("no ABI-v11 cycle flush export in %s", path);
        ok = false;
      }
    }
    if (ok && aliasable && loaded_pair_find(tier, provenance, pair, rec, count) >= 0) {
      s_pair_aliases++;
      loader_log("validated duplicate overlay pair in %s -- reusing canonical candidate bundle", path);
      result = -1;
      ok = false;
    } else if (ok && owner >= kLibraryCap) {
      loader_log("overlay library owner table full for %s", path);
      ok = false;
    } else if (ok && kCandCap - s_cand_n < count) {
      s_cand_overflow += static_cast<uint64_t>(count);
      loader_log(
          "*** CANDIDATE TABLE SHORTFALL (%d): rejecting complete %s pair (%d manifest candidates); native coverage "
          "is falling back to the interpreter",
          kCandCap, path, count);
      ok = false;
    } else if (ok && !platform_library_exports(lib, [&](const char* n, void* a) { exports.push_back({n, a}); })) {
      loader_log("no dynamic symbol table in %s", path);
      ok = false;
    }
    if (ok) {
      init_fn(&s_callbacks);
      s_dll_flush[owner] = flush_fn;
      s_dll_handle[owner] = lib;
      int registered = 0;
      uint64_t refused = 0;
      std::vector<uint8_t> taken(static_cast<size_t>(count), 0);
      for (const Export& x : exports) {
        if (std::strlen(x.name) != 13 || std::strncmp(x.name, "func_", 5) != 0) continue;
        uint32_t value = 0;
        bool hex = true;
        for (int k = 5; k < 13; ++k) {
          const char ch = x.name[k];
          const int d = ch >= '0' && ch <= '9' ? ch - '0'
                        : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                        : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                 : -1;
          if (d < 0) hex = false;
          value = (value << 4) | static_cast<uint32_t>(d & 15);
        }
        if (!hex || value == 0) continue;
        int r = -1;
        for (int i = 0; i < count; ++i)
          if (rec[i].entry == value) {
            r = i;
            break;
          }
        if (r < 0) {
          s_no_manifest++;
          continue;
        }
        const ManifestEntry& m = rec[r];
        if (m.nranges < 1 || taken[static_cast<size_t>(r)]) continue;
        if (s_cand_n >= kCandCap) {
          s_cand_overflow++;
          refused++;
          continue;
        }
        if (!man_structurally_valid(&m)) continue;
        taken[static_cast<size_t>(r)] = 1;
        const int index = s_cand_n;
        NativeCandidate& c = s_cand[index];
        std::memset(&c, 0, sizeof c);
        c.entry = value & kPhys;
        c.fn = reinterpret_cast<NativeFn>(x.address);
        c.owner = owner;
        c.tier = static_cast<uint8_t>(tier);
        c.crc = m.crc;
        c.nranges = m.nranges;
        for (int k = 0; k < m.nranges; ++k) {
          c.start[k] = m.start[k] & kPhys;
          c.len[k] = m.len[k];
          overlay_watch_set_range(c.start[k], c.len[k]);
        }
        c.gen_sum = ranges_gen_sum(c.start, c.len, c.nranges);
        c.state = ranges_crc(c.start, c.len, c.nranges) == c.crc &&
                          ranges_delay_slots_hashed(c.start, c.len, c.nranges)
                      ? kValid
                      : kStale;
        s_cand_n++;
        idx_insert(index);
        if ((c.entry & 3u) == 0 && c.entry < kRamSize) s_exact_entry_bitmap[c.entry >> 7] |= 1u << ((c.entry >> 2) & 31u);
        link_ranges(index);
        if (++s_range_candidate_generation == 0) s_range_candidate_generation = 1;
        if (c.state == kValid) s_valid_count++;
        registered++;
      }
      if (pair_present && registered == count && count > 0 && provenance != kProvenanceUnknown &&
          s_loaded_pair_n < kLibraryCap && loaded_pair_find(tier, provenance, pair, rec, count) < 0) {
        auto* copy = static_cast<ManifestEntry*>(std::malloc(sizeof(ManifestEntry) * static_cast<size_t>(count)));
        if (copy) {
          std::memcpy(copy, rec, sizeof(ManifestEntry) * static_cast<size_t>(count));
          s_loaded_pairs[s_loaded_pair_n++] = {pair, copy, count, tier, provenance};
        }
      }
      if (refused == 0)
        loader_log("loaded %s -> %d candidates (%u no-manifest)", path, registered, s_no_manifest);
      else
        loader_log(
            "*** CANDIDATE TABLE FULL (%d): loaded %s -> %d registered, %llu dropped; native coverage is falling "
            "back to the interpreter. Raise CAND_CAP.",
            kCandCap, path, registered, static_cast<unsigned long long>(refused));
      if (registered == 0) {
        s_dll_flush[owner] = nullptr;
        s_dll_handle[owner] = nullptr;
      } else {
        result = registered;
        lib = nullptr;  // kept for the life of the process
      }
    }
    if (lib) platform_library_close(lib);
  }
  // Timing of every load that got this far.
  const double dt = now_us() - t0;
  s_load_last_us = dt > 0 ? static_cast<uint64_t>(dt) : 0;
  s_load_total_us += s_load_last_us;
  if (s_load_last_us > s_load_max_us) s_load_max_us = s_load_last_us;
  std::free(rec);
  if (result != 0) {
    bump_lazy_loader_gen();
    record_loaded_path(path);
    if (result > 0) s_ndlls++;
  }
  return result;
}

void load_bios_resident_shards(void) {
  int libraries = 0, candidates = 0;
  for (int i = 0; i < s_cache_idx_count; ++i) {
    const CacheIndexEntry& e = s_cache_idx[i];
    if (!e.bios_resident || e.manifest_count <= 0 || e.manifest_count != e.lazy_count || e.suppressed) continue;
    if (path_is_loaded(e.path)) continue;
    if (s_nloaded_paths >= kLibraryCap) {
      loader_log("*** LOADED-LIBRARY TABLE FULL (%d): refusing %s -- its region stays interpreted. Raise "
                 "MAX_LOADED_DLLS.",
                 kLibraryCap, e.path);
      continue;
    }
    const int r = load_one_dll(e.path, nullptr);
    if (r > 0) {
      libraries++;
      candidates += r;
    }
  }
  if (libraries > 0)
    loader_log("preloaded %d exact-guarded BIOS resident shard(s), %d candidates", libraries, candidates);
}

}  // namespace overlay_internal

using namespace overlay_internal;

void overlay_loader_init(const char* cache_root, const char* game_id, uint32_t config_hash) {
  s_native_hot_enabled = psx_switches().runtime_perf_diag ? 1 : 0;
  // The range index, empty.
  for (uint32_t p = 0; p < kPages; ++p) s_range_page_head[p] = s_range_page_tail[p] = -1;
  s_range_link_n = 0;
  s_range_index_overflow = 0;
  for (RangePcCacheSlot& s : s_range_pc_cache) s = {0, 0, -1};
  std::snprintf(s_cache_dir, sizeof s_cache_dir, "%s", cache_root ? cache_root : "");
  std::snprintf(s_game_id, sizeof s_game_id, "%s", game_id ? game_id : "");
  s_config_hash = config_hash;
  s_cache_root_canon_ok = 0;
  overlay_cache_root_canonical();
  // Data shards live beside the libraries; without a cache root there is no folder for them.
  if (s_cache_dir[0] && s_game_id[0]) ds_init(s_cache_dir, s_game_id);
  scan_cache_dir();
  load_bios_resident_shards();
  // Boot-text libraries are mapped in the background from 5 s on.
  s_image_warm_enabled = psx_switches().overlay_image_warm ? 1 : 0;
  s_image_warm_not_before_ms = static_cast<uint64_t>(now_us() / 1000.0) + 5000;
  overlay_image_warm_seed_boot_text();
  // Switches.
  read_native_block_switch();
  if (psx_switches().overlay_native_off) {
    s_native_exec = 0;
    loader_log("PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot");
  }
  callbacks_read_switches();
  g_overlay_fp_armed = overlay_fp_enabled();
  if (psx_switches().overlay_diff) {
    s_diff_mode = 1;
    loader_log("PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot");
  }
  if (psx_switches().overlay_diff_addr) {
    s_diff_addr = static_cast<uint32_t>(*psx_switches().overlay_diff_addr);
    loader_log("PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x%08X", s_diff_addr);
  }
  s_active = 1;
}

void overlay_loader_shutdown(void) { overlay_image_warm_stop(); }

void overlay_loader_rescan(void) {
  if (!s_active || s_load_freeze || psx_netplay_is_resimulating()) return;
  scan_cache_dir();
  load_bios_resident_shards();
  bump_lazy_loader_gen();
  s_nchecked = 0;
}

const char* overlay_loader_last_msg(void) { return s_last_msg; }

void overlay_loader_reset_for_tests(void) {
  overlay_image_warm_stop();
  psx_store_set_overlay_flush(nullptr);
  g_overlay_fp_armed = 0;
  for (int i = 0; i < kLibraryCap; ++i) {
    if (s_dll_handle[i]) platform_library_close(s_dll_handle[i]);
    s_dll_handle[i] = nullptr;
    s_dll_flush[i] = nullptr;
  }
  for (int i = 0; i < s_loaded_pair_n; ++i) std::free(s_loaded_pairs[i].records);
  s_loaded_pair_n = 0;
  s_nloaded_paths = 0;
  s_ndlls = 0;
  s_cand_n = 0;
  std::memset(s_idx, 0, sizeof s_idx);
  std::memset(s_exact_entry_bitmap, 0, sizeof s_exact_entry_bitmap);
  for (uint32_t p = 0; p < kPages; ++p) s_range_page_head[p] = s_range_page_tail[p] = -1;
  s_range_link_n = 0;
  s_range_index_overflow = 0;
  s_range_candidate_generation = 1;
  for (RangePcCacheSlot& s : s_range_pc_cache) s = {0, 0, -1};
  s_no_manifest = 0;
  s_cand_overflow = s_pair_aliases = 0;
  s_valid_count = 0;
  s_load_last_us = s_load_max_us = s_load_total_us = 0;
  s_lazy_loader_gen = 1;
  s_cache_idx_count = 0;
  s_cache_dir[0] = s_game_id[0] = '\0';
  s_config_hash = 0;
  s_cache_root_canon_ok = 0;
  s_cache_root_canon[0] = '\0';
  s_last_msg[0] = '\0';
  s_active = 0;
  lazy_reset();
  dispatch_reset();
  shadow_reset();
  callbacks_reset();
  diag_reset();
}
