#pragma once
// Interrupt requests for the tests of hand-written code, without the
// runtime's own headers in the test file.

namespace test_support {

// The interrupt request lines by their bit in the interrupt status register.
enum HwInterruptLine : unsigned { kHwVblankLine = 0 };

// Raises request line `line`: it is delivered at the next safe point where the
// mask and the status register let it through.
void hw_raise_interrupt(HwInterruptLine line);

}  // namespace test_support
