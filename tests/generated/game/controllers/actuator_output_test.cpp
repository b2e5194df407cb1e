// The actuator bytes: the transmit-byte provider by command and position,
// and the power allocator's grants by table and by type against the shared
// budget.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"

namespace actuator_output_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace pad_record;
using namespace pad_test_support;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kData = 0x80100000u, kArgs = 0x80100040u, kTable = 0x80100080u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/controllers/actuator_output"); }

TEST(PadLibActuators, TransmitByteByCommandAndPosition) {
  struct Case {
    const char* name;
    uint32_t command, position, count, arg_count;
    uint32_t expected;
  } cases[] = {
      {"poll, flagged", 0, 3, 2, 0, 0xD0},       {"poll, unflagged", 0, 4, 2, 0, 0x00},
      {"poll, past the data", 0, 5, 2, 0, 0x00}, {"poll, beyond the flags", 0, 9, 9, 0, 0xD6},
      {"map, argument", 0x4D, 4, 0, 2, 0xA1},    {"map, padding", 0x4D, 5, 0, 2, 0xFF},
      {"other, argument", 0x44, 3, 0, 2, 0xA0},  {"other, padding", 0x44, 5, 0, 2, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    fill_record(h, kRecord0, 0);
    for (uint32_t i = 0; i < 8; i++) h.write8(kData + i, 0xD0 + i), h.write8(kArgs + i, 0xA0 + i);
    h.write_bytes(kRecord0 + kEnableFlags, {1, 0, 1, 0, 0, 0});
    h.write32(kRecord0 + kActuatorData, kData);
    h.write32(kRecord0 + kCommandArgs, kArgs);
    h.write8(kRecord0 + kCommand, c.command);
    h.write8(kRecord0 + kPosition, c.position);
    h.write8(kRecord0 + kActuatorCount, c.count);
    h.write8(kRecord0 + kCommandArgCount, c.arg_count);
    const HwRun run = h.call(kPadLibTransmitByte, {kRecord0, 0x1234});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.expected);
  }
}

// By table: actuators in table order against the budget of 60.
TEST(PadLibActuators, AllocationByTableChargesTheBudget) {
  struct Actuator {
    uint8_t kind, cost;
  };
  struct Case {
    const char* name;
    std::vector<Actuator> table;
    std::vector<uint8_t> map, data;
    uint32_t spent;
    std::vector<uint8_t> flags;
    uint32_t spent_after;
  } cases[] = {
      {"over budget", {{1, 10}}, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x40}, 55, {0, 0, 0, 0, 0, 0}, 55},
      {"up to 60, next refused", {{1, 10}, {1, 1}}, {0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, {0x40, 0x01}, 50,
       {1, 0, 0, 0, 0, 0}, 60},
      {"two bytes, one charge", {{1, 7}}, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x02}, 0, {1, 1, 0, 0, 0, 0}, 7},
      {"on/off actuator, bit 0 clear", {{0, 5}}, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFE}, 0,
       {0, 0, 0, 0, 0, 0}, 0},
      {"on/off actuator, bit 0 set", {{0, 5}}, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x01}, 0,
       {1, 0, 0, 0, 0, 0}, 5},
      {"nine data bytes", {{1, 2}}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0, 0, 0, 9, 9, 9}, 0,
       {0, 0, 0, 0, 0, 0}, 0},
      {"last byte of six", {{1, 3}}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0, 0, 1, 1, 1, 1}, 0,
       {0, 0, 0, 0, 0, 1}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    stub_zero_fill(h);
    fill_record(h, kRecord0, 0);
    h.write_bytes(kRecord0 + kEnableFlags, {9, 9, 9, 9, 9, 9});
    h.write16(kRecord0 + kCapability, 0x0102);
    h.write32(kRecord0 + kActuatorData, kData);
    h.write_bytes(kData, c.data);
    h.write8(kRecord0 + kActuatorCount, static_cast<uint32_t>(c.data.size()));
    h.write_bytes(kRecord0 + kActuatorMap, c.map);
    h.write32(kRecord0 + kTable2, kTable);
    h.write8(kRecord0 + kActuatorEntries, static_cast<uint32_t>(c.table.size()));
    for (size_t t = 0; t < c.table.size(); t++)
      h.write_bytes(kTable + 5 * static_cast<uint32_t>(t), {0, 0, c.table[t].kind, c.table[t].cost, 0});
    h.write32(kPadLibPowerSpent, c.spent);
    const HwRun run = h.call(kPadLibPowerAllocate, {kRecord0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_GE(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], kRecord0 + kEnableFlags);
    EXPECT_EQ(run.calls[0].a[1], 6u);
    EXPECT_EQ(h.read_bytes(kRecord0 + kEnableFlags, 6), c.flags);
    EXPECT_EQ(h.read32(kPadLibPowerSpent), c.spent_after);
  }
  HwHarness h(all());
  stub_zero_fill(h);
  h.write16(kRecord0 + kCapability, 1);
  h.write32(kRecord0 + kActuatorData, kData);
  h.write_bytes(kData, {1, 1});
  h.write8(kRecord0 + kActuatorCount, 2);
  h.write_bytes(kRecord0 + kActuatorMap, {0, 1, 0xFF, 0xFF, 0xFF, 0xFF});
  h.write32(kRecord0 + kTable2, kTable);
  h.write8(kRecord0 + kActuatorEntries, 2);
  h.write_bytes(kTable, {0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  h.write32(kPadLibPowerSpent, 0);
  const auto report = h.call_restarting(kPadLibPowerAllocate, {kRecord0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(PadLibActuators, AllocationByType) {
  struct Case {
    const char* name;
    uint32_t type, capability, count, table_data;
    std::vector<uint8_t> data;
    uint32_t spent;
    std::vector<uint8_t> flags;
    uint32_t spent_after;
  } cases[] = {
      {"type 7 switched on", 7, 0, 2, 1, {0x40, 0x01}, 0, {1, 1, 0, 0, 0, 0}, 10},
      {"type 7, wrong pattern", 7, 0, 2, 1, {0x80, 0x01}, 0, {0, 0, 0, 0, 0, 0}, 0},
      {"type 5, budget full", 5, 0, 2, 1, {0x40, 0x01}, 51, {0, 0, 0, 0, 0, 0}, 51},
      {"type 3", 3, 0, 2, 1, {0x40, 0x01}, 0, {1, 0, 0, 0, 0, 0}, 0},
      {"type 4, one byte", 4, 0, 1, 1, {0x40}, 0, {1, 1, 1, 1, 1, 1}, 0},
      {"capability, no data", 4, 0x0102, 2, 0, {0x40, 0x01}, 0, {0, 0, 0, 0, 0, 0}, 0},
      {"no capability, no data", 1, 0, 0, 0, {}, 0, {1, 1, 1, 1, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    stub_zero_fill(h);
    fill_record(h, kRecord1, 0);
    h.write8(kRecord1 + kDeviceType, c.type);
    h.write16(kRecord1 + kCapability, c.capability);
    h.write8(kRecord1 + kActuatorCount, c.count);
    h.write32(kRecord1 + kActuatorData, c.table_data ? kData : 0);
    h.write_bytes(kData, c.data);
    h.write32(kPadLibPowerSpent, c.spent);
    const HwRun run = h.call(kPadLibPowerAllocate, {kRecord1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read_bytes(kRecord1 + kEnableFlags, 6), c.flags);
    EXPECT_EQ(h.read32(kPadLibPowerSpent), c.spent_after);
  }
}

}  // namespace actuator_output_test
