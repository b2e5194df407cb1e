#pragma once
// Frame latency ring: four host time stamps for each of the last 4096
// presented frames, and statistics over them.
#include <cstdint>

struct LatencyFrameRecord {
  uint64_t input;       // mark 0: input taken
  uint64_t paced;       // mark 1: after the pacing wait (0 = not stamped)
  uint64_t swap_begin;  // mark 2
  uint64_t swap_end;    // mark 3
  uint64_t frame;       // the frame number the slot belongs to
};

enum { LATENCY_RING_SIZE = 4096 };

void latency_ring_frame_begin(void);
void latency_ring_mark(int mark);
void latency_ring_restamp_input(void);
void latency_ring_set_backend(const char* name);
void latency_ring_set_present_mode(int mode);
int latency_ring_summary_json(char* buf, int size, int window);
int latency_ring_dump_json(char* buf, int size, int count);

// Tests only: replace the host clock (null restores the monotonic clock).
void latency_ring_set_clock(uint64_t (*now)(void), uint64_t frequency);
// Tests only: forget every frame.
void latency_ring_reset(void);
