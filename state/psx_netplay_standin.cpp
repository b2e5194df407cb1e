// Stand-in until the netplay interfaces exist: no session ever runs.
#include "state/psx_netplay.h"

int psx_netplay_active(void) { return 0; }
void psx_netplay_poll_snap(CPUState*, uint32_t) {}
int psx_netplay_rb_recover_null_pc(CPUState*, uint32_t*) { return 0; }
