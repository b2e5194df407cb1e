#include "state/state_hooks.h"

#include "runtime/core/hooks.h"
#include "state/boot_state.h"
#include "state/crash_trace.h"
#include "state/device_trace.h"
#include "state/event_ring.h"
#include "state/latency_ring.h"
#include "state/parity_trace.h"
#include "state/psx_netplay.h"
#include "state/psx_netplay_rb.h"
#include "state/psx_rewind.h"
#include "state/psx_selfcheck.h"
#include "state/savestate.h"
#include "state/starvation_ring.h"

void state_install_hooks(void) {
  PsxHooks& h = g_psx_hooks;
  h.savestate_poll = savestate_poll;
  h.netplay_poll_snap = psx_netplay_poll_snap;
  h.selfcheck_poll = psx_selfcheck_poll;
  h.rewind_poll = psx_rewind_poll;
  h.selfcheck_enabled = psx_selfcheck_enabled;
  h.netplay_active = psx_netplay_active;
  h.netplay_is_resimulating = psx_netplay_is_resimulating;
  h.netplay_sim_tick = psx_netplay_sim_tick;
  h.netplay_cd_bisect_active = psx_netplay_cd_bisect_active;
  h.netplay_rb_recover_null_pc = psx_netplay_rb_recover_null_pc;
  h.boot_state_trigger_capture = boot_state_trigger_capture;
  h.crash_trace_dump = psx_crash_trace_dump;
  h.event_ring_record = event_ring_record;
  h.event_ring_record_aux = event_ring_record_aux;
  h.device_trace_note = device_trace_note;
  h.parity_trace_is_armed = parity_trace_is_armed;
  h.parity_trace_record = parity_trace_record;
  h.parity_trace_note_write = parity_trace_note_write;
  h.starvation_watchdog_check = starvation_watchdog_check;
  h.starvation_ring_pc_sample = starvation_ring_pc_sample;
  h.latency_ring_mark = latency_ring_mark;
  h.rewind_overlay_image = psx_rewind_overlay_image;
  h.rewind_slide = psx_rewind_slide;
}
