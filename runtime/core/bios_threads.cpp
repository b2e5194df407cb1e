// BIOS threads: TCB save and restore, system call 3 under the HLE scheduler
// (save, then long jump into the scheduler) or under fibers (one host fiber
// per guest thread), and the fallback that resumes the current thread.
#include "runtime/core/bios_threads.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/fiber.h"
#include "platform/switches.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/traps.h"

ThreadCtxRecord g_thread_ctx_ring[kThreadCtxRingSize];
uint64_t g_thread_ctx_ring_seq = 0;

namespace {

constexpr uint32_t kSentinel = PSX_EXCEPTION_SENTINEL;
constexpr uint32_t kResumeOff = 136, kHiOff = 140, kLoOff = 144, kSrOff = 148, kCauseOff = 152;

int s_hle_default = 1;
int s_hle_cached = -1;
void* s_main_fiber = nullptr;
BiosThreadFiber s_host_threads[kBiosThreadFibers];
bool s_escape_via_main = false;

enum ThreadEvent {
  kEvSave = 1, kEvRestore = 2, kEvSwitchRequested = 3, kEvInvalid = 4, kEvSelf = 5, kEvClosedLeft = 6,
  kEvTargetUnusable = 7, kEvSwitched = 8, kEvBackOnOld = 9, kEvFiberStart = 10, kEvThreadEnd = 11,
  kEvReturnPrevious = 12, kEvCodeEnded = 13, kEvCodeEndedInExc = 26, kEvSyscall = 20, kEvSyscallInExc = 24
};

void ev(int kind, CPUState* ctx, uint32_t a, uint32_t b, uint32_t c) { g_psx_hooks.debug_log_thread_event(kind, ctx, a, b, c); }

[[noreturn]] void fatal(const char* msg) { trap_crash(msg); }

[[noreturn]] void sentinel_fatal(uint32_t tcb, const char* where) {
  char msg[160];
  std::snprintf(msg, sizeof msg, "fatal: exception sentinel 0x%08X persisted in TCB 0x%08X resume PC (%s)", kSentinel,
                tcb, where);
  fatal(msg);
}

void ring(CPUState* ctx, uint32_t kind, uint32_t tcb, uint32_t resume) {
  ThreadCtxRecord& r = g_thread_ctx_ring[g_thread_ctx_ring_seq & (kThreadCtxRingSize - 1)];
  r = {static_cast<uint32_t>(g_thread_ctx_ring_seq), static_cast<uint32_t>(s_frame_count), kind, tcb, resume,
       ctx->gpr[29], ctx->gpr[31], ctx->cop0[PSX_COP0_SR], ctx->cop0[PSX_COP0_EPC]};
  ++g_thread_ctx_ring_seq;
}

uint32_t pop_mode_stack(uint32_t v) { return (v & ~0x3Fu) | ((v >> 2) & 0xFu); }
uint32_t status_of(CPUState* ctx, uint32_t tcb) { return ctx->read_word(tcb); }

// Resume the current thread from its TCB as the kernel would after a failed
// switch (k0 included, CAUSE left alone); inside a handler the handler ends.
int fallback(CPUState* ctx) {
  const uint32_t cur = psx_sched_current_tcb(ctx);
  if (cur) {
    for (uint32_t n = 1; n < 32; ++n) ctx->gpr[n] = ctx->read_word(cur + 8 + 4 * n);
    ctx->hi = ctx->read_word(cur + kHiOff);
    ctx->lo = ctx->read_word(cur + kLoOff);
    ctx->pc = ctx->read_word(cur + kResumeOff);
    ctx->cop0[PSX_COP0_SR] = pop_mode_stack(ctx->read_word(cur + kSrOff));
    if (psx_get_in_exception()) {
      g_exc_escape_reason = 2;
      g_rfe_escape_pending = 0;
      psx_exception_longjmp();
    }
    return 1;
  }
  const uint32_t sr = ctx->cop0[PSX_COP0_SR];
  ctx->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
  ctx->pc = ctx->cop0[PSX_COP0_EPC];
  return 1;
}

// The interpreter's nesting guard measures the host stack the guest runs on.
void note_host_stack() {
  PlatformFiber* f = platform_fiber_current();
  if (f && f != platform_fiber_main()) dirty_ram_set_host_stack(platform_fiber_stack_lo(f), platform_fiber_stack_size(f));
  else dirty_ram_set_host_stack(nullptr, 0);
}

uint32_t parity_read(void* c, uint32_t a) { return traps_parity_rw(static_cast<CPUState*>(c), a); }

int hle_switch(CPUState* ctx, uint32_t cur, uint32_t target) {
  if (!psx_sched_tcb_valid(ctx, cur) || !psx_sched_tcb_valid(ctx, target)) {
    ev(kEvInvalid, ctx, cur, target, ctx->pc);
    return fallback(ctx);
  }
  if (target == cur) {
    ev(kEvSelf, ctx, cur, target, ctx->pc);
    return 0;
  }
  if (status_of(ctx, target) != kBiosTcbInUse) {
    ev(kEvTargetUnusable, ctx, cur, target, ctx->pc);
    return fallback(ctx);
  }
  if (g_psx_hooks.overlay_shadow_native_thread_switch_bail()) return 1;
  if (status_of(ctx, cur) == kBiosTcbInUse) psx_save_context_to_tcb(ctx, cur, ctx->gpr[31]);
  psx_sched_escape_ring_note(ctx, target);
  psx_sched_set_current_tcb(ctx, target);
  g_sched_escape = {PSX_ESC_THREAD_SWITCH, target, 0};
  g_sched_return_tcb = cur;
  if (g_psx_hooks.parity_trace_is_armed())
    g_psx_hooks.parity_trace_record(3, ctx->pc, ctx->gpr[31], ctx->gpr[29], target, parity_read, ctx);
  ev(kEvSwitched, ctx, cur, target, ctx->pc);
  psx_threads_escape_via_main_fiber();
  psx_scheduler_escape();
}

BiosThreadFiber* find_entry(uint32_t tcb) {
  for (BiosThreadFiber& e : s_host_threads)
    if (e.in_use && e.tcb == tcb) return &e;
  return nullptr;
}

BiosThreadFiber* take_free_entry() {
  for (BiosThreadFiber& e : s_host_threads)
    if (!e.in_use) {
      e = {};
      return &e;
    }
  fatal("BIOS thread fiber table full");
}

void fiber_start(void* p) { psx_thread_fiber_entry(static_cast<BiosThreadFiber*>(p)); }

int fiber_switch(CPUState* ctx, uint32_t cur, uint32_t target) {
  g_psx_hooks.ds_note_thread_switch();
  if (!psx_sched_tcb_valid(ctx, cur) || !psx_sched_tcb_valid(ctx, target)) {
    ev(kEvInvalid, ctx, cur, target, ctx->pc);
    return fallback(ctx);
  }
  if (target == cur) {
    ev(kEvSelf, ctx, cur, target, ctx->pc);
    g_pc0_reason = 1;
    ctx->pc = 0;
    return 0;
  }
  if (g_psx_hooks.overlay_shadow_native_thread_switch_bail()) return 1;
  if (!s_main_fiber) {
    s_main_fiber = psx_fiber_convert_thread();
    if (!s_main_fiber) fatal("psx_fiber_convert_thread failed");
  }
  void* const here = psx_fiber_current();
  BiosThreadFiber* me = find_entry(cur);
  if (!me) me = take_free_entry();
  me->tcb = cur;
  me->fiber = here;
  me->ctx = ctx;
  me->in_use = 1;
  me->owns_fiber = here != s_main_fiber;
  me->finished = 0;

  bool saved = false;
  const uint32_t cur_status = status_of(ctx, cur);
  if (cur_status == kBiosTcbInUse) {
    psx_save_context_to_tcb(ctx, cur, ctx->gpr[31]);
    saved = true;
  } else if (cur_status == kBiosTcbClosed) {
    me->finished = 1;
    ev(kEvClosedLeft, ctx, cur, target, ctx->pc);
  }
  if (status_of(ctx, target) != kBiosTcbInUse) {
    ev(kEvTargetUnusable, ctx, cur, target, ctx->pc);
    return fallback(ctx);
  }
  BiosThreadFiber* to = find_entry(target);
  if (!to || to->finished || !to->fiber) {
    if (!to) {
      to = take_free_entry();
    } else if (to->owns_fiber && to->fiber && to->fiber != here) {
      psx_fiber_destroy(to->fiber);
    }
    *to = {};
    to->tcb = target;
    to->ctx = ctx;
    to->in_use = 1;
    to->owns_fiber = 1;
    to->fiber = psx_fiber_create(psx_fiber_stack_bytes(), fiber_start, to);
    if (!to->fiber) fatal("psx_fiber_create failed for BIOS thread");
  }
  to->return_fiber = here;
  to->return_tcb = cur;
  psx_sched_set_current_tcb(ctx, target);
  psx_restore_context_from_tcb(ctx, target);
  ev(kEvSwitched, ctx, cur, target, ctx->pc);
  psx_fiber_switch(to->fiber);

  // A later switch came back to this fiber.
  ev(kEvBackOnOld, ctx, cur, target, ctx->pc);
  if (saved) {
    psx_sched_set_current_tcb(ctx, cur);
    psx_restore_context_from_tcb(ctx, cur);
  }
  if (g_pending_exception_longjmp && psx_fiber_current() == g_exception_owner_fiber) {
    const int code = g_pending_exception_longjmp;
    g_pending_exception_longjmp = 0;
    g_psx_hooks.overlay_shadow_escape_fixup(g_exc_setjmp_epoch, ctx->pc);
    siglongjmp(exception_jmpbuf, code);
  }
  g_pc0_reason = 2;
  ctx->pc = 0;
  return 0;
}

[[noreturn]] void no_target_fatal() {
  trap_crash("BIOS thread fiber returned with no scheduler target");
}

}  // namespace

