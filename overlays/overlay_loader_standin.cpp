// Stand-in until the overlay loader exists: no library is loaded.
#include "overlays/overlay_loader.h"

void overlay_loader_note_code_write(void) {}
void overlay_loader_active_write_check(uint32_t, uint32_t) {}
void overlay_loader_shadow_scheduler_escape_fixup(void) {}
void overlay_loader_shadow_escape_fixup(uint64_t, uint32_t) {}
int overlay_loader_shadow_native_thread_switch_bail(void) { return 0; }
void overlay_loader_resync_validation_after_restore(void) {}
void overlay_capture_before_dma(uint32_t, uint32_t) {}
void overlay_capture_on_dma(uint32_t, uint32_t, const uint8_t*) {}

namespace {
int s_load_freeze = 0;
}  // namespace

void overlay_loader_set_load_freeze(int on) { s_load_freeze = on ? 1 : 0; }
int overlay_loader_load_frozen(void) { return s_load_freeze; }
int overlay_loader_registered_count(void) { return 0; }
void overlay_loader_clear_lazy_miss(void) {}
void overlay_loader_report(OverlayLoaderReport* out) {
  if (!out) return;
  *out = OverlayLoaderReport{};
  out->load_freeze = s_load_freeze;
}
