// Stand-in until the front end's host clock exists.
#include <time.h>

#include "frontend/host_time.h"

uint64_t psx_host_mono_ms(void) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}
