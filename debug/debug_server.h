#pragma once
// Debug-server hooks the execution core calls. The server is never started in
// this build: the hooks do nothing.
#include <cstdint>

#include "runtime/core/cpu_state.h"

void debug_server_trace_mmio_read(uint32_t address, uint32_t value, uint32_t width);
void debug_server_trace_mmio_write(uint32_t address, uint32_t value, uint32_t width);
void debug_server_trace_write_check(uint32_t address, uint32_t old_value, uint32_t new_value, uint32_t width);
void debug_server_trace_ram_read_watch(uint32_t offset, uint32_t value);
extern int g_ram_read_watch_active;
// The CPU context published at start-up; may be null.
extern CPUState* debug_cpu_ptr;
void debug_server_set_cpu(CPUState* ctx);
// Stops the server's thread and sockets (nothing runs in this build).
void debug_server_shutdown(void);
