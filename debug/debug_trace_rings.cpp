// Server start for the tracing families: from here on their rings may be
// mapped (on first use), and each family loads its start-up settings.
#include "debug/debug_trace_rings.h"

#include <atomic>

#include "debug/debug_trace_util.h"

void debug_watch_start(void);
void debug_write_trace_start(void);
void debug_probe_start(void);
void debug_functions_start(void);

namespace {
std::atomic<bool> s_started{false};
}

bool debug_trace_started(void) { return s_started.load(std::memory_order_acquire); }

void debug_trace_start(void) {
  s_started.store(true, std::memory_order_release);
  debug_watch_start();
  debug_write_trace_start();
  debug_probe_start();
  debug_functions_start();
}
