// Stand-in until load turbo and movie skipping exist: loads run at the
// normal pace and every frame is presented.
#include "frontend/load_turbo.h"

bool load_turbo_frame_update(void) { return false; }
void movie_skip_frame_update(void) {}
bool load_turbo_skip_present(bool*) { return false; }
