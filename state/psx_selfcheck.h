#pragma once
#include <cstdint>

#include "runtime/core/cpu_state.h"

// Nonzero while a self-check replay phase runs.
int psx_selfcheck_enabled(void);
// Self-check safe-point poll at a dispatchable PC.
void psx_selfcheck_poll(CPUState* ctx, uint32_t pc);
// Binds the self-check to the run's context, BIOS word sum and entry PC.
void psx_selfcheck_init(CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc);
