// Read-only views of the overlay loader for the run reports, the performance
// line, the self-check and the debug server, and the recorders the loader
// feeds while it runs: register fingerprints, the range probe of one address
// and the hot-entry table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_internal.h"
#include "platform/fs.h"
#include "platform/switches.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/text_out.h"
#include "runtime/devices/crc32.h"

namespace overlay_internal {

uint32_t s_cps_probe_pc = 0;
static uint32_t s_cps_probe_found = 0;
uint64_t s_cps_probe_count = 0;
static int s_cps_probe_ci = -2, s_cps_probe_nrange = -1, s_cps_probe_matched = -1, s_cps_probe_outcome = -1,
    s_cps_probe_ncand_inrange = 0;

namespace {

constexpr uint32_t kFpSlots = 65536;

struct FingerprintRecord {
  uint64_t seq;
  uint64_t cycle;
  uint32_t addr;
  uint32_t in_crc;
  uint32_t out_crc;
  uint32_t native;
  uint32_t in_regs[34];
  uint32_t out_regs[34];
};

FingerprintRecord* s_fp = nullptr;  // allocated on first use
uint64_t s_fp_seq = 0;
int s_fp_enabled = -1;

// CRC-32 over registers 1 to 31, HI and LO of a 34-word snapshot.
uint32_t snapshot_crc(const uint32_t* regs34) { return crc32_compute(regs34 + 1, 33 * 4); }

uint32_t live_crc(const NativeCandidate& c) { return c.nranges > 0 ? ranges_crc(c.start, c.len, c.nranges) : 0; }

void candidate_object(PsxTextOut& o, int i, bool with_index) {
  const NativeCandidate& c = s_cand[i];
  const uint32_t live = live_crc(c);
  if (with_index) o.put("{\"index\":%d,", i);
  else o.put("{");
  o.put("\"addr\":\"0x%08X\",\"state\":%d,\"nranges\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,"
        "\"val_gen\":%u,\"gen\":%u,\"dll\":%d,\"diff_passes\":%u",
        c.entry, c.state, c.nranges, c.crc, live, live == c.crc ? 1 : 0, c.gen_sum,
        ranges_gen_sum(c.start, c.len, c.nranges), c.owner, c.diff_passes);
  if (with_index) o.put(",\"device_touch\":%u", c.device_touch);
  o.put("}");
}

}  // namespace

void probe_note(uint32_t phys, int cand, int outcome) {
  if (s_cps_probe_pc == 0 || phys != s_cps_probe_pc) return;
  s_cps_probe_outcome = outcome;
  int inrange = 0;
  if (phys < kRamSize)
    for (int l = s_range_page_head[phys >> 12]; l >= 0; l = s_range_links[l].next) {
      const NativeCandidate& c = s_cand[s_range_links[l].item];
      for (int r = 0; r < c.nranges; ++r)
        if (phys >= c.start[r] && phys < c.start[r] + c.len[r]) {
          ++inrange;
          break;
        }
    }
  s_cps_probe_ncand_inrange = inrange;
  if (cand < 0 || outcome == 0) {
    s_cps_probe_found = 0;
    s_cps_probe_ci = -1;
    s_cps_probe_nrange = -1;
    s_cps_probe_matched = 0;
    return;
  }
  const NativeCandidate& c = s_cand[cand];
  s_cps_probe_found = c.entry;
  s_cps_probe_ci = cand;
  s_cps_probe_nrange = c.nranges;
  s_cps_probe_matched = c.state == kValid ? 1 : 0;
}

void diag_reset(void) {
  s_cps_probe_pc = s_cps_probe_found = 0;
  s_cps_probe_count = 0;
  s_cps_probe_ci = -2;
  s_cps_probe_nrange = s_cps_probe_matched = s_cps_probe_outcome = -1;
  s_cps_probe_ncand_inrange = 0;
  s_fp_seq = 0;
  s_fp_enabled = -1;
}

}  // namespace overlay_internal

