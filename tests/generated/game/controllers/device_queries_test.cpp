// The game's queries: the device state folded while the port is busy (each
// busy condition on its own) and the information items.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"

namespace device_queries_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace pad_record;
using namespace pad_test_support;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBuffer = 0x800BE9F0u, kModes = 0x80100000u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = test_support::hw_part("game/controllers/device_queries");
  f.push_back(test_support::hw_function("func_80095E18"));
  return f;
}

TEST(PadLibQueries, DeviceStateFoldsWhileBusy) {
  struct Case {
    const char* name;
    uint32_t state, command, in_use, foreign, idle_flag, status, expected;
  } cases[] = {
      {"idle, complete", 6, 0, 0, 0, 0, 0x00, 6},   {"queued command", 6, 0x43, 0, 0, 0, 0x00, 4},
      {"command in use", 6, 0, 0x4D, 0, 0, 0x00, 4}, {"no reply, given up", 2, 0, 0, 0, 0, 0xFF, 1},
      {"no reply, 3", 3, 0, 0, 0, 0, 0xFF, 1},      {"idle, given up", 2, 0, 0, 0, 0, 0x00, 2},
      {"busy, reading", 4, 0x47, 0, 0, 0, 0x00, 4}, {"busy, started", 1, 0x43, 0, 0, 0, 0x00, 1},
      {"nothing known", 0, 0x43, 1, 1, 1, 0xFF, 0}, {"foreign, flagged", 6, 0, 0, 1, 1, 0x00, 4},
      {"foreign, unflagged", 6, 0, 0, 1, 0, 0x00, 6}, {"own, flagged", 6, 0, 0, 0, 1, 0x00, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    h.write32(kPadLibSlotPortRecord, kPadLibPortRecord);
    fill_record(h, kRecord1, 0);
    h.write8(kRecord1 + kDeviceState, c.state);
    h.write8(kRecord1 + kCommand, c.command);
    h.write8(kRecord1 + kCommandInUse, c.in_use);
    h.write32(kRecord1 + kSelf, c.foreign ? kRecord0 : kRecord1);
    h.write8(kRecord1 + kIdleFlag, c.idle_flag);
    h.write32(kRecord1 + kGameBuffer, kBuffer);
    h.write8(kBuffer, c.status);
    const HwRun run = h.call(kPadLibDeviceState, {0x10});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.expected);
  }
}

TEST(PadLibQueries, InformationItems) {
  struct Case {
    uint32_t item, index, expected;
  } cases[] = {{1, 0, 7},          {2, 0, 0x0102},     {3, 0, 1},          {4, 0xFFFFFFFFu, 3}, {4, 0, 0x1111},
               {4, 2, 0x3333},     {4, 3, 0},          {4, 0x80000000u, 3}, {100, 0, 42},       {0, 0, 0},
               {5, 0, 0},          {99, 0, 0},         {0xFFFFFFFFu, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    SCOPED_TRACE(c.index);
    HwHarness h(all());
    h.write32(kPadLibSlotPortRecord, kPadLibPortRecord);
    fill_record(h, kRecord0, 0x99);
    h.write8(kRecord0 + kDeviceType, 7);
    h.write16(kRecord0 + kCapability, 0x0102);
    h.write8(kRecord0 + kCurrentMode, 1);
    h.write8(kRecord0 + kModeCount, 3);
    h.write32(kRecord0 + kTable1, kModes);
    h.write32(kRecord0 + kMisses, 42);
    for (uint32_t i = 0; i < 4; i++) h.write16(kModes + 2 * i, 0x1111u * (i + 1));
    const HwRun run = h.call(kPadLibInfo, {0x0F, c.item, c.index});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.expected);
  }
}

}  // namespace device_queries_test
