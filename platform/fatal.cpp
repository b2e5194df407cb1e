#include "platform/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<void (*)(const char*)> s_report{nullptr};
std::atomic<int> s_halting{0};
}  // namespace

void platform_set_fatal_report(void (*write_report)(const char* message)) { s_report.store(write_report); }

void psx_fatal_halt(const char* message) {
  // A report writer that fails fatally itself must not recurse.
  if (s_halting.fetch_add(1) == 0) {
    if (auto write_report = s_report.load()) write_report(message ? message : "");
  }
  std::fprintf(stderr, "tessarin runtime: fatal: %s\n", message ? message : "");
  std::fflush(nullptr);
  std::exit(1);
}
