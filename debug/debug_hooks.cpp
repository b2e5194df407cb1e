#include "debug/debug_hooks.h"

#include "debug/debug_server.h"
#include "runtime/core/hooks.h"
#include "state/state_debug_view.h"

void debug_install_hooks(void) {
  PsxHooks& h = g_psx_hooks;
  h.debug_server_poll = debug_server_poll;
  h.debug_server_wait_if_paused = debug_server_wait_if_paused;
  h.debug_trace_mmio_read = debug_server_trace_mmio_read;
  h.debug_trace_mmio_write = debug_server_trace_mmio_write;
  h.debug_trace_write_check = debug_server_trace_write_check;
  h.debug_trace_ram_read_watch = debug_server_trace_ram_read_watch;
  h.debug_trace_dispatch = debug_server_trace_dispatch;
  h.debug_log_thread_event = debug_server_log_thread_event;
  h.debug_log_restore_event = debug_server_log_restore_event;
  h.unknown_dispatch_record = psx_unknown_dispatch_record;
  h.dispatch_ring_seq = crash_trace_dispatch_seq_get;
  h.dispatch_ring_get = crash_trace_dispatch_ring_get;
  // The server as the run report and the freeze dumps see it.
  StateDebugView& v = g_state_debug_view;
  v.unknown_dispatch_seq = crash_trace_unknown_seq_get;
  v.unknown_dispatch_get = crash_trace_unknown_get;
  v.debug_freeze_export = debug_server_freeze_dump_json;
  v.debug_ce_profile_json = ce_profile_json;
  v.debug_tcp_counters = debug_server_get_tcp_counters;
}
