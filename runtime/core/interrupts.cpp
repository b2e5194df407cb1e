// Interrupt controller and exception delivery: I_STAT/I_MASK with the
// CAUSE.IP2 mirror, and the interrupt safe point that folds the cycle batch,
// runs the safe-point polls and delivers a pending interrupt by running the
// guest's handler in a nested dispatcher loop until its RFE long-jumps back.
//
// psx_check_interrupts' delivery frame holds a jump buffer: nothing with a
// destructor lives in it or in any frame an escape jumps over.
#include "runtime/core/interrupts.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/switches.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/dma.h"
#include "runtime/core/game_profile.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/lockstep.h"
#include "runtime/core/psx_fiber.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/timers.h"

PSX_ATOMIC(uint32_t) i_stat{0};
PSX_ATOMIC(uint32_t) i_mask{0};

sigjmp_buf exception_jmpbuf;
void* g_exception_owner_fiber = nullptr;
int32_t g_pending_exception_longjmp = 0;
uint64_t g_exc_setjmp_epoch = 0;
uint32_t g_exc_escape_reason = 0;
uint32_t g_rfe_escape_pending = 0;
// File-local, but keeping the g_ names the rest of the system knows them by.
static uint32_t g_exception_real_epc = 0;
uint64_t g_irq_deliver_count = 0, g_vblank_deliver_count = 0, g_cdrom_deliver_count = 0;
uint64_t g_nestgate_depth = 0, g_nestgate_rfepend = 0, g_nestgate_escreason = 0, g_nestgate_iec = 0;
uint8_t g_irqctx_ring[PSX_IRQCTX_RING_SIZE][PSX_IRQCTX_RECORD_BYTES];
uint64_t g_irqctx_seq = 0;

