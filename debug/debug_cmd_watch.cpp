#include "debug/debug_server_internal.h"
#include "debug/debug_trace_util.h"

const DebugCommand g_debug_watch_commands[] = {{nullptr, nullptr}};
void debug_watch_start(void) {}
