// Device trace. The 32 MiB ring is allocated when the trace is first armed.
#include "state/device_trace.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/hooks.h"
#include "runtime/core/psx_cycles.h"

namespace {
DeviceTraceRecord* s_ring;
uint64_t s_seq;
int s_armed;
}  // namespace

void device_trace_arm(int on) {
  s_armed = on != 0;
  if (s_armed && !s_ring) {
    s_ring = static_cast<DeviceTraceRecord*>(std::calloc(DEVICE_TRACE_SIZE, sizeof(DeviceTraceRecord)));
    if (!s_ring) s_armed = 0;  // no memory: stay off rather than fail later
  }
}

void device_trace_reset(void) {
  s_seq = 0;
  if (s_ring) std::memset(s_ring, 0, sizeof(DeviceTraceRecord) * DEVICE_TRACE_SIZE);
}

int device_trace_is_armed(void) { return s_armed; }
uint64_t device_trace_total(void) { return s_seq; }

const char* device_source_str(uint32_t source) {
  static const char* const names[] = {"vblank", "gpu",    "cdrom",  "dma",  "timer0", "timer1",
                                      "timer2", "sio0",   "sio1",   "spu",  "pio"};
  return source <= 10 ? names[source] : "?";
}

void device_trace_note(int source, uint32_t detail) {
  if (!s_armed) return;
  DeviceTraceRecord& r = s_ring[s_seq % DEVICE_TRACE_SIZE];
  r.seq = s_seq;
  r.cycle = psx_get_cycle_count();
  r.frame = uint32_t(s_frame_count);
  r.source = uint32_t(source);
  r.detail = detail;
  s_seq++;
}

int device_trace_get(DeviceTraceRecord* out, int max) {
  if (!out || max <= 0 || !s_ring) return 0;
  uint64_t n = s_seq;
  if (n > DEVICE_TRACE_SIZE) n = DEVICE_TRACE_SIZE;
  if (n > uint64_t(max)) n = uint64_t(max);
  for (uint64_t i = 0; i < n; i++) out[i] = s_ring[(s_seq - n + i) % DEVICE_TRACE_SIZE];
  return int(n);
}
