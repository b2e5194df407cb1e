#include "debug/debug_server_internal.h"
#include "debug/debug_trace_util.h"

const DebugCommand g_debug_probe_commands[] = {{nullptr, nullptr}};
void debug_probe_start(void) {}