using namespace overlay_internal;

// ---- getters ---------------------------------------------------------------------------

void overlay_loader_get_status(int* active, int* valid, int* nchecked, char* cache_dir, int cache_dir_size,
                               char* game_id, int game_id_size, uint32_t* regions, int regions_max,
                               int* regions_count, uint32_t* last_crc, int* last_file_found) {
  if (active) *active = s_active;
  if (valid) *valid = s_valid_count;
  if (nchecked) *nchecked = s_nchecked;
  if (cache_dir && cache_dir_size > 0) std::snprintf(cache_dir, static_cast<size_t>(cache_dir_size), "%s", s_cache_dir);
  if (game_id && game_id_size > 0) std::snprintf(game_id, static_cast<size_t>(game_id_size), "%s", s_game_id);
  if (regions && regions_count) {
    const int n = regions_max < s_nchecked ? regions_max : s_nchecked;
    for (int i = 0; i < n; ++i) regions[i] = s_checked[i];
    *regions_count = n > 0 ? n : 0;
  }
  if (last_crc) *last_crc = s_last_crc;
  if (last_file_found) *last_file_found = s_last_file_found;
}

void overlay_loader_get_counters(uint32_t* ndlls, uint32_t* invalidations, uint32_t* no_manifest, uint64_t* disp_native,
                                 uint64_t* disp_interp, uint64_t* stale_blocked, uint32_t* last_write_pc,
                                 uint32_t* last_write_addr, uint32_t* last_write_size, uint32_t* ndlls_again,
                                 uint32_t* revalidations) {
  if (ndlls) *ndlls = static_cast<uint32_t>(s_ndlls);
  if (invalidations) *invalidations = s_invalidations;
  if (no_manifest) *no_manifest = s_no_manifest;
  if (disp_native) *disp_native = s_disp_native;
  if (disp_interp) *disp_interp = s_disp_interp;
  if (stale_blocked) *stale_blocked = s_stale_blocked;
  if (last_write_pc) *last_write_pc = s_last_write_pc;
  if (last_write_addr) *last_write_addr = s_last_write_addr;
  if (last_write_size) *last_write_size = s_last_write_size;
  if (ndlls_again) *ndlls_again = static_cast<uint32_t>(s_ndlls);
  if (revalidations) *revalidations = s_revalidations;
}

void overlay_loader_get_reload_debug(int* valid, uint32_t* selfmod, int* cand_n, int* ndlls, uint32_t* last_crc,
                                     uint32_t* rehashes, uint32_t* rehash_miss, uint32_t* last_crc_again) {
  if (valid) *valid = s_valid_count;
  if (selfmod) *selfmod = s_selfmod;
  if (cand_n) *cand_n = s_cand_n;
  if (ndlls) *ndlls = s_ndlls;
  if (last_crc) *last_crc = s_last_crc;
  if (rehashes) *rehashes = s_rehashes;
  if (rehash_miss) *rehash_miss = s_rehash_miss;
  if (last_crc_again) *last_crc_again = s_last_crc;
}

void overlay_loader_get_load_timing(uint64_t* total_us, uint64_t* max_us, uint64_t* last_us) {
  if (total_us) *total_us = s_load_total_us;
  if (max_us) *max_us = s_load_max_us;
  if (last_us) *last_us = s_load_last_us;
}

void overlay_loader_get_ci_skip_diag(uint64_t* unit, uint64_t* supp, uint64_t* none, uint64_t* sr, uint64_t* deliv,
                                     uint64_t* enter) {
  if (unit) *unit = s_ci_skip_unit;
  if (supp) *supp = s_ci_skip_supp;
  if (none) *none = s_ci_skip_none;
  if (sr) *sr = s_ci_skip_sr;
  if (deliv) *deliv = s_ci_skip_deliv;
  if (enter) *enter = s_ci_enter;
}

