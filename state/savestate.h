#pragma once
#include <cstdint>

#include "runtime/core/cpu_state.h"

// Safe-point poll: performs a pending slot save or load (a load resumes through
// the scheduler's long jump and does not return).
void savestate_poll(CPUState* ctx, uint32_t pc);
