#pragma once
// Registers the native-overlay loader's and capture's functions in the
// runtime's upward slots (runtime/core/hooks.h), and the loader's view for the
// save-state layer (state/state_overlay_view.h). Start-up calls it before the
// machine runs.
void overlays_install_hooks(void);
