// Stand-in until the dispatcher loop exists: runs the active BIOS back end's
// entry once from the context's PC, which is where the real loop starts too.
#include "runtime/core/dispatch.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/core/scheduler.h"

int g_psx_call_bail = 0;
int32_t g_psx_dispatch_depth = 0;
SchedEscape g_sched_escape;

void psx_scheduler_run(CPUState* ctx) {
  g_sched_escape.code = PSX_ESC_START;
  if (psx_bios_active && psx_bios_active->dispatch) {
    ++g_psx_dispatch_depth;
    psx_bios_active->dispatch(ctx, ctx->pc);
    --g_psx_dispatch_depth;
  }
  g_sched_escape.code = PSX_ESC_RUN_OVER;
}
void psx_scheduler_top_level_resume_clear(void) {}
