#pragma once
#include <cstdint>

#include "runtime/core/cpu_state.h"

// 1 while a netplay session runs; always 0 in this build.
int psx_netplay_active(void);
// Netplay's snapshot safe-point poll (inactive in this build).
void psx_netplay_poll_snap(CPUState* ctx, uint32_t pc);
// Recovery of a top-level dispatch that ended with PC 0: 0 = no recovery.
int psx_netplay_rb_recover_null_pc(CPUState* ctx, uint32_t* out_pc);
