#pragma once
// What the SIO0 files use of the execution core and the run diagnostics.
#include "runtime/core/cpu_state.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
