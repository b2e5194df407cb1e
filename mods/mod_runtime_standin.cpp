// Stand-in until the mod runtime exists: no mod plan is ever active (no sector
// is changed, nothing is applied at dispatch). The plugin calls are in
// mod_plugin_api.cpp.
#include "mods/mod_runtime.h"

int mod_runtime_patch_disc_sector(uint32_t, int, uint8_t*, int) { return 0; }
void mod_runtime_on_dispatch(uint32_t) {}

namespace TessarinV4 {
bool mod_runtime_initialize(const std::string&, const std::string&, unsigned, const std::string&, std::string&) {
  return true;
}
bool mod_runtime_commit(const std::string&, std::string&) { return true; }
bool mod_runtime_clear_for_netplay(std::string&) { return true; }
std::string mod_runtime_effective_disc_path() { return {}; }
}  // namespace TessarinV4

void mod_runtime_enable_disc_patches(void) {}
void mod_runtime_on_savestate_loaded(void) {}
