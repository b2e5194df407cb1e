// Stand-in until the debug server exists: the guest is never paused.
#include "debug/debug_server.h"

void debug_server_wait_if_paused(void) {}
