#pragma once
// The front end as the debug server sees it: the present ring, the
// present-time screenshot mailbox, the scanline effect, the movie-skip
// settings, the load transitions and the switches the server reads and flips.
// The front end sits above the debug server, so it fills the table at
// start-up (frontend_install_hooks); until then every call is quiet.
#include <cstdint>

#include "debug/present_record.h"

// One record of the front end's load-transition ring as the debug server lists it.
struct LoadTransitionView {
  uint32_t frame, host_ms;
  uint16_t load_run;
  uint8_t read, load, turbo;
};

struct DebugFrontendView {
  uint64_t (*present_ring_total)(void);
  int (*present_ring_get)(uint64_t seq, PresentRingRecord* out);
  int (*present_shot_request)(const char* path);
  uint32_t (*present_shot_seq)(void);
  int (*present_shot_ok)(void);
  int (*video_get_scanlines)(float* strength);
  int (*video_set_scanlines)(int on, float strength);
  void (*fmv_config)(int* auto_skip, int* total_table, int* movie_id, int* no_xa_hold, const char** config_path);
  // A switch argument of 0 or 1 sets it, anything else leaves it; each
  // returns the switch as it now stands.
  uint64_t (*load_transition_total)(void);
  int (*load_transition_get)(uint64_t seq, LoadTransitionView* out);
  int (*turbo_loads_switch)(int on, uint64_t* turbo_frames);
  int (*turbo_audio_sink_switch)(int on, int* active, uint64_t* discarded_frames);
  int (*audio_out_stats)(double* fill_ms, double* target_ms, uint64_t* underruns, uint64_t* overflow_drops,
                         double* correction, int32_t* legacy, int32_t* host_rate);
  int (*ws_native_wide_switch)(int on);
};

extern DebugFrontendView g_debug_frontend_view;

// Every call back to its quiet default (tests).
void debug_frontend_view_reset(void);
