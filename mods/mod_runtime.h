#pragma once
// Mod runtime: hooks the rest of the runtime calls.
#include <cstdint>

// Disc patch hook: changes a sector just read in place when an active mod plan
// patches it. kind 0 = 2048 bytes of user data, 1 = the whole 2352-byte sector.
int mod_runtime_patch_disc_sector(uint32_t lba, int kind, uint8_t* buffer, int length);
// First dispatch of the game's entry point: verify and apply the plan's guarded writes once.
void mod_runtime_on_dispatch(uint32_t pc);
// Calls every function-entry plugin registered for pc with the guest registers.
void psx_mod_function_entry(uint32_t* regs, uint32_t pc);
