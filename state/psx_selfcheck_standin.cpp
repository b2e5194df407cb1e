// Stand-in until the self-check exists: never running.
#include "state/psx_selfcheck.h"

int psx_selfcheck_enabled(void) { return 0; }
void psx_selfcheck_poll(CPUState*, uint32_t) {}
void psx_selfcheck_init(CPUState*, uint32_t, uint32_t) {}