namespace {

constexpr uint32_t kSentinel = PSX_EXCEPTION_SENTINEL;
constexpr uint64_t kNoCycle = ~uint64_t{0};

uint32_t* s_cause_ptr = nullptr;
uint32_t s_compiled_interrupt_resume_pc = 0;
uint32_t s_last_interrupt_check_pc = 0;
uint64_t s_last_interrupt_check_cycle = kNoCycle;
uint64_t total_checks = 0;
uint32_t s_fast_maintenance = 0;
uint32_t dispatch_count = 0;
uint32_t in_exception = 0;
int32_t exception_nest_depth = 0;
uint64_t exception_entries_total = 0;
uint64_t exception_reentry_blocks = 0;
uint64_t post_exception_cooldown_until = 0;
uint32_t s_defer_switch_pending = 0, s_defer_switch_from = 0, s_defer_switch_target = 0;
// A no-snapshot safe point is running: code with no dispatch row to resume at
// lies below it, so nothing may snapshot the machine or switch threads there.
uint32_t s_no_snapshot = 0;
// Maintenance polls that fell due at such a point: the next full safe point
// runs them.
uint32_t s_polls_owed = 0;
// Checks inside a handler with interrupts off: no vertical blank comes there
// (and so no host frame), so every 16,384th of them polls the debug server.
uint32_t s_handler_quiet_checks = 0;
uint16_t s_last = 0;
uint32_t s_last_istat = 0;
uint64_t s_irq_path_entry = 0, s_irq_path_fast_sr = 0, s_irq_path_fast_none = 0, s_irq_path_eval = 0;
uint64_t s_need_defer = 0, s_need_irq = 0, s_skip_none = 0, s_skip_sr = 0, s_skip_cooldown = 0, s_skip_nested = 0;

int clear_resume_latch_switch() { return psx_switches().exc_clear_resume_latch; }
int same_thread_restore_switch() { return static_cast<int>(psx_switches().same_thread_restore); }
int defer_switch_switch() { return psx_switches().defer_switch; }

inline uint32_t pending_enabled() { return PSX_LOAD(i_stat) & PSX_LOAD(i_mask); }

inline void ls_suppress_release() {
  if (g_ls_suppress_record > 0) g_ls_suppress_record--;
}

void maintenance_polls(CPUState* ctx, uint32_t compiled_pc) {
  if (s_no_snapshot) {
    s_polls_owed = 1;
    g_psx_hooks.debug_server_poll();
    return;
  }
  // The hint is where the guest resumes: the interpreter's safe resume PC
  // while interpreted code is pumping, else the compiled code's.
  const uint32_t pc = g_dirty_safe_resume_pc ? g_dirty_safe_resume_pc : compiled_pc;
  g_psx_hooks.savestate_poll(ctx, pc);
  g_psx_hooks.netplay_poll_snap(ctx, pc);
  g_psx_hooks.selfcheck_poll(ctx, pc);
  g_psx_hooks.rewind_poll(ctx, pc);
  g_psx_hooks.debug_server_poll();
}

void latch_check_pc() {
  s_last_interrupt_check_pc = g_dirty_safe_resume_pc ? g_dirty_safe_resume_pc : s_compiled_interrupt_resume_pc;
  s_last_interrupt_check_cycle = psx_get_cycle_count();
}

void resample_sio();

// Accepts a resume PC as EPC: word-aligned and dispatchable ROM, or main RAM.
bool epc_acceptable(uint32_t pc) {
  if (pc == 0 || (pc & 3u)) return false;
  const uint32_t phys = pc & 0x1FFFFFFFu;
  if (phys >= 0x1FC00000u && phys <= 0x1FC7FFFFu) return psx_is_dispatchable(pc) != 0;
  return (pc & 0x1FE00000u) == 0;
}

void put32(uint8_t* rec, int off, uint32_t v) { std::memcpy(rec + off, &v, 4); }
void put64(uint8_t* rec, int off, uint64_t v) { std::memcpy(rec + off, &v, 8); }

void set_gate(uint16_t code) {
  if (code != s_last && code >= 0x201 && code <= 0x204) g_psx_hooks.event_ring_record(2, code & 0xFF);
  s_last = code;
}

uint32_t read_current_tcb(CPUState* ctx) {
  const uint32_t p = ctx->read_word(0x80000108u);
  return p ? ctx->read_word(p & 0x1FFFFFFFu) : 0;
}

// The deferred thread switch at a safe point (outside a handler).
void run_deferred_switch(CPUState* ctx) {
  if (!s_defer_switch_pending || !psx_hle_scheduler_enabled()) return;
  const uint32_t from = s_defer_switch_from, target = s_defer_switch_target;
  if (from && target && psx_sched_current_tcb(ctx) == from) {
    const uint32_t pc = s_last_interrupt_check_pc;
    if (pc == 0 || (pc & 3u) || g_cosim_dirty_pump_site != 0 || !psx_is_dispatchable(pc)) return;
    if (g_psx_hooks.overlay_shadow_native_thread_switch_bail()) return;
    s_defer_switch_pending = s_defer_switch_from = s_defer_switch_target = 0;
    psx_sched_save_context(ctx, from, pc);
    psx_sched_set_current_tcb(ctx, target);
    g_psx_hooks.debug_log_thread_event(32, ctx, from, target, pc);
    s_compiled_interrupt_resume_pc = 0;
    g_dirty_interp_active = 0;
    g_sched_escape = {PSX_ESC_THREAD_SWITCH, target, 0};
    ls_suppress_release();
    psx_scheduler_escape();
  }
  s_defer_switch_pending = s_defer_switch_from = s_defer_switch_target = 0;
  g_psx_hooks.debug_log_thread_event(33, ctx, from, target, 0);
}

struct Snapshot {
  uint32_t gpr[32];
  uint32_t hi, lo, sr;
};

// Set by a delivery whose handler kept its own registers and went on
// elsewhere than the interrupted point (a jump-buffer restore out of the
// handler); CPUState::pc then says where, 0 when the guest run ended inside
// the handler's run. Read and cleared by the check that delivered.
uint32_t s_left_elsewhere = 0;

// Counts the delivery and fills the interrupt context record's entry fields.
inline void record_delivery(CPUState* ctx, uint32_t P, uint8_t* rec) {
  set_gate(0x100);
  const uint32_t candidate_for_event =
      g_dirty_safe_resume_pc ? g_dirty_safe_resume_pc : s_compiled_interrupt_resume_pc;
  g_psx_hooks.event_ring_record_aux(1, 0, candidate_for_event);
  g_irq_deliver_count++;
  const bool vb = (P & 1u) != 0;
  if (vb) g_vblank_deliver_count++;
  if (P & 4u) g_cdrom_deliver_count++;
  // The interrupt context record.
  std::memset(rec, 0, PSX_IRQCTX_RECORD_BYTES);
  put64(rec, 0, g_irqctx_seq);
  put64(rec, 8, psx_get_cycle_count());
  put32(rec, 16, static_cast<uint32_t>(s_frame_count));
  put32(rec, 20, PSX_LOAD(i_stat));
  put32(rec, 24, PSX_LOAD(i_mask));
  put32(rec, 28, ctx->cop0[PSX_COP0_SR]);
  const uint32_t sampled = g_psx_game_profile.interrupt_record_word;
  put32(rec, 32, sampled ? ctx->read_word(sampled) : 0u);
  put32(rec, 36, static_cast<uint32_t>(dma_cdrom_transfer_active()));
  put32(rec, 40, vb ? 1u : 0u);
  put32(rec, 44, static_cast<uint32_t>(g_dma_exec_depth));
  put32(rec, 104, static_cast<uint32_t>(g_cosim_dirty_pump_site));
  g_irqctx_seq++;
  ls_note_exception_entry();
}

// Enters the exception as the CPU would: CAUSE, the SR mode stack and EPC.
// Returns the SR before the push.
inline uint32_t enter_exception(CPUState* ctx, uint8_t* rec) {
  in_exception = 1;
  exception_nest_depth++;
  exception_entries_total++;
  // CAUSE: exception code 0 (interrupt), IP2 from the controller.
  ctx->cop0[PSX_COP0_CAUSE] &= ~0x7Cu;
  psx_irq_refresh_cause_ip2();
  g_rfe_escape_pending = 0;
  // Push the SR mode and interrupt-enable stack.
  const uint32_t sr_before = ctx->cop0[PSX_COP0_SR];
  ctx->cop0[PSX_COP0_SR] = (sr_before & ~0x3Fu) | ((sr_before << 2) & 0x3Cu);
  // EPC: where the interrupted code can resume; without one, the sentinel, so
  // that the handler's return comes back here instead.
  uint32_t cand = g_dirty_safe_resume_pc ? g_dirty_safe_resume_pc : s_compiled_interrupt_resume_pc;
  if (cand == 0 && psx_scheduler_top_level_resume_active()) cand = ctx->pc;
  uint32_t epc;
  if (cand != 0 && epc_acceptable(cand)) {
    epc = cand;
    g_exc_escape_reason = 0;
  } else {
    ctx->write_word(kSentinel, 0);
    epc = kSentinel;
    g_exc_escape_reason = 3;
  }
  ctx->cop0[PSX_COP0_EPC] = epc;
  g_exception_real_epc = epc;
  put32(rec, 48, cand);
  put32(rec, 52, epc);
  return sr_before;
}

// The registers the interrupted code may get back.
inline Snapshot take_snapshot(CPUState* ctx, uint32_t sr_before, uint8_t* rec) {
  Snapshot snap;
  std::memcpy(snap.gpr, ctx->gpr, sizeof snap.gpr);
  snap.hi = ctx->hi;
  snap.lo = ctx->lo;
  snap.sr = sr_before;
  put32(rec, 76, ctx->gpr[2]);
  put32(rec, 84, ctx->gpr[3]);
  put32(rec, 92, ctx->gpr[31]);
  put32(rec, 100, ctx->gpr[29]);
  return snap;
}

// The handler: the ROM vector while BEV is set, else the jump the kernel
// wrote at 0x80000080 (lui/addiu, whose target register gets the address).
inline uint32_t handler_address(CPUState* ctx) {
  if (ctx->cop0[PSX_COP0_SR] & (1u << 22)) return 0xBFC00180u;
  const uint32_t w0 = ctx->read_word(0x80000080u);
  const uint32_t w1 = ctx->read_word(0x80000084u);
  const uint32_t handler =
      (w0 << 16) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w1 & 0xFFFFu)));
  const uint32_t r = (w1 >> 16) & 31u;
  if (r) ctx->gpr[r] = handler;
  return handler;
}

// What the handler's nested run changes (it starts a dispatch of its own),
// saved before the run and put back after it.
struct NestedRunSave {
  void* owner;
  int32_t pending;
  int interp_active;
  bool clear_latch;
  uint32_t safe_pc;
  sigjmp_buf jb;
  int phase;
  uint32_t no_snapshot;
  int32_t depth;
  uint64_t epoch;
};

inline void begin_nested_run(NestedRunSave& s) {
  s.owner = g_exception_owner_fiber;
  s.pending = g_pending_exception_longjmp;
  g_exception_owner_fiber = psx_fiber_current();
  g_pending_exception_longjmp = 0;
  if (g_psx_call_bail) {
    g_psx_call_bail = 0;
    g_psx_bail_anomaly++;
  }
  s.interp_active = g_dirty_interp_active;
  g_dirty_interp_active = 0;
  s.clear_latch = clear_resume_latch_switch() != 0;
  s.safe_pc = g_dirty_safe_resume_pc;
  if (s.clear_latch) g_dirty_safe_resume_pc = 0;
  std::memcpy(&s.jb, &exception_jmpbuf, sizeof(sigjmp_buf));
  s.phase = g_exec_phase;
  g_exec_phase = 3;
  // The handler's own safe points are ordinary ones.
  s.no_snapshot = s_no_snapshot;
  s_no_snapshot = 0;
  s.depth = g_psx_dispatch_depth;
  g_psx_dispatch_depth = 0;
  // The epoch names the set-point a jump to exception_jmpbuf reaches: a new
  // one for the handler's run, the outer one again once the handler is done.
  s.epoch = g_exc_setjmp_epoch;
  g_exc_setjmp_epoch++;
}

