#pragma once
// The host's monotonic clock and sleeps, as the front end's pacing, the disc
// drive's rate probes and the diagnostics read them.
#include <cstdint>

// Milliseconds of a monotonic clock (arbitrary origin).
uint64_t psx_host_mono_ms(void);
// Sleeps at least `milliseconds` (capped at 1,000 s); 0 returns at once.
void psx_host_sleep_ms(uint32_t milliseconds);
