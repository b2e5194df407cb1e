#pragma once
// The overlay loader's tables and counters, shared by its source files
// (cache, loading, on-demand loading, dispatch, shadow verification, host
// callbacks, diagnostics) and by its tests. Nothing outside overlays/ and its
// tests names this namespace.
//
// Everything here belongs to the emulation thread, except the image-warm
// slots, which the image-warm thread shares through atomic operations.
#include <atomic>
#include <cstdint>
#include <string>

#include "overlays/overlay_cache.h"
#include "runtime/core/cpu_state.h"
// After the runtime's CPUState: the library side's view of the same layout.
#include "overlays/overlay_library_abi.h"

namespace overlay_internal {

constexpr int kCacheIndexCap = 4096;
constexpr int kLibraryCap = 4096;  // library numbers, loaded paths, recorded pairs
constexpr int kCandCap = 32768;
constexpr uint32_t kIdxSlots = 65536;
constexpr int kRangeLinkCap = 262144;
constexpr uint32_t kRangePcCacheSlots = 16384;
constexpr int kLazyCap = 65536;
constexpr int kLazyLinkCap = 524288;
constexpr uint32_t kLazyBuckets = 65536;
constexpr int kCheckedCap = 256;
constexpr uint32_t kMissSlots = 16384;
constexpr uint32_t kRingSlots = 16384;
constexpr uint32_t kHotSlots = 256;
constexpr int kActiveCap = 64;
constexpr int kBlockCap = 64;
constexpr uint32_t kPages = 512;
constexpr uint32_t kRamSize = 0x200000u;
constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr uint32_t kGoldenRatio = 0x9E3779B1u;

// Candidate states.
enum { kValid = 0, kStale = 1, kBlacklisted = 2 };

using NativeFn = void (*)(CPUState*);
using FlushFn = void (*)(void);

// One native function that may run in place of guest code.
struct NativeCandidate {
  uint32_t entry;  // physical
  NativeFn fn;
  uint32_t start[16];  // physical
  uint32_t len[16];
  int32_t nranges;
  uint32_t crc;
  uint32_t gen_sum;
  int32_t state;
  int32_t owner;  // library number
  uint8_t tier;
  int32_t next;  // next candidate of the same entry, -1 at the end
  uint32_t diff_passes;
  uint32_t device_touch;
};

struct IdxSlot {
  uint32_t entry;  // 0 = empty
  int32_t first;
};
struct Link {
  int32_t item;
  int32_t next;
};
struct RangePcCacheSlot {
  uint32_t addr;
  uint32_t generation;
  int32_t cand;
};
struct LoadedPair {
  uint64_t pair_id;
  ManifestEntry* records;
  int32_t count;
  int32_t tier;
  int32_t provenance;
};
struct LazyManifest {
  int32_t cache_index;
  ManifestEntry man;
  int32_t gen_sum;
  uint8_t match_state;  // 255 unchecked, 0 matched, 1 did not match
  int32_t next_by_entry;
  int32_t next_in_bundle;
};
struct MissSlot {
  uint32_t phys, code_gen, watched_gen, loader_gen;
};
struct NativeRingRecord {
  uint32_t addr, crc, frame;
  uint64_t seq;
  uint32_t returned;
};
struct HotSlot {
  uint32_t entry;
  uint64_t count;
};
// States of an image-warm slot.
enum { kWarmIdle = 0, kWarmQueued = 1, kWarmLoaded = 2, kWarmCancelled = 3, kWarmFailed = -1 };
struct ImageWarmSlot {
  std::atomic<int32_t> state;
  void* handle;  // written by the thread only while queued
};

// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.

// ---- settings ----
extern char s_cache_dir[512];
extern char s_game_id[64];
extern uint32_t s_config_hash;
extern int s_active;
extern char s_cache_root_canon[768];
extern int s_cache_root_canon_ok;
extern char s_last_msg[256];

// ---- cache index (overlay_cache.cpp) ----
extern CacheIndexEntry s_cache_idx[kCacheIndexCap];
extern int s_cache_idx_count;

// ---- candidates (overlay_loader.cpp) ----
extern NativeCandidate s_cand[kCandCap];
extern int s_cand_n;
extern IdxSlot s_idx[kIdxSlots];
extern uint32_t s_exact_entry_bitmap[16384];
extern int32_t s_range_page_head[kPages];
extern Link s_range_links[kRangeLinkCap];
extern int s_range_link_n;
extern int s_range_index_overflow;
extern uint32_t s_range_candidate_generation;
extern RangePcCacheSlot s_range_pc_cache[kRangePcCacheSlots];
extern int s_loaded_pair_n;
extern char s_loaded_paths[kLibraryCap][768];
extern int s_nloaded_paths;
extern FlushFn s_dll_flush[kLibraryCap];
extern int s_ndlls;
extern uint32_t s_no_manifest;
extern uint64_t s_cand_overflow, s_pair_aliases;
extern int s_valid_count;
extern uint64_t s_load_last_us, s_load_max_us, s_load_total_us;
extern uint32_t s_lazy_loader_gen;
extern const OverlayHostCallbacks s_callbacks;

// ---- on-demand loading (overlay_lazy.cpp) ----
extern LazyManifest s_lazy_man[kLazyCap];
extern int s_lazy_man_n;
extern int s_lazy_man_overflow;
extern int32_t s_lazy_bundle_head[kCacheIndexCap];
extern uint32_t s_checked[kCheckedCap];
extern int s_nchecked;
extern int s_last_file_found;
extern ImageWarmSlot s_image_warm[kCacheIndexCap];
extern int s_image_warm_enabled;
extern uint64_t s_image_warm_not_before_ms;
extern std::atomic<int> g_overlay_image_warm_pending, g_overlay_image_warm_loaded;

// ---- dispatch (overlay_dispatch.cpp) ----
extern uint32_t s_lazy_watched_code_gen;
extern MissSlot s_lazy_miss_cache[kMissSlots];
extern NativeRingRecord s_nring[kRingSlots];
extern uint32_t s_nring_pos;
extern HotSlot s_native_hot[kHotSlots];
extern int s_native_hot_enabled;
extern int32_t s_active_stack[kActiveCap];
extern int s_active_depth;
extern int s_native_block_n;
extern int s_native_exec, s_load_freeze;
extern uint32_t s_native_inprogress;
extern int g_native_bad_entry;
extern uint64_t s_bad_entry_count;
extern uint32_t s_bad_entry_owner, s_bad_entry_pc;
// Counters.
extern uint64_t s_disp_native, s_disp_interp, s_would_run_native, s_native_calls_total, s_gen_fastpath,
    s_stale_blocked;
extern uint32_t s_rehashes, s_rehash_miss, s_last_crc, s_invalidations, s_revalidations;
extern uint32_t s_selfmod, s_last_write_addr, s_last_write_size, s_last_write_pc;
// Range probe of one address.
extern uint32_t s_cps_probe_pc;
extern uint64_t s_cps_probe_count;

// ---- shadow verification (overlay_shadow.cpp) ----
extern int s_diff_mode;
extern uint32_t s_diff_addr;
extern int s_in_shadow;
extern NativeCandidate* s_shadow_cand;
extern uint64_t s_diffgate_interp;

// ---- host callbacks and interrupt throttles (overlay_callbacks.cpp) ----
extern int s_suppress_irq;
extern uint32_t s_irq_ratelimit, s_irq_callcount, s_irq_budget_cycles;
extern uint64_t s_irq_suppressed;
extern int s_irq_suppress_cdrom_only, s_irq_defer_cdrom, s_irq_post_dispatch_pump;
extern uint64_t s_ci_skip_unit, s_ci_skip_supp, s_ci_skip_none, s_ci_skip_sr, s_ci_skip_deliv, s_ci_enter;
constexpr uint64_t kNoCycle = ~uint64_t{0};

// ---- shared helpers ----
// Formats into the last-message buffer (256 bytes, cut), prints nothing.
void loader_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Numbers of the loader's environment switches: unsigned with a base prefix
// (0x hex, leading 0 octal, else decimal).
uint32_t parse_base_prefixed(const char* text, bool* ok);

// Loading a library: the file must lie below the canonical cache root and
// belong to this user, not writable by group or others (overlay_loader.cpp).
void* overlay_open_library(const char* path, std::string* error);
// The same below a given canonical root (for threads: reads no loader state).
void* overlay_open_library_below(const char* path, const char* root, std::string* error);
// The canonical cache root, computed on first use; false when it does not resolve.
bool overlay_cache_root_canonical(void);
int load_one_dll(const char* path, void* handle);
void load_bios_resident_shards(void);
int ranges_delay_slots_hashed(const uint32_t* starts, const uint32_t* lens, int count);
int loaded_pair_find(int tier, int provenance, uint64_t pair_id, const ManifestEntry* records, int count);
// One running CRC-32 over the RAM bytes of the ranges (physical starts).
uint32_t ranges_crc(const uint32_t* starts, const uint32_t* lens, int count);
// Wrapping sum of the page generations of the ranges.
uint32_t ranges_gen_sum(const uint32_t* starts, const uint32_t* lens, int count);
bool path_is_loaded(const char* path);
// Raises s_lazy_loader_gen (clearing the miss cache when it wraps to 0).
void bump_lazy_loader_gen(void);
void clear_miss_cache(void);

// On-demand loading (overlay_lazy.cpp).
void lazy_index_rebuild(void);
int lazy_man_matches(LazyManifest* lm);
int try_load_region(uint32_t phys);
int cache_entry_suppress_for_shortfall(int cache_index, int needed);
void overlay_image_warm_seed_boot_text(void);
void overlay_image_warm_stop(void);
bool lazy_entry_indexed(uint32_t phys);
// The region start that on-demand loading computes for an address.
uint32_t lazy_region_start(uint32_t phys);

// Dispatch (overlay_dispatch.cpp).
int candidate_validate(int index, bool count_revalidation);
int overlay_find_by_range(uint32_t phys);
int range_candidate_matches(int index, uint32_t phys);
void set_candidate_state(NativeCandidate& c, int state);
bool native_block_contains(uint32_t phys);
// The candidate on top of the active stack, or null.
const NativeCandidate* active_top(void);
void dispatch_reset(void);

// Shadow verification (overlay_shadow.cpp).
int cand_selected_for_diff(const NativeCandidate* c);
void run_shadow_diff(CPUState* ctx, NativeCandidate* c, uint32_t addr);
// A non-local jump leaves the verification in progress.
void shadow_escape_cleanup(void);
int shadow_in_native_half(void);
uint64_t shadow_epoch(void);
void shadow_reset(void);

// Host callbacks (overlay_callbacks.cpp).
void overlay_dispatch_call_probed(CPUState* ctx, uint32_t target, uint32_t ret);
void overlay_ci_wrapper(CPUState* ctx);
void overlay_ci_at_wrapper(CPUState* ctx, uint32_t pc);
void psx_native_bad_entry(void* ctx, uint32_t owner, uint32_t pc);
void overlay_post_dispatch_irq_pump(CPUState* ctx);
void overlay_advance_cycles(uint32_t n);
// Interrupt deliveries that native code requested and that are still on the
// host stack: their hidden CD-ROM bit and idle-detector suppression are put
// back when a long jump leaves them (all of them, or those opened at or after
// an exception set-point).
void callbacks_unwind_all(void);
void callbacks_unwind_from_epoch(uint64_t epoch);
void callbacks_reset(void);
// Reads the throttle switches (loader initialisation).
void callbacks_read_switches(void);

// Diagnostics (overlay_diag.cpp).
void probe_note(uint32_t phys, int cand, int outcome);
void diag_reset(void);

// Tests only: the tables of on-demand loading emptied.
void lazy_reset(void);

}  // namespace overlay_internal
