#include "state/state_frontend_view.h"

namespace {

const StateFrontendView kQuiet = {
    .savestate_notify = [](int, int, int) {},
    .savestate_loaded = [] {},
    .rb_snap_loaded = [] {},
    .stack_profile_json = [](char*, int) { return 0; },
    .present_slow_counters =
        [](uint32_t* slow, int* disabled) {
          if (slow) *slow = 0;
          if (disabled) *disabled = 0;
        },
};

}  // namespace

StateFrontendView g_state_frontend_view = kQuiet;

void state_frontend_view_reset(void) { g_state_frontend_view = kQuiet; }
