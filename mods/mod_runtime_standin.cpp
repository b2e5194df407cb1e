// Stand-in until the mod runtime exists: no mod plan is ever active, so no
// sector is changed.
#include "mods/mod_runtime.h"

int mod_runtime_patch_disc_sector(uint32_t, int, uint8_t*, int) { return 0; }
