#include "mods/mod_hooks.h"

#include "mods/gpu_mod_hooks.h"
#include "mods/mod_builtin_plugins.h"
#include "mods/mod_runtime.h"
#include "mods/text_xlate.h"
#include "runtime/core/hooks.h"

void mods_install_hooks(void) {
  PsxHooks& h = g_psx_hooks;
  h.mod_on_dispatch = mod_runtime_on_dispatch;
  h.mod_function_entry = psx_mod_function_entry;
  h.mod_on_vblank = mod_runtime_on_vblank;
  h.mod_patch_disc_sector = mod_runtime_patch_disc_sector;
  h.text_xlate_on_dispatch = text_xlate_on_dispatch;
  h.text_xlate_vram_upload = text_xlate_vram_upload;
  // Explicit registration: a static constructor in a static library is
  // dropped when nothing references its object. A second call changes nothing.
  psx_register_builtin_speed_plugins();
  psx_register_builtin_pgxp_plugin();
  psx_register_builtin_bezel_plugin();
}
