// Stand-in until boot-state capture exists: never armed.
#include "state/boot_state.h"

void boot_state_trigger_capture(CPUState*) {}
