// Shadow verification: before a native overlay function is trusted, the guest
// code runs in the interpreter for real with its memory accesses recorded,
// then the native function runs on a copy of the starting state with those
// accesses replayed, and the two results are compared. The machine always
// goes on from the interpreter's result.
#include <cstdio>
#include <cstring>

#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_internal.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/lockstep.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/text_out.h"
#include "runtime/geometry/gte_precision.h"

namespace overlay_internal {

int s_diff_mode = 0;
uint32_t s_diff_addr = 0;
int s_in_shadow = 0;
NativeCandidate* s_shadow_cand = nullptr;
uint64_t s_diffgate_interp = 0;

namespace {

constexpr int kDivCap = 512;
constexpr int kDivPerEntry = 16;
constexpr int kPassesTrusted = 32;
constexpr int kFollowLimit = 0x2000;

struct ShadowDivergence {
  uint64_t seq;
  uint32_t addr;
  int32_t kind, index;
  uint64_t cycle_native, cycle_interp;
  uint32_t trace_ops, replay_ops;
  int32_t trace_kind;
  uint32_t trace_pc, trace_addr, trace_expected, trace_actual;
  int32_t reg;
  uint32_t reg_native, reg_interp;
  int32_t hi, lo;
  int64_t ram_off;
  uint32_t ram_native, ram_interp;
};

uint64_t s_shadow_epoch = 0;
int s_shadow_scheduler_bail = 0;
// Values the verification changes and puts back.
struct Saved {
  int suppress_irq;
  uint32_t irq_callcount;
  uint64_t irq_suppressed;
  int native_exec;
  int exec_phase;
  int call_bail;
  uint32_t current_func;
};
Saved s_saved;
// What has begun and must be ended if a long jump leaves the verification.
bool s_rec_icache = false, s_rec_ls = false, s_rep_ls = false, s_rep_icache = false, s_rep_cycles = false,
     s_rep_gte = false;

uint64_t s_shadow_calls = 0, s_shadow_divs = 0, s_shadow_skipped_dev = 0;
uint32_t s_shadow_escapes = 0, s_shadow_escapes_native = 0;

int s_detail_captured = 0;
uint32_t s_detail_addr = 0;
uint32_t s_detail_nat_gpr[32], s_detail_int_gpr[32];
uint32_t s_detail_nat_hi = 0, s_detail_nat_lo = 0, s_detail_int_hi = 0, s_detail_int_lo = 0;

ShadowDivergence s_sdiv[kDivCap];
int s_sdiv_n = 0;

inline uint64_t clock_now() {
  psx_cyc_batch_flush();
  return psx_get_cycle_count();
}

void save_state() {
  s_saved.suppress_irq = s_suppress_irq;
  s_saved.irq_callcount = s_irq_callcount;
  s_saved.irq_suppressed = s_irq_suppressed;
  s_saved.native_exec = s_native_exec;
  s_saved.exec_phase = g_exec_phase;
  s_saved.call_bail = g_psx_call_bail;
  s_saved.current_func = g_debug_current_func_addr;
}

void restore_core() {
  s_native_exec = s_saved.native_exec;
  s_suppress_irq = s_saved.suppress_irq;
  s_in_shadow = 0;
  s_shadow_cand = nullptr;
}

// Runs guest code from pc until it returns to ret, following what a first run
// leaves unfinished; a completed nested call counts as having reached ret.
void follow_to_return(CPUState* ctx, uint32_t ret) {
  for (int k = 0; k < kFollowLimit; ++k) {
    const uint32_t pc = ctx->pc;
    if (pc == 0 || ((pc ^ ret) & kPhys) == 0 || g_psx_call_bail) break;
    ctx->pc = 0;
    g_exec_phase = 3;
    psx_dispatch_call(ctx, pc, ret);
    if (ctx->pc == 0 && !g_psx_call_bail) ctx->pc = ret;
  }
}

int first_difference(const CPUState& n, const CPUState& i, uint64_t tn, uint64_t ti, int* index, uint32_t* vn,
                     uint32_t* vi) {
  *index = -1;
  *vn = *vi = 0;
  auto differ = [&](uint32_t a, uint32_t b) {
    *vn = a;
    *vi = b;
    return a != b;
  };
  if (differ(n.pc, i.pc)) return 1;
  for (int r = 0; r < 32; ++r)
    if (differ(n.gpr[r], i.gpr[r])) return *index = r, 2;
  if (differ(n.hi, i.hi)) return 3;
  if (differ(n.lo, i.lo)) return 4;
  for (int r = 0; r < 32; ++r)
    if (differ(n.cop0[r], i.cop0[r])) return *index = r, 5;
  for (int r = 0; r < 32; ++r)
    if (differ(n.cop2_data[r], i.cop2_data[r])) return *index = r, 6;
  for (int r = 0; r < 32; ++r)
    if (differ(n.cop2_ctrl[r], i.cop2_ctrl[r])) return *index = r, 7;
  auto differ64 = [&](uint64_t a, uint64_t b) {
    *vn = static_cast<uint32_t>(a);
    *vi = static_cast<uint32_t>(b);
    return a != b;
  };
  if (differ64(n.muldiv_ready_cycle, i.muldiv_ready_cycle)) return 8;
  if (differ64(n.gte_ready_cycle, i.gte_ready_cycle)) return 9;
  for (int r = 0; r < 33; ++r)
    if (differ(n.load_absorb[r], i.load_absorb[r])) return *index = r, 10;
  if (differ(n.absorb_reg, i.absorb_reg)) return 11;
  if (differ(n.last_load_reg, i.last_load_reg)) return 12;
  if (differ(n.pending_load_reg, i.pending_load_reg)) return 13;
  if (differ(n.pending_absorb, i.pending_absorb)) return 14;
  if (differ64(tn, ti)) return 15;
  return 0;
}

void record_divergence(const NativeCandidate& c, int kind, int index, uint32_t vn, uint32_t vi, uint64_t cn,
                       uint64_t ci, int trace_ops, int replay_ops, int tkind, int tpc, int taddr, int texp, int tact) {
  if (s_sdiv_n >= kDivCap) return;
  int same = 0;
  for (int i = 0; i < s_sdiv_n; ++i) same += s_sdiv[i].addr == c.entry;
  if (same >= kDivPerEntry) return;
  ShadowDivergence& d = s_sdiv[s_sdiv_n++];
  std::memset(&d, 0, sizeof d);
  d.seq = s_shadow_calls;
  d.addr = c.entry;
  d.kind = kind;
  d.index = (kind == 2 || kind == 5 || kind == 6 || kind == 7 || kind == 10) ? index : -1;
  d.cycle_native = cn;
  d.cycle_interp = ci;
  d.trace_ops = static_cast<uint32_t>(trace_ops);
  d.replay_ops = static_cast<uint32_t>(replay_ops);
  d.trace_kind = tkind;
  d.trace_pc = static_cast<uint32_t>(tpc);
  d.trace_addr = static_cast<uint32_t>(taddr);
  d.trace_expected = static_cast<uint32_t>(texp);
  d.trace_actual = static_cast<uint32_t>(tact);
  d.reg = kind == 2 ? index : -1;
  d.reg_native = kind >= 1 && kind <= 15 ? vn : 0;
  d.reg_interp = kind >= 1 && kind <= 15 ? vi : 0;
  d.hi = kind == 3;
  d.lo = kind == 4;
  d.ram_off = -1;
}

const char* const kRegNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                   "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                   "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

}  // namespace

int cand_selected_for_diff(const NativeCandidate* c) {
  if (s_diff_addr == 0) return 1;
  const uint32_t a = s_diff_addr & kPhys;
  if (c->entry == a) return 1;
  for (int r = 0; r < c->nranges; ++r)
    if (a >= c->start[r] && a < c->start[r] + c->len[r]) return 1;
  for (int i = 0; i < s_cand_n; ++i) {
    const NativeCandidate& o = s_cand[i];
    if (o.entry != a) continue;
    for (int x = 0; x < o.nranges; ++x)
      for (int r = 0; r < c->nranges; ++r)
        if (o.start[x] < c->start[r] + c->len[r] && c->start[r] < o.start[x] + o.len[x]) return 1;
  }
  return 0;
}

void run_shadow_diff(CPUState* ctx, NativeCandidate* c, uint32_t addr) {
  // Enter: nested guest code of both halves runs interpreted, and native
  // code's interrupt checks are suppressed.
  s_in_shadow = 1;
  s_shadow_epoch = psx_exception_setjmp_epoch();
  save_state();
  s_suppress_irq = 1;
  s_native_exec = 0;
  s_shadow_scheduler_bail = 0;
  // An outer library's pending cycles belong to the live clock.
  if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
  const CPUState pre = *ctx;
  const uint32_t ret = ctx->gpr[31];
  const uint64_t t0 = clock_now();

  s_rec_icache = psx_icache_shadow_record_begin() != 0;
  s_rec_ls = s_rec_icache && ls_shadow_record_begin() != 0;
  if (!s_rec_ls) {
    dirty_ram_dispatch(ctx, addr, ret);
    s_shadow_calls++;
    s_shadow_skipped_dev++;
    psx_icache_shadow_abort();
    s_rec_icache = false;
    restore_core();
    return;
  }

  // Interpreted half, on the real context.
  ctx->pc = 0;
  if (!dirty_ram_dispatch(ctx, addr, ret)) ctx->pc = addr;
  follow_to_return(ctx, ret);
  int trace_ops = 0, saw_exception = 0;
  const int recorded = ls_shadow_record_end(&trace_ops, &saw_exception);
  s_rec_ls = false;
  s_shadow_calls++;
  const CPUState interp = *ctx;
  const uint64_t t1 = clock_now();
  if (!recorded || saw_exception) {
    s_shadow_skipped_dev++;
    psx_icache_shadow_abort();
    s_rec_icache = false;
    g_exec_phase = s_saved.exec_phase;
    restore_core();
    return;
  }

  // Native half, on a copy of the starting state with the accesses replayed.
  CPUState copy = pre;
  bool native_ran = false;
  uint64_t t_native = t0;
  int replay_ops = 0, tkind = 0, tpc = 0, taddr = 0, texp = 0, tact = 0, replay_ok = 0;
  s_rep_ls = ls_shadow_replay_begin() != 0;
  s_rep_icache = s_rep_ls && psx_icache_shadow_replay_begin() != 0;
  s_rep_cycles = s_rep_icache && psx_cycle_replay_begin(t0) != 0;
  s_rep_gte = s_rep_cycles && gte_replay_side_effects_begin() != 0;
  if (s_rep_gte) {
    s_shadow_cand = c;
    const FlushFn outer = g_overlay_flush_pending_cycles;
    psx_store_set_overlay_flush(c->owner >= 0 && c->owner < kLibraryCap ? s_dll_flush[c->owner] : nullptr);
    g_exec_phase = 2;
    copy.pc = 0;
    c->fn(&copy);
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    psx_store_set_overlay_flush(outer);
    native_ran = true;
    follow_to_return(&copy, ret);
    s_shadow_cand = nullptr;
  }
  g_exec_phase = s_saved.exec_phase;
  if (s_rep_gte) gte_replay_side_effects_end();
  s_rep_gte = false;
  if (s_rep_cycles) {
    psx_cyc_batch_flush();
    t_native = psx_cycle_replay_end();
  }
  s_rep_cycles = false;
  if (s_rep_icache) psx_icache_shadow_replay_end();
  s_rep_icache = false;
  if (s_rep_ls) replay_ok = ls_shadow_replay_end(&replay_ops, &tkind, &tpc, &taddr, &texp, &tact);
  s_rep_ls = false;
  psx_icache_shadow_abort();
  s_rec_icache = false;
  g_debug_current_func_addr = s_saved.current_func;
  g_psx_call_bail = s_saved.call_bail;
  s_irq_suppressed = s_saved.irq_suppressed;
  s_irq_callcount = s_saved.irq_callcount;

  // Compare.
  int kind = 16, index = -1;
  uint32_t vn = 0, vi = 0;
  const uint64_t cn = t_native - t0, ci = t1 - t0;
  if (replay_ok && native_ran) kind = first_difference(copy, interp, cn, ci, &index, &vn, &vi);
  if (kind == 15) {
    vn = static_cast<uint32_t>(cn);
    vi = static_cast<uint32_t>(ci);
  }
  if (kind == 16) index = -1, vn = vi = 0;
  if (kind == 0 && !s_shadow_scheduler_bail) {
    if (c->diff_passes < kPassesTrusted) c->diff_passes++;
    restore_core();
    return;
  }
  if (kind == 0) kind = 18;
  s_shadow_divs++;
  c->diff_passes = 0;
  c->device_touch = 1;
  if (s_shadow_scheduler_bail && c->state != kBlacklisted) {
    set_candidate_state(*c, kBlacklisted);
    loader_log("blacklist shadow scheduler divergence 0x%08X", c->entry);
  }
  if (!s_detail_captured) {
    s_detail_captured = 1;
    s_detail_addr = c->entry;
    std::memcpy(s_detail_nat_gpr, copy.gpr, sizeof s_detail_nat_gpr);
    std::memcpy(s_detail_int_gpr, interp.gpr, sizeof s_detail_int_gpr);
    s_detail_nat_hi = copy.hi;
    s_detail_nat_lo = copy.lo;
    s_detail_int_hi = interp.hi;
    s_detail_int_lo = interp.lo;
  }
  record_divergence(*c, kind, index, vn, vi, cn, ci, trace_ops, replay_ops, tkind, tpc, taddr, texp, tact);
  restore_core();
}

void shadow_escape_cleanup(void) {
  const bool native = s_shadow_cand != nullptr;
  if (native) {
    s_shadow_cand->diff_passes = 0;
    s_shadow_cand->device_touch = 1;
  }
  if (s_rep_gte) gte_replay_side_effects_end();
  if (s_rep_cycles) psx_cycle_replay_end();
  if (s_rep_icache) psx_icache_shadow_replay_end();
  psx_icache_shadow_abort();
  ls_shadow_abort();
  s_rec_icache = s_rec_ls = s_rep_ls = s_rep_icache = s_rep_cycles = s_rep_gte = false;
  s_shadow_escapes++;
  if (native) {
    s_shadow_escapes_native++;
    gte_precision_speculative_end();
  }
  s_irq_suppressed = s_saved.irq_suppressed;
  s_irq_callcount = s_saved.irq_callcount;
  g_exec_phase = s_saved.exec_phase;
  g_psx_call_bail = s_saved.call_bail;
  g_debug_current_func_addr = s_saved.current_func;
  restore_core();
}

int shadow_in_native_half(void) { return s_in_shadow && s_shadow_cand != nullptr; }
uint64_t shadow_epoch(void) { return s_shadow_epoch; }

void shadow_reset(void) {
  s_diff_mode = 0;
  s_diff_addr = 0;
  s_in_shadow = 0;
  s_shadow_cand = nullptr;
  s_diffgate_interp = 0;
  s_shadow_epoch = 0;
  s_shadow_scheduler_bail = 0;
  s_rec_icache = s_rec_ls = s_rep_ls = s_rep_icache = s_rep_cycles = s_rep_gte = false;
  s_shadow_calls = s_shadow_divs = s_shadow_skipped_dev = 0;
  s_shadow_escapes = s_shadow_escapes_native = 0;
  s_detail_captured = 0;
  s_detail_addr = 0;
  s_sdiv_n = 0;
}

}  // namespace overlay_internal

