#pragma once
// The host frame: once per emulated vertical blank the GPU calls
// sdl_vblank_present on the main thread, inside the guest's dispatcher. It
// handles window and keyboard events and hotkeys, samples the pads, drives
// rumble, pumps audio, paces the frame to the display, runs the mods' frame
// hooks and presents the picture; then guest execution resumes.
#include <cstdint>

#include "runtime/core/hooks.h"

struct HostFrameResult {
  int32_t netplay_active;  // netplay was active this frame
  int32_t skipped;         // the frame ended without presenting
  int32_t admit_flags;     // for the netplay admit loop (always -1)
};

// The vblank callback: the frame, then a self-check load queued during it.
void sdl_vblank_present(void);
void sdl_vblank_present_body(HostFrameResult* result);
// Hands the ports' motor values to the players' controllers (once per frame).
void host_frame_rumble_step(void);
// Ends the program as closing the window does, the exit origin named: the
// runtime's teardown (memory cards, the overlay capture store, audio,
// controllers, the debug server), the renderers, the window and SDL, then the
// run's exit status. The debug server's "quit" ends the program this way.
[[noreturn]] void host_quit(const char* exit_origin);
// The frame-rate readout starts a new measurement (after a state load).
void host_frame_reset_readout(void);
// The per-run state back to its start: the readout, fast forward, the pacer.
void host_frame_reset_run_state(void);

// Fast forward while Turbo is held: the multiplier from PSX_FAST_FORWARD_SPEED's
// text (unset or empty 4, "max"/"MAX"/"0" uncapped (-1), 2-16 as given, else 4),
// and whether a frame of the hold is presented (every second one up to 4x,
// every fourth above or uncapped; the hold's first frame is skipped).
int fast_forward_multiplier_for(const char* text);
bool fast_forward_frame_presented(int multiplier, int* skip_counter);
