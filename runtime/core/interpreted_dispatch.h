/* Interpreted dispatch: runs guest code that has no trusted compiled form,
 * and the hand-off through which interpreted code calls compiled or overlay
 * code natively and returns. Also the interpreter state the clock, the
 * dispatcher and the interrupt check consult. C-compatible. */
#ifndef TESSARIN_INTERPRETED_DISPATCH_H
#define TESSARIN_INTERPRETED_DISPATCH_H

#include <stddef.h>

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN
extern int g_precise_mode; /* nonzero while a precise slice interprets a block */
extern int g_dirty_interp_active;         /* an interpreted run is executing guest code */
extern int g_exec_phase;                  /* 1 interpreter, 3 compiled from a nested call, 4 GP0 */
extern uint32_t g_dirty_safe_resume_pc;   /* interpreter's safe resume PC during a pump; 0 = none */
extern int g_cosim_dirty_pump_site;       /* kind of that pump (1-7) */
extern int32_t g_call_unit_depth;         /* native call units running below */
extern int g_mixed_depth;                 /* compiled functions entered from the interpreter */

/* Counters. */
extern uint64_t g_dirty_ram_blocks_run, g_dirty_ram_native_handoffs, g_dirty_ram_guard_yields,
    g_dirty_window_dispatches, g_dirty_pump_count, g_dirty_pump_max_gap_insns, g_async_rfe_fire_count,
    g_sentinel_reach_dirty, g_pczero_count, g_dirty_ram_unsupported_midblock;
/* Exported variables here without the g_ prefix keep the names the rest of
 * the system knows them by. */
extern uint64_t s_last_dirty_irq_pump_insns;

/* Last refusal or instruction-guard stop of a run. */
extern uint32_t g_dirty_ram_last_unsupported_pc, g_dirty_ram_last_unsupported_insn,
    g_dirty_ram_last_unsupported_entry, g_dirty_ram_last_unsupported_entry_ra,
    g_dirty_ram_last_unsupported_entry_sp;
extern const char* g_dirty_ram_last_unsupported_reason;
extern uint64_t g_dirty_ram_last_unsupported_insns;

/* PC-zero latch (first run that ended with no resume PC). */
extern uint32_t g_pczero_addr, g_pczero_ra, g_pczero_in_exc, g_pczero_async_rfe, g_pczero_dirty_safe;
extern uint32_t g_sentinel_reach_async;

/* One slot of the interpreted entry-PC table. */
typedef struct DirtyRamPcSlot {
  uint32_t pc; /* physical; 0 = free */
  uint32_t pad;
  uint64_t dispatches, insns, unchained;
} DirtyRamPcSlot;
enum { DIRTY_RAM_PC_TABLE_SLOTS = 0x40000, DIRTY_RAM_INSN_GUARD = 1000000 };
/* The table (allocated on first use; null before). */
extern DirtyRamPcSlot* g_dirty_ram_pc_table;
/* The slot of a physical PC, or null when it was never recorded. */
const DirtyRamPcSlot* dirty_ram_pc_table_find(uint32_t phys);

void dirty_ram_ld_delay_discard(void);
void dirty_ram_irq_ambient_resync_after_restore(void);
/* Runs guest code with no trusted compiled form (a compiled game function when
 * the text guard allows, else a native overlay or the interpreter). Nonzero
 * when it ran something and left the next address in ctx->pc. */
int dirty_ram_dispatch(CPUState* ctx, uint32_t pc, uint32_t ret);
/* Nonzero while the interpreter runs guest code. */
int dirty_ram_interp_is_active(void);
int psx_exec_phase(void);
int interp_enter_compiled(CPUState* ctx, uint32_t target);
int psx_call_contract(CPUState* ctx, uint32_t return_pc, uint32_t sp_before);
int dirty_ram_pump_boundary(CPUState* ctx, uint32_t pc, int site);
int dispatch_nonlocal_call(CPUState* ctx, uint32_t target, uint32_t return_pc, uint32_t* next_pc);

/* The host stack the guest currently runs on, for the nesting guard: fibers
 * call this when they switch (null: the thread's own stack). */
void dirty_ram_set_host_stack(const void* lo, size_t size);
/* Bytes of the current host stack in use, and the guard's limit in bytes
 * (PSX_MIXED_STACK_KB, capped at the current stack's size minus a margin). */
size_t dirty_ram_host_stack_used(void);
size_t dirty_ram_host_stack_limit(void);
/* Tests only: read the switches again (psx_switches_reload). */
void dirty_ram_interp_reset_switches(void);
/* Tests only: counters, tables and latches back to their start-up state. */
void dirty_ram_interp_reset_for_tests(void);
PSX_EXTERN_C_END

#endif
