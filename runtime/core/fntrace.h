/* Function-entry trace and game start. C-compatible. */
#ifndef TESSARIN_FNTRACE_H
#define TESSARIN_FNTRACE_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN

typedef struct DispatchTailRecord {
  uint64_t cycle;
  uint32_t pc, ra, sp;
} DispatchTailRecord;

typedef struct StackDomainRecord {
  uint64_t seq, cycle;
  uint32_t prev_sp, new_sp, pc, ra, tcb, frame;
} StackDomainRecord;

typedef struct FnTraceRecord {
  uint32_t frame, pc, ra, a0, a1, a2, a3, s3, sp;
} FnTraceRecord;

enum { FNTRACE_RING_SIZE = 4194304, DISP_TAIL_SIZE = 128, SPDOM_RING_SIZE = 512, FNTRACE_ARM_MAX = 32 };

extern DispatchTailRecord g_disp_tail[DISP_TAIL_SIZE];
extern uint64_t g_disp_tail_seq;
extern StackDomainRecord g_spdom_ring[SPDOM_RING_SIZE];
extern uint64_t g_spdom_seq;
extern FnTraceRecord* g_fntrace_ring; /* allocated on first record; may stay null */
extern uint64_t g_fntrace_seq;
extern int32_t g_insn_log_frozen;

void fntrace_record(CPUState* ctx, uint32_t pc);
/* The game's entry point; the game counts as not started again. */
void fntrace_set_game_range(uint32_t entry, uint32_t size);
/* 1 once the game's entry point has been reached. */
int fntrace_is_game_started(void);
void fntrace_maybe_mark_game_started(CPUState* ctx, uint32_t pc);
/* Perform the game-start actions once. */
void fntrace_mark_game_started(CPUState* ctx);
void fntrace_arm(uint32_t addr);
void fntrace_arm_clear(void);
uint32_t fntrace_arm_count(void);
uint32_t fntrace_arm_get(uint32_t i);
int fntrace_arm_record_all(void);
/* Arms the targets the text switch `name` lists (the debug server passes
 * "PSX_FNTRACE_ARM"). */
void fntrace_arm_from_env(const char* name);
void fntrace_clear(void);
uint32_t parity_rw_cb(CPUState* ctx, uint32_t addr);
uint32_t parity_host_frame(void);
uint64_t parity_host_cycle(void);
/* Tests only: back to the state before the first dispatch. */
void fntrace_reset_for_tests(void);

PSX_EXTERN_C_END

#endif
