// The scheduler loop: the outermost dispatcher loop wrapped in a jump buffer,
// so that a thread switch, a resume after a state load or the end of a thread
// can abandon every nested host frame and restart the guest from the top.
//
// No object with a destructor lives in psx_scheduler_run's frame or in any
// frame an escape jumps over.
#include "runtime/core/scheduler.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/bios_threads.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/lockstep.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_fiber.h"
#include "runtime/core/traps.h"

SchedEscape g_sched_escape = {0, 0, 0};
// File-local, but keeping the g_ names the rest of the system knows them by.
static sigjmp_buf g_scheduler_jmpbuf;
int32_t g_in_scheduler_run = 0;
uint32_t g_sched_return_tcb = 0;
int32_t g_sched_top_level_resume = 0;
static int32_t g_return_to_lobby_req = 0;
int32_t g_pc0_reason = 0;
static SchedEscapeRecord g_sched_escape_ring[256];
static uint64_t g_sched_escape_seq = 0;

int g_psx_call_bail = 0;
uint64_t g_psx_bail_first = 0, g_psx_bail_resolved = 0, g_psx_bail_flattened = 0, g_psx_bail_anomaly = 0;
uint32_t g_bail_first_wild_pc = 0, g_bail_first_site_ra = 0, g_bail_first_frame = 0, g_bail_first_in_exc = 0;
static uint32_t g_bail_first_site_sp = 0, g_bail_first_guest_sp = 0;
uint32_t g_ra_tw_latched = 0, g_ra_tw_site = 0, g_ra_tw_prev_ra = 0, g_ra_tw_pc = 0, g_ra_tw_frame = 0,
         g_ra_tw_in_exc = 0, g_ra_tw_sp = 0;

namespace {

CPUState* s_ctx = nullptr;
BailLedgerSlot s_bail_ledger[1024];
uint32_t s_bail_unique = 0;
int s_bail_first_latched = 0;

// Everything an abandoned host stack may have left behind.
void repair_after_escape() {
  g_psx_hooks.overlay_shadow_scheduler_escape_fixup();
  g_psx_call_bail = 0;
  g_psx_dispatch_depth = 0;
  psx_in_device_service = 0;
  g_call_unit_depth = 0;
  if (g_psx_cyc_local_acc) {
    *g_psx_cyc_local_acc = 0;
    g_psx_cyc_local_acc = nullptr;
  }
  g_psx_cyc_bb_defer = 0;
  PSX_STORE(g_psx_cyc_batch, 0u);
  // A native run the effects verifier was recording will never come back.
  ls_effects_abort();
}

PSX_NORETURN void sched_fatal(const char* fmt, uint32_t a, uint32_t b) {
  char msg[256];
  std::snprintf(msg, sizeof msg, fmt, a, b);
  trap_crash(msg);
}

}  // namespace

int psx_sched_tcb_valid(CPUState* ctx, uint32_t t) {
  const uint32_t base = ctx->read_word(0x110);
  const uint32_t size = ctx->read_word(0x114);
  if (!base || !size) return 0;
  const uint32_t off = t - base;
  return off < size && off % 192u == 0 ? 1 : 0;
}

void psx_sched_escape_ring_note(CPUState* ctx, uint32_t to_tcb) {
  SchedEscapeRecord& r = g_sched_escape_ring[g_sched_escape_seq & 0xFF];
  r.seq = static_cast<uint32_t>(g_sched_escape_seq);
  r.frame = static_cast<uint32_t>(s_frame_count);
  r.kind = 1;
  r.from_tcb = psx_sched_current_tcb(ctx);
  r.to_tcb = to_tcb;
  r.zero = 0;
  r.pc = ctx->pc;
  r.ra = ctx->gpr[31];
  r.sp = ctx->gpr[29];
  g_sched_escape_seq++;
}

void psx_scheduler_run(CPUState* ctx) {
  s_ctx = ctx;
  g_in_scheduler_run = 1;
  g_sched_escape.code = PSX_ESC_START;
  for (;;) {
    if (sigsetjmp(g_scheduler_jmpbuf, 0) != 0) repair_after_escape();
    CPUState* const c = s_ctx;
    uint32_t pc;
    const uint32_t code = g_sched_escape.code;
    if (code == PSX_ESC_RUN_OVER || code == PSX_ESC_LOBBY) {
      g_in_scheduler_run = 0;
      return;
    }
    if (code == PSX_ESC_RESUME_AT && g_sched_escape.pc != 0) {
      pc = g_sched_escape.pc;
      g_sched_escape.code = PSX_ESC_START;
      c->pc = pc;
      psx_irq_arm_compiled_resume_pc(pc);
    } else {
      // Resume the current thread.
      const uint32_t tcb = psx_sched_current_tcb(c);
      g_sched_escape.code = PSX_ESC_START;
      if (psx_sched_tcb_valid(c, tcb)) {
        const uint32_t resume = psx_restore_context_from_tcb(c, tcb);
        if (resume == 0) sched_fatal("scheduler: TCB 0x%08X has non-dispatchable resume PC 0x%08X", tcb, resume);
        c->pc = resume;
      }
      pc = c->pc;
    }
    psx_dispatch(c, pc);
    // The guest left the top-level loop with nothing to continue at.
    const uint32_t ret_tcb = g_sched_return_tcb;
    if (psx_sched_tcb_valid(c, ret_tcb) && ret_tcb != psx_sched_current_tcb(c)) {
      // The thread that was switched to has ended: back to the one it came from.
      g_sched_return_tcb = 0;
      psx_sched_escape_ring_note(c, ret_tcb);
      psx_sched_set_current_tcb(c, ret_tcb);
      g_sched_escape.code = PSX_ESC_THREAD_SWITCH;
      continue;
    }
    // Netplay's null-PC recovery (always declines offline).
    const uint32_t recovered = static_cast<uint32_t>(g_psx_hooks.netplay_rb_recover_null_pc());
    if (recovered != 0) {
      g_sched_escape = {PSX_ESC_RESUME_AT, 0, recovered};
      continue;
    }
    g_sched_escape.code = PSX_ESC_RUN_OVER;
    g_in_scheduler_run = 0;
    return;
  }
}

