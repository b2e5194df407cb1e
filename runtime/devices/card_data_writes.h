#pragma once
// Follows a card read into guest RAM: the byte the guest last read from the
// port's data register is watched for, and the first later RAM write of it is recorded.
#include <cstdint>

#include "runtime/core/hooks.h"

struct CardDataWriteRecord {
  uint64_t seq;
  uint64_t cycle;
  uint32_t addr;
  uint32_t last_store_pc;
  uint32_t func;
  uint32_t value;
  uint16_t mc_state;
  uint8_t data_idx, size, slot;
};

constexpr uint32_t kCardDataWritesCap = 4096;

void card_data_writes_arm(uint8_t byte, int32_t mc_state, int32_t data_idx, int32_t slot);
// Offered every guest RAM write; 1 when it recorded one.
int card_data_writes_check(uint32_t addr, uint32_t value, uint32_t size);
// The store path's PSX_STORE_ARM_CARD_DATA bit (runtime/core/memory.h) is set while a byte is
// watched for: the memory map offers writes only then.
// Ring, sequence counter and head (each may be null); returns the records held.
uint32_t card_data_writes_get(const CardDataWriteRecord** ring, uint64_t* seq, uint32_t* head);
void card_data_writes_reset();
