#include "tests/support/hw_interrupt_state.h"

#include "runtime/core/interrupts.h"

namespace test_support {

void hw_set_interrupt_status(uint32_t status) { i_stat = status; }
void hw_set_interrupt_mask(uint32_t mask) { i_mask = mask; }
uint32_t hw_interrupt_status() { return i_stat; }
uint32_t hw_interrupt_mask() { return i_mask; }

HwQuietInterrupts::HwQuietInterrupts() {
  i_stat = 0;
  i_mask = 0;
}

HwQuietInterrupts::~HwQuietInterrupts() {
  i_stat = 0;
  i_mask = 0;
}

}  // namespace test_support
