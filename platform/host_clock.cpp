#include "platform/host_clock.h"

#include <time.h>

#include <chrono>
#include <thread>

uint64_t psx_host_mono_ms(void) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

void psx_host_sleep_ms(uint32_t milliseconds) {
  if (milliseconds == 0) return;
  if (milliseconds > 1000000) milliseconds = 1000000;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
