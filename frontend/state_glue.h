#pragma once
// What save states and diagnostics ask of the front end (registered in the
// hooks by frontend_install_hooks).
#include <cstdint>

// A slot save or load finished: is_load, the slot (0-11), ok.
void psx_frontend_on_savestate_notify(int is_load, int slot, int ok);
// Re-synchronisation of the front end after a slot load, and after a
// self-check snapshot load.
void psx_frontend_on_savestate_loaded(void);
void psx_frontend_on_rb_snap_loaded(void);
