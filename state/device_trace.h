#pragma once
// Device trace: every interrupt request (1 Mi records), only while armed.
#include <cstdint>

struct DeviceTraceRecord {
  uint64_t seq;
  uint64_t cycle;
  uint32_t frame;   // low half of the host frame counter
  uint32_t source;  // interrupt line 0-10
  uint32_t detail;
};

enum { DEVICE_TRACE_SIZE = 1048576 };

void device_trace_arm(int on);
void device_trace_reset(void);
int device_trace_is_armed(void);
uint64_t device_trace_total(void);
const char* device_source_str(uint32_t source);
// Records an interrupt raise (source = line 0-10) when the device trace is armed.
void device_trace_note(int source, uint32_t detail);
// Newest min(total, ring size, max) records, oldest first; returns the count.
int device_trace_get(DeviceTraceRecord* out, int max);
