#pragma once
// The front end as save states, the self-check, the run report, the freeze
// watchdog and the debug server see it. The front end sits above them, so it
// fills the table at start-up (frontend_install_hooks); until then every call
// is quiet.
#include <cstdint>

struct StateFrontendView {
  // Save-state outcomes (is_load, slot, ok) and the re-synchronisation after
  // a slot load or a self-check snapshot load.
  void (*savestate_notify)(int is_load, int slot, int ok);
  void (*savestate_loaded)(void);
  void (*rb_snap_loaded)(void);
  // Host stack use as a JSON object; its length.
  int (*stack_profile_json)(char* buf, int size);
  // Software presents slower than 250 ms, and whether vsync was dropped for them.
  void (*present_slow_counters)(uint32_t* slow_count, int* vsync_disabled);
};

extern StateFrontendView g_state_frontend_view;

// Every call back to its quiet default (tests).
void state_frontend_view_reset(void);
