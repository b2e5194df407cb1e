#pragma once
// The debug server's own trace rings and their writers. Nothing in the
// running program records into most of them (their hooks take their arguments
// and return); the writers are what a recorder would call, and tests use them.
#include <cstdint>

struct FnEntryRecord {
  uint64_t seq, exit_seq;
  uint32_t func, ra, a0, a1, a2, a3, t1, s0, s1, s2, s3, depth, frame;
};
struct FnExitRecord {
  uint64_t seq, entry_seq;
  uint32_t func, v0, v1, depth, frame;
};
// Appends with seq set to the ring's counter; returns that number.
uint64_t debug_fn_entry_append(FnEntryRecord r);
uint64_t debug_fn_exit_append(FnExitRecord r);
uint64_t debug_fn_entry_total(void);
// Function addresses of ring slot n AND mask (freeze_check's histogram).
bool debug_fn_entry_func_at(uint64_t n, uint32_t* func);

// Marks the server as started: rings may be allocated from now on, and the
// start-up settings of the tracing families are loaded (ranges, filters,
// probes read from the environment). A second call resets the counters.
void debug_trace_start(void);
