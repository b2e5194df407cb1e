#pragma once
// The present schedule of one guest frame interval, which the OpenGL presenter
// keeps and the front end's frame interpolation fills (through the hooks).
#include <cstdint>

struct FrameInterpSchedule {
  uint64_t interval_start;   // counter value where the guest frame interval began
  uint64_t interval_len;     // its length in counter ticks
  uint64_t next_deadline;    // next present deadline
  uint64_t present_step;     // ticks between presents
  uint32_t presents_done;
  uint32_t active;
};
static_assert(sizeof(FrameInterpSchedule) == 40, "schedule record is 40 bytes");
