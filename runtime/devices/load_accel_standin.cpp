// Stand-in until load acceleration exists: the shortcut never activates.
#include "runtime/devices/load_accel.h"

int psx_vsync_query_hle_try(CPUState*, uint32_t) { return 0; }
