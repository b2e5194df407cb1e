// Stand-in until the text translation exists: no translation table is
// loaded. mod_runtime_on_vblank is in mod_plugin_api.cpp.
#include "mods/gpu_mod_hooks.h"

void text_xlate_vram_upload(int, int, int, int) {}
