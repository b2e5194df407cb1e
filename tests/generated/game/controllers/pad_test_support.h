#pragma once
// Fixtures the controller library's tests share: the two port records, a
// record filled with a pattern, the zero fill's stub, and the length of a
// root counter 2 timeout.
#include <gtest/gtest.h>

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

// A timeout of 60 units started by `start` (a0 = the length) and checked by
// `check` until it reports 1, on root counter 2 in `mode` (0: the system
// clock, 0x0200: a tick every 8 clocks): 480 clocks either way, over more
// than two checks.
inline void expect_sixty_units_last_480_clocks(test_support::HwHarness& h, uint32_t start, uint32_t check,
                                               uint32_t mode) {
  SCOPED_TRACE(mode);
  h.cpu().write_half(0x1F801124u, mode);
  const test_support::HwRun started = h.call(start, {60});
  ASSERT_TRUE(started.completed) << started.missing;
  uint64_t spent = 0;
  uint32_t checks = 0;
  for (;;) {
    const test_support::HwRun run = h.call(check);
    ASSERT_TRUE(run.completed) << run.missing;
    spent += run.cycles;
    checks++;
    if (run.cpu.gpr[2] == 1) break;
    ASSERT_EQ(run.cpu.gpr[2], 0u);
    ASSERT_LT(checks, 1000u);
  }
  EXPECT_GE(spent + started.cycles, 480u - 16u);
  EXPECT_LE(spent, 480u + 64u);
  EXPECT_GT(checks, 2u);
}

}  // namespace pad_test_support