// ---- TCB save and restore ----

void psx_save_context_to_tcb(CPUState* ctx, uint32_t t, uint32_t resume) {
  if (resume == kSentinel) sentinel_fatal(t, "save_context_to_tcb");
  for (uint32_t n = 1; n < 32; ++n)
    if (n != 26) ctx->write_word(t + 8 + 4 * n, ctx->gpr[n]);
  ctx->write_word(t + kResumeOff, resume);
  ctx->write_word(t + kHiOff, ctx->hi);
  ctx->write_word(t + kLoOff, ctx->lo);
  const uint32_t sr = ctx->cop0[PSX_COP0_SR];
  ctx->write_word(t + kSrOff, (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu));
  ctx->write_word(t + kCauseOff, ctx->cop0[PSX_COP0_CAUSE]);
  ring(ctx, 0, t, resume);
  ev(kEvSave, ctx, t, 0, resume);
}

uint32_t psx_restore_context_from_tcb(CPUState* ctx, uint32_t t) {
  for (uint32_t n = 1; n < 32; ++n)
    if (n != 26) ctx->gpr[n] = ctx->read_word(t + 8 + 4 * n);
  ctx->hi = ctx->read_word(t + kHiOff);
  ctx->lo = ctx->read_word(t + kLoOff);
  ctx->cop0[PSX_COP0_SR] = pop_mode_stack(ctx->read_word(t + kSrOff));
  ctx->cop0[PSX_COP0_CAUSE] = ctx->read_word(t + kCauseOff);
  psx_irq_refresh_cause_ip2();
  ctx->gpr[26] = ctx->read_word(t + kResumeOff);
  if (ctx->gpr[26] == kSentinel) sentinel_fatal(t, "restore_context_from_tcb");
  ring(ctx, 1, t, ctx->gpr[26]);
  ev(kEvRestore, ctx, t, 0, ctx->gpr[26]);
  return ctx->gpr[26];
}

