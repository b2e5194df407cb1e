#pragma once
// Registers the debug server's trace and poll functions in the runtime's
// upward slots (runtime/core/hooks.h), and the server's view for the
// save-state layer (state/state_debug_view.h). Start-up calls it before the
// machine runs.
void debug_install_hooks(void);
