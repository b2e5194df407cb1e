// Stand-in until native overlay libraries can be loaded: none is, so no
// overlay entry ever matches.
#include "overlays/overlay_loader.h"

int overlay_loader_dispatch(CPUState*, uint32_t) { return 0; }
int overlay_loader_is_candidate(uint32_t) { return 0; }
int overlay_loader_call_native(CPUState*, uint32_t) { return 0; }
