#pragma once
#include <cstdint>

// Monotonic milliseconds.
uint64_t psx_host_mono_ms(void);
