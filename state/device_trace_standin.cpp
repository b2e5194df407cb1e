// Stand-in until the device trace exists: never armed.
#include "state/device_trace.h"

void device_trace_note(int, uint32_t) {}
