#pragma once
// The interrupt controller's status (I_STAT) and mask (I_MASK) registers for
// the tests of hand-written code, set and read as a whole without the
// runtime's own headers in the test file (a guest store to I_STAT only
// acknowledges, so a test cannot raise several pending lines through it).
#include <cstdint>

namespace test_support {

void hw_set_interrupt_status(uint32_t status);
void hw_set_interrupt_mask(uint32_t mask);
uint32_t hw_interrupt_status();
uint32_t hw_interrupt_mask();

// Both registers 0 while it lives and again when it ends, so the lines a test
// left pending reach no later test.
class HwQuietInterrupts {
 public:
  HwQuietInterrupts();
  ~HwQuietInterrupts();
  HwQuietInterrupts(const HwQuietInterrupts&) = delete;
  HwQuietInterrupts& operator=(const HwQuietInterrupts&) = delete;
};

}  // namespace test_support