int overlay_loader_registered_count(void) { return s_valid_count; }
uint64_t overlay_loader_gen_fastpath(void) { return s_gen_fastpath; }
int overlay_loader_range_link_count(void) { return s_range_link_n; }
int overlay_loader_range_index_overflow(void) { return s_range_index_overflow; }
int overlay_loader_lazy_manifest_count(void) { return s_lazy_man_n; }
int overlay_loader_lazy_manifest_overflow(void) { return s_lazy_man_overflow; }
uint64_t overlay_loader_candidate_overflow(void) { return s_cand_overflow; }
uint64_t overlay_loader_pair_aliases(void) { return s_pair_aliases; }
const char* overlay_loader_arch_abi(void) { return kOverlayArch; }

void overlay_loader_take_hot_native(uint32_t* entry, uint64_t* count) {
  uint32_t e = 0;
  uint64_t n = 0;
  if (s_native_hot_enabled) {
    for (const HotSlot& h : s_native_hot)
      if (h.count > n) {
        n = h.count;
        e = h.entry;
      }
    for (HotSlot& h : s_native_hot) h.count = 0;
  }
  if (entry) *entry = e;
  if (count) *count = n;
}

void overlay_loader_cps_probe_set(uint32_t address) {
  s_cps_probe_pc = address & kPhys;
  s_cps_probe_count = 0;
  s_cps_probe_found = 0;
  s_cps_probe_ci = -2;
  s_cps_probe_nrange = -1;
  s_cps_probe_matched = -1;
  s_cps_probe_outcome = -1;
  s_cps_probe_ncand_inrange = 0;
}

void overlay_loader_cps_probe_get(uint32_t* pc, uint64_t* count, uint32_t* found, int* ci, int* nrange, int* matched,
                                  int* outcome, int* ncand_inrange) {
  if (pc) *pc = s_cps_probe_pc;
  if (count) *count = s_cps_probe_count;
  if (found) *found = s_cps_probe_found;
  if (ci) *ci = s_cps_probe_ci;
  if (nrange) *nrange = s_cps_probe_nrange;
  if (matched) *matched = s_cps_probe_matched;
  if (outcome) *outcome = s_cps_probe_outcome;
  if (ncand_inrange) *ncand_inrange = s_cps_probe_ncand_inrange;
}

void overlay_loader_bad_entry_stats(uint32_t* owner, uint32_t* pc, uint64_t* count) {
  if (owner) *owner = s_bad_entry_owner;
  if (pc) *pc = s_bad_entry_pc;
  if (count) *count = s_bad_entry_count;
}

int overlay_loader_has_cached_crc(uint32_t region, uint32_t name_crc) {
  for (int ci = 0; ci < s_cache_idx_count; ++ci) {
    const CacheIndexEntry& e = s_cache_idx[ci];
    if (!e.has_manifest || e.load_failed || e.region != region || e.name_crc != name_crc) continue;
    if (e.lazy_count < 1 || e.lazy_count != e.manifest_count) continue;
    bool all = true;
    for (int i = s_lazy_bundle_head[ci]; i >= 0 && all; i = s_lazy_man[i].next_in_bundle)
      all = lazy_man_matches(&s_lazy_man[i]) != 0;
    if (all) return 1;
  }
  return 0;
}

// ---- fingerprints -------------------------------------------------------------------------

int overlay_fp_enabled(void) {
  if (s_fp_enabled < 0) s_fp_enabled = psx_switches().overlay_fp_log ? 1 : 0;
  return s_fp_enabled;
}

void overlay_regs_snap(uint32_t* dst34, const CPUState* ctx) {
  std::memcpy(dst34, ctx->gpr, 32 * 4);
  dst34[32] = ctx->hi;
  dst34[33] = ctx->lo;
}

uint32_t overlay_regs_crc(const CPUState* ctx) {
  uint32_t regs[34];
  overlay_regs_snap(regs, ctx);
  return snapshot_crc(regs);
}

