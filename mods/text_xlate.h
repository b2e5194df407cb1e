#pragma once
// Text translation's dispatch hook.
#include <cstdint>

#include "runtime/core/cpu_state.h"

void text_xlate_on_dispatch(CPUState* ctx, uint32_t pc);
