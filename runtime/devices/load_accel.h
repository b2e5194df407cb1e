#pragma once
// Load acceleration hooks the dispatcher calls.
#include <cstdint>

#include "runtime/core/cpu_state.h"

// Nonzero when pc is the configured vertical-blank query routine and the
// shortcut answered the call itself (the compiled function is then not called).
int psx_vsync_query_hle_try(CPUState* ctx, uint32_t pc);