uint32_t overlay_fp_log(uint32_t address, const uint32_t* in_snapshot34, const CPUState* ctx, int native) {
  if (!s_fp) s_fp = static_cast<FingerprintRecord*>(std::calloc(kFpSlots, sizeof(FingerprintRecord)));
  uint32_t out[34];
  overlay_regs_snap(out, ctx);
  const uint32_t out_crc = snapshot_crc(out);
  if (!s_fp) return out_crc;
  FingerprintRecord& r = s_fp[s_fp_seq & (kFpSlots - 1)];
  r.seq = s_fp_seq++;
  r.cycle = psx_get_cycle_count();
  r.addr = address & kPhys;
  std::memcpy(r.in_regs, in_snapshot34, sizeof r.in_regs);
  std::memcpy(r.out_regs, out, sizeof r.out_regs);
  r.in_crc = snapshot_crc(r.in_regs);
  r.out_crc = out_crc;
  r.native = native ? 1 : 0;
  return out_crc;
}

int overlay_loader_write_fp_file(const char* path) {
  if (!path || !*path) return -1;
  // Built whole and put in place in one step: a failed write leaves neither a
  // partial file nor a half-rewritten one.
  const uint64_t n = s_fp_seq < kFpSlots ? s_fp_seq : kFpSlots;
  std::string text = "[";
  char piece[256];
  try {
    for (uint64_t k = 0; k < n && s_fp; ++k) {
      const FingerprintRecord& r = s_fp[(s_fp_seq - n + k) & (kFpSlots - 1)];
      snprintf(piece, sizeof piece, "%s{\"seq\":%llu,\"cycle\":%llu,\"addr\":\"0x%08X\",\"in\":\"0x%08X\",\"out\":\"0x%08X\",\"native\":%u,",
               k ? ",\n" : "", static_cast<unsigned long long>(r.seq), static_cast<unsigned long long>(r.cycle), r.addr,
               r.in_crc, r.out_crc, r.native);
      text += piece;
      for (int set = 0; set < 2; ++set) {
        const uint32_t* regs = set ? r.out_regs : r.in_regs;
        text += set ? "\"out_regs\":[" : "\"in_regs\":[";
        for (int i = 0; i < 34; ++i) {
          snprintf(piece, sizeof piece, "%s\"0x%08X\"", i ? "," : "", regs[i]);
          text += piece;
        }
        text += set ? "]}" : "],";
      }
    }
    text += "]\n";
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (!platform_atomic_replace(std::filesystem::path(path), text, false)) return -1;
  return static_cast<int>(n);
}

// ---- dumps ----------------------------------------------------------------------------------

int overlay_loader_dump_native_ring(char* buf, int size) {
  if (!buf || size <= 0) return 0;
  buf[0] = '\0';
  PsxTextOut o{buf, size};
  o.put("{\"native_exec\":%d,\"calls_total\":%llu,\"would_run\":%llu,\"in_progress\":\"0x%08X\",\"recent\":[",
        s_native_exec, static_cast<unsigned long long>(s_native_calls_total),
        static_cast<unsigned long long>(s_would_run_native), s_native_inprogress);
  for (uint32_t k = 0; k < kRingSlots && o.len < size - 140; ++k) {
    const NativeRingRecord& r = s_nring[(s_nring_pos - 1 - k) & (kRingSlots - 1)];
    if (r.seq == 0) break;
    o.put("%s{\"addr\":\"0x%08X\",\"crc\":\"0x%08X\",\"frame\":%u,\"seq\":%llu,\"returned\":%u}", k ? "," : "",
          r.addr, r.crc, r.frame, static_cast<unsigned long long>(r.seq), r.returned);
  }
  o.put("]}");
  return o.len < size ? o.len : size - 1;
}

int overlay_loader_dump_candidates(char* buf, int size) {
  if (!buf || size <= 0) return 0;
  buf[0] = '\0';
  PsxTextOut o{buf, size};
  o.put("[");
  bool first = true;
  for (int i = 0; i < s_cand_n && o.len < size - 160; ++i) {
    if (!first) o.put(",");
    candidate_object(o, i, false);
    first = false;
  }
  o.put("]");
  return o.len < size ? o.len : size - 1;
}

int overlay_loader_dump_candidates_at(uint32_t address, char* buf, int size) {
  if (!buf || size <= 0) return 0;
  buf[0] = '\0';
  PsxTextOut o{buf, size};
  const uint32_t phys = address & kPhys;
  o.put("[");
  bool first = true;
  for (int i = 0; i < s_cand_n && o.len < size - 180; ++i) {
    if (s_cand[i].entry != phys) continue;
    if (!first) o.put(",");
    candidate_object(o, i, true);
    first = false;
  }
  o.put("]");
  return o.len < size ? o.len : size - 1;
}

int overlay_loader_dump_lazy_at(uint32_t address, char* buf, int size) {
  if (!buf || size <= 0) return 0;
  buf[0] = '\0';
  PsxTextOut o{buf, size};
  const uint32_t phys = address & kPhys;
  o.put("{\"recovered_region\":\"0x%08X\",\"entries\":[", lazy_region_start(phys));
  bool first = true;
  for (int i = 0; i < s_lazy_man_n && o.len < size - 320; ++i) {
    LazyManifest& lm = s_lazy_man[i];
    if ((lm.man.entry & kPhys) != phys) continue;
    const CacheIndexEntry& e = s_cache_idx[lm.cache_index];
    uint32_t starts[16];
    bool contains = (lm.man.entry & kPhys) == phys;
    for (int r = 0; r < lm.man.nranges; ++r) {
      starts[r] = lm.man.start[r] & kPhys;
      contains = contains || (phys >= starts[r] && phys < starts[r] + lm.man.len[r]);
    }
    const uint32_t live = ranges_crc(starts, lm.man.len, lm.man.nranges);
    const char* slash = std::strrchr(e.path, '/');
    o.put("%s{\"li\":%d,\"ci\":%d,\"region\":\"0x%08X\",\"file\":\"%s\",\"funcs\":%d,\"indexed\":%d,\"loaded\":%d,"
          "\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,\"contains\":%d}",
          first ? "" : ",", i, lm.cache_index, e.region, slash ? slash + 1 : e.path, e.manifest_count, e.lazy_count,
          path_is_loaded(e.path) ? 1 : 0, lm.man.crc, live, live == lm.man.crc ? 1 : 0, contains ? 1 : 0);
    first = false;
  }
  o.put("]}");
  return o.len < size ? o.len : size - 1;
}

void overlay_loader_report(OverlayLoaderReport* out) {
  if (!out) return;
  *out = OverlayLoaderReport{};
  out->load_freeze = s_load_freeze;
  int active = 0, valid = 0, checked = 0, file_found = 0;
  uint32_t last_crc = 0;
  overlay_loader_get_status(&active, &valid, &checked, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &last_crc,
                            &file_found);
  out->active = active;
  out->valid_count = valid;
  out->registered = overlay_loader_registered_count();
  out->regions_checked = checked;
  out->last_crc = last_crc;
  out->last_file_found = file_found;
  uint32_t loads = 0, invalidations = 0, revalidations = 0;
  uint64_t native = 0, interp = 0, stale = 0;
  overlay_loader_get_counters(&loads, &invalidations, nullptr, &native, &interp, &stale, nullptr, nullptr, nullptr,
                              nullptr, &revalidations);
  out->loads = loads;
  out->invalidations = invalidations;
  out->revalidations = revalidations;
  out->stale_blocked = stale;
  out->disp_native = native;
  out->disp_interp = interp;
}

void overlay_loader_get_image_warm(long* loaded, long* pending) {
  if (loaded) *loaded = g_overlay_image_warm_loaded.load(std::memory_order_relaxed);
  if (pending) *pending = g_overlay_image_warm_pending.load(std::memory_order_relaxed);
}
