#include "state/state_overlay_view.h"

namespace {

const StateOverlayView kQuiet = {
    .overlay_get_inprogress = []() -> uint32_t { return 0; },
    .overlay_set_load_freeze = [](int) {},
    .overlay_load_frozen = [] { return 0; },
    .overlay_registered_count = [] { return 0; },
    .overlay_clear_lazy_miss = [] {},
    .overlay_report =
        [](OverlayLoaderReport* out) {
          if (out) *out = OverlayLoaderReport{};
        },
    .autocompile_degraded_reason = []() -> const char* { return nullptr; },
};

}  // namespace

StateOverlayView g_state_overlay_view = kQuiet;

void state_overlay_view_reset(void) { g_state_overlay_view = kQuiet; }
