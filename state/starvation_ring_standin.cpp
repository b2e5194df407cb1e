// Stand-in until the starvation ring exists (its hooks are empty in this build too).
#include "state/starvation_ring.h"

void starvation_watchdog_check(void) {}
void starvation_ring_pc_sample(void) {}