inline void end_nested_run(const NestedRunSave& s) {
  g_exception_owner_fiber = s.owner;
  g_pending_exception_longjmp = s.pending;
  g_dirty_interp_active = s.interp_active;
  if (s.clear_latch) g_dirty_safe_resume_pc = s.safe_pc;
  std::memcpy(&exception_jmpbuf, &s.jb, sizeof(sigjmp_buf));
  g_exec_phase = s.phase;
  g_psx_dispatch_depth = s.depth;
  s_no_snapshot = s.no_snapshot;
  g_exc_setjmp_epoch = s.epoch;
}

// Runs the handler; an RFE or a context restore inside it comes back here.
// Returns the number of restores that went on at a new PC.
uint32_t run_handler(CPUState* ctx, uint32_t handler) {
  volatile uint32_t restores = 0;
  volatile uint32_t start_pc = handler;
  for (;;) {
    const int code = sigsetjmp(exception_jmpbuf, 0);
    if (code == 0) {
      psx_dispatch(ctx, start_pc);
      break;
    }
    g_psx_dispatch_depth = 0;
    if (code == 2) {
      restores = restores + 1;
      g_psx_hooks.debug_log_restore_event(3, ctx->pc, 2);
      start_pc = ctx->pc;
      continue;
    }
    g_psx_hooks.debug_log_restore_event(4, ctx->pc, 1);
    break;
  }
  return restores;
}

enum ResumeOutcome { KEEP, RESTORE, HERE };

// Decides whether the interrupted code gets its registers back, and where it
// goes on, then applies the decision and records it.
inline void resume_interrupted(CPUState* ctx, const Snapshot& snap, uint32_t entry_tcb, uint32_t exit_tcb,
                               uint8_t* rec) {
  const bool same_thread = entry_tcb != 0 && entry_tcb == exit_tcb;
  const bool same_pc = ((ctx->pc ^ g_exception_real_epc) & 0x1FFFFFFFu) == 0;
  int mode = same_thread_restore_switch();
  if (mode < 0) mode = (g_psx_hooks.netplay_active() || g_psx_hooks.selfcheck_enabled()) ? 3 : 1;
  const uint32_t R = g_exc_escape_reason;
  const bool E_sent = g_exception_real_epc == kSentinel;
  const bool r12 = R == 1 || R == 2;
  ResumeOutcome out = KEEP;
  bool same_flag = false;
  switch (mode) {
    case 1:
      if (R == 3) out = RESTORE;
      else if (E_sent && same_pc) out = (same_thread && r12) ? HERE : RESTORE, same_flag = true;
      else if (same_pc) out = RESTORE, same_flag = true;
      break;
    case 3:
      if (r12) {
        if (E_sent) out = same_thread ? HERE : KEEP, same_flag = same_thread;
        else out = same_thread ? RESTORE : KEEP, same_flag = same_thread;
      } else if (R == 3) {
        out = RESTORE;
      }
      break;
    case 2:
      if (R == 3) out = RESTORE;
      else if (same_pc) {
        if (E_sent && same_thread && r12) out = HERE, same_flag = true;
        else if (same_thread) out = RESTORE, same_flag = true;
      } else if (E_sent && same_thread && r12) {
        out = HERE, same_flag = true;
      }
      break;
    default:  // 0
      if (E_sent && same_thread && r12) out = HERE, same_flag = true;
      else if (R == 3) out = RESTORE;
      break;
  }
  if (out == KEEP) same_flag = false;
  if (out != KEEP) {
    std::memcpy(ctx->gpr, snap.gpr, sizeof snap.gpr);
    ctx->hi = snap.hi;
    ctx->lo = snap.lo;
  }
  if (out == HERE) {
    const uint32_t here = s_compiled_interrupt_resume_pc ? s_compiled_interrupt_resume_pc : s_last_interrupt_check_pc;
    if (!psx_scheduler_top_level_resume_active()) ctx->pc = 0;
    else if (here) ctx->pc = here;
  }
  // Native code interrupted at a block end must not go on with registers the
  // handler left when the guest went elsewhere; it leaves to its dispatcher.
  s_left_elsewhere = out == KEEP && (ctx->pc == 0 || ((ctx->pc ^ s_compiled_interrupt_resume_pc) & 0x1FFFFFFFu) != 0)
                         ? 1u
                         : 0u;
  put32(rec, 56, ctx->pc);
  put32(rec, 60, R);
  put32(rec, 64, same_flag ? 1u : 0u);
  put32(rec, 68, out != KEEP ? 1u : 0u);
  put32(rec, 72, ctx->gpr[2]);
  put32(rec, 80, ctx->gpr[3]);
  put32(rec, 88, ctx->gpr[31]);
}

// Leaves the exception; with interrupts still off no RFE has popped the SR
// stack, so pop it here. Then the cool-down before the next delivery: long
// when the status is unchanged since entry (nothing acknowledged), none when
// line 7 (controller port) is involved, short otherwise.
inline void leave_exception(CPUState* ctx, uint32_t was_in_exception, uint32_t istat_at_entry) {
  g_rfe_escape_pending = 0;
  g_exc_escape_reason = 0;
  uint32_t& sr = ctx->cop0[PSX_COP0_SR];
  if (!(sr & 1u)) sr = (sr & ~0x3Fu) | ((sr >> 2) & 0xFu);
  in_exception = was_in_exception;
  if (exception_nest_depth > 0) exception_nest_depth--;
  const uint64_t now = psx_get_cycle_count();
  const uint32_t st = PSX_LOAD(i_stat), pe = st & PSX_LOAD(i_mask);
  if (pe != 0 && st == istat_at_entry) {
    post_exception_cooldown_until = now + 8192;
  } else {
    const bool line7 = (pe & 0x80u) || ((istat_at_entry & 0x80u) && !(st & 0x80u));
    post_exception_cooldown_until = line7 ? 0 : now + 128;
  }
}

