// Stand-in until the mod runtime and text translation exist: no plan is
// active and no translation table is loaded.
#include "mods/gpu_mod_hooks.h"

void text_xlate_vram_upload(int, int, int, int) {}
void mod_runtime_on_vblank() {}
