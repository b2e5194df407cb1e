// Stand-in until save states exist: nothing is ever queued.
#include "state/savestate.h"

void savestate_poll(CPUState*, uint32_t) {}
