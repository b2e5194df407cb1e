#include "overlays/overlay_hooks.h"

#include "overlays/overlay_bootstrap.h"
#include "overlays/overlay_loader.h"
#include "runtime/core/hooks.h"
#include "state/state_overlay_view.h"

void overlays_install_hooks(void) {
  PsxHooks& h = g_psx_hooks;
  h.overlay_note_code_write = overlay_loader_note_code_write;
  h.overlay_active_write_check = overlay_loader_active_write_check;
  h.overlay_shadow_scheduler_escape_fixup = overlay_loader_shadow_scheduler_escape_fixup;
  h.overlay_shadow_escape_fixup = overlay_loader_shadow_escape_fixup;
  h.overlay_shadow_native_thread_switch_bail = overlay_loader_shadow_native_thread_switch_bail;
  h.overlay_resync_validation_after_restore = overlay_loader_resync_validation_after_restore;
  h.overlay_rewatch_after_reset = overlay_loader_rewatch_after_reset;
  h.overlay_dispatch = overlay_loader_dispatch;
  h.overlay_is_candidate = overlay_loader_is_candidate;
  h.overlay_call_native = overlay_loader_call_native;
  h.overlay_fp_log = overlay_fp_log;
  h.overlay_capture_before_dma = overlay_capture_before_dma;
  h.overlay_capture_on_dma = overlay_capture_on_dma;
  // The loader as the self-check, the event ring and the run report see it.
  StateOverlayView& v = g_state_overlay_view;
  v.overlay_get_inprogress = overlay_loader_get_inprogress;
  v.overlay_set_load_freeze = overlay_loader_set_load_freeze;
  v.overlay_load_frozen = overlay_loader_load_frozen;
  v.overlay_registered_count = overlay_loader_registered_count;
  v.overlay_clear_lazy_miss = overlay_loader_clear_lazy_miss;
  v.overlay_report = overlay_loader_report;
  v.autocompile_degraded_reason = autocompile_degraded_reason;
}
