#pragma once
#include <cstdint>

#include "runtime/core/hooks.h"

// The per-vblank host frame the GPU calls (events, pads, audio, presentation).
void sdl_vblank_present(void);
