#pragma once
// What the CD streaming library's tests share: stand-ins for the routines of
// the library's other half that the tested functions call, doing what those
// routines do, and the topic files by name.
#include <cstdint>
#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace streaming_test_support {

// The functions of the named topic files of the library.
inline std::vector<const HwFunction*> parts(const std::vector<std::string>& topics) {
  std::vector<const HwFunction*> out;
  for (const std::string& t : topics) {
    const auto fns = test_support::hw_part("game/cd_streaming/" + t);
    out.insert(out.end(), fns.begin(), fns.end());
  }
  return out;
}

// The eight-byte result copy: nothing without a destination, a single 0 byte
// without a source, else eight bytes.
inline void stub_copy_result(test_support::HwHarness& h) {
  h.stub(game_symbols::kStreamCopyResult, [&h](CPUState& cpu) {
    const uint32_t to = cpu.gpr[hw::regs::a0], from = cpu.gpr[hw::regs::a1];
    if (to == 0) return;
    if (from == 0) {
      h.write8(to, 0);
      return;
    }
    for (uint32_t i = 0; i < 8; i++) h.write8(to + i, h.read8(from + i));
  });
}

// The BCD position at a0 as a sector number: (minute x 60 + second) x 75 +
// sector - 150.
inline void stub_position_to_sector(test_support::HwHarness& h) {
  h.stub(game_symbols::kStreamPositionToSector, [&h](CPUState& cpu) {
    auto bcd = [](uint32_t b) { return (b >> 4) * 10 + (b & 15); };
    const uint32_t p = cpu.gpr[hw::regs::a0];
    const int32_t sector = static_cast<int32_t>((bcd(h.read8(p)) * 60 + bcd(h.read8(p + 1))) * 75 + bcd(h.read8(p + 2))) - 150;
    cpu.gpr[hw::regs::v0] = static_cast<uint32_t>(sector);
  });
}

}  // namespace streaming_test_support
