#include "state/state_debug_view.h"

namespace {

const StateDebugView kQuiet = {
    .unknown_dispatch_seq = []() -> uint64_t { return 0; },
    .unknown_dispatch_get =
        [](UnknownDispatchEntry* out, uint32_t) {
          if (out) *out = UnknownDispatchEntry{};
        },
    .debug_freeze_export = [](int, int, int) { return 0; },
    .debug_ce_profile_json = [](char*, int) { return 0; },
    .debug_tcp_counters =
        [](uint64_t* stall, uint32_t* drops) {
          if (stall) *stall = 0;
          if (drops) *drops = 0;
        },
};

}  // namespace

StateDebugView g_state_debug_view = kQuiet;

void state_debug_view_reset(void) { g_state_debug_view = kQuiet; }
