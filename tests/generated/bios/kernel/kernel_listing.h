#pragma once
// The kernel's listed routines assembled into a synthetic kernel image
// (tests/guest/kernel_core.S): the words to place into the harness's ROM at
// the kernel copy's place (ROM 0x1E4D4 + RAM address - 0x500), and the lookup
// of the build's registered functions by name.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "handwritten/registry.h"
#include "runtime/core/code_guards.h"
#include "tests/support/test_paths.h"

namespace kernel_listing {

// The image's words for kernel RAM [lo, hi), keyed by their KSEG1 ROM address.
inline std::map<uint32_t, uint32_t> rom_words(uint32_t lo, uint32_t hi) {
  static const std::vector<uint8_t> bin = test_support::guest_binary("kernel_core");
  std::map<uint32_t, uint32_t> out;
  for (uint32_t ram = lo; ram < hi; ram += 4) {
    const uint32_t off = ram - 0x500u;
    uint32_t w = 0;
    if (off + 4 <= bin.size()) std::memcpy(&w, bin.data() + off, 4);
    out[0xBFC1E4D4u + off] = w;
  }
  return out;
}

// While it lives, the kernel's pages (RAM 0-0x7FFF) count as code the
// interpreter runs, as the kernel copied by the boot's own stores does: a
// refused routine then runs from the listing's words.
struct InterpretedKernel {
  uint32_t saved[16] = {};
  InterpretedKernel() {
    uint32_t words[16];
    for (uint32_t i = 0; i < 16; i++) words[i] = saved[i] = dirty_ram_get_bitmap_word(i);
    words[0] |= 0xFFu;
    dirty_ram_set_bitmap_words(words, 16);
  }
  ~InterpretedKernel() { dirty_ram_set_bitmap_words(saved, 16); }
  InterpretedKernel(const InterpretedKernel&) = delete;
  InterpretedKernel& operator=(const InterpretedKernel&) = delete;
};

inline const HwFunction* registered(const std::string& name) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  for (const HwFunction* f : hw_functions_of(parts, count))
    if (name == f->name) return f;
  return nullptr;
}

}  // namespace kernel_listing
