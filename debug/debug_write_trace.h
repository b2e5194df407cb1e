#pragma once
// Records of the write-tracing rings and their writers (a recorder would call
// them from the store hook; tests inject records with them).
#include <cstdint>

struct WtraceRecord {
  uint64_t seq;
  uint32_t addr, old_value, new_value, ra, func, pc, cpu_pc;
  uint32_t sp, v0, v1, a0, a1, a2, a3, t0, t1, s0, s1, s2, s3, s4, s5;
  uint32_t frame;
  uint8_t w;
  int8_t dma_ch;
};
struct WtraceAllRecord {
  uint64_t seq;
  uint32_t addr, new_value, pc, ra, frame;
  uint8_t w;
};
struct WtraceTransRecord {
  uint64_t seq;
  uint32_t addr, old_value, new_value, pc, func, ra, sp, s0, s1, s2, s3, stk20, stk40, frame;
  uint8_t w;
};

// Each sets seq to the ring's count; nothing is kept before the server starts.
void debug_wtrace_append(WtraceRecord r);
void debug_wtrace_boot_append(WtraceRecord r);
void debug_wtrace_all_append(WtraceAllRecord r);
void debug_wtrace_trans_append(WtraceTransRecord r);
