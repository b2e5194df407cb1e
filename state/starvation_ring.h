#pragma once
// Starvation ring: its hooks exist for their callers and do nothing in this build.
#include <cstdint>

struct StarvationRingRecord {
  uint64_t seq;
  uint32_t values[4];
};

void starvation_ring_record(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void starvation_watchdog_heartbeat(void);
// Called by the device service every 65,536 and 1,048,576 cycles; empty in this build.
void starvation_watchdog_check(void);
void starvation_ring_pc_sample(void);
void starvation_ring_reset(void);
void starvation_ring_dump(void);
uint64_t starvation_ring_total(void);
int starvation_ring_get(uint64_t index, StarvationRingRecord* out);
