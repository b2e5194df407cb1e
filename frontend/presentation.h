#pragma once
// Presentation and display cadence: how each guest frame is shown (4:3,
// native wide or stretched), through the OpenGL presenter or the front end's
// SDL software path; whether the driver's vertical sync may pace the frames
// (only when the panel runs within 2% of the guest's rate); the panel probe
// and the pacer's period; and the widescreen projection that follows the
// display aspect.
#include <SDL.h>

#include <cstdint>

#include "runtime/core/display_info.h"

// Cadence state.
extern double g_frame_period_ms;        // the pacer's period
extern double g_guest_frame_period_ms;  // 1000 / 59.94 by default, 20 for PAL
extern double g_host_refresh_hz;        // last probed panel rate, 0 unknown
extern int g_host_refresh_display_idx;  // -2 before the first probe
extern int g_present_vsync_disabled;    // slow presents switched vsync off (never cleared)
extern uint32_t g_present_slow_count;   // software presents over 250 ms
extern int g_netplay_vsync_forced_off;
// The widescreen projection last handed to the geometry subsystem (mode -1:
// none yet) and the adaptive aspect with its widest aspect.
extern int g_ws_projection_mode;
extern int g_ws_adaptive_view, g_ws_adaptive_max_num, g_ws_adaptive_max_den;

// The swap interval to request now: g_video_vsync when the driver may pace, else 0.
int present_effective_swap_interval(void);
// 1 when the driver's vertical sync paces the frames.
int present_vsync_owns_cadence(void);
// Hands the interval to the active presenter(s) and the latency ring.
void apply_present_cadence(void);
// Re-probes the panel (at most once a second on the same display; at once on
// another display or with `probe_now`) and sets the pacer's period. Needs a window.
void refresh_host_display_cadence(int force, int probe_now);
// The probe's decision once the display and its rate are known (rate 0: unknown).
void host_cadence_note_refresh(int display_index, int rate_hz, int force);
// Creates what the software path lacks (renderer, texture, staging buffer): 0
// when ready, -1 on failure.
int ensure_sw_sdl_present(void);
// Stages a 24-bit display frame: width x frame height, black where no rows are.
void depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* buf, int width);
// Hands the projection for the current aspect to the geometry subsystem when it changed.
void refresh_widescreen_projection(void);

// Host-frame steps: the adaptive aspect, the widescreen engagement and the
// present itself (1 when the frame was presented; a blank frame counts).
void adaptive_aspect_step(void);
void widescreen_engagement_step(void);
int present_frame(void);
// The next frame is presented even when unchanged (after a state load).
void presentation_force_next_present(void);
// After a state load: show the next frame whatever the display says, no movie
// cut-over pending, the 24-bit hold and the 60 FPS smoothing restarted.
void presentation_on_savestate_loaded(void);
// After a self-check snapshot load (movie_active: a 24-bit display, a recent
// MDEC decode or a movie stream on the drive).
void presentation_on_snapshot_loaded(bool movie_active);
// The software path shows the last presented frame again with the OSD over it.
void presentation_redraw_held(void);
// The per-run state back to its start (start-up).
void presentation_reset_run_state(void);

// The rules on their own.
// Adaptive aspect of a win_w x win_h window up to max_num:max_den.
void adaptive_aspect_for(int win_w, int win_h, int max_num, int max_den, int* num, int* den);
struct PresentChoice {
  int mode;  // 1 4:3, 2 native wide, 3 stretched
  int output_width, output_height;
  bool shown_43;
};
struct PresentInputs {
  bool ws_engaged, native_43, native_wide_active, wide_supported, native_wide_option;
  int native_wide_extra;
};
PresentChoice present_choose_mode(const GpuDisplayInfo& info, const PresentInputs& in);
// Destination of the software present on a logical_w x (k * 480) canvas.
SDL_Rect sw_present_dest_rect(int logical_w, int k, bool shown_43, int output_height);
