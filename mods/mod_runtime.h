#pragma once
// Mod runtime: hooks the rest of the runtime calls.
#include <cstdint>
#include <filesystem>
#include <string>

// Disc patch hook: changes a sector just read in place when an active mod plan
// patches it. kind 0 = 2048 bytes of user data, 1 = the whole 2352-byte sector.
// Returns 1 when a byte of the buffer was written.
int mod_runtime_patch_disc_sector(uint32_t lba, int kind, uint8_t* buffer, int length);
// First dispatch of the game's entry point: verify and apply the plan's guarded writes once.
void mod_runtime_on_dispatch(uint32_t pc);
// Calls every function-entry plugin registered for pc with the guest registers.
void psx_mod_function_entry(uint32_t* regs, uint32_t pc);

// Start-up: the catalogue, the committed plan, the derived disc, the plugins.

namespace TessarinV4 {
// Points the package manager at the mods folder, reads the catalogue and
// the selections and fingerprints the executable image. False: the game
// runs without mods.
bool mod_runtime_initialize(const std::filesystem::path& mods_dir, const std::string& game_id, unsigned entry_pc,
                            const std::filesystem::path& exe_path, std::string& error);
// Resolves the selections against the stock disc and installs the plan
// (derived disc built, selections saved). False: the launch must stop.
bool mod_runtime_commit(const std::filesystem::path& disc_path, std::string& error);
bool mod_runtime_clear_for_netplay(std::string& error);
// The derived disc of the active plan; empty when there is none.
const std::filesystem::path& mod_runtime_effective_disc_path();
// The installed plan's id; empty when none is installed.
const std::string& mod_runtime_fingerprint();
}  // namespace TessarinV4

void mod_runtime_activate_plugins(void);
void mod_runtime_enable_disc_patches(void);
void mod_runtime_on_savestate_loaded(void);
