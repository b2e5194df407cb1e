/* Precise slices: interpreted stretches of guest code with exact interrupt
 * timing, and the diagnostics the front end prints after a run. C-compatible. */
#ifndef TESSARIN_PSX_SLICE_H
#define TESSARIN_PSX_SLICE_H

#include "runtime/core/psx_c_api.h"

PSX_EXTERN_C_BEGIN
/* Reads PSX_PRECISE_SLICE. */
void psx_precise_slice_init_from_env(void);
extern uint64_t g_slice_fired, g_slice_irq_taken, g_dirty_ram_insns_run;
extern uint32_t g_slice_exit_pc, g_slice_exit_reason, g_slice_exit_iter, g_slice_exit_dispatchable,
    g_slice_exit_dirty, g_slice_exit_in_text, g_slice_exit_want;
PSX_EXTERN_C_END

#endif
