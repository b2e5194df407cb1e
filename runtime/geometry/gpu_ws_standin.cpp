// Stand-in until the widescreen engine is built: widescreen is off, so no
// primitive belongs to a stretched backdrop.
#include "runtime/geometry/gpu_ws.h"

int psx_ws_prim_in_backdrop() { return 0; }
