// Stand-in until the SPU exists: registers read 0, writes are dropped.
#include "runtime/devices/spu.h"

uint32_t spu_read(uint32_t) { return 0; }
void spu_write(uint32_t, uint32_t) {}
