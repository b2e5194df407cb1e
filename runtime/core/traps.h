/* Traps: system calls, BREAK, overflow, misaligned accesses and dispatch
 * targets for which nothing can run. C-compatible. */
#ifndef TESSARIN_TRAPS_H
#define TESSARIN_TRAPS_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN

extern uint64_t g_sentinel_reach_traps;

/* ctx->pc must hold the address of the SYSCALL itself (the kernel's handler
 * adds 4 to EPC). 0: handled in place, continue after the SYSCALL; 1: control
 * went elsewhere and ctx->pc says where. */
int psx_syscall(CPUState* ctx, uint32_t code);
PSX_NORETURN void psx_break(CPUState* ctx, uint32_t code, uint32_t pc);
PSX_NORETURN void psx_arith_overflow(CPUState* ctx);
PSX_NORETURN void psx_unaligned_access(CPUState* ctx, uint32_t addr, uint32_t pc);
void psx_unknown_dispatch(CPUState* ctx, uint32_t pc, uint32_t key);
/* Writes the crash note "psx_crash.txt", then psx_fatal_halt(message). */
PSX_NORETURN void trap_crash(const char* message);
uint32_t traps_parity_rw(CPUState* ctx, uint32_t addr);
/* 1 fail fast (default), 0 survive and log. */
int psx_fail_fast_unknown_dispatch(void);
/* Tests only: read the switches again (psx_switches_reload). */
void traps_reset_switches(void);

PSX_EXTERN_C_END

#endif
