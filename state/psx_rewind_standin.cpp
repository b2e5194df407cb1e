// Stand-in: rewind is inactive in this build.
#include "state/psx_rewind.h"

void psx_rewind_poll(CPUState*, uint32_t) {}
