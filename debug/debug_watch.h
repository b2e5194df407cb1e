#pragma once
// The watch family's entry points for the rest of the debug server and tests.
#include <cstdint>

// One recorded access of the frame-record buffer.
struct RecordedAccess {
  uint8_t kind;  // 0 ramw, 1 spw, 2 mmiow, 3 mmior, 4 ramr
  uint32_t addr, val, pc, ra;
  uint64_t cyc;
};
constexpr uint32_t kRecordedAccessCapacity = 400000;
constexpr uint8_t kRecordRamRead = 4;

// Arms the frame-record buffer for one frame (negative disarms) and empties it.
void debug_frame_record_arm(int64_t frame);
const RecordedAccess* debug_frame_record_get(uint32_t* count, uint32_t* overflow, int64_t* frame);
// The RAM read watch window [lo, hi) of RAM offsets; on only when lo < hi.
void debug_read_watch_set(uint32_t lo, uint32_t hi);
// Compares the active watchpoints with guest memory and sends an event line
// per changed byte; returns how many changed.
int debug_server_check_watchpoints(void);
// The cycle watch's step for a guest PC (the dirty-break hook's first step).
void debug_cyc_watch_step(uint32_t pc);
void debug_server_cyc_observe(void);
void debug_server_log_probe(void);
