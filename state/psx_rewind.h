#pragma once
#include <cstdint>

#include "runtime/core/cpu_state.h"

// Rewind safe-point poll (inactive in this build).
void psx_rewind_poll(CPUState* ctx, uint32_t pc);
