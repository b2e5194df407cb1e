/* Interpreter state the clock, the dispatcher and the interrupt check
 * consult, and the interpreted dispatch entry. C-compatible. */
#ifndef TESSARIN_DIRTY_RAM_INTERP_H
#define TESSARIN_DIRTY_RAM_INTERP_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN
extern int g_precise_mode; /* nonzero while a precise slice interprets a block */
extern int g_dirty_interp_active;         /* an interpreted run is executing guest code */
extern int g_exec_phase;                  /* 1 interpreter, 3 compiled from a nested call, 4 GP0 */
extern uint32_t g_dirty_safe_resume_pc;   /* interpreter's safe resume PC during a pump; 0 = none */
extern int g_cosim_dirty_pump_site;       /* kind of that pump (1-7) */
extern int32_t g_call_unit_depth;         /* native call units running below */
void dirty_ram_ld_delay_discard(void);
void dirty_ram_irq_ambient_resync_after_restore(void);
/* Runs guest code with no trusted compiled form (a compiled game function when
 * the text guard allows, else a native overlay or the interpreter). Nonzero
 * when it ran something and left the next address in ctx->pc. */
int dirty_ram_dispatch(CPUState* ctx, uint32_t pc, uint32_t ret);
/* Nonzero while the interpreter runs guest code. */
int dirty_ram_interp_is_active(void);
PSX_EXTERN_C_END

#endif