// The handler switched threads: defer the switch to the next full safe point
// where there is no row to resume the old thread at, else follow it now.
inline void follow_thread_switch(CPUState* ctx, const Snapshot& snap, uint32_t entry_tcb, uint32_t exit_tcb,
                                 uint32_t no_snapshot) {
  if (!psx_hle_scheduler_enabled() || !entry_tcb || !exit_tcb || entry_tcb == exit_tcb) return;
  if (ctx->read_word(exit_tcb) != 0x4000u) return;
  if (g_psx_hooks.overlay_shadow_native_thread_switch_bail()) return;
  const uint32_t e = g_exception_real_epc;
  const bool below = g_psx_dispatch_depth != 0 || g_call_unit_depth != 0;
  // Below a no-snapshot point there is no row to resume the old thread at:
  // the switch always waits for the next full safe point there.
  if (no_snapshot || (defer_switch_switch() && (e & 0x1FFF0000u) && below && e && !(e & 3u) && e != kSentinel &&
                      psx_is_dispatchable(e))) {
    std::memcpy(ctx->gpr, snap.gpr, sizeof snap.gpr);
    ctx->hi = snap.hi;
    ctx->lo = snap.lo;
    ctx->cop0[PSX_COP0_SR] = snap.sr;
    ctx->pc = e;
    s_left_elsewhere = 0;
    psx_sched_set_current_tcb(ctx, entry_tcb);
    s_defer_switch_from = entry_tcb;
    s_defer_switch_target = exit_tcb;
    s_defer_switch_pending = 1;
    s_compiled_interrupt_resume_pc = 0;
    g_psx_hooks.debug_log_thread_event(31, ctx, entry_tcb, exit_tcb, e);
    return;
  }
  g_psx_hooks.debug_log_thread_event(30, ctx, entry_tcb, exit_tcb, ctx->pc);
  s_compiled_interrupt_resume_pc = 0;
  g_dirty_interp_active = 0;
  g_sched_escape = {PSX_ESC_THREAD_SWITCH, exit_tcb, 0};
  ls_suppress_release();
  psx_scheduler_escape();
}

// Delivers an interrupt exception: records it, enters the handler as the CPU
// would, runs the handler to its return, decides what the interrupted code gets
// back, and follows a thread switch the handler made. May long-jump into the
// scheduler when the handler switched threads.
void deliver(CPUState* ctx, uint32_t P) {
  uint8_t* rec = g_irqctx_ring[g_irqctx_seq & (PSX_IRQCTX_RING_SIZE - 1)];
  record_delivery(ctx, P, rec);
  const uint32_t was_in_exception = in_exception;
  const uint32_t istat_at_entry = PSX_LOAD(i_stat);
  const uint32_t sr_before = enter_exception(ctx, rec);
  const Snapshot snap = take_snapshot(ctx, sr_before, rec);
  const uint32_t entry_tcb = read_current_tcb(ctx);
  const uint32_t handler = handler_address(ctx);
  NestedRunSave saved;
  begin_nested_run(saved);
  put32(rec, 96, run_handler(ctx, handler));
  end_nested_run(saved);
  const uint32_t exit_tcb = read_current_tcb(ctx);
  resume_interrupted(ctx, snap, entry_tcb, exit_tcb, rec);
  leave_exception(ctx, was_in_exception, istat_at_entry);
  if (!was_in_exception) follow_thread_switch(ctx, snap, entry_tcb, exit_tcb, saved.no_snapshot);
}

// The full check: with full set, first the periodic work (polls, scheduled
// events, deferred thread switch), then the decision to deliver.
void check_body(CPUState* ctx, bool full, uint32_t P0, uint32_t S0) {
  if (full) {
    latch_check_pc();
    g_ls_suppress_record++;
    total_checks++;
    if ((total_checks & 0x3FFFu) == 0) g_psx_hooks.debug_server_poll();
    if ((total_checks & 0xFFu) == 0) g_psx_hooks.sio_card_unstick_pump();
    resample_sio();
    if (!in_exception) interrupts_service_scheduled_events();
    if (pending_enabled() == 0) psx_idle_note_check(ctx, s_last_interrupt_check_pc);
    if (!in_exception) {
      const uint32_t pc = s_last_interrupt_check_pc;
      if (s_no_snapshot) {
        // Saves, loads and a deferred switch wait for the next full safe point.
        s_polls_owed = 1;
      } else {
        s_polls_owed = 0;
        g_psx_hooks.savestate_poll(ctx, pc);
        g_psx_hooks.netplay_poll_snap(ctx, pc);
        g_psx_hooks.selfcheck_poll(ctx, pc);
        g_psx_hooks.rewind_poll(ctx, pc);
        run_deferred_switch(ctx);
      }
      dispatch_count++;
    }
    const uint32_t st = PSX_LOAD(i_stat);
    if (st != s_last_istat) {
      s_last_istat = st;
      g_psx_hooks.event_ring_record(4, 0);
    }
  }
  // Deliver, or record the gate that keeps the interrupt out.
  s_irq_path_eval++;
  if (P0 == 0 && S0 == 0) {
    s_last = 0;
    return;
  }
  const uint32_t sr = ctx->cop0[PSX_COP0_SR];
  if (in_exception) {
    uint64_t* gate = nullptr;
    if (exception_nest_depth >= 2) gate = &g_nestgate_depth;
    else if (g_rfe_escape_pending) gate = &g_nestgate_rfepend;
    else if (g_exc_escape_reason) gate = &g_nestgate_escreason;
    else if (!(sr & 1u)) gate = &g_nestgate_iec;
    if (gate) {
      (*gate)++;
      exception_reentry_blocks++;
      set_gate(0x201);
      return;
    }
  }
  if (post_exception_cooldown_until) {
    if (psx_get_cycle_count() < post_exception_cooldown_until) {
      set_gate(0x202);
      return;
    }
    post_exception_cooldown_until = 0;
  }
  if (!(sr & 1u)) {
    set_gate(0x203);
    return;
  }
  const bool sw = (sr & ctx->cop0[PSX_COP0_CAUSE] & 0x300u) != 0;
  if ((P0 && (sr & 0x400u)) || sw) {
    deliver(ctx, P0);
    return;
  }
  set_gate(0x204);
}

