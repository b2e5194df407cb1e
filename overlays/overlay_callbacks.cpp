// The loader's own entries of the host callback table (nested guest calls,
// interrupt checks requested by native code, its cycle routine, bad entries),
// the throttles that decide whether such a check delivers interrupts, and the
// optional interrupt pump after every native call.
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_internal.h"
#include "platform/switches.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/interp_probes.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"

namespace overlay_internal {

int s_suppress_irq = 0;
uint32_t s_irq_ratelimit = 0, s_irq_callcount = 0, s_irq_budget_cycles = 0;
uint64_t s_irq_suppressed = 0;
static uint64_t s_irq_last_check_cycle = kNoCycle;
int s_irq_suppress_cdrom_only = 0, s_irq_defer_cdrom = 0, s_irq_post_dispatch_pump = 0;
uint64_t s_ci_skip_unit = 0, s_ci_skip_supp = 0, s_ci_skip_none = 0, s_ci_skip_sr = 0, s_ci_skip_deliv = 0,
         s_ci_enter = 0;

namespace {

constexpr uint32_t kCdromBit = 1u << 2;

// A delivery requested by native code that is still on the host stack.
struct CheckFrame {
  uint64_t epoch;
  bool idle_raised;
  bool cdrom_hidden;
};
CheckFrame s_checks[kActiveCap];
int s_check_depth = 0;

void undo(const CheckFrame& f) {
  if (f.cdrom_hidden) PSX_STORE(i_stat, PSX_LOAD(i_stat) | kCdromBit);
  if (f.idle_raised && g_idle_note_suppress > 0) g_idle_note_suppress--;
}

// The gates of a check requested by native code; true when it goes on to
// delivery.
bool check_gates(CPUState* ctx) {
  if (g_call_unit_depth > 0) {
    s_ci_skip_unit++;
    return false;
  }
  bool suppressed = s_in_shadow != 0;
  if (!suppressed && s_suppress_irq)
    suppressed = s_irq_ratelimit == 0 || (++s_irq_callcount % s_irq_ratelimit) != 0;
  if (!suppressed && s_irq_suppress_cdrom_only) suppressed = (PSX_LOAD(i_stat) & PSX_LOAD(i_mask)) == kCdromBit;
  if (!suppressed && s_irq_budget_cycles != 0) {
    const uint64_t now = psx_get_cycle_count();
    if (s_irq_last_check_cycle != kNoCycle && now - s_irq_last_check_cycle < s_irq_budget_cycles)
      suppressed = true;
    else
      s_irq_last_check_cycle = now;
  }
  if (suppressed) {
    s_ci_skip_supp++;
    s_irq_suppressed++;
    return false;
  }
  if ((PSX_LOAD(i_stat) & PSX_LOAD(i_mask)) == 0) {
    s_ci_skip_none++;
    return false;
  }
  if ((ctx->cop0[PSX_COP0_SR] & 0x401u) != 0x401u) {
    s_ci_skip_sr++;
    return false;
  }
  if (!psx_interrupt_delivery_needed(ctx)) {
    s_ci_skip_deliv++;
    return false;
  }
  s_ci_enter++;
  return true;
}

void deliver(CPUState* ctx, bool at, uint32_t pc) {
  bool idle = false;
  if (at) {
    idle = ((pc ^ ctx->gpr[31]) & kPhys) == 0;
    if (const NativeCandidate* top = active_top(); top && !idle) {
      const uint32_t p = pc & kPhys;
      for (int r = 0; r < top->nranges && !idle; ++r) idle = p >= top->start[r] && p < top->start[r] + top->len[r];
    }
  }
  const bool hide = s_irq_defer_cdrom && (PSX_LOAD(i_stat) & kCdromBit) != 0;
  const bool tracked = s_check_depth < kActiveCap;
  if (tracked) s_checks[s_check_depth++] = {psx_exception_setjmp_epoch(), idle, hide};
  if (idle) g_idle_note_suppress++;
  if (hide) PSX_STORE(i_stat, PSX_LOAD(i_stat) & ~kCdromBit);
  if (at) {
    // The library goes on when pc is 0 afterwards; otherwise an interrupt
    // handler sent the guest there and the library leaves with it (a run that
    // ended inside the handler leaves pc 0 and the library goes on).
    const int left = psx_check_interrupts_at(ctx, pc);
    if (!left) ctx->pc = 0;
  } else {
    psx_check_interrupts(ctx);
  }
  if (tracked) {
    // A long jump may have unwound this frame already.
    if (s_check_depth > 0) undo(s_checks[--s_check_depth]);
  } else {
    undo({0, idle, hide});
  }
}

}  // namespace

void overlay_dispatch_call_probed(CPUState* ctx, uint32_t target, uint32_t ret) {
  dirty_ram_xprobe_call_note(ctx, target, ret, 0);
  const int saved = g_exec_phase;
  g_exec_phase = 3;
  psx_dispatch_call(ctx, target, ret);
  g_exec_phase = saved;
  dirty_ram_xprobe_call_note(ctx, target, ret, 1);
}

void overlay_ci_wrapper(CPUState* ctx) {
  if (check_gates(ctx)) deliver(ctx, false, 0);
}

void overlay_ci_at_wrapper(CPUState* ctx, uint32_t pc) {
  if (check_gates(ctx)) deliver(ctx, true, pc);
}

void psx_native_bad_entry(void*, uint32_t owner, uint32_t pc) {
  s_bad_entry_count++;
  g_native_bad_entry = 1;
  s_bad_entry_owner = owner;
  s_bad_entry_pc = pc;
}

void overlay_advance_cycles(uint32_t n) { psx_advance_cycles(n); }

void overlay_post_dispatch_irq_pump(CPUState* ctx) {
  if (!s_irq_post_dispatch_pump || s_in_shadow) return;
  if (s_irq_budget_cycles != 0) {
    const uint64_t now = psx_get_cycle_count();
    if (s_irq_last_check_cycle != kNoCycle && now - s_irq_last_check_cycle < s_irq_budget_cycles) {
      s_irq_suppressed++;
      return;
    }
    s_irq_last_check_cycle = now;
  }
  if (ctx->pc != 0) psx_check_interrupts_at(ctx, ctx->pc);
  else psx_check_interrupts(ctx);
}

void callbacks_unwind_all(void) {
  while (s_check_depth > 0) undo(s_checks[--s_check_depth]);
}

void callbacks_unwind_from_epoch(uint64_t epoch) {
  while (s_check_depth > 0 && s_checks[s_check_depth - 1].epoch >= epoch) undo(s_checks[--s_check_depth]);
}

void callbacks_read_switches(void) {
  const PsxSwitches& sw = psx_switches();
  if (sw.overlay_irq_suppress) {
    s_suppress_irq = 1;
    s_irq_ratelimit = 0;
    s_irq_callcount = 0;
    s_irq_suppressed = 0;
    loader_log("PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot");
  } else if (sw.overlay_irq_ratelimit) {
    const uint32_t n = static_cast<uint32_t>(*sw.overlay_irq_ratelimit);
    s_suppress_irq = 1;
    s_irq_ratelimit = n ? n : 1;
    s_irq_callcount = 0;
    s_irq_suppressed = 0;
    loader_log("PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every %u call(s)", s_irq_ratelimit);
  }
  if (sw.overlay_irq_budget) {
    s_irq_budget_cycles = static_cast<uint32_t>(*sw.overlay_irq_budget);
    s_irq_last_check_cycle = kNoCycle;
    loader_log("PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every %u guest cycle(s)", s_irq_budget_cycles);
  }
  if (sw.overlay_irq_no_cdrom) {
    s_irq_suppress_cdrom_only = 1;
    loader_log("PSX_OVERLAY_IRQ_NO_CDROM set: native overlay CDROM-only IRQ checks suppressed");
  }
  if (sw.overlay_irq_defer_cdrom) {
    s_irq_defer_cdrom = 1;
    loader_log("PSX_OVERLAY_IRQ_DEFER_CDROM set: native overlay CDROM IRQ delivery deferred");
  }
  if (sw.overlay_irq_post_pump) {
    s_irq_post_dispatch_pump = 1;
    s_irq_last_check_cycle = kNoCycle;
    loader_log("PSX_OVERLAY_IRQ_POST_PUMP set: native overlay dispatch-return IRQ pump enabled");
  }
}

void callbacks_reset(void) {
  s_suppress_irq = 0;
  s_irq_ratelimit = s_irq_callcount = s_irq_budget_cycles = 0;
  s_irq_suppressed = 0;
  s_irq_last_check_cycle = kNoCycle;
  s_irq_suppress_cdrom_only = s_irq_defer_cdrom = s_irq_post_dispatch_pump = 0;
  s_ci_skip_unit = s_ci_skip_supp = s_ci_skip_none = s_ci_skip_sr = s_ci_skip_deliv = s_ci_enter = 0;
  s_check_depth = 0;
}

}  // namespace overlay_internal

using namespace overlay_internal;

int overlay_loader_set_irq_suppress(int on, uint32_t ratelimit) {
  s_irq_callcount = 0;
  s_irq_suppressed = 0;
  s_irq_ratelimit = ratelimit;
  s_suppress_irq = on ? 1 : 0;
  return s_suppress_irq;
}

void overlay_loader_get_irq_suppress(int* on, uint32_t* ratelimit, uint64_t* suppressed) {
  if (on) *on = s_suppress_irq;
  if (ratelimit) *ratelimit = s_irq_ratelimit;
  if (suppressed) *suppressed = s_irq_suppressed;
}
