// Stand-in until the mod runtime exists: no mod plan is ever active (no sector
// is changed, nothing is applied at dispatch) and no plugin registers.
#include "mods/mod_runtime.h"

int mod_runtime_patch_disc_sector(uint32_t, int, uint8_t*, int) { return 0; }
void mod_runtime_on_dispatch(uint32_t) {}
void psx_mod_function_entry(uint32_t*, uint32_t) {}
