#pragma once
// When the freeze watchdog writes a dump: at most one automatic dump per
// class per run (hard: a stopped frame counter; soft: re-entry storms, slow
// frames, a guest stuck in one spot), the first of each episode of stalls; a
// failed dump is retried at the next episode, up to three failures per class.
#include <cstddef>
#include <cstdint>

// Stall kinds (the dumps' "wedge_kind").
enum FreezeKind : uint32_t {
  kFreezeHealthy = 0,
  kFreezeHard = 1,
  kFreezeReentryStorm = 2,
  kFreezeSlowFrames = 3,
  kFreezeFatal = 4,
  kFreezeSpin = 5,
};
// "unknown", "hard_freeze", "reentry_storm", "slow_frames", "fatal", "spin_freeze".
const char* freeze_kind_name(uint32_t kind);

struct FreezeDumpPolicy {
  uint32_t dumps_written, dumps_failed, events_suppressed, quiet_count, episode_kind, pending_kind, soft_failures,
      hard_failures, soft_disabled, hard_disabled, in_episode;
};

// 1 when a dump should be written now (the caller then reports its outcome).
int freeze_dump_policy_observe(FreezeDumpPolicy* policy, uint32_t kind, int suppress);
void freeze_dump_policy_record_result(FreezeDumpPolicy* policy, int ok);

// "psx_freeze_dump_<backend>_<wall>_<sequence>.json" into buf; 1 when it
// fits. Signal-safe.
int freeze_dump_format_path(char* buf, size_t size, const char* backend, int64_t wall, uint32_t sequence);