void psx_sched_save_context(CPUState* ctx, uint32_t t, uint32_t resume) { psx_save_context_to_tcb(ctx, t, resume); }

void psx_sched_set_current_tcb(CPUState* ctx, uint32_t tcb) {
  const uint32_t p = ctx->read_word(0x108);
  if (p) ctx->write_word(p, tcb);
}

uint32_t psx_sched_current_tcb(CPUState* ctx) {
  const uint32_t p = ctx->read_word(0x108);
  return p ? ctx->read_word(p) : 0;
}

// ---- scheduler choice ----

int psx_hle_scheduler_enabled(void) {
  if (s_hle_cached < 0) s_hle_cached = psx_switches().hle_scheduler.value_or(s_hle_default != 0) ? 1 : 0;
  return s_hle_cached;
}

void psx_hle_scheduler_set_default(int on) { s_hle_default = on ? 1 : 0; }

size_t psx_fiber_stack_bytes(void) { return static_cast<size_t>(psx_switches().fiber_stack_kb) * 1024u; }

// ---- system call 3 ----

int psx_syscall_thread_switch(CPUState* ctx) {
  const uint32_t cur = psx_sched_current_tcb(ctx);
  const uint32_t target = ctx->gpr[5];
  const bool in_exc = psx_get_in_exception() != 0;
  ev(in_exc ? kEvSyscallInExc : kEvSyscall, ctx, cur, target, ctx->pc);
  ev(kEvSwitchRequested, ctx, cur, target, ctx->pc);
  if (in_exc) return fallback(ctx);
  return psx_hle_scheduler_enabled() ? hle_switch(ctx, cur, target) : fiber_switch(ctx, cur, target);
}

