// Stand-in until save states exist: nothing is configured or ever queued.
#include "state/savestate.h"

void savestate_poll(CPUState*, uint32_t) {}
void savestate_configure(const char*, uint32_t, uint32_t, const char*, uint32_t) {}
void savestate_set_disc_scope(uint32_t) {}
int savestate_request_save(int) { return 0; }
int savestate_request_load(int) { return 0; }
