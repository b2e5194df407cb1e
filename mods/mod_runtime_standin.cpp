// Stand-in until the mod runtime exists: no plan is active, no plugin registers.
#include "mods/mod_runtime.h"

void mod_runtime_on_dispatch(uint32_t) {}
void psx_mod_function_entry(uint32_t*, uint32_t) {}
