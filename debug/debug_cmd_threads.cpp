#include "debug/debug_server_internal.h"
#include "debug/debug_trace_util.h"

const DebugCommand g_debug_thread_commands[] = {{nullptr, nullptr}};
int debug_freeze_dump_thread_trace(int fd, uint32_t) { FdOut o(fd); o.put("[]"); o.flush(); return o.written(); }
int debug_freeze_dump_restore_trace(int fd, uint32_t) { FdOut o(fd); o.put("[]"); o.flush(); return o.written(); }
