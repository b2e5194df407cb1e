#pragma once
// Registers the front end's presentation services (the frame interpolation
// schedule, on-screen images, the screenshot mailbox, the present cadence) in
// the runtime's upward slots (runtime/core/hooks.h), and fills the tables
// through which the lower layers above the runtime call the front end (save
// states and the debug server: state/state_frontend_view.h,
// debug/debug_frontend_view.h; the mods: mods/mod_frontend_view.h).
void frontend_install_hooks(void);

// Every layer's hooks, in layer order: state, overlays, mods, the debug server
// and the front end. Start-up calls it first.
void install_all_hooks(void);
