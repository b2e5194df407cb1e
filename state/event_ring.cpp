// Event ring. The 3 MiB ring is allocated on the first record, so a run that
// never records pays nothing; recording itself never allocates afterwards.
#include "state/event_ring.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fs.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/psx_cycles.h"
#include "state/state_overlay_view.h"

namespace {

EventRingRecord* s_ring;
uint64_t s_seq;

EventRingRecord* ring() {
  if (!s_ring) s_ring = static_cast<EventRingRecord*>(std::calloc(EVENT_RING_SIZE, sizeof(EventRingRecord)));
  return s_ring;
}

int format_record(char* buf, size_t cap, const EventRingRecord& r) {
  return std::snprintf(buf, cap,
                       "{\"seq\":%" PRIu64 ",\"cycle\":%" PRIu64
                       ",\"kind\":\"%s\",\"mode\":\"%s\",\"pc\":\"0x%08X\",\"func\":\"0x%08X\","
                       "\"ovl\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"detail\":%u,\"aux\":\"0x%08X\"}",
                       r.seq, r.cycle, event_ring_kind_str(r.kind), event_ring_mode_str(r.mode), r.store_pc, r.func,
                       r.ovl, r.istat, r.imask, unsigned(r.detail), r.aux);
}

}  // namespace

const char* event_ring_kind_str(int kind) {
  static const char* const names[] = {"NONE",     "IRQ_DELIVER", "IRQ_GATE",  "ISTAT_RAISE", "ISTAT_CHANGE", "DMA_KICK",
                                      "DMA_DONE", "MODE",        "DMA_SCHED", "ENQ",         "DEQ"};
  return (kind >= 1 && kind <= 10) ? names[kind] : "NONE";
}

const char* event_ring_mode_str(int mode) {
  switch (mode) {
    case 1: return "STATIC";
    case 2: return "NATIVE_OVERLAY";
    case 3: return "INTERP";
    default: return "UNKNOWN";
  }
}

void event_ring_record_aux(int kind, int detail, uint32_t value) {
  EventRingRecord* r = ring();
  if (!r) return;
  const uint64_t n = s_seq++;
  EventRingRecord& e = r[n % EVENT_RING_SIZE];
  e.seq = n;
  e.cycle = psx_get_cycle_count();
  e.store_pc = g_debug_last_store_pc;
  e.func = g_debug_current_func_addr;
  e.ovl = g_state_overlay_view.overlay_get_inprogress();
  e.istat = i_stat;
  e.imask = i_mask;
  e.aux = value;
  e.kind = uint16_t(kind);
  e.mode = e.ovl ? 2 : (dirty_ram_interp_is_active() ? 3 : 1);
  e.detail = uint8_t(detail);
}

void event_ring_record(int kind, int detail) { event_ring_record_aux(kind, detail, 0); }

void event_ring_clear(void) {
  s_seq = 0;
  if (s_ring) std::memset(s_ring, 0, sizeof(EventRingRecord) * EVENT_RING_SIZE);
}

uint64_t event_ring_total(void) { return s_seq; }

bool event_ring_get(uint64_t seq, EventRingRecord* out) {
  if (!s_ring || !out || seq >= s_seq || s_seq - seq > EVENT_RING_SIZE) return false;
  *out = s_ring[seq % EVENT_RING_SIZE];
  return true;
}

int event_ring_dump_file(const char* path) {
  const uint64_t total = s_seq;
  const uint64_t first = total > EVENT_RING_SIZE ? total - EVENT_RING_SIZE : 0;
  std::string text = "[";
  char line[512];
  for (uint64_t i = first; i < total; i++) {
    format_record(line, sizeof line, s_ring[i % EVENT_RING_SIZE]);
    if (i != first) text += ",\n";
    text += line;
  }
  text += "]\n";
  // Other tools read the export while the game runs: never leave it half written.
  if (!platform_atomic_replace(path ? path : "event_ring.json", text, false)) return -1;
  return int(total - first);
}

int event_ring_dump_json(char* buf, int size, int count) {
  if (!buf || size <= 0) return 0;
  if (count <= 0) count = 256;
  const uint64_t total = s_seq;
  uint64_t span = uint64_t(count) < total ? uint64_t(count) : total;
  if (span > EVENT_RING_SIZE) span = EVENT_RING_SIZE;
  int n = std::snprintf(buf, size_t(size), "{\"total\":%" PRIu64 ",\"events\":[", total);
  if (n >= size) return size - 1;
  for (uint64_t i = total - span; i < total; i++) {
    if (size - n < 600) break;  // keep room for the record and the closing brackets
    if (i != total - span) buf[n++] = ',';
    n += format_record(buf + n, size_t(size - n), s_ring[i % EVENT_RING_SIZE]);
  }
  n += std::snprintf(buf + n, size_t(size - n), "]}");
  return n;
}
