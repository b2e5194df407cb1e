#include "debug/debug_server_internal.h"
#include "debug/debug_trace_util.h"

const DebugCommand g_debug_bios_call_commands[] = {{nullptr, nullptr}};

