// Stand-in until the host frame exists.
#include "frontend/host_frame.h"

uint64_t s_frame_count = 0;
void sdl_vblank_present(void) { ++s_frame_count; }
