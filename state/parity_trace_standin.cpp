// Stand-in until the parity trace exists: nothing is watched or recorded.
#include "state/parity_trace.h"

void parity_trace_note_write(uint32_t, uint32_t, uint32_t) {}
int parity_trace_is_armed(void) { return 0; }
void parity_trace_record(int, uint32_t, uint32_t, uint32_t, uint32_t, ParityReadFn, CPUState*) {}
