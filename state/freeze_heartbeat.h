#pragma once
// The freeze watchdog: a thread that samples the emulation's progress
// counters ten times a second into a ring of 64, rewrites the status file
// "psx_freeze_heartbeat.json" each time, classifies the last two seconds, and
// writes a freeze dump (the samples, the debug server's rings, the emulation
// thread's stack, the CPU and memory peeks) when a stall begins. Fatal stops
// write one dump too. It only observes: counters are read without locks while
// the emulation runs.
#include <cstdint>

struct HeartbeatSample {
  uint64_t frame, cyc, exc_re, dirty_insns;
  uint32_t cur_fn, store_pc, i_stat;
  uint16_t sio_stat, sio_ctrl;
  uint8_t in_exc, mc_max;
  int64_t wall;
  uint64_t tcp_ms;
  uint16_t t1_count;
  uint64_t t1_irq_fired;
};

// Starts the watchdog once per process, taking the calling thread as the
// emulation thread (the one whose stack dumps show); `name` (up to 31
// characters) names the heartbeat, the dumps and their files.
void freeze_heartbeat_start(const char* name);
// Stops the watchdog and waits for it (shutdown, and at exit).
void freeze_heartbeat_stop(void);
// The host holds the emulation on purpose (the save-state menu's loop): while
// held, a stall is no freeze and writes no dump (1 holds, 0 releases).
void freeze_heartbeat_hold(int held);
// One dump of kind "fatal", once per process (the crash handlers and the
// fatal stop; signal-safe). The reason is carried by the heartbeat, not the dump.
void freeze_heartbeat_fatal_dump(const char* reason);

// The stall kind of the window from `old` to `cur` (19 samples apart).
uint32_t freeze_heartbeat_classify(const HeartbeatSample& old, const HeartbeatSample& cur);
// One watchdog round on the calling thread: sample, classify, maybe dump,
// rewrite the heartbeat file (tests and the bench; the thread runs it every
// 100 ms).
void freeze_heartbeat_tick(void);
// Tests only: forget the samples, the policy and the once-per-process flags
// (the watchdog must not be running).
void freeze_heartbeat_reset_for_test(void);