// ---- fibers ----

void* psx_fiber_convert_thread(void) { return platform_fiber_convert_thread(); }
void* psx_fiber_current(void) { return platform_fiber_current(); }
void* psx_fiber_create(size_t stack_bytes, void (*start)(void*), void* param) {
  return platform_fiber_create(stack_bytes, start, param);
}
void psx_fiber_destroy(void* fiber) {
  if (fiber) platform_fiber_destroy(static_cast<PlatformFiber*>(fiber));
}

void psx_fiber_switch(void* fiber) {
  platform_fiber_switch(static_cast<PlatformFiber*>(fiber));
  note_host_stack();
  // Back on this fiber. The main fiber may have been called back to make a
  // scheduler escape for a thread fiber (whose stack it must not jump from).
  if (s_escape_via_main && s_main_fiber && platform_fiber_current() == s_main_fiber) {
    s_escape_via_main = false;
    psx_threads_release_fibers();
    psx_scheduler_escape();
  }
}

void psx_thread_fiber_entry(BiosThreadFiber* e) {
  CPUState* ctx = e->ctx;
  note_host_stack();
  ev(kEvFiberStart, ctx, e->tcb, 0, 0);
  psx_sched_set_current_tcb(ctx, e->tcb);
  const uint32_t resume = psx_restore_context_from_tcb(ctx, e->tcb);
  g_pc0_reason = 0;
  if (resume) psx_dispatch(ctx, resume);
  e->finished = 1;
  ev(psx_get_in_exception() ? kEvCodeEndedInExc : kEvCodeEnded, ctx, e->tcb, e->return_tcb, ctx->pc);
  ev(kEvThreadEnd, ctx, e->tcb, e->return_tcb, 0);
  if (!e->return_fiber) no_target_fatal();
  if (psx_sched_tcb_valid(ctx, e->return_tcb)) {
    psx_sched_set_current_tcb(ctx, e->return_tcb);
    psx_restore_context_from_tcb(ctx, e->return_tcb);
  }
  ev(kEvReturnPrevious, ctx, e->tcb, e->return_tcb, 0);
  psx_fiber_switch(e->return_fiber);
  no_target_fatal();
}

void psx_threads_escape_via_main_fiber(void) {
  if (!s_main_fiber) return;
  if (platform_fiber_current() != s_main_fiber) {
    s_escape_via_main = true;
    platform_fiber_switch(static_cast<PlatformFiber*>(s_main_fiber));
    // Nothing switches back to a fiber that asked to escape: it is released.
    no_target_fatal();
  }
  psx_threads_release_fibers();
}

void psx_threads_release_fibers(void) {
  void* const here = platform_fiber_current();
  for (BiosThreadFiber& e : s_host_threads) {
    if (!e.in_use) continue;
    if (e.owns_fiber && e.fiber && e.fiber != here) psx_fiber_destroy(e.fiber);
    e = {};
  }
}

const BiosThreadFiber* psx_threads_fiber_table(void) { return s_host_threads; }

void psx_threads_reset_for_tests(void) {
  psx_threads_release_fibers();
  s_hle_default = 1;
  s_hle_cached = -1;
  psx_switches_reload();
  s_escape_via_main = false;
}
