#pragma once
#include "runtime/core/cpu_state.h"

// When a boot-state capture path is armed, writes a save state to it once.
void boot_state_trigger_capture(CPUState* ctx);
