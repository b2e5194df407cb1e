#pragma once
// Registers the save-state, self-check, netplay, rewind and trace-ring
// functions in the runtime's upward slots (runtime/core/hooks.h), and the run
// report's writer with the fatal stop. Start-up calls it before the machine
// runs.
void state_install_hooks(void);
