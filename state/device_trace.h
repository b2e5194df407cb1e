#pragma once
#include <cstdint>

// Records an interrupt raise (source = line 0-10) when the device trace is armed.
void device_trace_note(int source, uint32_t detail);
