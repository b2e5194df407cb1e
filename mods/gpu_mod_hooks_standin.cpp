// Nothing left here: text_xlate_vram_upload is in text_xlate_status.cpp and
// mod_runtime_on_vblank in mod_plugin_api.cpp.
#include "mods/gpu_mod_hooks.h"
