// Stand-in until the overlay cache exists: nothing is prepared or captured.
#include "overlays/overlay_bootstrap.h"

void overlay_bootstrap_run(const OverlayBootstrapConfig&) {}
void autocompile_shutdown(void) {}
const char* autocompile_degraded_reason(void) { return nullptr; }
void overlay_autocapture_shutdown(void) {}
void overlay_capture_wait_pending(void) {}
void overlay_capture_write_json(void) {}
