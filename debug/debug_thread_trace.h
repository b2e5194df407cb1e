#pragma once
// The server's thread, restore and saved-register traces. Their hooks record
// nothing in this build; the writers are what a recorder would call.
#include <cstdint>

struct ThreadTraceRecord {
  uint64_t seq;
  uint32_t kind, current_tcb, target_tcb, current_state, target_state, current_ptr, target_pc, func, store_pc;
  uint32_t ra, sp, a0, a1, a2, a3, s0, s1, s2, s3, sr, epc;
  uint32_t saved_a0, saved_a1, saved_a2, saved_a3, saved_s0, saved_s1, saved_s2, saved_s3, saved_sp, saved_ra,
      saved_pc, saved_sr;
  uint32_t task_ptr, task_state, task_mode, task_submode, istat, imask, frame;
  uint8_t in_exc;
};
struct RestoreTraceRecord {
  uint64_t seq;
  uint32_t kind, jmp, target, cpu_pc, func, store_pc, byte_seq;
  uint32_t ra, sp, v0, v1, a0, a1, a2, a3, s0, s1, sr, epc, istat, imask, frame;
  uint8_t in_exc;
};
struct SregTraceRecord {
  uint64_t seq;
  uint32_t tcb, func, ra, sp, s0, s1, s2, s3, s4, s5, s6, s7, prev_s0, prev_s1, prev_s2, prev_s3, a0, a1, a2, a3;
  uint32_t stk10, stk14, stk18, stk1c, stk20, stk28, stk40, task_ptr, task_state, task_mode, task_submode, frame;
  uint8_t reason;
};

// Each sets seq to the ring's count and returns it.
uint64_t debug_thread_trace_append(ThreadTraceRecord r);
uint64_t debug_restore_trace_append(RestoreTraceRecord r);
uint64_t debug_sreg_trace_append(SregTraceRecord r);
const char* thread_kind_name(uint32_t kind);
