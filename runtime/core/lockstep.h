/* Lockstep record and replay: the memory accesses of a natively run stretch
 * of code are recorded, then the same stretch is replayed in the interpreter
 * from the same registers, fed the recorded reads and compared access by
 * access (and, for whole functions, by final registers). The switches
 * g_ls_mode, g_ls_replay_active and g_ls_suppress_record are declared in
 * runtime/core/psx_cycles.h (the inline helpers test them). C-compatible. */
#ifndef TESSARIN_LOCKSTEP_H
#define TESSARIN_LOCKSTEP_H

#include "runtime/core/psx_cycles.h"

PSX_EXTERN_C_BEGIN
/* Called by the memory accessors. Replay: returns the recorded value. Record:
 * value is the value read. size in bytes. */
uint32_t ls_read_hook(uint32_t addr, uint32_t size, uint32_t value);
void ls_write_hook(uint32_t addr, uint32_t size, uint32_t value);
/* An exception is being delivered. */
void ls_note_exception_entry(void);
/* Recording pauses while raised (debug-server access, the interrupt check). */
void ls_suppress_begin(void);
void ls_suppress_end(void);

/* Shadow verification of native overlay code. */
int ls_shadow_record_begin(void);
int ls_shadow_record_end(int* count, int* saw_exception);
int ls_shadow_replay_begin(void);
int ls_shadow_replay_end(int* consumed, int* kind, int* pc, int* addr, int* expected, int* actual);
void ls_shadow_abort(void);

/* Block and function verifiers (windows of frame numbers; 0 = off). */
void ls_set_window(uint32_t lo, uint32_t hi);
void ls_set_record_only(int on);
void ls_func_set_window(uint32_t lo, uint32_t hi);
void ls_func_set_record_only(int on);
void ls_func_enter(uint32_t pc, const CPUState* ctx);
void ls_func_exit(uint32_t pc, const CPUState* ctx, int ran);
void ls_at_leader(uint32_t phys_pc, const CPUState* ctx);
int ls_get_diverge_json(char* buf, int size);
int ls_get_func_json(char* buf, int size);

/* One recorded access. */
typedef struct LsTraceEntry {
  uint8_t kind; /* 0 read, 1 write */
  uint8_t size;
  uint32_t addr;
  uint32_t value;
} LsTraceEntry;
enum { LS_TRACE_SIZE = 65536 };

/* Replay outcome of the last replay (shadow or verifier). */
typedef struct LsReplayOutcome {
  int mismatch, replay_done, kind;
  uint32_t pc, addr, expected, actual;
  int trace_n, trace_idx, overflow;
} LsReplayOutcome;
void ls_get_outcome(LsReplayOutcome* out);

/* The effects verifier of hand-written code. One native run is recorded
 * (ls_effects_begin .. ls_effects_end_native: every access, with a copy of RAM
 * and the scratchpad taken first); then the guest's own code is replayed in
 * the interpreter from the same registers over that copy, and the two runs
 * are compared by their effects: the final value of every RAM and scratchpad
 * byte either of them wrote, the I/O accesses in order, the exit PC and the
 * registers in compare_mask (bit n = register n). Order and count of plain
 * memory accesses may differ. The live machine is left as the native run left
 * it; the replay touches neither memory nor the clock. */
enum {
  LS_EFFECTS_SAME = 0,
  LS_EFFECTS_DIFFERENT = 1,
  LS_EFFECTS_SKIPPED = 2 /* not comparable: an exception, a full trace, a SYSCALL, BREAK or SR/CAUSE write */
};
enum {
  LS_EFFECT_NONE = 0,
  LS_EFFECT_REGISTER = 1, /* addr = register number */
  LS_EFFECT_MEMORY = 2,   /* addr = the lowest differing byte address (physical) */
  LS_EFFECT_IO = 3,       /* addr = the I/O address where the sequences part */
  LS_EFFECT_PATH = 4,     /* the replay did not reach the native exit PC; addr = where it stopped */
  LS_EFFECT_REFUSED = 5   /* the interpreter refused a word; addr = its PC */
};
typedef struct LsEffectsOutcome {
  int verdict;
  int kind;
  uint32_t addr;
  uint32_t native; /* the native run's value (register, byte, I/O word, exit PC) */
  uint32_t replay; /* the replay's value */
  uint32_t steps;  /* instructions replayed */
} LsEffectsOutcome;
/* 0 when the recorder is busy (another verifier, a replay). */
int ls_effects_begin(const CPUState* ctx);
void ls_effects_end_native(void);
/* 1 while a native run is being recorded for the effects verifier. */
int ls_effects_recording(void);
/* Drops a recording without a replay (the run escaped, or is not wanted). */
void ls_effects_abort(void);
/* Replays from start_pc with the registers given to ls_effects_begin until the
 * PC equals native_final->pc (low 29 bits); a taken transfer that lands
 * outside [lo, hi) first ends it as a path difference. */
void ls_effects_compare(const CPUState* native_final, uint32_t start_pc, uint32_t lo, uint32_t hi,
                        uint32_t compare_mask, LsEffectsOutcome* out);

/* The same comparison the other way round, for an image whose code is not
 * known to be what the hand-written code was written for: the guest's own code
 * ran live and was recorded (ls_effects_begin .. ls_effects_end_native), and
 * its result stands. Here the hand-written run is made in a sandbox from the
 * registers ls_effects_begin saw: `run` is called with `sandbox` (filled with
 * them) while memory answers from the copy and the run's own writes and I/O
 * reads from the recording; nothing reaches the machine or the clock. A run
 * that strays is abandoned by a long jump: an I/O access the guest did not
 * make, or a trap, or more than max_safe_points interrupt safe points, is a
 * difference; a system call makes it not comparable. Then the two are
 * compared as ls_effects_compare does, the exit PC first (native: the
 * hand-written value, replay: the guest code's). */
void ls_effects_sandbox(const CPUState* guest_final, CPUState* sandbox, void (*run)(CPUState*, void*), void* arg,
                        uint32_t compare_mask, uint32_t max_safe_points, LsEffectsOutcome* out);
/* Words a replay stops before: their effect reaches beyond a run's own
 * registers and memory (a system call, a break, a write of SR or CAUSE). */
int ls_word_not_replayable(uint32_t w);
/* 1 while a sandboxed run is under way. */
int ls_sandbox_active(void);
/* The interrupt checks call this instead of checking while a replay runs: a
 * sandboxed run counts its safe points against its budget. */
void ls_replay_safe_point(void);
/* A trap (system_call 0) or a system call inside a sandboxed run abandons it;
 * returns when no sandboxed run is under way. */
void ls_sandbox_trap(int system_call);

/* Tests only: recorder, verifiers and divergence records back to start-up. */
void ls_reset_for_tests(void);
PSX_EXTERN_C_END

#endif
