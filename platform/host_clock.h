#pragma once
// The host's monotonic clock, its high-resolution counter and sleeps, as the
// front end's pacing, the disc drive's rate probes and the diagnostics read
// them. Everything here is CLOCK_MONOTONIC.
#include <cstdint>

// Milliseconds of a monotonic clock (arbitrary origin).
uint64_t psx_host_mono_ms(void);
// The performance counter: CLOCK_MONOTONIC in nanoseconds, and its frequency
// (ticks per second, 1,000,000,000).
uint64_t psx_host_perf_counter(void);
uint64_t psx_host_perf_frequency(void);
// Sleeps at least `milliseconds` (capped at 1,000 s); 0 returns at once. A
// signal that interrupts the sleep does not shorten it.
void psx_host_sleep_ms(uint32_t milliseconds);
// The same in microseconds (not capped).
void psx_host_sleep_micros(uint32_t microseconds);
