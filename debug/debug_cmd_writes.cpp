#include "debug/debug_server_internal.h"
#include "debug/debug_trace_util.h"

const DebugCommand g_debug_write_commands[] = {{nullptr, nullptr}};
void debug_write_trace_start(void) {}
int debug_freeze_dump_wtrace(int fd, uint32_t) { FdOut o(fd); o.put("[]"); o.flush(); return o.written(); }
int debug_freeze_dump_wtrace_all(int fd, uint32_t) { FdOut o(fd); o.put("[]"); o.flush(); return o.written(); }
