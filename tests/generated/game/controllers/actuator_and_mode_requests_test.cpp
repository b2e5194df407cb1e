// The game's requests: the actuator value bytes, the two requests posted
// only on an idle described device (in the Part's store order), the map
// rebuilt by the map request's step reply, and the mode request's steps.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"

namespace actuator_and_mode_requests_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace pad_record;
using namespace pad_test_support;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRequest = 0x800A6660u, kTable2Area = 0x80100000u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = test_support::hw_part("game/controllers/actuator_and_mode_requests");
  for (const char* name : {"func_80095E18", "func_80096294", "func_80096E38", "func_80095974"})
    f.push_back(test_support::hw_function(name));
  return f;
}

void slots(HwHarness& h) {
  h.write32(kPadLibSlotPortRecord, kPadLibPortRecord);
  h.write32(kPadLibSlotRequestGate, kPadLibRequestGate);
  h.write32(kPadLibSlotResetRecord, kPadLibResetRecord);
}

TEST(PadLibRequests, ActuatorDataGoesToThePortsRecord) {
  struct Case {
    uint32_t port, rec;
  } cases[] = {{0x00, kRecord0}, {0x0F, kRecord0}, {0x10, kRecord1}, {0x20, kRecord1}, {0xF0, kRecord1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    HwHarness h(all());
    slots(h);
    fill_record(h, c.rec, 0x77);
    const HwRun run = h.call(kPadLibSetActuatorData, {c.port, 0x800BEA00u, 0x102u});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.rec);
    EXPECT_EQ(h.read32(c.rec + kActuatorData), 0x800BEA00u);
    EXPECT_EQ(h.read8(c.rec + kActuatorCount), 2u);
    EXPECT_EQ(h.read8(c.rec + kPhase), 0x77u);
  }
}

