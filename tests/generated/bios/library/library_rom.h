#pragma once
// What the tests of the BIOS library share: the image's data (tables, texts,
// code words) placed into the harness's synthetic ROM, and the text the debug
// port received in a run.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/hw_harness.h"

namespace library_rom {

// Bytes at `addr` in the ROM, over whatever the options hold there already.
inline void rom_bytes(test_support::HwHarnessOptions& o, uint32_t addr, const std::vector<uint8_t>& bytes) {
  for (uint32_t i = 0; i < bytes.size(); i++) {
    const uint32_t a = addr + i, word = a & ~3u, shift = 8 * (a & 3u);
    uint32_t& w = o.rom_words[word];
    w = (w & ~(0xFFu << shift)) | (uint32_t(bytes[i]) << shift);
  }
}
// A zero-terminated text at `addr`.
inline void rom_string(test_support::HwHarnessOptions& o, uint32_t addr, const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  rom_bytes(o, addr, bytes);
}
inline void rom_word(test_support::HwHarnessOptions& o, uint32_t addr, uint32_t value) { o.rom_words[addr] = value; }

// The bytes a run stored to the debug port, in order.
inline std::string debug_text(const test_support::HwRun& run) {
  std::string out;
  for (const test_support::HwIoWrite& w : run.io_writes)
    if ((w.addr & 0x1FFFFFFFu) == 0x1F802080u && w.width == 1) out += static_cast<char>(w.value & 0xFFu);
  return out;
}

}  // namespace library_rom
