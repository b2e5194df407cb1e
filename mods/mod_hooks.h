#pragma once
// Registers the mod runtime's and text translation's functions in the
// runtime's upward slots (runtime/core/hooks.h). Start-up calls it before the
// machine runs. Also registers the plugins built into the program.
void mods_install_hooks(void);