// The gate refuses a device without a capability half and one whose
// sequence is not finished; nothing is stored then.
TEST(PadLibRequests, RequestsArePostedOnlyOnAnIdleDescribedDevice) {
  struct Case {
    uint32_t capability, phase, posted;
  } cases[] = {{0x0102, 0xFF, 1}, {0, 0xFF, 0}, {0x0102, 0x02, 0}, {0x0102, 0x00, 0}, {0, 0x00, 0}};
  for (const Case& c : cases) {
    for (bool map : {true, false}) {
      SCOPED_TRACE(c.capability);
      SCOPED_TRACE(c.phase);
      SCOPED_TRACE(map);
      HwHarness h(all());
      slots(h);
      fill_record(h, kRecord1, 0x44);
      h.write16(kRecord1 + kCapability, c.capability);
      h.write8(kRecord1 + kPhase, c.phase);
      h.write8(kRecord1 + kCurrentMode, 1);
      const std::vector<uint8_t> before = h.read_bytes(kRecord1, kSize);
      const HwRun run = map ? h.call(kPadLibRequestMap, {0x10, kRequest}) : h.call(kPadLibRequestMode, {0x10, 0x101, 3});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      EXPECT_EQ(run.reg(v0), c.posted);
      if (!c.posted) {
        EXPECT_EQ(h.read_bytes(kRecord1, kSize), before);
        continue;
      }
      EXPECT_EQ(h.read8(kRecord1 + kPhase), 1u);
      if (map) {
        EXPECT_EQ(h.read32(kRecord1 + kStepCommand), kPadLibMapStepCommand);
        EXPECT_EQ(h.read32(kRecord1 + kStepReply), kPadLibMapStepReply);
        EXPECT_EQ(h.read32(kRecord1 + kMapRequest), kRequest);
      } else {
        EXPECT_EQ(h.read32(kRecord1 + kStepCommand), kPadLibModeStepCommand);
        EXPECT_EQ(h.read32(kRecord1 + kStepReply), kPadLibModeStepReply);
        EXPECT_EQ(h.read8(kRecord1 + kRequestedMode), 0x01u);
        EXPECT_EQ(h.read8(kRecord1 + kRequestedLock), 3u);
        EXPECT_EQ(h.read8(kRecord1 + kModeUnchanged), 0u);  // 0x101 against the byte 1
      }
    }
  }
  HwHarness h(all());
  slots(h);
  h.write16(kRecord0 + kCapability, 1);
  h.write8(kRecord0 + kPhase, 0xFF);
  h.write8(kRecord0 + kCurrentMode, 1);
  ASSERT_TRUE(h.call(kPadLibRequestMode, {0, 1, 2}).completed);
  EXPECT_EQ(h.read8(kRecord0 + kModeUnchanged), 1u);
  h.write8(kRecord0 + kPhase, 0xFF);
  const auto report = h.call_restarting(kPadLibRequestMode, {0, 1, 2});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// Positions whose request names an actuator of the table get it when the
// request gives it as many positions as its size byte asks (0 counts as
// 1), else 0xFF; the others keep their byte.
TEST(PadLibRequests, MapStepReplyRebuildsTheMap) {
  struct Case {
    const char* name;
    std::vector<uint8_t> request, sizes, map;
  } cases[] = {
      {"two actuators", {0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 1}, {0, 1, 0xAA, 0xAA, 0xAA, 0xAA}},
      {"second needs two", {0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 2}, {0, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA}},
      {"actuator 0 twice", {0, 0, 5, 0xFF, 0xFF, 0xFF}, {1}, {0, 0, 0xAA, 0xAA, 0xAA, 0xAA}},
      {"no table", {0, 1, 2, 3, 4, 5}, {}, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    h.write_bytes(kRequest, c.request);
    h.write32(kRecord0 + kMapRequest, kRequest);
    h.write32(kRecord0 + kTable2, kTable2Area);
    h.write8(kRecord0 + kActuatorEntries, static_cast<uint32_t>(c.sizes.size()));
    for (size_t k = 0; k < c.sizes.size(); k++) {
      h.write_bytes(kTable2Area + 5 * static_cast<uint32_t>(k), {0x11, 0x22, c.sizes[k], 0x33, 0x44});
    }
    for (uint32_t i = 0; i < kPositions; i++) h.write8(kRecord0 + kActuatorMap + i, 0xAA);
    h.write8(kRecord0 + kPhase, 2);
    const HwRun run = h.call(kPadLibMapStepReply, {kRecord0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(h.read_bytes(kRecord0 + kActuatorMap, kPositions), c.map);
    EXPECT_EQ(h.read8(kRecord0 + kPhase), kPhaseLeave);
    h.write8(kRecord0 + kPhase, 2);
    const auto report = h.call_restarting(kPadLibMapStepReply, {kRecord0});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

// The step commands queue through the command poster; the mode request's
// step reply resets the record after a mode change, re-sends the map after
// phase 2 and leaves configuration mode otherwise.
TEST(PadLibRequests, StepRoutinesQueueAndAdvance) {
  struct Command {
    uint32_t routine, phase, command, args, count;
  } commands[] = {{kPadLibMapStepCommand, 2, 0x4D, kRequest, 6},
                  {kPadLibModeStepCommand, 2, 0x44, kRecord0 + kRequestedMode, 2},
                  {kPadLibModeStepCommand, 3, 0x4D, kRecord0 + kActuatorMap, 6},
                  {kPadLibModeStepCommand, 5, 0, 0, 0}};
  for (const Command& c : commands) {
    SCOPED_TRACE(c.phase);
    HwHarness h(all());
    h.write32(kRecord0 + kMapRequest, kRequest);
    h.write8(kRecord0 + kPhase, c.phase);
    const HwRun run = h.call(c.routine, {kRecord0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read8(kRecord0 + kCommand), c.command);
    EXPECT_EQ(h.read32(kRecord0 + kCommandArgs), c.args);
    EXPECT_EQ(h.read8(kRecord0 + kCommandArgCount), c.count);
  }
  struct Reply {
    uint32_t unchanged, phase, result, phase_after;
  } replies[] = {{0, 2, 0, 0}, {1, 2, 1, 2}, {1, 3, 0, kPhaseLeave}};
  for (const Reply& c : replies) {
    SCOPED_TRACE(c.unchanged);
    SCOPED_TRACE(c.phase);
    HwHarness h(all());
    slots(h);
    h.write8(kRecord0 + kModeUnchanged, c.unchanged);
    h.write8(kRecord0 + kPhase, c.phase);
    h.write8(kRecord0 + kDeviceState, 1);
    h.write32(kRecord0 + kStepReply, kPadLibModeStepReply);
    const HwRun run = h.call(kPadLibModeStepReply, {kRecord0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read8(kRecord0 + kPhase), c.phase_after);
    EXPECT_EQ(h.read32(kRecord0 + kStepReply), c.unchanged ? kPadLibModeStepReply : 0u);  // the reset's work
  }
}

}  // namespace actuator_and_mode_requests_test
