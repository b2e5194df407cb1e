// Overlay dispatch: finds a native function for guest code that has no
// runnable compiled body, proves that RAM still holds the bytes it was
// compiled from, and runs it. Also the retirement of candidates whose code is
// written while they run, the miss cache, the native block list, and the
// repair of the loader's running-call state after a long jump.
#include <cstring>

#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_internal.h"
#include "platform/switches.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "state/psx_netplay.h"

namespace overlay_internal {

uint32_t s_lazy_watched_code_gen = 1;
MissSlot s_lazy_miss_cache[kMissSlots];
NativeRingRecord s_nring[kRingSlots];
uint32_t s_nring_pos = 0;
static uint64_t s_nring_seq = 0;
HotSlot s_native_hot[kHotSlots];
int s_native_hot_enabled = 0;
int32_t s_active_stack[kActiveCap];
int s_active_depth = 0;
static uint32_t s_native_block[kBlockCap];
int s_native_block_n = 0;
static uint64_t s_native_block_hits = 0;
int s_native_exec = 1, s_load_freeze = 0;
uint32_t s_native_inprogress = 0;
int g_native_bad_entry = 0;
uint64_t s_bad_entry_count = 0;
uint32_t s_bad_entry_owner = 0, s_bad_entry_pc = 0;
static int s_unit_defer = -1;  // -1 unread
uint64_t s_disp_native = 0, s_disp_interp = 0, s_would_run_native = 0, s_native_calls_total = 0, s_gen_fastpath = 0,
         s_stale_blocked = 0;
uint32_t s_rehashes = 0, s_rehash_miss = 0, s_last_crc = 0, s_invalidations = 0, s_revalidations = 0;
uint32_t s_selfmod = 0, s_last_write_addr = 0, s_last_write_size = 0, s_last_write_pc = 0;

namespace {

// What a native call changed that a long jump out of it must put back: the
// values from before the call, and the exception set-point it ran under.
struct ActiveFrame {
  uint64_t epoch;
  uint32_t saved_inprogress;
  int saved_phase;
  FlushFn saved_flush;
  int32_t saved_unit_depth;
};
ActiveFrame s_frames[kActiveCap];

// Set by overlay_loader_call_native around its dispatch: the call-unit depth
// from before it raised it, for the frame of the native call it leads to.
bool s_unit_raised = false;
int32_t s_unit_depth_before = 0;

inline bool clean_compiled(uint32_t addr, uint32_t phys) {
  return (addr & 0x1FFF0000u) != 0 && phys < g_overlay_region_floor && !dirty_ram_is_dirty(phys);
}

inline MissSlot& miss_slot(uint32_t phys) { return s_lazy_miss_cache[(phys >> 2) & (kMissSlots - 1)]; }

inline bool miss_hit(uint32_t phys) {
  const MissSlot& m = miss_slot(phys);
  return m.phys == phys && m.code_gen == g_dirty_ram_code_gen && m.watched_gen == s_lazy_watched_code_gen &&
         m.loader_gen == s_lazy_loader_gen;
}

inline void miss_record(uint32_t phys) {
  miss_slot(phys) = {phys, g_dirty_ram_code_gen, s_lazy_watched_code_gen, s_lazy_loader_gen};
}

// First candidate of an entry's chain, -1 when it has none.
int idx_find(uint32_t phys) {
  if (phys == 0) return -1;
  uint32_t slot = (phys * kGoldenRatio) & (kIdxSlots - 1);
  for (uint32_t probe = 0; probe < kIdxSlots; ++probe, slot = (slot + 1) & (kIdxSlots - 1)) {
    const IdxSlot& s = s_idx[slot];
    if (s.entry == 0) return -1;
    if (s.entry == phys) return s.first;
  }
  return -1;
}

void hot_count(uint32_t entry) {
  HotSlot& h = s_native_hot[((entry >> 2) * kGoldenRatio) & (kHotSlots - 1)];
  if (h.entry != entry) h = {entry, 1};
  else h.count++;
}

bool netplay_resimulating() { return psx_netplay_is_resimulating() != 0; }

// Native call of a candidate that passed validation and every gate.
int call_candidate(CPUState* ctx, int index, uint32_t addr, bool range_call) {
  NativeCandidate& c = s_cand[index];
  // The call may not nest deeper than the active stack records: a function
  // that is not on it would not see writes into its own code.
  if (s_active_depth >= kActiveCap) {
    s_disp_interp++;
    return 0;
  }
  NativeRingRecord& ring = s_nring[s_nring_pos & (kRingSlots - 1)];
  ring = {range_call ? addr : c.entry, c.crc, static_cast<uint32_t>(s_frame_count), ++s_nring_seq, 0};
  s_nring_pos++;
  s_native_calls_total++;
  ActiveFrame& f = s_frames[s_active_depth];
  f.epoch = psx_exception_setjmp_epoch();
  f.saved_inprogress = s_native_inprogress;
  f.saved_phase = g_exec_phase;
  f.saved_flush = g_overlay_flush_pending_cycles;
  f.saved_unit_depth = s_unit_raised ? s_unit_depth_before : g_call_unit_depth;
  s_unit_raised = false;
  s_native_inprogress = c.entry;
  if (s_native_hot_enabled) hot_count(c.entry);
  s_active_stack[s_active_depth++] = index;
  s_disp_native++;
  if (range_call) ctx->pc = addr;
  // An outer library's pending cycles are charged before the inner one starts.
  const FlushFn saved_flush = g_overlay_flush_pending_cycles;
  const int saved_phase = g_exec_phase;
  if (saved_flush) saved_flush();
  psx_store_set_overlay_flush(c.owner >= 0 && c.owner < kLibraryCap ? s_dll_flush[c.owner] : nullptr);
  g_exec_phase = 2;
  c.fn(ctx);
  if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
  psx_store_set_overlay_flush(saved_flush);
  g_exec_phase = saved_phase;
  overlay_post_dispatch_irq_pump(ctx);
  if (s_active_depth > 0) s_active_depth--;
  s_native_inprogress = f.saved_inprogress;
  ring.returned = 1;
  if (g_native_bad_entry) {
    g_native_bad_entry = 0;
    s_disp_native--;
    s_disp_interp++;
    return 0;
  }
  return 1;
}

// The gates between a valid candidate and its native call.
int gate_and_call(CPUState* ctx, int index, uint32_t addr, uint32_t phys, bool range_call) {
  NativeCandidate& c = s_cand[index];
  if (c.device_touch) {
    s_disp_interp++;
    probe_note(phys, index, 3);
    return 0;
  }
  const bool shadow_resume = range_call && s_in_shadow && s_shadow_cand == &c;
  if (!shadow_resume) {
    if (s_diff_mode && cand_selected_for_diff(&c) && addr > 0xFFFFu && (s_diff_addr != 0 || c.diff_passes <= 31)) {
      if (range_call) {
        s_diffgate_interp++;
        s_disp_interp++;
        probe_note(phys, index, 5);
        return 0;
      }
      if (!s_in_shadow) {
        if (psx_get_in_exception()) {
          s_diffgate_interp++;
          s_disp_interp++;
          probe_note(phys, index, 5);
          return 0;
        }
        run_shadow_diff(ctx, &c, addr);
        return 1;
      }
    }
    if (!s_native_exec) {
      s_would_run_native++;
      s_disp_interp++;
      probe_note(phys, index, 4);
      return 0;
    }
    if (native_block_contains(c.entry) || (range_call && native_block_contains(phys))) {
      s_native_block_hits++;
      s_would_run_native++;
      s_disp_interp++;
      probe_note(phys, index, 4);
      return 0;
    }
  }
  const int r = call_candidate(ctx, index, addr, range_call);
  probe_note(phys, index, r ? 2 : 1);
  return r;
}

// The range path's own check of the candidate the range lookup found: a
// failure leaves its state alone.
bool range_check(NativeCandidate& c) {
  const uint32_t sum = ranges_gen_sum(c.start, c.len, c.nranges);
  if (c.state == kValid && sum == c.gen_sum) {
    s_gen_fastpath++;
    return true;
  }
  if (c.state == kBlacklisted) return false;
  const uint32_t crc = ranges_crc(c.start, c.len, c.nranges);
  s_rehashes++;
  s_last_crc = crc;
  c.gen_sum = sum;
  if (crc != c.crc || !ranges_delay_slots_hashed(c.start, c.len, c.nranges)) return false;
  if (c.state != kValid) set_candidate_state(c, kValid);
  return true;
}

}  // namespace

void set_candidate_state(NativeCandidate& c, int state) {
  if (c.state == state) return;
  if (state == kValid) s_valid_count++;
  else if (c.state == kValid && s_valid_count > 0) s_valid_count--;
  c.state = state;
}

void clear_miss_cache(void) { std::memset(s_lazy_miss_cache, 0, sizeof s_lazy_miss_cache); }

int candidate_validate(int index, bool count_revalidation) {
  NativeCandidate& c = s_cand[index];
  if (c.state == kBlacklisted) return 0;
  const uint32_t sum = ranges_gen_sum(c.start, c.len, c.nranges);
  if (sum == c.gen_sum) {
    if (c.state == kValid) {
      s_gen_fastpath++;
      return 1;
    }
    return 0;
  }
  const uint32_t crc = ranges_crc(c.start, c.len, c.nranges);
  s_rehashes++;
  s_last_crc = crc;
  c.gen_sum = sum;
  if (crc == c.crc && ranges_delay_slots_hashed(c.start, c.len, c.nranges)) {
    if (c.state != kValid) {
      set_candidate_state(c, kValid);
      if (count_revalidation) s_revalidations++;
    }
    return 1;
  }
  s_rehash_miss++;
  if (c.state == kValid) s_invalidations++;
  set_candidate_state(c, kStale);
  s_stale_blocked++;
  return 0;
}

int range_candidate_matches(int index, uint32_t phys) {
  const NativeCandidate& c = s_cand[index];
  bool covers = false;
  uint32_t lowest = 0xFFFFFFFFu;
  for (int r = 0; r < c.nranges; ++r) {
    if (phys >= c.start[r] && phys < c.start[r] + c.len[r]) covers = true;
    if (c.start[r] < lowest) lowest = c.start[r];
  }
  if (!covers || c.entry != lowest) return 0;
  return candidate_validate(index, false);
}

int overlay_find_by_range(uint32_t phys) {
  if (!s_active || phys > kRamSize - 1) return -1;
  RangePcCacheSlot& slot = s_range_pc_cache[(phys * kGoldenRatio) & (kRangePcCacheSlots - 1)];
  if (slot.generation == s_range_candidate_generation && slot.cand >= 0 && slot.addr == phys &&
      range_candidate_matches(slot.cand, phys))
    return slot.cand;
  int best = -1;
  auto take = [&best, phys](int i) {
    if (!range_candidate_matches(i, phys)) return;
    if (best < 0 || s_cand[i].tier > s_cand[best].tier || (s_cand[i].tier == s_cand[best].tier && i > best)) best = i;
  };
  if (!s_range_index_overflow) {
    for (int l = s_range_page_head[phys >> 12]; l >= 0; l = s_range_links[l].next) take(s_range_links[l].item);
  } else {
    for (int i = 0; i < s_cand_n; ++i) take(i);
  }
  slot = {phys, s_range_candidate_generation, best};
  return best;
}

bool native_block_contains(uint32_t phys) {
  for (int i = 0; i < s_native_block_n; ++i)
    if (s_native_block[i] == phys) return true;
  return false;
}

const NativeCandidate* active_top(void) {
  return s_active_depth > 0 ? &s_cand[s_active_stack[s_active_depth - 1]] : nullptr;
}

void dispatch_reset(void) {
  s_lazy_watched_code_gen = 1;
  clear_miss_cache();
  std::memset(s_nring, 0, sizeof s_nring);
  s_nring_pos = 0;
  s_nring_seq = 0;
  std::memset(s_native_hot, 0, sizeof s_native_hot);
  s_native_hot_enabled = 0;
  s_active_depth = 0;
  s_native_block_n = 0;
  s_native_block_hits = 0;
  s_native_exec = 1;
  s_load_freeze = 0;
  s_native_inprogress = 0;
  g_native_bad_entry = 0;
  s_bad_entry_count = 0;
  s_bad_entry_owner = s_bad_entry_pc = 0;
  s_unit_defer = -1;
  s_unit_raised = false;
  s_disp_native = s_disp_interp = s_would_run_native = s_native_calls_total = s_gen_fastpath = s_stale_blocked = 0;
  s_rehashes = s_rehash_miss = s_last_crc = s_invalidations = s_revalidations = 0;
  s_selfmod = s_last_write_addr = s_last_write_size = s_last_write_pc = 0;
}

}  // namespace overlay_internal

