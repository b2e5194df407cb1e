#pragma once
// The interpreter's flow and block logs as the dirty-RAM commands read them
// (one latest record each; nothing in this build writes them), and the
// interpreter's break hook.
#include <cstdint>

struct CPUState;

struct DirtyFlowLog {
  uint64_t seq;
  uint32_t pc, target, ra, a0, a1, a2, a3, sp, frame;
};
struct DirtyBlockLog {
  uint64_t seq;
  uint32_t target, ra, a0, a1, a2, a3, t0, t1, t2, sp, frame;
};
// Writers a recorder would use: the record becomes the log's latest.
void debug_dirty_flow_log_put(DirtyFlowLog r);
void debug_dirty_block_log_put(DirtyBlockLog r);
void debug_dirty_logs_reset(void);
// The cycle-watch step, then a one-shot break on [lo, hi); 1 when it fired.
int debug_server_dirty_break_maybe_pause(uint32_t pc, const CPUState* ctx);
