// Stand-in until the interpreter exists: guarded game code runs compiled;
// anything else is declined (and so reaches the unknown-target path).
#include "runtime/core/dirty_ram_interp.h"

#include "runtime/core/dispatch.h"
#include "runtime/core/fntrace.h"

int g_precise_mode = 0;
int g_dirty_interp_active = 0;
int g_exec_phase = 0;
uint32_t g_dirty_safe_resume_pc = 0;
int g_cosim_dirty_pump_site = 0;
int32_t g_call_unit_depth = 0;
void dirty_ram_ld_delay_discard(void) {}
void dirty_ram_irq_ambient_resync_after_restore(void) {}

int dirty_ram_dispatch(CPUState* ctx, uint32_t pc, uint32_t) {
  fntrace_maybe_mark_game_started(ctx, pc);
  return psx_dispatch_game_compiled(ctx, pc);
}