using namespace overlay_internal;

// ---- called by the execution core -------------------------------------------------

int overlay_loader_dispatch(CPUState* ctx, uint32_t addr) {
  if (!s_active) return 0;
  const uint32_t phys = addr & kPhys;
  const bool clean = clean_compiled(addr, phys);
  const bool probed = s_cps_probe_pc != 0 && phys == s_cps_probe_pc;
  if (probed) s_cps_probe_count++;
  if (!clean && miss_hit(phys)) {
    s_disp_interp++;
    return 0;
  }
  bool load_tried = false;
  const bool may_load = !clean && !s_load_freeze && !netplay_resimulating();
  for (;;) {
    // An entry with candidates: the first valid one runs; none valid, no range lookup.
    const int chain = idx_find(phys);
    int c = -1;
    if (chain >= 0) {
      for (int i = chain; i >= 0; i = s_cand[i].next)
        if (candidate_validate(i, true)) return gate_and_call(ctx, i, addr, phys, false);
    } else if (g_psx_cps_mode) {
      c = overlay_find_by_range(phys);
      const bool allowed = may_load && !load_tried;
      const bool lazy_entry = (c < 0 || s_cand[c].device_touch) && allowed && lazy_entry_indexed(phys);
      if ((c < 0 && allowed) || (c >= 0 && s_cand[c].device_touch && lazy_entry)) {
        load_tried = true;
        if (try_load_region(phys)) continue;
      }
      if (c >= 0 && range_check(s_cand[c])) return gate_and_call(ctx, c, addr, phys, true);
      if (c >= 0) probe_note(phys, c, 1);
    }
    // Give up, after one on-demand load when none was tried yet.
    if (may_load && !load_tried) {
      load_tried = true;
      if (try_load_region(phys)) continue;
    }
    if (c < 0 && chain < 0) probe_note(phys, -1, 0);
    else if (chain >= 0) probe_note(phys, chain, 1);
    if (!clean) miss_record(phys);
    s_disp_interp++;
    return 0;
  }
}

