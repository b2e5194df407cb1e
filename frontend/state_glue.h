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
// Sampled host stack use as a JSON object; its length (always positive when it fits).
int stack_profile_json(char* buf, int size);
// Software presents slower than 250 ms, and whether vertical sync was switched off for them.
extern uint32_t g_present_slow_count;
extern int g_present_vsync_disabled;
void present_slow_counters(uint32_t* slow_count, int* vsync_disabled);
