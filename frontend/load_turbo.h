#pragma once
#include <cstdint>
// Load turbo, automatic movie skip and the audio gate around them, as the
// host frame runs them once per vertical blank.

// Detects loads this frame and switches load turbo; true while it runs (the
// disc turbo or the BIOS boot turbo).
bool load_turbo_frame_update(void);
// Frames run in load turbo since start.
extern uint64_t g_turbo_loads_frames;
// The automatic movie skip's per-frame step; true when it skips this frame.
bool movie_skip_frame_update(void);
// Present skipping of load turbo and movie skip: true when this frame ends
// without presenting; `paced` is set when a wait already paced the frame.
bool load_turbo_skip_present(bool* paced);

// The state machines' counters, for the diagnostics and tests.
struct LoadTurboState {
  uint32_t load_run, release_run;
  bool disc_turbo, frame_turbo, movie_skip;
  int fmv_skip_hold;
  int turbo_present_skip, fmv_skip_present_skip;
  bool muted;
  int hangover;
  bool sink_was_active;
};
LoadTurboState load_turbo_state(void);
// Tests: every counter back to its start.
void load_turbo_reset_for_test(void);
