/* BIOS threads: thread control blocks in guest RAM, the HLE and fiber
 * schedulers, and the host fiber primitives. C-compatible. */
#ifndef TESSARIN_PSX_FIBER_H
#define TESSARIN_PSX_FIBER_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN

/* Registers into / out of a 192-byte TCB (k0 excepted); restore returns the
 * resume PC (also placed in k0). */
void psx_save_context_to_tcb(CPUState* ctx, uint32_t tcb, uint32_t resume_pc);
uint32_t psx_restore_context_from_tcb(CPUState* ctx, uint32_t tcb);
void psx_sched_save_context(CPUState* ctx, uint32_t tcb, uint32_t resume_pc);
/* The kernel's current-thread word (nothing / 0 when the word at 0x108 is 0). */
void psx_sched_set_current_tcb(CPUState* ctx, uint32_t tcb);
uint32_t psx_sched_current_tcb(CPUState* ctx);
/* 1 for the HLE scheduler (default), 0 for fibers; cached at first use. */
int psx_hle_scheduler_enabled(void);
void psx_hle_scheduler_set_default(int on);
/* System call 3 (a1 = the TCB to switch to), reached from psx_syscall: 0 when
 * execution continues after the SYSCALL, 1 when ctx->pc says where to go. May
 * not return (long jump into the scheduler or the exception entry). */
int psx_syscall_thread_switch(CPUState* ctx);
/* Host fibers (the platform's user-mode context switch). */
void* psx_fiber_current(void);
void psx_fiber_switch(void* fiber);

PSX_EXTERN_C_END

#endif