// Everything but the common quick paths (kept out of line so the quick paths
// stay a few instructions).
__attribute__((noinline)) void check_rest(CPUState* ctx) {
  const uint32_t sr = ctx->cop0[PSX_COP0_SR];
  const uint32_t P = pending_enabled();
  const uint32_t S = sr & ctx->cop0[PSX_COP0_CAUSE] & 0x300u;
  if (in_exception) {
    if (sr & 1u) check_body(ctx, true, P, S);
    else if ((++s_handler_quiet_checks & 0x3FFFu) == 0) g_psx_hooks.debug_server_poll();
    return;
  }
  // Quick paths while nothing can be delivered: the maintenance count, and
  // the idle-loop detector when it is on.
  if (g_idle_skip_enabled < 0) (void)psx_idle_skip_is_enabled();
  if (!s_defer_switch_pending && P && (sr & 0x401u) != 0x401u) {
    s_fast_maintenance++;
    s_irq_path_fast_sr++;
    if ((s_fast_maintenance & 0x3FFFu) == 0) maintenance_polls(ctx, s_compiled_interrupt_resume_pc);
    return;
  }
  if (!P && !S && !s_defer_switch_pending) {
    if (g_idle_skip_enabled != 0 && psx_idle_skip_is_enabled()) {
      latch_check_pc();
      psx_idle_note_check(ctx, s_last_interrupt_check_pc);
      const uint32_t P2 = pending_enabled();
      if (P2) {
        if (s_defer_switch_pending) {
          check_body(ctx, true, P2, S);
          return;
        }
        if ((ctx->cop0[PSX_COP0_SR] & 0x401u) == 0x401u) {
          g_ls_suppress_record++;
          total_checks++;
          if ((total_checks & 0x3FFFu) == 0) maintenance_polls(ctx, s_last_interrupt_check_pc);
          check_body(ctx, false, P2, S);
          return;
        }
      }
    }
    s_fast_maintenance++;
    s_irq_path_fast_none++;
    if ((s_fast_maintenance & 0x3FFFu) == 0) maintenance_polls(ctx, s_compiled_interrupt_resume_pc);
    return;
  }
  if (P && (sr & 0x401u) == 0x401u && !s_defer_switch_pending) {
    // Direct evaluation: no scheduled events or polls on this path.
    latch_check_pc();
    g_ls_suppress_record++;
    total_checks++;
    if ((total_checks & 0x3FFFu) == 0) maintenance_polls(ctx, s_last_interrupt_check_pc);
    check_body(ctx, false, P, S);
    return;
  }
  check_body(ctx, true, P, S);
}

inline void check_impl(CPUState* ctx) {
  // Fold the pending cycles into the clock.
  if (g_psx_cyc_local_acc && *g_psx_cyc_local_acc) {
    uint32_t* acc = g_psx_cyc_local_acc;
    const uint32_t n = *acc;
    *acc = 0;
    g_psx_cyc_local_acc = nullptr;
    psx_advance_cycles(n);
    g_psx_cyc_local_acc = acc;
  }
  psx_cyc_batch_flush();
  s_irq_path_entry++;
  // Polls owed by a no-snapshot point are paid at the first full one.
  if (__builtin_expect(s_polls_owed, 0) && !s_no_snapshot && !in_exception) {
    s_polls_owed = 0;
    latch_check_pc();
    maintenance_polls(ctx, s_last_interrupt_check_pc);
  }
  // The two common quick paths, when idle skipping is known to be off.
  if (!in_exception && !s_defer_switch_pending && g_idle_skip_enabled == 0) {
    const uint32_t sr = ctx->cop0[PSX_COP0_SR];
    const uint32_t P = pending_enabled();
    if (P ? (sr & 0x401u) != 0x401u : (sr & ctx->cop0[PSX_COP0_CAUSE] & 0x300u) == 0) {
      s_fast_maintenance++;
      if (P) s_irq_path_fast_sr++;
      else s_irq_path_fast_none++;
      if ((s_fast_maintenance & 0x3FFFu) == 0) maintenance_polls(ctx, s_compiled_interrupt_resume_pc);
      return;
    }
  }
  check_rest(ctx);
}

}  // namespace

namespace {

// ---- scheduled events --------------------------------------------------------

uint32_t s_cycles_since_vblank = 0;
void (*s_midframe_audio_pump)(void) = nullptr;
uint32_t last_sio_seq_seen = 0;
uint64_t last_sio_progress_cycle = 0;

void resample_sio() {
  const uint32_t seq = g_psx_hooks.sio_get_seq();
  if (seq != last_sio_seq_seen) {
    last_sio_seq_seen = seq;
    last_sio_progress_cycle = psx_get_cycle_count();
  }
}

void service_vblank() {
  while (s_cycles_since_vblank >= vblank_cycles) {
    if (g_psx_hooks.sio_card_protocol_active()) {
      const uint64_t now = psx_get_cycle_count();
      const uint64_t since = last_sio_progress_cycle > now ? 0 : now - last_sio_progress_cycle;
      if (since < uint64_t{10} * vblank_cycles) return;  // held back: a card transfer is making progress
    }
    s_cycles_since_vblank -= vblank_cycles;
    dispatch_count = 0;
    const uint64_t now = psx_get_cycle_count();
    g_psx_hooks.event_ring_record_aux(10, 16, static_cast<uint32_t>(now));
    g_psx_hooks.event_ring_record_aux(9, 16, static_cast<uint32_t>(now + vblank_cycles));
    PSX_STORE(i_stat, PSX_LOAD(i_stat) | 1u);
    psx_irq_refresh_cause_ip2();
    g_psx_hooks.device_trace_note(0, 0);
    PSX_ADD(g_vblank_raise_count, uint64_t{1});
    g_psx_hooks.event_ring_record(3, 0);
    g_psx_hooks.vblank_tick();
    if (s_midframe_audio_pump) s_midframe_audio_pump();
  }
}

int spu_events_enabled() { return psx_switches().spu_sample_events; }

}  // namespace

uint32_t vblank_cycles = 564480;
PSX_ATOMIC(uint64_t) g_vblank_raise_count{0};
uint64_t g_spu_sample_pump_null_rejects = 0, g_spu_sample_ctrl_rejects = 0, g_spu_sample_service_checks = 0,
    g_spu_sample_enabled_services = 0, g_spu_sample_raw_boundaries = 0, g_spu_sample_deferred_mismatches = 0,
    g_spu_sample_service_pumps = 0;
static uint64_t g_spu_sample_deadline_queries = 0, g_spu_sample_enabled_queries = 0, g_spu_sample_mode_rejects = 0;

// ---- controller --------------------------------------------------------------

void psx_irq_refresh_cause_ip2(void) {
  if (!s_cause_ptr) return;
  if (PSX_LOAD(i_stat) & PSX_LOAD(i_mask) & PSX_IRQ_LINE_MASK) *s_cause_ptr |= 0x400u;
  else *s_cause_ptr &= ~0x400u;
}

void psx_irq_set_cause_ptr(uint32_t* cause) {
  s_cause_ptr = cause;
  psx_irq_refresh_cause_ip2();
}

void psx_irq_raise(int line, int32_t detail) {
  PSX_STORE(i_stat, PSX_LOAD(i_stat) | (1u << (static_cast<unsigned>(line) & 31)));
  psx_irq_refresh_cause_ip2();
  g_psx_hooks.device_trace_note(line, static_cast<uint32_t>(detail));
}

