/* Precise slices: a compiled block whose entry finds an interrupt deliverable,
 * or a device event due inside it, is interpreted word by word with an
 * interrupt check around every word. C-compatible. */
#ifndef TESSARIN_PRECISE_SLICE_H
#define TESSARIN_PRECISE_SLICE_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN
extern uint64_t g_slice_fired, g_slice_irq_taken;
extern int g_slice_entry_deliverable;
extern uint32_t g_slice_last_block, g_slice_last_first_pc, g_slice_last_first_insn, g_slice_last_committed,
    g_slice_last_sr, g_slice_last_istat, g_slice_last_imask;
extern int g_slice_exit_reason, g_slice_exit_iter;
extern uint32_t g_slice_exit_pc;
extern int g_slice_exit_want, g_slice_exit_dispatchable, g_slice_exit_dirty, g_slice_exit_in_text;

int psx_precise_slice_init_from_env(void);
/* At the entry of a compiled block: 0 run it compiled, 1 the slice ran and
 * ctx->pc holds where execution continues. */
int psx_slice_block_impl(CPUState* ctx, uint32_t block_pc, uint32_t insn_count, int force);
/* Tests only: read the switches again and clear the counters. */
void psx_precise_slice_reset_for_tests(void);
PSX_EXTERN_C_END

#endif
