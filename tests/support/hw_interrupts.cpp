#include "tests/support/hw_interrupts.h"

#include "runtime/core/interrupts.h"

namespace test_support {

static_assert(static_cast<int>(kHwVblankLine) == PSX_IRQ_VBLANK, "the vertical blank's request line");

void hw_raise_interrupt(HwInterruptLine line) { psx_irq_raise(static_cast<int>(line), 0); }

}  // namespace test_support
