/* Exact skipping of polling loops: a loop that only loads a register or a RAM
 * word, compares and branches back (no store, no other effect) runs the same
 * pass again and again until a device event changes what it reads. Once two
 * passes in a row have been alike, the whole passes that end before the next
 * device event are not run but worked out: the registers they leave, the reads
 * they count and the cycles they take, so that the guest sees exactly what
 * running every pass would have shown. C-compatible: generated code calls it
 * at the back edge of loops of that shape. */
#ifndef TESSARIN_POLL_SKIP_H
#define TESSARIN_POLL_SKIP_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN

enum { PSX_POLL_LOOP_MAX_WORDS = 16 /* the loop's words, its delay slot included */ };

/* PSX_POLL_SKIP: -1 until read, then 0 or 1. */
extern int32_t g_poll_skip_enabled;
/* The top and back edge of the loop last found not to poll (0: none):
 * callers need not report that back edge. */
extern uint32_t g_poll_skip_quiet_top, g_poll_skip_quiet_branch;

/* Whether a taken branch from branch_pc to target can close a loop of the
 * polling shape's length. */
static inline int psx_poll_loop_edge(uint32_t target, uint32_t branch_pc) {
  return target <= branch_pc && branch_pc - target <= 4u * (PSX_POLL_LOOP_MAX_WORDS - 2);
}
/* Statistics: passes skipped. */
extern uint64_t g_poll_skip_passes;

int psx_poll_skip_is_enabled(void);

/* 1 when words[0..count) (a loop's body from its first word, its branch back
 * to that word and the delay slot) has the polling shape: at least one load,
 * register arithmetic, logic and compares, and the branch; nothing else. The
 * branch target is not checked here. */
int psx_poll_loop_shape(const uint32_t* words, uint32_t count);

/* At the top of the loop [loop_pc, branch_pc + 8) right after its back edge
 * was taken and its interrupt check made: learns the loop, and skips whole
 * passes when they are known. Returns the passes skipped. Compiled code. */
uint32_t psx_poll_skip_at(CPUState* ctx, uint32_t loop_pc, uint32_t branch_pc);
/* The same for the interpreter, which also counts the skipped passes'
 * instructions as run. */
uint32_t psx_poll_skip_interpreted(CPUState* ctx, uint32_t loop_pc, uint32_t branch_pc);

/* Forgets the loop being watched (state restores, tests). */
void psx_poll_skip_forget(void);

PSX_EXTERN_C_END

#endif
