#pragma once
// The call-focus ring: per call, registers, stack words and fields of a guest
// object. Nothing in this build fills it; a writer passes the 50 values in
// reply order (func, ra, pc, frame, sp, ... objea).
#include <cstdint>

struct CallFocusRecord {
  uint64_t seq;
  uint32_t v[50];
};
uint64_t debug_call_focus_append(CallFocusRecord r);
