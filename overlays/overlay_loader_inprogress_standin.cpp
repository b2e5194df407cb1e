// Stand-in until the overlay loader exists: no native call is ever in progress.
#include "overlays/overlay_loader.h"

uint32_t overlay_loader_get_inprogress(void) { return 0; }
