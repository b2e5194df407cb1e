// The diagnostic print: the four argument words homed in the caller's area,
// v0 = 0, nothing else changed.
#include <gtest/gtest.h>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace diagnostic_print_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

TEST(GameDiagnosticPrint, HomesItsArgumentsAndReturnsZero) {
  HwHarness h(test_support::hw_part("game/sound_requests/diagnostic_print"));
  h.cpu().gpr[v1] = 0x1234;
  const HwRun run = h.call(kDiagnosticPrint, {0x8001003Cu, 1, 2, 3});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(run.reg(v1), 0x1234u);
  for (uint32_t i = 0; i < 4; i++)
    EXPECT_EQ(h.read32(HwHarness::kStackTop + 4 * i), i == 0 ? 0x8001003Cu : i);
}

}  // namespace diagnostic_print_test