int overlay_loader_call_native(CPUState* ctx, uint32_t target) {
  if (!s_active || !s_native_exec) return 0;
  const uint32_t phys = target & kPhys;
  if (idx_find(phys) < 0 && !lazy_entry_indexed(phys)) return 0;
  uint32_t before[34];
  const bool fp = overlay_fp_enabled() != 0;
  if (fp) overlay_regs_snap(before, ctx);
  const int32_t saved_unit = g_call_unit_depth;
  const bool defer = overlay_unit_defer_enabled() != 0;
  if (defer) {
    s_unit_raised = true;
    s_unit_depth_before = saved_unit;
    g_call_unit_depth++;
  }
  const int r = overlay_loader_dispatch(ctx, target);
  s_unit_raised = false;
  g_call_unit_depth = saved_unit;
  if (r && fp) overlay_fp_log(target, before, ctx, 1);
  return r;
}

int overlay_loader_is_candidate(uint32_t phys) {
  if (!s_active || (phys & 0x1FE00003u) != 0) return 0;
  return (s_exact_entry_bitmap[phys >> 7] >> ((phys >> 2) & 31u)) & 1u;
}

void overlay_loader_note_code_write(void) {
  if (++s_lazy_watched_code_gen == 0) {
    clear_miss_cache();
    s_lazy_watched_code_gen = 1;
  }
}