using namespace overlay_internal;

int overlay_loader_shadow_native_thread_switch_bail(void) {
  if (!shadow_in_native_half()) return 0;
  s_shadow_scheduler_bail = 1;
  g_psx_call_bail = 1;
  return 1;
}

int overlay_loader_set_diff_mode(int on) {
  s_diff_mode = on ? 1 : 0;
  return s_diff_mode;
}

void overlay_loader_get_shadow_summary(uint64_t* calls, uint64_t* divs, uint32_t* detail_addr) {
  if (calls) *calls = s_shadow_calls;
  if (divs) *divs = s_shadow_divs;
  if (detail_addr) *detail_addr = s_detail_captured ? s_detail_addr : 0;
}

int overlay_loader_dump_shadow(char* buf, int size) {
  if (!buf || size <= 0) return 0;
  PsxTextOut o{buf, size};
  buf[0] = '\0';
  o.put("{\"diff_mode\":%d,\"shadow_calls\":%llu,\"divergences\":%llu,\"skipped_device\":%llu,\"interior_gated\":%llu,"
        "\"in_shadow\":%d,\"native_exec\":%d,\"escapes\":%u,\"escapes_native\":%u,\"records\":[",
        s_diff_mode, static_cast<unsigned long long>(s_shadow_calls), static_cast<unsigned long long>(s_shadow_divs),
        static_cast<unsigned long long>(s_shadow_skipped_dev), static_cast<unsigned long long>(s_diffgate_interp),
        s_in_shadow, s_native_exec, s_shadow_escapes, s_shadow_escapes_native);
  for (int i = 0; i < s_sdiv_n && o.len < size - 200; ++i) {
    const ShadowDivergence& d = s_sdiv[i];
    o.put("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"kind\":%d,\"index\":%d,\"reg\":%d,\"reg_native\":\"0x%08X\","
          "\"reg_interp\":\"0x%08X\",\"hi\":%d,\"lo\":%d,\"ram_off\":%lld,\"ram_native\":\"0x%08X\",\"ram_interp\":"
          "\"0x%08X\",\"cycle_native\":%llu,\"cycle_interp\":%llu,\"trace_ops\":%u,\"replay_ops\":%u,\"trace_kind\":"
          "%d,\"trace_pc\":\"0x%08X\",\"trace_addr\":\"0x%08X\",\"trace_expected\":\"0x%08X\",\"trace_actual\":"
          "\"0x%08X\"}",
          i ? "," : "", static_cast<unsigned long long>(d.seq), d.addr, d.kind, d.index, d.reg, d.reg_native,
          d.reg_interp, d.hi, d.lo, static_cast<long long>(d.ram_off), d.ram_native, d.ram_interp,
          static_cast<unsigned long long>(d.cycle_native), static_cast<unsigned long long>(d.cycle_interp),
          d.trace_ops, d.replay_ops, d.trace_kind, d.trace_pc, d.trace_addr, d.trace_expected, d.trace_actual);
  }
  o.put("]}");
  return o.len;
}

int overlay_loader_dump_shadow_detail(char* buf, int size) {
  if (!buf || size <= 0) return 0;
  PsxTextOut o{buf, size};
  buf[0] = '\0';
  o.put("{\"captured\":%d,\"addr\":\"0x%08X\",\"regs\":[", s_detail_captured, s_detail_addr);
  bool first = true;
  for (int r = 0; r < 32; ++r) {
    if (s_detail_nat_gpr[r] == s_detail_int_gpr[r]) continue;
    o.put("%s{\"r\":%d,\"name\":\"%s\",\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}", first ? "" : ",", r,
          kRegNames[r], s_detail_nat_gpr[r], s_detail_int_gpr[r]);
    first = false;
  }
  o.put("],\"hi\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"},\"lo\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}}",
        s_detail_nat_hi, s_detail_int_hi, s_detail_nat_lo, s_detail_int_lo);
  return o.len;
}
