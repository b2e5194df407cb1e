// Stand-in until the MDEC exists: registers read 0, writes are dropped.
#include "runtime/geometry/mdec.h"

uint32_t mdec_read(uint32_t) { return 0; }
void mdec_write(uint32_t, uint32_t) {}
