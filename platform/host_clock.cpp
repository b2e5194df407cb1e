#include "platform/host_clock.h"

#include <errno.h>
#include <time.h>

namespace {

constexpr uint64_t kNanosPerSecond = 1000000000ull;

// Sleeps until `nanos` from now on the monotonic clock. The deadline is
// absolute, so a signal (EINTR) only makes the loop wait for the rest.
void sleep_nanos(uint64_t nanos) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const uint64_t total = uint64_t(deadline.tv_nsec) + nanos % kNanosPerSecond;
  deadline.tv_sec += time_t(nanos / kNanosPerSecond + total / kNanosPerSecond);
  deadline.tv_nsec = long(total % kNanosPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace

uint64_t psx_host_mono_ms(void) { return psx_host_perf_counter() / 1000000u; }

uint64_t psx_host_perf_counter(void) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * kNanosPerSecond + uint64_t(ts.tv_nsec);
}

uint64_t psx_host_perf_frequency(void) { return kNanosPerSecond; }

void psx_host_sleep_ms(uint32_t milliseconds) {
  if (milliseconds == 0) return;
  if (milliseconds > 1000000) milliseconds = 1000000;
  sleep_nanos(uint64_t(milliseconds) * 1000000u);
}

void psx_host_sleep_micros(uint32_t microseconds) {
  if (microseconds == 0) return;
  sleep_nanos(uint64_t(microseconds) * 1000u);
}
