// Stand-in until the debug server exists: every hook is inactive.
#include "debug/debug_server.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

void debug_server_trace_mmio_read(uint32_t, uint32_t, uint32_t) {}
void debug_server_trace_mmio_write(uint32_t, uint32_t, uint32_t) {}
void debug_server_trace_write_check(uint32_t, uint32_t, uint32_t, uint32_t) {}
void debug_server_trace_ram_read_watch(uint32_t, uint32_t) {}
void debug_server_set_cpu(CPUState* ctx) { debug_cpu_ptr = ctx; }
void debug_server_poll(void) {}
void debug_server_trace_dispatch(uint32_t) {}
void debug_server_log_thread_event(int, CPUState*, uint32_t, uint32_t, uint32_t) {}
void debug_server_log_restore_event(int, uint32_t, int) {}
void psx_unknown_dispatch_record(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
uint32_t crash_trace_dispatch_seq_get(void) { return 0; }
uint32_t crash_trace_dispatch_ring_get(uint16_t) { return 0; }
void debug_server_shutdown(void) {}
uint64_t crash_trace_unknown_seq_get(void) { return 0; }
void crash_trace_unknown_get(UnknownDispatchEntry* out, uint32_t) {
  if (out) *out = UnknownDispatchEntry{};
}

int debug_server_freeze_dump_json(int, int fd, int) {
  // Every ring is empty until the debug server records.
  return ::write(fd, "[]", 2) == 2 ? 2 : 0;
}

int ce_profile_json(char* buf, int size) {
  // The compiled-execution profile is always empty in this build.
  if (!buf || size <= 0) return 0;
  const int n = std::snprintf(buf, size_t(size),
                              "{\"cur_frame\":%u,\"cur_entries\":%u,\"cur_max_kb\":%u,\"trip\":{\"frame\":%u,"
                              "\"kb\":%u,\"base\":\"0x%llX\",\"dealloc\":\"0x%llX\",\"sp\":\"0x%llX\"},\"frames\":[",
                              4294967295u, 0u, 0u, 0u, 0u, 0ull, 0ull, 0ull);
  const int m = n >= 0 && n < size ? std::snprintf(buf + n, size_t(size - n), "]}") : 0;
  return n + m;
}

void debug_server_get_tcp_counters(uint64_t* send_stall_ms, uint32_t* clients_dropped) {
  if (send_stall_ms) *send_stall_ms = 0;
  if (clients_dropped) *clients_dropped = 0;
}
