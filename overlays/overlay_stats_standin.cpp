// Stand-in until the code provider and the capture exist: no provider work,
// no capture. The loader's counters are in overlay_diag.cpp.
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
