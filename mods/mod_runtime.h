#pragma once
// Mod runtime: hooks the rest of the runtime calls.
#include <cstdint>
#include <string>

// Disc patch hook: changes a sector just read in place when an active mod plan
// patches it. kind 0 = 2048 bytes of user data, 1 = the whole 2352-byte sector.
int mod_runtime_patch_disc_sector(uint32_t lba, int kind, uint8_t* buffer, int length);
// First dispatch of the game's entry point: verify and apply the plan's guarded writes once.
void mod_runtime_on_dispatch(uint32_t pc);
// Calls every function-entry plugin registered for pc with the guest registers.
void psx_mod_function_entry(uint32_t* regs, uint32_t pc);

// Start-up: the catalogue, the committed plan, the derived disc, the plugins.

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