void interrupts_init(void) {
  PSX_STORE(i_stat, 0u);
  PSX_STORE(i_mask, 0u);
  dispatch_count = 0;
  in_exception = 0;
  g_psx_dispatch_depth = 0;
  exception_nest_depth = 0;
  total_checks = 0;
  post_exception_cooldown_until = 0;
  exception_entries_total = 0;
  exception_reentry_blocks = 0;
  s_cycles_since_vblank = 0;
  PSX_STORE(g_vblank_raise_count, uint64_t{0});
  s_defer_switch_pending = s_defer_switch_from = s_defer_switch_target = 0;
  s_no_snapshot = s_polls_owed = 0;
  s_compiled_interrupt_resume_pc = 0;
  s_last_interrupt_check_pc = 0;
  g_rfe_escape_pending = 0;
  g_exc_escape_reason = 0;
  s_fast_maintenance = 0;
  g_dirty_safe_resume_pc = 0;
  s_last_interrupt_check_cycle = kNoCycle;
  last_sio_seq_seen = g_psx_hooks.sio_get_seq();
  last_sio_progress_cycle = psx_get_cycle_count();
  psx_irq_refresh_cause_ip2();
}

void interrupts_resync_after_restore(void) {
  post_exception_cooldown_until = 0;
  dispatch_count = 0;
  in_exception = 0;
  exception_nest_depth = 0;
  s_defer_switch_pending = s_defer_switch_from = s_defer_switch_target = 0;
  s_no_snapshot = s_polls_owed = 0;
  s_compiled_interrupt_resume_pc = 0;
  s_last_interrupt_check_pc = 0;
  s_last_interrupt_check_cycle = kNoCycle;
  g_rfe_escape_pending = 0;
  g_exc_escape_reason = 0;
  s_fast_maintenance = 0;
  total_checks = 0;
  g_dirty_safe_resume_pc = 0;
  g_ls_suppress_record = 0;
  last_sio_seq_seen = g_psx_hooks.sio_get_seq();
  last_sio_progress_cycle = psx_get_cycle_count();
  g_psx_hooks.vblank_clear_deferred_present();
}

void interrupts_reset_switches(void) { psx_switches_reload(); }

// ---- the safe point ------------------------------------------------------------

PsxIrqCheckObserver g_psx_irq_check_observer = nullptr;

namespace {
inline void observe_check(int entry) {
  if (__builtin_expect(g_psx_irq_check_observer != nullptr, 0))
    g_psx_irq_check_observer(g_dirty_safe_resume_pc ? g_dirty_safe_resume_pc : s_compiled_interrupt_resume_pc,
                             psx_get_cycle_count(), entry);
}

inline void check_at(CPUState* ctx, uint32_t pc, int entry) {
  const uint32_t saved = s_compiled_interrupt_resume_pc;
  s_compiled_interrupt_resume_pc = pc;
  observe_check(entry);
  check_impl(ctx);
  ls_suppress_release();
  s_compiled_interrupt_resume_pc = saved;
}

// The safe point as compiled code meets it at nearly every block end, decided
// before any of the full sequence's set-up: outside a handler, no switch
// deferred, idle skipping known off, no cycles left to fold in, no observer,
// nothing to release and no maintenance poll due this time; and either
// nothing pending and enabled (no software interrupt either) or the status
// register masking what is pending. It counts exactly what the masked and
// idle quick paths count. Anything else takes the full sequence.
inline bool quick_check(const CPUState* ctx) {
  // A negative suppression count or idle switch also goes the full way, which handles it.
  if ((in_exception | s_defer_switch_pending | s_polls_owed | static_cast<uint32_t>(g_idle_skip_enabled) |
       static_cast<uint32_t>(g_ls_suppress_record) | static_cast<uint32_t>(g_ls_replay_active) |
       PSX_LOAD(g_psx_cyc_batch)) != 0)
    return false;
  if ((reinterpret_cast<uintptr_t>(g_psx_cyc_local_acc) | reinterpret_cast<uintptr_t>(g_psx_irq_check_observer)) != 0)
    return false;
  const uint32_t maintenance = s_fast_maintenance + 1;
  if ((maintenance & 0x3FFFu) == 0) return false;
  const uint32_t sr = ctx->cop0[PSX_COP0_SR];
  const uint32_t P = pending_enabled();
  if (P ? (sr & 0x401u) == 0x401u : (sr & ctx->cop0[PSX_COP0_CAUSE] & 0x300u) != 0) return false;
  s_irq_path_entry++;
  s_fast_maintenance = maintenance;
  if (P) s_irq_path_fast_sr++;
  else s_irq_path_fast_none++;
  return true;
}

// A replay runs on a copy of the registers against recorded accesses: nothing
// is delivered, polled or stepped there (a sandboxed run counts the point).
inline bool replaying() {
  if (__builtin_expect(g_ls_replay_active == 0, 1)) return false;
  ls_replay_safe_point();
  return true;
}

__attribute__((noinline)) void check_plain_full(CPUState* ctx) {
  if (replaying()) return;
  observe_check(PSX_IRQ_CHECK_PLAIN);
  check_impl(ctx);
  ls_suppress_release();
}

__attribute__((noinline)) int check_at_full(CPUState* ctx, uint32_t pc) {
  if (replaying()) return 0;
  s_left_elsewhere = 0;
  check_at(ctx, pc, PSX_IRQ_CHECK_AT);
  const uint32_t left = s_left_elsewhere;
  s_left_elsewhere = 0;
  return static_cast<int>(left);
}
}  // namespace

void psx_check_interrupts(CPUState* ctx) {
  if (__builtin_expect(quick_check(ctx), 1)) return;
  check_plain_full(ctx);
}

int psx_check_interrupts_at(CPUState* ctx, uint32_t pc) {
  if (__builtin_expect(quick_check(ctx), 1)) return 0;
  return check_at_full(ctx, pc);
}

int psx_interrupts_checked_at_current_cycle(uint32_t pc) {
  return s_last_interrupt_check_cycle == psx_get_cycle_count() &&
                 ((pc ^ s_last_interrupt_check_pc) & 0x1FFFFFFFu) == 0
             ? 1
             : 0;
}

int psx_check_interrupts_no_snapshot(CPUState* ctx) {
  if (replaying()) return 0;
  // No resume PC: an interrupt taken here gets the sentinel as EPC and the
  // interrupted registers back, as at any point without a row.
  const uint32_t saved = s_compiled_interrupt_resume_pc;
  const uint32_t outer = s_no_snapshot;
  s_compiled_interrupt_resume_pc = 0;
  s_no_snapshot = 1;
  s_left_elsewhere = 0;
  observe_check(PSX_IRQ_CHECK_NO_SNAPSHOT);
  check_impl(ctx);
  ls_suppress_release();
  s_no_snapshot = outer;
  s_compiled_interrupt_resume_pc = saved;
  const uint32_t left = s_left_elsewhere;
  s_left_elsewhere = 0;
  return static_cast<int>(left);
}

