// Stand-in until the run report exists: the message goes to stderr, then exit 1.
#include "state/crash_trace.h"

#include <cstdio>
#include <cstdlib>

void psx_fatal_halt(const char* message) {
  std::fprintf(stderr, "tessarin runtime: fatal: %s\n", message ? message : "");
  std::fflush(nullptr);
  std::exit(1);
}

void psx_crash_trace_dump(const char*, int) {}
void psx_crash_trace_install_handlers(void) {}
void psx_crash_trace_set_exit_origin(const char*) {}
