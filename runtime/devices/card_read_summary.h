#pragma once
// The first completed memory-card read commands (32 of them), for diagnostics.
#include <cstdint>

struct CardReadSummaryRecord {
  uint64_t seq;
  uint64_t cycle;
  uint32_t func;
  uint32_t last_store_pc;
  uint16_t sector;
  uint8_t slot, cmd, checksum, data_idx;
  uint32_t dest;  // 0 unless set
  uint8_t first_bytes[16];
};

constexpr int kCardReadSummaryCap = 32;

void card_read_summary_record(int slot, uint8_t cmd, uint16_t sector, uint8_t checksum,
                              int32_t data_idx, const uint8_t* data);
// The records; returns how many are stored.
uint32_t card_read_summary_get(const CardReadSummaryRecord** records);
void card_read_summary_reset();
void card_read_summary_set_dest(uint32_t dest);
