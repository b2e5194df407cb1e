#pragma once
#include <cstdint>

// Host frame counter: reset when a run starts, +1 per emulated vertical blank.
extern uint64_t s_frame_count;
// The per-vblank host frame the GPU calls (events, pads, audio, presentation).
void sdl_vblank_present(void);