void overlay_loader_active_write_check(uint32_t address, uint32_t width) {
  const uint64_t lo = address & kPhys, hi = lo + width;
  for (int d = 0; d < s_active_depth; ++d) {
    NativeCandidate& c = s_cand[s_active_stack[d]];
    for (int r = 0; r < c.nranges; ++r) {
      if (!(lo < uint64_t{c.start[r]} + c.len[r] && c.start[r] < hi)) continue;
      if (c.state != kBlacklisted) {
        set_candidate_state(c, kBlacklisted);
        s_selfmod++;
        s_last_write_addr = address;
        s_last_write_size = width;
        s_last_write_pc = g_debug_last_store_pc;
        loader_log("blacklist self-mod entry 0x%08X (write 0x%08X)", c.entry, address);
      }
      break;
    }
  }
}

void overlay_loader_resync_validation_after_restore(void) {
  for (int i = 0; i < s_cand_n; ++i) s_cand[i].gen_sum += 0x80000000u;
}

// Start-up indexes the cache before the machine is built, and building it
// resets the memory: without its watches, stores of new code into an indexed
// page would raise no generation, so a library that did not match that page
// before would never be checked again.
void overlay_loader_rewatch_after_reset(void) {
  if (!s_active) return;
  for (int i = 0; i < s_cand_n; ++i) {
    NativeCandidate& c = s_cand[i];
    for (int r = 0; r < c.nranges; ++r) overlay_watch_set_range(c.start[r], c.len[r]);
    c.gen_sum += 0x80000000u;
  }
  for (int i = 0; i < s_lazy_man_n; ++i) {
    LazyManifest& lm = s_lazy_man[i];
    for (int r = 0; r < lm.man.nranges; ++r) overlay_watch_set_range(lm.man.start[r] & kPhys, lm.man.len[r]);
    lm.match_state = 255;
  }
  overlay_loader_note_code_write();
}