void psx_scheduler_escape(void) {
  psx_threads_escape_via_main_fiber();
  siglongjmp(g_scheduler_jmpbuf, 1);
}

void psx_scheduler_resume_at(uint32_t pc) {
  if (!psx_is_dispatchable(pc)) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "savestate restore: non-dispatchable resume PC 0x%08X", pc);
    trap_crash(msg);
  }
  g_sched_escape = {PSX_ESC_RESUME_AT, 0, pc};
  g_sched_top_level_resume = 1;
  psx_irq_arm_compiled_resume_pc(pc);
  // The jump buffer is on the main fiber's stack: a BIOS thread on its own
  // fiber hands over to the main fiber first, and thread fibers are released.
  psx_threads_escape_via_main_fiber();
  siglongjmp(g_scheduler_jmpbuf, 1);
}

int psx_scheduler_top_level_resume_active(void) { return g_sched_top_level_resume; }
void psx_scheduler_top_level_resume_clear(void) { g_sched_top_level_resume = 0; }
int psx_is_dispatchable(uint32_t pc) { return pc != 0 && pc != PSX_EXCEPTION_SENTINEL ? 1 : 0; }
void psx_clear_return_to_lobby(void) { g_return_to_lobby_req = 0; }
int psx_return_to_lobby_requested(void) { return g_return_to_lobby_req; }

void psx_request_return_to_lobby(void) {
  g_return_to_lobby_req = 1;
  if (g_in_scheduler_run) {
    g_sched_escape = {PSX_ESC_LOBBY, 0, 0};
    siglongjmp(g_scheduler_jmpbuf, 1);
  }
}

void psx_bail_record(uint32_t site_ra, uint32_t site_sp, uint32_t wild_pc, uint32_t guest_sp) {
  const uint32_t frame = static_cast<uint32_t>(s_frame_count);
  if (!s_bail_first_latched) {
    s_bail_first_latched = 1;
    g_bail_first_wild_pc = wild_pc;
    g_bail_first_site_ra = site_ra;
    g_bail_first_site_sp = site_sp;
    g_bail_first_guest_sp = guest_sp;
    g_bail_first_frame = frame;
    g_bail_first_in_exc = static_cast<uint32_t>(psx_get_in_exception());
  }
  const uint32_t h = (site_ra * 0x9E3779B1u) ^ (wild_pc * 0x9E37u);
  const uint32_t home = h & 0x3FFu;
  for (uint32_t i = 0; i < 16; ++i) {
    BailLedgerSlot& s = s_bail_ledger[(home + i) & 0x3FFu];
    if (!s.used) {
      s = {site_ra, wild_pc, site_sp, guest_sp, 1, frame, 1};
      s_bail_unique++;
      return;
    }
    if (s.site_ra == site_ra && s.wild_pc == wild_pc) {
      s.count++;
      return;
    }
  }
  s_bail_ledger[home].count++;
}

void psx_bail_ledger_top(uint32_t* site_ra, uint32_t* wild_pc, uint32_t* site_sp, uint32_t* guest_sp,
                         uint64_t* count, uint32_t* unique) {
  const BailLedgerSlot* best = nullptr;
  for (const BailLedgerSlot& s : s_bail_ledger)
    if (s.used && (!best || s.count > best->count)) best = &s;
  if (site_ra) *site_ra = best ? best->site_ra : 0;
  if (wild_pc) *wild_pc = best ? best->wild_pc : 0;
  if (site_sp) *site_sp = best ? best->site_sp : 0;
  if (guest_sp) *guest_sp = best ? best->guest_sp : 0;
  if (count) *count = best ? best->count : 0;
  if (unique) *unique = s_bail_unique;
}

void psx_ra_tripwire(CPUState* ctx, uint32_t prev_ra, uint32_t pc, uint32_t site) {
  if (g_ra_tw_latched || ctx->gpr[31] != 1 || prev_ra == 1) return;
  g_ra_tw_latched = 1;
  g_ra_tw_site = site;
  g_ra_tw_prev_ra = prev_ra;
  g_ra_tw_pc = pc;
  g_ra_tw_frame = static_cast<uint32_t>(s_frame_count);
  g_ra_tw_in_exc = static_cast<uint32_t>(psx_get_in_exception());
  g_ra_tw_sp = ctx->gpr[29];
}

void psx_scheduler_reset_diagnostics(void) {
  std::memset(s_bail_ledger, 0, sizeof s_bail_ledger);
  std::memset(g_sched_escape_ring, 0, sizeof g_sched_escape_ring);
  s_bail_unique = 0;
  s_bail_first_latched = 0;
  g_sched_escape_seq = 0;
  g_psx_bail_first = g_psx_bail_resolved = g_psx_bail_flattened = g_psx_bail_anomaly = 0;
  g_psx_call_bail = 0;
  g_sched_return_tcb = 0;
  g_sched_top_level_resume = 0;
  g_sched_escape = {0, 0, 0};
  g_ra_tw_latched = 0;
}