int psx_safe_point_no_snapshot(void) { return s_no_snapshot ? 1 : 0; }

void interrupts_set_fast_maintenance_for_tests(uint32_t count) { s_fast_maintenance = count; }

int psx_check_interrupts_dispatch_entry(CPUState* ctx, uint32_t pc) {
  if (replaying()) return 0;
  if (psx_interrupts_checked_at_current_cycle(pc)) return 0;
  s_left_elsewhere = 0;
  check_at(ctx, pc, PSX_IRQ_CHECK_DISPATCH_ENTRY);
  const uint32_t left = s_left_elsewhere;
  s_left_elsewhere = 0;
  return static_cast<int>(left);
}

int psx_interrupt_delivery_needed(CPUState* ctx) {
  if (s_defer_switch_pending) {
    s_need_defer++;
    return 1;
  }
  const uint32_t sr = ctx->cop0[PSX_COP0_SR];
  if (pending_enabled() == 0 && (sr & ctx->cop0[PSX_COP0_CAUSE] & 0x300u) == 0) {
    s_skip_none++;
    return 0;
  }
  if ((sr & 0x401u) != 0x401u) {
    s_skip_sr++;
    return 0;
  }
  if (post_exception_cooldown_until && psx_get_cycle_count() < post_exception_cooldown_until) {
    s_skip_cooldown++;
    return 0;
  }
  if (in_exception && (exception_nest_depth > 1 || g_rfe_escape_pending || g_exc_escape_reason)) {
    s_skip_nested++;
    return 0;
  }
  s_need_irq++;
  return 1;
}

uint32_t cycles_to_next_event(void) {
  const uint32_t m = PSX_LOAD(i_mask);
  uint32_t e = 0xFFFFFFFFu;
  auto take = [&e](uint32_t v) {
    if (v < e) e = v;
  };
  if (m & 1u) take(interrupts_cycles_to_vblank());
  take(timers_cycles_to_irq(m));
  const PsxClockDevices* devices = psx_cycles_get_devices();
  take(devices->cdrom_cycles_to_irq(m));
  take(devices->sio_cycles_to_irq(m));
  take(dma_cycles_to_irq(m));
  return e;
}

// ---- exception return and escapes ------------------------------------------------

int psx_rfe_mark_escape(void) {
  if (!in_exception) return 0;
  g_rfe_escape_pending = 1;
  if (g_exc_escape_reason != 3) g_exc_escape_reason = 1;
  return static_cast<int>(in_exception);
}

void psx_rfe_escape_check(CPUState* ctx) {
  if (!g_rfe_escape_pending || !in_exception || ctx->pc == kSentinel) return;
  if (psx_fiber_current() != g_exception_owner_fiber) return;
  g_rfe_escape_pending = 0;
  if (g_exc_escape_reason == 3) g_exc_escape_reason = 1;
  g_psx_hooks.overlay_shadow_escape_fixup(g_exc_setjmp_epoch, ctx->pc);
  siglongjmp(exception_jmpbuf, 1);
}

void deferred_exception_longjmp(int code, uint32_t pc) {
  g_psx_hooks.overlay_shadow_escape_fixup(g_exc_setjmp_epoch, pc);
  if (g_exception_owner_fiber && psx_fiber_current() != g_exception_owner_fiber) {
    g_pending_exception_longjmp = code;
    psx_fiber_switch(g_exception_owner_fiber);
  }
  siglongjmp(exception_jmpbuf, code);
}

void psx_exception_longjmp(void) {
  const uint32_t pc = debug_cpu_ptr ? debug_cpu_ptr->pc : 0;
  g_psx_hooks.debug_log_restore_event(2, pc, 1);
  deferred_exception_longjmp(1, pc);
}

int psx_restore_state_escape(void) {
  if (!in_exception) return 0;
  const uint32_t pc = debug_cpu_ptr ? debug_cpu_ptr->pc : 0;
  g_psx_hooks.debug_log_restore_event(1, pc, 2);
  deferred_exception_longjmp(2, pc);
}

// ---- latches and getters -----------------------------------------------------------

void psx_irq_arm_compiled_resume_pc(uint32_t pc) {
  if (pc == 0 || (pc & 3u)) return;
  s_compiled_interrupt_resume_pc = pc;
  s_last_interrupt_check_pc = pc;
}

void psx_irq_clear_resume_latches(void) {
  s_compiled_interrupt_resume_pc = 0;
  s_last_interrupt_check_pc = 0;
  s_last_interrupt_check_cycle = kNoCycle;
}

int psx_get_in_exception(void) { return static_cast<int>(in_exception); }
uint64_t psx_exception_setjmp_epoch(void) { return g_exc_setjmp_epoch; }
int32_t psx_exception_nest_depth(void) { return exception_nest_depth; }
uint64_t psx_exception_entries_total(void) { return exception_entries_total; }
uint64_t psx_exception_reentry_blocks(void) { return exception_reentry_blocks; }
uint64_t psx_post_exception_cooldown_until(void) { return post_exception_cooldown_until; }
uint32_t psx_irq_gate_code(void) { return s_last; }
uint32_t psx_last_irq_check_pc(void) { return s_last_interrupt_check_pc; }
uint32_t psx_compiled_irq_resume_pc(void) { return s_compiled_interrupt_resume_pc; }
uint64_t psx_last_irq_check_cycle(void) { return s_last_interrupt_check_cycle; }
uint64_t psx_interrupt_total_checks(void) { return total_checks; }
uint32_t psx_interrupt_fast_maintenance(void) { return s_fast_maintenance; }
uint32_t psx_interrupt_dispatch_count(void) { return dispatch_count; }
int psx_irq_resume_context_snapshot_site(void) { return g_cosim_dirty_pump_site; }
uint32_t psx_irq_resume_context_snapshot_pc(void) { return g_dirty_safe_resume_pc; }

int psx_irq_resume_context_snapshot_safe_at(uint32_t pc) {
  if (s_no_snapshot) return 0;
  if (g_cosim_dirty_pump_site == 0 && g_dirty_safe_resume_pc == 0) return 1;
  const int k = g_cosim_dirty_pump_site;
  return g_psx_dispatch_depth <= 1 && pc != 0 && !in_exception && g_call_unit_depth == 0 && !(pc & 3u) &&
                 g_dirty_safe_resume_pc != 0 && ((g_dirty_safe_resume_pc ^ pc) & 0x1FFFFFFFu) == 0 &&
                 ((k >= 1 && k <= 4) || k == 6)
             ? 1
             : 0;
}

