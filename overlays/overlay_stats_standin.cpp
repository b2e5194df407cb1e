// Stand-in until the overlay loader and capture exist: no provider work, no
// capture, every counter 0.
#include "overlays/overlay_stats.h"

namespace {
const CodeProviderTable s_compiled_only = {"compiled", nullptr};

template <class T>
void zero(T* p) {
  if (p) *p = 0;
}
}  // namespace

const CodeProviderTable* code_provider_active(void) { return &s_compiled_only; }
void overlay_autocapture_tick(void) {}
void overlay_autocapture_get_status(int* enabled, uint32_t* triggers, uint64_t* delta) {
  zero(enabled);
  zero(triggers);
  zero(delta);
}
int overlay_capture_count(void) { return 0; }
void overlay_loader_get_counters(uint32_t* loads, uint32_t* invalidations, uint32_t* unregistered, uint64_t* native,
                                 uint64_t* interp, uint64_t* stale, uint32_t* last_write_pc,
                                 uint32_t* last_write_addr, uint32_t* last_write_size, uint32_t* loaded,
                                 uint32_t* revalidations) {
  zero(loads);
  zero(invalidations);
  zero(unregistered);
  zero(native);
  zero(interp);
  zero(stale);
  zero(last_write_pc);
  zero(last_write_addr);
  zero(last_write_size);
  zero(loaded);
  zero(revalidations);
}
void overlay_loader_get_load_timing(uint64_t* total, uint64_t* max, uint64_t* last) {
  zero(total);
  zero(max);
  zero(last);
}
void overlay_loader_get_shadow_summary(uint64_t* checked, uint64_t* divergences, uint32_t* first) {
  zero(checked);
  zero(divergences);
  zero(first);
}
void overlay_loader_take_hot_native(uint32_t* pc, uint64_t* count) {
  zero(pc);
  zero(count);
}
void overlay_loader_get_ci_skip_diag(uint64_t* unit, uint64_t* suppressed, uint64_t* none, uint64_t* sr,
                                     uint64_t* delivered, uint64_t* entered) {
  zero(unit);
  zero(suppressed);
  zero(none);
  zero(sr);
  zero(delivered);
  zero(entered);
}
