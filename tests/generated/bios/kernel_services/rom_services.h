#pragma once
// The hand-written ROM routines of the kernel services by name, and what their
// tests share: every routine must be registered and accepted by the resolver
// over the code its declaration implies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/interrupts.h"
#include "tests/generated/bios/kernel/kernel_listing.h"
#include "tests/support/hw_harness.h"

namespace rom_services {

inline std::vector<const HwFunction*> registered(std::initializer_list<const char*> names) {
  std::vector<const HwFunction*> out;
  for (const char* n : names) {
    const HwFunction* f = kernel_listing::registered(n);
    EXPECT_NE(f, nullptr) << n << " is not registered";
    if (f) out.push_back(f);
  }
  return out;
}

inline void expect_accepted(const test_support::HwHarness& h, const std::vector<const HwFunction*>& fns) {
  for (const HwFunction* f : fns)
    EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
}

// The exception vector the kernel would install, pointing at `handler`.
inline void install_vector(test_support::HwHarness& h, uint32_t handler) {
  h.write32(0x80000080u, 0x3C1A0000u | (handler >> 16));
  h.write32(0x80000084u, 0x275A0000u | (handler & 0xFFFFu));
}

// The end of an interrupt handler: RFE, back to `pc`.
inline void return_from_exception(CPUState* c, uint32_t pc) {
  const uint32_t sr = c->cop0[PSX_COP0_SR];
  c->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
  psx_rfe_mark_escape();
  c->pc = pc;
}

}  // namespace rom_services
