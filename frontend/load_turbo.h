#pragma once
// Load detection and load turbo, automatic movie skip, as the host frame runs them.

// Detects loads this frame and switches load turbo; true while it runs.
bool load_turbo_frame_update(void);
// The automatic movie skip's per-frame step.
void movie_skip_frame_update(void);
// Present skipping of load turbo and movie skip: true when this frame ends
// without presenting; `paced` is set when a wait already paced the frame.
bool load_turbo_skip_present(bool* paced);
