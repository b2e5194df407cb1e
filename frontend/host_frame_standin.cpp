// Stand-in until the host frame exists.
#include "frontend/host_frame.h"

void sdl_vblank_present(void) { ++s_frame_count; }
