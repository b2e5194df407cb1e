#include "runtime/devices/card_data_writes.h"

#include <memory>

#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/devices/sio_core_link.h"


namespace {
std::unique_ptr<CardDataWriteRecord[]> s_ring;  // allocated with the first record
uint64_t s_seq;
uint32_t s_head;
uint8_t s_byte;
int32_t s_state, s_idx, s_slot;
}  // namespace

void card_data_writes_arm(uint8_t byte, int32_t mc_state, int32_t data_idx, int32_t slot) {
  s_byte = byte;
  s_state = mc_state;
  s_idx = data_idx;
  s_slot = slot;
  psx_store_arm(PSX_STORE_ARM_CARD_DATA, 1);
}

int card_data_writes_check(uint32_t addr, uint32_t value, uint32_t size) {
  if (!(g_psx_store_armed & PSX_STORE_ARM_CARD_DATA) || static_cast<uint8_t>(value) != s_byte) return 0;
  if (!s_ring) s_ring.reset(new CardDataWriteRecord[kCardDataWritesCap]());
  CardDataWriteRecord& r = s_ring[s_head];
  r.seq = s_seq++;
  r.cycle = psx_get_cycle_count();
  r.addr = addr;
  r.last_store_pc = g_debug_last_store_pc;
  r.func = g_debug_current_func_addr;
  r.value = value;
  r.mc_state = static_cast<uint16_t>(s_state);
  r.data_idx = static_cast<uint8_t>(s_idx);
  r.size = static_cast<uint8_t>(size);
  r.slot = static_cast<uint8_t>(s_slot);
  psx_store_arm(PSX_STORE_ARM_CARD_DATA, 0);
  s_head = (s_head + 1) % kCardDataWritesCap;
  return 1;
}

uint32_t card_data_writes_get(const CardDataWriteRecord** ring, uint64_t* seq, uint32_t* head) {
  if (ring) *ring = s_ring.get();
  if (seq) *seq = s_seq;
  if (head) *head = s_head;
  return static_cast<uint32_t>(s_seq < kCardDataWritesCap ? s_seq : kCardDataWritesCap);
}

void card_data_writes_reset() {
  if (s_ring) {
    for (uint32_t i = 0; i < kCardDataWritesCap; ++i) s_ring[i] = CardDataWriteRecord{};
  }
  s_seq = 0;
  s_head = 0;
  psx_store_arm(PSX_STORE_ARM_CARD_DATA, 0);
}
