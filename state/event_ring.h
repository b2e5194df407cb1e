#pragma once
#include <cstdint>

// Event kinds: 1 IRQ_DELIVER, 2 IRQ_GATE, 3 ISTAT_RAISE, 4 ISTAT_CHANGE,
// 5 DMA_KICK, 6 DMA_DONE, 7 MODE, 8 DMA_SCHED, 9 ENQ, 10 DEQ.
void event_ring_record(int kind, int detail);
void event_ring_record_aux(int kind, int detail, uint32_t value);
