#include "sio_fixture.h"

#include <cstring>

#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"

namespace sio_test {

void sio_core_harness_reset() {
  PSX_STORE(i_stat, 0u);
  PSX_STORE(i_mask, 0u);
  PSX_STORE(psx_cycle_count, uint64_t{0});
  std::memset(memory_get_ram_ptr(), 0, PSX_RAM_SIZE);
}

void sio_core_harness_advance_clock(uint32_t cycles) { PSX_ADD(psx_cycle_count, uint64_t{cycles}); }

void poke_word(uint32_t guest_addr, uint32_t value) {
  uint8_t* p = memory_get_ram_ptr() + (guest_addr & (PSX_RAM_SIZE - 4));
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace sio_test
