#pragma once
#include <cstdint>

#include "runtime/core/cpu_state.h"

// Nonzero while a self-check replay phase runs.
int psx_selfcheck_enabled(void);
// Self-check safe-point poll at a dispatchable PC.
void psx_selfcheck_poll(CPUState* ctx, uint32_t pc);
