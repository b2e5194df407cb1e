#pragma once
// Fixtures the controller library's tests share: the two port records, a
// record filled with a pattern, and the zero fill's stub.
#include <cstdint>

#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace pad_test_support {

inline constexpr uint32_t kRecord0 = game_symbols::kPadLibRecords;
inline constexpr uint32_t kRecord1 = game_symbols::kPadLibRecords + pad_record::kSize;

// Every byte of a record set to `pattern`.
inline void fill_record(test_support::HwHarness& h, uint32_t rec, uint8_t pattern) {
  for (uint32_t i = 0; i < pad_record::kSize; i++) h.write8(rec + i, pattern);
}

// The card-file library's zero fill as a stub that does its job (a1 bytes from a0).
inline void stub_zero_fill(test_support::HwHarness& h) {
  h.stub(game_symbols::kCardLibZeroFill, [&h](CPUState& c) {
    for (uint32_t i = 0; i < c.gpr[5]; i++) h.write8(c.gpr[4] + i, 0);
    c.gpr[2] = c.gpr[4];
  });
}

}  // namespace pad_test_support
