#pragma once
// Event ring: the last 65536 interrupt, DMA and device-event records, always
// recording. Read back only through the exporters (debug server commands).
#include <cstdint>

struct EventRingRecord {
  uint64_t seq;
  uint64_t cycle;     // guest cycle count
  uint32_t store_pc;  // guest PC of the last compiled store
  uint32_t func;      // guest function being executed
  uint32_t ovl;       // native overlay call in progress, 0 when none
  uint32_t istat;
  uint32_t imask;
  uint32_t aux;
  uint16_t kind;
  uint8_t mode;  // 1 static, 2 native overlay, 3 interpreter
  uint8_t detail;
};

enum { EVENT_RING_SIZE = 65536 };

// Event kinds: 1 IRQ_DELIVER, 2 IRQ_GATE, 3 ISTAT_RAISE, 4 ISTAT_CHANGE,
// 5 DMA_KICK, 6 DMA_DONE, 7 MODE, 8 DMA_SCHED, 9 ENQ, 10 DEQ.
void event_ring_record(int kind, int detail);
void event_ring_record_aux(int kind, int detail, uint32_t value);
void event_ring_clear(void);
// Writes the ring as a JSON array to `path` ("event_ring.json" when null);
// returns the number of records written, -1 when the file cannot be written.
int event_ring_dump_file(const char* path);
// Newest `count` records (256 when count <= 0) as JSON; returns the length.
int event_ring_dump_json(char* buf, int size, int count);
// Records written since the last clear.
uint64_t event_ring_total(void);
// Copies the record with sequence number `seq`; false when it was overwritten or never written.
bool event_ring_get(uint64_t seq, EventRingRecord* out);
const char* event_ring_kind_str(int kind);
const char* event_ring_mode_str(int mode);
