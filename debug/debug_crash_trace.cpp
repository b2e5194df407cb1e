// Crash-trace records the rest of the program keeps whether or not the server
// runs: dispatches to guest addresses without code, and the (empty)
// compiled-execution profile of the crash report.
#include <unistd.h>

#include <cstdio>

#include "debug/debug_server.h"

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

// The rings the freeze dumps export are recorded by the tracing commands; until
// they record, every ring is empty.
int debug_server_freeze_dump_json(int ring, int fd, int count) {
  if (ring == kFreezeRingFrameHistory) return debug_server_freeze_dump_frame_history_json(fd, count);
  return ::write(fd, "[]", 2) == 2 ? 2 : 0;
}
