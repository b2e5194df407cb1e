#pragma once
// The plugins built into the program: fast loading ("psx.fast-loading"), disc
// speed ("psx.cd-speed"), precision geometry ("psx.pgxp") and bezel artwork
// ("psx.bezel"). Each registers an activation callback; mods_install_hooks()
// calls the three registrations.
void psx_register_builtin_speed_plugins();
void psx_register_builtin_pgxp_plugin();
void psx_register_builtin_bezel_plugin();

void builtin_fast_loading_activate();
void builtin_cd_speed_activate();
void builtin_pgxp_activate();
void builtin_bezel_activate();
