#include "runtime/devices/card_read_summary.h"

#include <cstring>

#include "runtime/devices/sio_core_link.h"

namespace {
CardReadSummaryRecord s_records[kCardReadSummaryCap];
uint32_t s_count;
uint64_t s_seq;
}  // namespace

void card_read_summary_record(int slot, uint8_t cmd, uint16_t sector, uint8_t checksum,
                              int32_t data_idx, const uint8_t* data) {
  if (s_count >= kCardReadSummaryCap) return;  // full until reset
  CardReadSummaryRecord& r = s_records[s_count];
  std::memset(&r, 0, sizeof(r));
  r.seq = s_seq++;
  r.cycle = psx_get_cycle_count();
  r.func = g_debug_current_func_addr;
  r.last_store_pc = g_debug_last_store_pc;
  r.sector = sector;
  r.slot = static_cast<uint8_t>(slot);
  r.cmd = cmd;
  r.checksum = checksum;
  r.data_idx = static_cast<uint8_t>(data_idx);
  r.dest = 0;
  if (data) std::memcpy(r.first_bytes, data, sizeof(r.first_bytes));
  s_count += 1;
}

uint32_t card_read_summary_get(const CardReadSummaryRecord** records) {
  if (records) *records = s_records;
  return s_count;
}

void card_read_summary_reset() {
  std::memset(s_records, 0, sizeof(s_records));
  s_count = 0;
  s_seq = 0;
}

void card_read_summary_set_dest(uint32_t dest) {
  if (s_count > 0) s_records[s_count - 1].dest = dest;
}
