// What the authoring macros call at run time: the resume case, the alias
// entry, the fall-through into the next function, and the stop for a body
// that runs out of its switch.
#include <cstdio>

#include "handwritten/authoring.h"
#include "platform/fatal.h"
#include "runtime/core/lockstep.h"

void (*g_hw_entry_observer)(CPUState* ctx, const HwFunction* fn) = nullptr;

int hw_entry_intercept(CPUState* ctx, const HwFunction* fn) {
  if (g_hw_entry_observer) g_hw_entry_observer(ctx, fn);
  return (g_hw_verify_armed & 1) ? hw_verify_intercept(ctx, fn) : 0;
}

int hw_resume_case(CPUState* ctx, const HwFunction* fn) {
  const uint32_t pc = ctx->pc;
  if (pc == 0) return 0;
  ctx->pc = 0;
  // Only an accepted function's points have resume values.
  const uint32_t* resume = fn->res->resume;
  for (uint32_t k = 0; k < fn->point_count; k++)
    if (resume[k] == pc) return static_cast<int>(k) + 1;
  return 0;
}

int hw_alias_case(CPUState* ctx, const HwFunction* fn, uint32_t entry_pc) {
  if (ctx->pc != 0) return hw_resume_case(ctx, fn);
  if (((entry_pc ^ fn->entry) & 0x1FFFFFFFu) == 0) return 0;
  for (uint32_t k = 0; k < fn->point_count; k++) {
    const HwPoint& p = fn->points[k];
    if (p.kind == HW_POINT_ENTRY && ((p.addr ^ entry_pc) & 0x1FFFFFFFu) == 0) return static_cast<int>(k) + 1;
  }
  return -1;
}

void hw_ran_off_end(CPUState* ctx, const HwFunction* fn) {
  // Checked against the guest's code in a sandbox, it is abandoned as a difference.
  ls_sandbox_trap(0);
  char msg[160];
  std::snprintf(msg, sizeof msg, "hand-written %s ran past its end without an exit (ra=0x%08X)", fn->name,
                ctx->gpr[31]);
  psx_fatal_halt(msg);
}

void hw_fall_into(CPUState* ctx, const HwFunction* fn, uint32_t next) {
  // Game code runs on into the next function directly while its row may run
  // (no interrupt check at this seam); anything else goes through the
  // dispatcher, as does a sandboxed run, which ends at the seam.
  if (fn->area == HW_AREA_GAME && !ls_sandbox_active() && psx_game_text_native_ok(next)) {
    const PsxGameDispatchEntry* row = psx_game_dispatch_find(next);
    if (row && row->resume == 0) {
      ctx->pc = 0;
      row->fn(ctx);
      psx_cyc_bb_defer_end();
      return;
    }
  }
  ctx->pc = next;
  psx_cyc_bb_defer_end();
}
