// Crash-trace records the rest of the program keeps whether or not the server
// runs: dispatches to guest addresses without code, and the (empty)
// compiled-execution profile of the crash report.
#include <unistd.h>

#include <cstdio>

#include "debug/debug_server.h"
#include "debug/debug_trace_util.h"

namespace {

constexpr uint32_t kUnknownRing = 65536;
constexpr uint32_t kUniqueSlots = 1024;

struct UnknownTargetSlot {
  uint32_t phys;
  uint64_t count;
};

UnknownDispatchEntry s_unknown_ring[kUnknownRing];
uint64_t s_unknown_seq = 0;
UnknownTargetSlot s_unknown_unique[kUniqueSlots];
int s_unknown_unique_count = 0;

}  // namespace

uint64_t debug_unknown_seq(void) { return s_unknown_seq; }
int debug_unknown_unique_count(void) { return s_unknown_unique_count; }

void psx_unknown_dispatch_record(uint32_t target, uint32_t phys, uint32_t ra, uint32_t a0, uint32_t a1) {
  uint64_t n = s_unknown_seq++;
  s_unknown_ring[n % kUnknownRing] = {n, target, phys, ra, a0, a1, static_cast<uint32_t>(s_frame_count)};
  uint32_t slot = (phys >> 2) & (kUniqueSlots - 1);
  for (uint32_t i = 0; i < kUniqueSlots; ++i, slot = (slot + 1) & (kUniqueSlots - 1)) {
    UnknownTargetSlot& u = s_unknown_unique[slot];
    if (phys == 0) return;  // 0 marks a free slot: such targets stay in the ring only
    if (u.phys == phys) {
      ++u.count;
      return;
    }
    if (u.phys == 0) {
      u = {phys, 1};
      ++s_unknown_unique_count;
      return;
    }
  }
}

void crash_trace_unknown_get(UnknownDispatchEntry* out, uint32_t index) {
  if (out) *out = s_unknown_ring[index % kUnknownRing];
}

uint64_t crash_trace_unknown_seq_get(void) { return s_unknown_seq; }

// The histogram slot with the greatest count (the lowest slot on a tie),
// taken out of the counting; false when every count is spent.
bool debug_unknown_take_largest(uint32_t* phys, uint64_t* count) {
  UnknownTargetSlot* best = nullptr;
  for (UnknownTargetSlot& u : s_unknown_unique)
    if (u.phys != 0 && u.count > 0 && (!best || u.count > best->count)) best = &u;
  if (!best) return false;
  *phys = best->phys;
  *count = best->count;
  best->count = 0;
  return true;
}

// Counts again from the records the ring still holds.
void debug_unknown_rebuild_histogram(void) {
  for (UnknownTargetSlot& u : s_unknown_unique) u = {0, 0};
  s_unknown_unique_count = 0;
  const uint64_t held = s_unknown_seq < kUnknownRing ? s_unknown_seq : kUnknownRing;
  for (uint64_t n = s_unknown_seq - held; n < s_unknown_seq; ++n) {
    const uint32_t phys = s_unknown_ring[n % kUnknownRing].phys;
    uint32_t slot = (phys >> 2) & (kUniqueSlots - 1);
    for (uint32_t i = 0; i < kUniqueSlots && phys != 0; ++i, slot = (slot + 1) & (kUniqueSlots - 1)) {
      UnknownTargetSlot& u = s_unknown_unique[slot];
      if (u.phys == phys) {
        ++u.count;
        break;
      }
      if (u.phys == 0) {
        u = {phys, 1};
        ++s_unknown_unique_count;
        break;
      }
    }
  }
}

// Nothing writes the dispatch ring in this build (the per-dispatch trace hook
// records nothing), so it reads as zeros.
uint32_t crash_trace_dispatch_seq_get(void) { return 0; }
uint32_t crash_trace_dispatch_ring_get(uint16_t) { return 0; }

int ce_profile_json(char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int n = snprintf(buffer, static_cast<size_t>(size),
                   "{\"cur_frame\":%u,\"cur_entries\":%u,\"cur_max_kb\":%u,\"trip\":{\"frame\":%u,\"kb\":%u,"
                   "\"base\":\"0x%llX\",\"dealloc\":\"0x%llX\",\"sp\":\"0x%llX\"},\"frames\":[",
                   4294967295u, 0u, 0u, 0u, 0u, 0ull, 0ull, 0ull);
  if (n < 0) return n;
  int used = n < size ? n : size - 1;
  int m = snprintf(buffer + used, static_cast<size_t>(size - used), "]}");
  return m < 0 ? n : n + m;
}

// Each ring's exporter writes one JSON array; a ring with no exporter answers empty.
int debug_server_freeze_dump_json(int ring, int fd, int count) {
  const uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
  switch (ring) {
    case kFreezeRingWriteTraceAll: return debug_freeze_dump_wtrace_all(fd, n);
    case kFreezeRingWriteTrace: return debug_freeze_dump_wtrace(fd, n);
    case kFreezeRingThreadTrace: return debug_freeze_dump_thread_trace(fd, n);
    case kFreezeRingRestoreTrace: return debug_freeze_dump_restore_trace(fd, n);
    case kFreezeRingFnEntry: return debug_freeze_dump_fn_entry(fd, n);
    case kFreezeRingDirtyBlock: return debug_freeze_dump_dirty_block(fd, n);
    case kFreezeRingFrameHistory: return debug_server_freeze_dump_frame_history_json(fd, count);
    default: return ::write(fd, "[]", 2) == 2 ? 2 : 0;
  }
}
