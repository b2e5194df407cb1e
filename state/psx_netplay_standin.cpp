// Stand-in until the netplay interfaces exist: no session ever runs.
#include "state/psx_netplay.h"

int psx_netplay_active(void) { return 0; }
