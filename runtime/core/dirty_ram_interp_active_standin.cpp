// Stand-in until the interpreter exists: it never runs.
#include "runtime/core/dirty_ram_interp.h"

int dirty_ram_interp_is_active(void) { return 0; }
