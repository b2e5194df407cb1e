#pragma once
// The kernel's listed routines (tests/generated/bios/kernel/kernel_core.S,
// byte 0 at kernel RAM 0x500) for the tests of the kernel and of what runs on
// it; a thin layer over the listing facility (tests/support/hw_listing.h).
#include <cstdint>
#include <map>
#include <string>

#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace kernel_listing {

inline const test_support::HwListing kKernel{"generated/bios/kernel/kernel_core", HW_AREA_KERNEL, 0x500u};

// The listing's words for kernel RAM [lo, hi), keyed by their KSEG1 ROM address.
inline std::map<uint32_t, uint32_t> rom_words(uint32_t lo, uint32_t hi) { return kKernel.words(lo, hi); }

// While it lives, the kernel's pages (RAM 0-0x7FFF) count as code the
// interpreter runs: a refused routine then runs from the listing's words.
struct InterpretedKernel : test_support::HwInterpretedCode {
  InterpretedKernel() : HwInterpretedCode(HW_AREA_KERNEL, 0, 0x8000u) {}
};

// A registered function by name, or null (test_support::hw_function fails the
// test instead).
inline const HwFunction* registered(const std::string& name) {
  for (const HwPart* part : test_support::hw_parts())
    for (uint32_t k = 0; k < part->function_count; k++)
      if (name == part->functions[k]->name) return part->functions[k];
  return nullptr;
}

}  // namespace kernel_listing