int psx_irq_resume_context_snapshot_safe(void) { return psx_irq_resume_context_snapshot_safe_at(g_dirty_safe_resume_pc); }

int psx_irq_defer_switch_pending(uint32_t* from_tcb, uint32_t* target_tcb) {
  if (from_tcb) *from_tcb = s_defer_switch_from;
  if (target_tcb) *target_tcb = s_defer_switch_target;
  return static_cast<int>(s_defer_switch_pending);
}

void psx_get_freeze_diag(uint64_t* checks, uint32_t* dcount, uint32_t* in_exc, uint32_t* cooldown_left,
                         uint64_t* entries, uint64_t* blocks) {
  if (checks) *checks = total_checks;
  if (dcount) *dcount = dispatch_count;
  if (in_exc) *in_exc = in_exception;
  if (cooldown_left) {
    const uint64_t now = psx_get_cycle_count();
    *cooldown_left = post_exception_cooldown_until > now ? static_cast<uint32_t>(post_exception_cooldown_until - now) : 0;
  }
  if (entries) *entries = exception_entries_total;
  if (blocks) *blocks = exception_reentry_blocks;
}

void psx_interrupt_delivery_diag(uint64_t* need_defer, uint64_t* need_irq, uint64_t* skip_none, uint64_t* skip_sr,
                                 uint64_t* skip_cooldown, uint64_t* skip_nested) {
  if (need_defer) *need_defer = s_need_defer;
  if (need_irq) *need_irq = s_need_irq;
  if (skip_none) *skip_none = s_skip_none;
  if (skip_sr) *skip_sr = s_skip_sr;
  if (skip_cooldown) *skip_cooldown = s_skip_cooldown;
  if (skip_nested) *skip_nested = s_skip_nested;
}

void psx_interrupt_check_path_diag(uint64_t* entry, uint64_t* fast_sr, uint64_t* fast_none, uint64_t* total,
                                   uint64_t* eval, uint64_t* delivered) {
  if (entry) *entry = s_irq_path_entry;
  if (fast_sr) *fast_sr = s_irq_path_fast_sr;
  if (fast_none) *fast_none = s_irq_path_fast_none;
  if (total) *total = total_checks;
  if (eval) *eval = s_irq_path_eval;
  if (delivered) *delivered = g_irq_deliver_count;
}

void interrupts_log_last_vblank_irqctx(const char* tag) {
  for (uint64_t i = 0; i < PSX_IRQCTX_RING_SIZE && i < g_irqctx_seq; ++i) {
    const uint8_t* r = g_irqctx_ring[(g_irqctx_seq - 1 - i) & (PSX_IRQCTX_RING_SIZE - 1)];
    auto u32 = [r](int off) {
      uint32_t v;
      std::memcpy(&v, r + off, 4);
      return v;
    };
    auto u64 = [r](int off) {
      uint64_t v;
      std::memcpy(&v, r + off, 8);
      return v;
    };
    if (!u32(40)) continue;
    std::fprintf(stderr,
                 "tessarin: rb irqctx %s vb seq=%llu cyc=%llu restored=%u same_thr=%u reason=%u exit_pc=%08x "
                 "epc=%08x v0_exit=%08x v0_saved=%08x v1_exit=%08x v1_saved=%08x\n",
                 tag ? tag : "?", static_cast<unsigned long long>(u64(0)), static_cast<unsigned long long>(u64(8)),
                 u32(68), u32(64), u32(60), u32(56), u32(52), u32(72), u32(76), u32(80), u32(84));
    std::fflush(stderr);
    return;
  }
}

uint64_t interrupts_cosim_hash(uint64_t seed) {
  uint64_t h = seed;
  auto mix = [&h](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 0x100000001B3ull;
    }
  };
  mix(&s_cycles_since_vblank, 4);
  mix(&last_sio_progress_cycle, 8);
  const uint8_t e = static_cast<uint8_t>(in_exception);
  mix(&e, 1);
  return h;
}

void interrupts_cosim_dump(uint32_t* cycles_since_vblank, uint32_t* sio_progress_lo) {
  if (cycles_since_vblank) *cycles_since_vblank = s_cycles_since_vblank;
  if (sio_progress_lo) *sio_progress_lo = static_cast<uint32_t>(last_sio_progress_cycle);
}

// ---- scheduled events -------------------------------------------------------------

void interrupts_advance_cycles(uint32_t cycles) {
  s_cycles_since_vblank += cycles;
  resample_sio();
  if (!in_exception) service_vblank();
}

void interrupts_service_scheduled_events(void) {
  resample_sio();
  if (!in_exception) service_vblank();
}

uint32_t interrupts_cycles_to_vblank(void) {
  return s_cycles_since_vblank >= vblank_cycles ? 0 : vblank_cycles - s_cycles_since_vblank;
}
uint32_t interrupts_get_cycles_since_vblank(void) { return s_cycles_since_vblank; }
void interrupts_set_cycles_since_vblank(uint32_t cycles) { s_cycles_since_vblank = cycles; }
void psx_set_midframe_audio_pump(void (*pump)(void)) { s_midframe_audio_pump = pump; }

uint32_t psx_spu_sample_event_cycles_to_next(void) {
  g_spu_sample_deadline_queries++;
  if (!spu_events_enabled()) {
    g_spu_sample_mode_rejects++;
    return 0xFFFFFFFFu;
  }
  if (!s_midframe_audio_pump) {
    g_spu_sample_pump_null_rejects++;
    return 0xFFFFFFFFu;
  }
  if (!(g_psx_hooks.spu_ctrl_read() & 0x40u)) {
    g_spu_sample_ctrl_rejects++;
    return 0xFFFFFFFFu;
  }
  g_spu_sample_enabled_queries++;
  const uint32_t phase = static_cast<uint32_t>(psx_get_cycle_count() % PSX_CYCLES_PER_SPU_SAMPLE);
  const uint32_t delta = PSX_CYCLES_PER_SPU_SAMPLE - phase;
  return delta;
}

void psx_spu_sample_event_service(void) {
  g_spu_sample_service_checks++;
  if (!spu_events_enabled() || !s_midframe_audio_pump) return;
  if (!(g_psx_hooks.spu_ctrl_read() & 0x40u)) return;
  g_spu_sample_enabled_services++;
  const uint64_t full = psx_get_cycle_count();
  const uint64_t flushed = PSX_LOAD(psx_cycle_count);
  const bool raw = flushed % PSX_CYCLES_PER_SPU_SAMPLE == 0;
  const bool at = full % PSX_CYCLES_PER_SPU_SAMPLE == 0;
  if (raw) g_spu_sample_raw_boundaries++;
  if (raw != at) g_spu_sample_deferred_mismatches++;
  if (at) {
    g_spu_sample_service_pumps++;
    s_midframe_audio_pump();
  }
}
