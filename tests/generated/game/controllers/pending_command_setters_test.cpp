// The one-command setters: the command, its argument held in the record or
// none, and the result.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"

namespace pending_command_setters_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace pad_record;
using namespace pad_test_support;
using test_support::HwHarness;
using test_support::HwRun;

TEST(PadLibCommandSetters, EachSetterQueuesItsCommand) {
  struct Case {
    uint32_t setter, command;
    bool argument;
  } cases[] = {{kPadLibPostConfigMode, 0x43, true}, {kPadLibPost45, 0x45, false}, {kPadLibPost4C, 0x4C, true},
               {kPadLibPost46, 0x46, true},         {kPadLibPost47, 0x47, true},  {kPadLibPost4B, 0x4B, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    HwHarness h(test_support::hw_part("game/controllers/pending_command_setters"));
    fill_record(h, kRecord1, 0x5A);
    h.write8(kRecord1 + kCommand, 0x4D);  // overwritten: nothing queues
    const HwRun run = h.call(c.setter, {kRecord1, 0x301});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.argument ? 1u : c.command);
    EXPECT_EQ(h.read8(kRecord1 + kCommand), c.command);
    EXPECT_EQ(h.read32(kRecord1 + kCommandArgs), c.argument ? kRecord1 + kConfigArgument : 0u);
    EXPECT_EQ(h.read8(kRecord1 + kCommandArgCount), c.argument ? 1u : 0u);
    EXPECT_EQ(h.read8(kRecord1 + kConfigArgument), c.argument ? 0x01u : 0x5Au);
  }
}

}  // namespace pending_command_setters_test