uint32_t overlay_loader_get_inprogress(void) { return s_native_inprogress; }
uint32_t overlay_loader_native_inprogress(void) { return s_native_inprogress; }

// ---- long jumps out of native calls --------------------------------------------------

namespace {

// Pops the native frames a long jump abandoned (those opened at or after the
// set-point's epoch) and puts back what the outermost of them had found.
void unwind_frames(bool all, uint64_t epoch) {
  int d = s_active_depth;
  while (d > 0 && (all || s_frames[d - 1].epoch >= epoch)) --d;
  if (d == s_active_depth) return;
  const ActiveFrame& f = s_frames[d];
  s_native_inprogress = f.saved_inprogress;
  g_exec_phase = f.saved_phase;
  psx_store_set_overlay_flush(f.saved_flush);
  g_call_unit_depth = f.saved_unit_depth;
  s_active_depth = d;
}

}  // namespace

void overlay_loader_shadow_scheduler_escape_fixup(void) {
  if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
  psx_store_set_overlay_flush(nullptr);
  unwind_frames(true, 0);
  // The scheduler's loop is the top level: nothing runs natively there.
  psx_store_set_overlay_flush(nullptr);
  s_native_inprogress = 0;
  g_exec_phase = 0;
  callbacks_unwind_all();
  if (s_in_shadow) shadow_escape_cleanup();
}

void overlay_loader_shadow_escape_fixup(uint64_t exception_setjmp_epoch, uint32_t) {
  if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
  unwind_frames(false, exception_setjmp_epoch);
  callbacks_unwind_from_epoch(exception_setjmp_epoch);
  if (s_in_shadow && shadow_epoch() >= exception_setjmp_epoch) shadow_escape_cleanup();
}

// ---- controls -----------------------------------------------------------------------

void overlay_loader_clear_lazy_miss(void) {
  bump_lazy_loader_gen();
  s_nchecked = 0;
}

void overlay_loader_set_load_freeze(int on) { s_load_freeze = on ? 1 : 0; }
int overlay_loader_load_frozen(void) { return s_load_freeze; }

int overlay_loader_set_native_exec(int on) {
  s_native_exec = on ? 1 : 0;
  return s_native_exec;
}
int overlay_loader_get_native_exec(void) { return s_native_exec; }

int overlay_loader_native_block_add(uint32_t address) {
  const uint32_t phys = address & kPhys;
  if (native_block_contains(phys)) return s_native_block_n;
  if (s_native_block_n >= kBlockCap) return -1;
  s_native_block[s_native_block_n++] = phys;
  return s_native_block_n;
}

void overlay_loader_native_block_clear(void) {
  s_native_block_n = 0;
  s_native_block_hits = 0;
}

int overlay_loader_native_block_list(uint32_t* out, int max) {
  const int n = max < s_native_block_n ? max : s_native_block_n;
  for (int i = 0; out && i < n; ++i) out[i] = s_native_block[i];
  return s_native_block_n;
}

uint64_t overlay_loader_native_block_hits(void) { return s_native_block_hits; }
int overlay_loader_call_unit_depth(void) { return g_call_unit_depth; }
void overlay_loader_check_cache(uint32_t, uint32_t, const uint8_t*) {}

int overlay_unit_defer_enabled(void) {
  if (s_unit_defer < 0) s_unit_defer = psx_switches().overlay_unit_defer ? 1 : 0;
  return s_unit_defer;
}
