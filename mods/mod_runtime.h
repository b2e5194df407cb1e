#pragma once
// Mod runtime hooks the dispatcher and the interpreter call.
#include <cstdint>

// First dispatch of the game's entry point: verify and apply the plan's guarded writes once.
void mod_runtime_on_dispatch(uint32_t pc);
// Calls every function-entry plugin registered for pc with the guest registers.
void psx_mod_function_entry(uint32_t* regs, uint32_t pc);
