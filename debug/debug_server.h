#pragma once
// The debug server: a loopback TCP service (one request line per connection,
// one JSON reply) whose commands run on the emulation thread inside
// debug_server_poll, and the hooks and crash-trace records the rest of the
// program calls whether or not it runs.
#include <cstdint>
#include <filesystem>

#include "runtime/core/cpu_state.h"
#include "runtime/core/hooks.h"
#include "state/state_debug_view.h"

void debug_server_trace_mmio_read(uint32_t address, uint32_t value, uint32_t width);
void debug_server_trace_mmio_write(uint32_t address, uint32_t value, uint32_t width);
void debug_server_trace_write_check(uint32_t address, uint32_t old_value, uint32_t new_value, uint32_t width);
void debug_server_trace_ram_read_watch(uint32_t offset, uint32_t value);
// The arm flag g_ram_read_watch_active and the published context debug_cpu_ptr
// are in runtime/core/hooks.h; the write check's arm bit is the store path's
// PSX_STORE_ARM_WRITE_CHECK (runtime/core/memory.h).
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
// The newest `count` frame-history records as a JSON array, written with
// write(2) only; the bytes written ("[]" when nothing was recorded).
int debug_server_freeze_dump_frame_history_json(int fd, int count);
// The FMV-quiet flag: while set, the frame recorder only counts frames and the
// watchpoint check returns at once. Setting it is refused (0) when
// PSX_DEBUG_FMV_QUIET is off; the new flag is returned.
int debug_server_set_fmv_quiet(int on);
int debug_server_fmv_quiet(void);
// The compiled-code profile object (a fixed object in this build); its length.
int ce_profile_json(char* buf, int size);
// Milliseconds spent blocked in socket sends, and clients dropped (0 in this build).
void debug_server_get_tcp_counters(uint64_t* send_stall_ms, uint32_t* clients_dropped);
// Blocks while a debug client has paused the guest; returns at once otherwise.
void debug_server_wait_if_paused(void);
// Stops the server's thread and sockets; safe when it never started.
void debug_server_shutdown(void);
// How the "quit" command ends the program once its reply is out: the front end
// registers its own orderly end (the runtime's teardown, then the exit status);
// without one the server stops and the process exits with status 0.
void debug_server_set_quit_handler(void (*quit)(void));

// Starts listening on 127.0.0.1:port (0 or less keeps the current port, 4370
// at first). A failed bind leaves it not listening with the error kept.
void debug_server_init(int port);
// Listening flag, port and last socket error; each pointer may be null.
void debug_server_get_status(int* listening, int* port, int* error);
int debug_server_is_connected(void);
uint64_t debug_server_get_tcp_stall_ms(void);
uint64_t debug_server_get_tcp_drops(void);

// Records the current frame into the frame history.
void debug_server_record_frame(void);

// Injected input, consumed once per pad sample: the button word or -1.
int debug_server_get_input_override(void);
// The injected stick bytes (lx, ly, rx, ry from the low byte up); 0 when none.
int debug_server_get_axis_override(uint32_t* out);

// 1 while a debug client has turbo switched on (the front end's view).
int debug_server_turbo_enabled(void);

// The folder files written on request go below (the working folder unless set).
void debug_server_set_output_dir(const std::filesystem::path& dir);

// Test seam: how long the connection thread waits for the emulation thread
// (timeouts x tick_ms; 30 x 1,000 normally) and the receive deadline of a
// request line (5,000 ms normally). Values of 0 or less restore the defaults.
void debug_server_set_wait_for_tests(int timeouts, int tick_ms, int line_deadline_ms);
