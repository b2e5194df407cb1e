#pragma once
// The front-end settings a mod plugin may change, as the mods see them: the
// front end checks each value (1 accepted; 0 refused with its line, nothing
// stored). The front end sits above the mods, so it fills the table at
// start-up (frontend_install_hooks); until then every call refuses.
struct ModFrontendView {
  int (*mod_set_disc_speed)(unsigned divisor, unsigned instant_budget);
  int (*mod_set_load_acceleration)(unsigned multiplier, unsigned release_frames);
  int (*mod_set_bezel_artwork)(const char* path);
};

extern ModFrontendView g_mod_frontend_view;

// Every call back to its quiet default (tests).
void mod_frontend_view_reset(void);
