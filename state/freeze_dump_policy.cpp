#include "state/freeze_dump_policy.h"

#include "platform/safe_text.h"

namespace {

// Kinds 1-5: 4, 3, 2, 0, 1; only zero (never dumped automatically) matters.
constexpr uint32_t kPriority[6] = {0, 4, 3, 2, 0, 1};

void end_episode(FreezeDumpPolicy* p) {
  p->quiet_count = 0;
  p->episode_kind = 0;
  p->in_episode = 0;
}

int request(FreezeDumpPolicy* p, bool hard, uint32_t kind) {
  if (hard ? p->hard_disabled : p->soft_disabled) {
    ++p->events_suppressed;
    return 0;
  }
  p->pending_kind = hard ? uint32_t(kFreezeHard) : kind;
  return 1;
}

}  // namespace

const char* freeze_kind_name(uint32_t kind) {
  switch (kind) {
    case kFreezeHard: return "hard_freeze";
    case kFreezeReentryStorm: return "reentry_storm";
    case kFreezeSlowFrames: return "slow_frames";
    case kFreezeFatal: return "fatal";
    case kFreezeSpin: return "spin_freeze";
    default: return "unknown";
  }
}

int freeze_dump_policy_observe(FreezeDumpPolicy* p, uint32_t kind, int suppress) {
  if (!p || suppress) return 0;
  if (kind == kFreezeHealthy) {
    if (p->in_episode && ++p->quiet_count >= 20) end_episode(p);
    return 0;
  }
  if (kind > 5 || kPriority[kind] == 0) return 0;
  p->quiet_count = 0;
  if (p->in_episode) {
    // Only a hard freeze escalates an episode of soft stalls.
    if (kind != kFreezeHard || p->episode_kind == kFreezeHard) return 0;
    p->episode_kind = kFreezeHard;
    return request(p, true, kind);
  }
  p->in_episode = 1;
  p->episode_kind = kind;
  return request(p, kind == kFreezeHard, kind);
}

void freeze_dump_policy_record_result(FreezeDumpPolicy* p, int ok) {
  if (!p || p->pending_kind == 0) return;
  const bool hard = p->pending_kind == kFreezeHard;
  if (ok) {
    (hard ? p->hard_disabled : p->soft_disabled) = 1;
    ++p->dumps_written;
  } else {
    ++p->dumps_failed;
    uint32_t& failures = hard ? p->hard_failures : p->soft_failures;
    if (++failures > 2) (hard ? p->hard_disabled : p->soft_disabled) = 1;
    end_episode(p);
  }
  p->pending_kind = 0;
}

int freeze_dump_format_path(char* buf, size_t size, const char* backend, int64_t wall, uint32_t sequence) {
  if (!buf || size == 0 || !backend) return 0;
  SafeText t = safe_text(buf, size);
  safe_put(t, "psx_freeze_dump_");
  safe_put(t, backend);
  safe_put_char(t, '_');
  safe_put_i64(t, wall);
  safe_put_char(t, '_');
  safe_put_u64(t, sequence);
  safe_put(t, ".json");
  return !t.overflow && t.len > 0 ? 1 : 0;
}
