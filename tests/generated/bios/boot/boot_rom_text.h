#pragma once
// Zero-terminated texts placed into the harness's synthetic ROM, where the
// boot reads the image's own texts (keys, names, paths: the player's data).
#include <cstdint>
#include <string>

#include "tests/support/hw_harness.h"

namespace boot_rom_text {

// The words holding `text` and its zero at `addr` (word aligned).
inline void rom_string(test_support::HwHarnessOptions& o, uint32_t addr, const std::string& text) {
  for (uint32_t i = 0; i <= text.size(); i += 4) {
    uint32_t w = 0;
    for (uint32_t k = 0; k < 4 && i + k < text.size(); k++) w |= uint32_t(uint8_t(text[i + k])) << (8 * k);
    o.rom_words[addr + i] = w;
  }
}

}  // namespace boot_rom_text
