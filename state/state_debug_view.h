#pragma once
// The debug server as the run report and the freeze dumps see it. The debug
// layer sits above this one, so it fills the table at start-up
// (debug_install_hooks); until then every call is quiet.
#include <cstdint>

// One failed dispatch target as the debug server's ring keeps it.
struct UnknownDispatchEntry {
  uint64_t seq;
  uint32_t addr, phys, ra, a0, a1, frame;
};
// The debug server's rings that freeze dumps export, in the dumps' order.
enum DebugFreezeRing {
  kFreezeRingWriteTraceAll,
  kFreezeRingWriteTrace,
  kFreezeRingFrameHistory,
  kFreezeRingSioPc,
  kFreezeRingThreadTrace,
  kFreezeRingRestoreTrace,
  kFreezeRingFnEntry,
  kFreezeRingDirtyBlock,
  kFreezeRingCount
};

struct StateDebugView {
  // The failed-dispatch ring (index taken modulo its size).
  uint64_t (*unknown_dispatch_seq)(void);
  void (*unknown_dispatch_get)(UnknownDispatchEntry* out, uint32_t index);
  // Writes one ring's newest `count` entries as a JSON array to the file
  // descriptor with write(2) only (a freeze dump may be written in signal
  // context); returns the bytes written, 0 when it wrote nothing.
  int (*debug_freeze_export)(int ring, int fd, int count);
  // The compiled-code profile object; its length, 0 for none.
  int (*debug_ce_profile_json)(char* buf, int size);
  void (*debug_tcp_counters)(uint64_t* send_stall_ms, uint32_t* clients_dropped);
};

extern StateDebugView g_state_debug_view;

// Every call back to its quiet default (tests).
void state_debug_view_reset(void);
