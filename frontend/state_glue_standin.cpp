// Stand-in until the front end's save-state messages exist: no on-screen
// message and nothing to re-synchronise.
#include "frontend/state_glue.h"

void psx_frontend_on_savestate_notify(int, int, int) {}
void psx_frontend_on_savestate_loaded(void) {}
void psx_frontend_on_rb_snap_loaded(void) {}
