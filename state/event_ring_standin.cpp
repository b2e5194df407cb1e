// Stand-in until the event ring exists: events are not kept.
#include "state/event_ring.h"

void event_ring_record(int, int) {}
void event_ring_record_aux(int, int, uint32_t) {}
