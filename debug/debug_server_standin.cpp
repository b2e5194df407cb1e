// Stand-in until the debug server exists: every hook is inactive.
#include "debug/debug_server.h"

int g_ram_read_watch_active = 0;
CPUState* debug_cpu_ptr = nullptr;

void debug_server_trace_mmio_read(uint32_t, uint32_t, uint32_t) {}
void debug_server_trace_mmio_write(uint32_t, uint32_t, uint32_t) {}
void debug_server_trace_write_check(uint32_t, uint32_t, uint32_t, uint32_t) {}
void debug_server_trace_ram_read_watch(uint32_t, uint32_t) {}
void debug_server_set_cpu(CPUState* ctx) { debug_cpu_ptr = ctx; }
void debug_server_shutdown(void) {}
