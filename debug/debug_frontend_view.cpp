#include "debug/debug_frontend_view.h"

namespace {

const DebugFrontendView kQuiet = {
    .present_ring_total = []() -> uint64_t { return 0; },
    .present_ring_get = [](uint64_t, PresentRingRecord*) { return 0; },
    .present_shot_request = [](const char*) { return 0; },
    .present_shot_seq = []() -> uint32_t { return 0; },
    .present_shot_ok = [] { return 0; },
    .video_get_scanlines =
        [](float* strength) {
          if (strength) *strength = 0.0f;
          return 0;
        },
    .video_set_scanlines = [](int, float) { return 0; },
    .fmv_config =
        [](int* auto_skip, int* total_table, int* movie_id, int* no_xa_hold, const char** config_path) {
          if (auto_skip) *auto_skip = 0;
          if (total_table) *total_table = 0;
          if (movie_id) *movie_id = 0;
          if (no_xa_hold) *no_xa_hold = 0;
          if (config_path) *config_path = "(null)";
        },
    .load_transition_total = []() -> uint64_t { return 0; },
    .load_transition_get = [](uint64_t, LoadTransitionView*) { return 0; },
    .turbo_loads_switch =
        [](int, uint64_t* frames) {
          if (frames) *frames = 0;
          return 0;
        },
    .turbo_audio_sink_switch =
        [](int, int* active, uint64_t* frames) {
          if (active) *active = 0;
          if (frames) *frames = 0;
          return 0;
        },
    .audio_out_stats =
        [](double* fill, double* target, uint64_t* underruns, uint64_t* drops, double* correction, int32_t* legacy,
           int32_t* rate) {
          if (fill) *fill = 0;
          if (target) *target = 0;
          if (underruns) *underruns = 0;
          if (drops) *drops = 0;
          if (correction) *correction = 0;
          if (legacy) *legacy = 0;
          if (rate) *rate = 0;
          return 0;
        },
    .ws_native_wide_switch = [](int) { return 0; },
};

}  // namespace

DebugFrontendView g_debug_frontend_view = kQuiet;

void debug_frontend_view_reset(void) { g_debug_frontend_view = kQuiet; }
