#pragma once
// The mod runtime as start-up uses it: the catalogue, the committed plan of
// patches, the derived disc and the plugins' activation.
#include <string>

namespace TessarinV4 {
bool mod_runtime_initialize(const std::string& mods_dir, const std::string& game_id, unsigned entry_pc,
                            const std::string& exe_path, std::string& error);
bool mod_runtime_commit(const std::string& disc_path, std::string& error);
bool mod_runtime_clear_for_netplay(std::string& error);
// The derived disc of the active plan; empty when there is none.
std::string mod_runtime_effective_disc_path();
}  // namespace TessarinV4

void mod_runtime_activate_plugins(void);
void mod_runtime_enable_disc_patches(void);
void mod_runtime_on_savestate_loaded(void);
