// Stand-in until the parity trace exists: nothing is watched.
#include "state/parity_trace.h"

void parity_trace_note_write(uint32_t, uint32_t, uint32_t) {}
