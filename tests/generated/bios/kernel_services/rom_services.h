#pragma once
// What the tests of the BIOS's ROM routines share: the exception vector the
// kernel would install, pointed at a test's handler row, and the end of such
// a handler; and, for tests that name their routines one by one, the look-up
// by name and the check that the resolver accepted them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"
#include "tests/support/hw_harness.h"

namespace rom_services {

// The registered functions of these names (a missing one fails the test).
inline std::vector<const HwFunction*> registered(std::initializer_list<const char*> names) {
  std::vector<const HwFunction*> out;
  for (const char* n : names)
    if (const HwFunction* f = test_support::hw_function(n)) out.push_back(f);
  return out;
}

inline void expect_accepted(const test_support::HwHarness& h, const std::vector<const HwFunction*>& fns) {
  for (const HwFunction* f : fns)
    EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
}

// The exception vector the kernel would install, pointing at `handler`: the
// lui/addiu pair the runtime's delivery reads.
inline void install_vector(test_support::HwHarness& h, uint32_t handler) {
  h.write32(bios_symbols::kExceptionVector, 0x3C1A0000u | (handler >> 16));
  h.write32(bios_symbols::kExceptionVector + 4, 0x275A0000u | (handler & 0xFFFFu));
}

// The end of an interrupt handler: RFE, back to `pc`.
inline void return_from_exception(CPUState* c, uint32_t pc) {
  hw_rfe(c);
  c->pc = pc;
}

}  // namespace rom_services
