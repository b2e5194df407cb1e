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
/* Guest PC the replay is executing (mismatches report it). */
extern uint32_t s_ls_cur_pc;

/* Tests only: recorder, verifiers and divergence records back to start-up. */
void ls_reset_for_tests(void);
PSX_EXTERN_C_END

#endif
