#pragma once
// Debug-server hooks the execution core calls. The server is never started in
// this build: the hooks do nothing.
#include <cstdint>

#include "runtime/core/cpu_state.h"
#include "runtime/core/hooks.h"

void debug_server_trace_mmio_read(uint32_t address, uint32_t value, uint32_t width);
void debug_server_trace_mmio_write(uint32_t address, uint32_t value, uint32_t width);
void debug_server_trace_write_check(uint32_t address, uint32_t old_value, uint32_t new_value, uint32_t width);
void debug_server_trace_ram_read_watch(uint32_t offset, uint32_t value);
// The arm flags g_ram_read_watch_active and g_debug_write_check_active and the
// published context debug_cpu_ptr are in runtime/core/hooks.h.
void debug_server_set_cpu(CPUState* ctx);
// Runs one pending debug request; returns at once when the server never started.
void debug_server_poll(void);
// Dispatch hook of the BIOS table path.
void debug_server_trace_dispatch(uint32_t key);
// Thread-event and restore-event trace hooks.
void debug_server_log_thread_event(int kind, CPUState* ctx, uint32_t from_tcb, uint32_t to_tcb, uint32_t pc);
void debug_server_log_restore_event(int kind, uint32_t pc, int code);
// Failed dispatch targets: a 65536-entry ring and a 1024-slot count table.
void psx_unknown_dispatch_record(uint32_t pc, uint32_t key, uint32_t ra, uint32_t a0, uint32_t a1);
// The debug server's dispatch ring (empty in this build).
uint32_t crash_trace_dispatch_seq_get(void);
uint32_t crash_trace_dispatch_ring_get(uint16_t index);
// The failed-dispatch ring: records so far, and one record (index modulo 65536).
uint64_t crash_trace_unknown_seq_get(void);
void crash_trace_unknown_get(UnknownDispatchEntry* out, uint32_t index);
// Freeze-dump exporters: one ring's newest `count` entries as a JSON array
// written to the descriptor with write(2) only; the bytes written ("[]" for
// an empty ring).
int debug_server_freeze_dump_json(int ring, int fd, int count);
// The compiled-code profile object (a fixed object in this build); its length.
int ce_profile_json(char* buf, int size);
// Milliseconds spent blocked in socket sends, and clients dropped (0 in this build).
void debug_server_get_tcp_counters(uint64_t* send_stall_ms, uint32_t* clients_dropped);
// Blocks while a debug client has paused the guest; returns at once otherwise.
void debug_server_wait_if_paused(void);
// Stops the server's thread and sockets (nothing runs in this build).
void debug_server_shutdown(void);
