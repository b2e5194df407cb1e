// The description's first pass: the command poster, the step commands by
// phase, the step reply's acceptance of repeated answers, the scan total and
// size check, and the tables' layout when the second pass is installed.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"

namespace capability_discovery_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace pad_record;
using namespace pad_test_support;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRx = 0x800EB080u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = test_support::hw_part("game/controllers/capability_discovery");
  f.push_back(test_support::hw_function("func_80096294"));
  f.push_back(test_support::hw_function("func_80095974"));
  return f;
}

struct Discovery {
  Discovery() : h(all()) {
    h.write32(kPadLibSlotRequestGate, kPadLibRequestGate);
    h.write32(kPadLibSlotResetRecord, kPadLibResetRecord);
    fill_record(h, kRecord0, 0);
    h.write32(kRecord0 + kReplyBuffer, kRx);
    for (uint32_t i = 0; i < 8; i++) h.write8(kRx + i, 0);
    h.write8(kRx, 0xF3);
    h.write8(kRx + 1, 0x5A);
    for (uint32_t t : {kPadLibPost45, kPadLibPost4C, kPadLibPost46, kPadLibPost47, kPadLibPost4B}) h.stub(t, 0);
  }
  HwRun reply(uint32_t phase, const std::vector<uint8_t>& data) {
    h.write8(kRecord0 + kPhase, phase);
    h.write_bytes(kRx + 2, data);
    return h.call(kPadLibInfoStepReply, {kRecord0});
  }
  HwHarness h;
};

TEST(PadLibDiscovery, StepCommandsByPhase) {
  struct Case {
    uint32_t routine, phase, remaining;
    std::vector<uint32_t> targets;
    uint32_t argument;
  } cases[] = {
      {kPadLibInfoStepCommand, 2, 0, {kPadLibPost45}, 0},  {kPadLibInfoStepCommand, 3, 0, {kPadLibPost4C}, 2},
      {kPadLibInfoStepCommand, 4, 0, {kPadLibPost47}, 5},  {kPadLibInfoStepCommand, 5, 0, {}, 0},
      {kPadLibReadStepCommand, 2, 0, {kPadLibPost4C}, 5},  {kPadLibReadStepCommand, 3, 0, {kPadLibPost46}, 5},
      {kPadLibReadStepCommand, 4, 0, {kPadLibPost47}, 5},  {kPadLibReadStepCommand, 4, 3, {kPadLibPost4B}, 0},
      {kPadLibReadStepCommand, 0xFE, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    Discovery d;
    d.h.write8(kRecord0 + kPhase, c.phase);
    d.h.write8(kRecord0 + kCurrentMode, 2);
    d.h.write8(kRecord0 + kInfoIndex, 5);
    d.h.write8(kRecord0 + kBlockRemaining, c.remaining);
    const HwRun run = d.h.call(c.routine, {kRecord0});
    ASSERT_TRUE(run.completed) << run.missing;
    std::vector<uint32_t> targets;
    for (const auto& call : run.calls) {
      targets.push_back(call.target);
      EXPECT_EQ(call.a[0], kRecord0);
      if (call.target != kPadLibPost45 && call.target != kPadLibPost4B) {
        EXPECT_EQ(call.a[1], c.argument);
      }
    }
    EXPECT_EQ(targets, c.targets);
  }
  Discovery d;
  ASSERT_TRUE(d.h.call(kPadLibPostCommand, {kRecord0, 0x4D, 0x800A6660u, 6}).completed);
  EXPECT_EQ(d.h.read8(kRecord0 + kCommand), 0x4Du);
  EXPECT_EQ(d.h.read32(kRecord0 + kCommandArgs), 0x800A6660u);
  EXPECT_EQ(d.h.read8(kRecord0 + kCommandArgCount), 6u);
}

// Phases 2 and 3 advance only when the same answer came twice in a row.
TEST(PadLibDiscovery, CountsAndCapabilityNeedTheSameAnswerTwice) {
  Discovery d;
  d.h.write16(kRecord0 + kLastAnswer, 0x1234);
  EXPECT_EQ(d.reply(2, {0, 0, 0, 0, 0, 0}).reg(v0), 1u);  // after a reset: the counts repeat at once
  EXPECT_EQ(d.h.read16(kRecord0 + kLastAnswer), 0u);
  EXPECT_EQ(d.reply(2, {0, 3, 1, 2, 1, 0}).reg(v0), 0u);
  EXPECT_EQ(d.h.read16(kRecord0 + kLastAnswer), 0xFFFFu);
  EXPECT_EQ(d.h.read8(kRecord0 + kModeCount), 3u);
  EXPECT_EQ(d.h.read8(kRecord0 + kCurrentMode), 1u);
  EXPECT_EQ(d.h.read8(kRecord0 + kActuatorEntries), 2u);
  EXPECT_EQ(d.h.read8(kRecord0 + kBlockEntries), 1u);
  d.h.write8(kRecord0 + kInfoScratch, 9);
  EXPECT_EQ(d.reply(2, {0, 3, 1, 2, 1, 0}).reg(v0), 1u);
  EXPECT_EQ(d.h.read8(kRecord0 + kInfoScratch), 0u);
  EXPECT_EQ(d.reply(2, {0, 3, 1, 2, 1, 7}).reg(v0), 0u);  // rx[7] set: ignored
  EXPECT_EQ(d.h.read16(kRecord0 + kLastAnswer), 0u);
  EXPECT_EQ(d.reply(3, {0, 0, 1, 2}).reg(v0), 0u);
  EXPECT_EQ(d.h.read16(kRecord0 + kCapability), 0x0102u);
  EXPECT_EQ(d.h.read16(kRecord0 + kLastAnswer), 0x0102u);
  d.h.write8(kRecord0 + kInfoIndex, 4);
  EXPECT_EQ(d.reply(3, {0, 0, 1, 2}).reg(v0), 1u);
  EXPECT_EQ(d.h.read16(kRecord0 + kLastAnswer), 0xFFFFu);
  EXPECT_EQ(d.h.read8(kRecord0 + kInfoIndex), 0u);
  EXPECT_EQ(d.reply(3, {1, 0, 1, 2}).reg(v0), 0u);  // rx[2] set: ignored
  d.h.write16(kRecord0 + kLastAnswer, 0);
  EXPECT_EQ(d.reply(3, {0, 0, 0, 0}).reg(v0), 1u);  // 0 after phase 2's 0
  EXPECT_EQ(d.reply(0xFF, {}).reg(v0), 1u);
}

// The scan: each reply adds 8 + the block's rounded size; the scan repeats
// until two give the same total; then the tables are laid out.
TEST(PadLibDiscovery, ScanTotalSizeCheckAndInstallation) {
  struct Block {
    uint32_t size, added;
  } blocks[] = {{5, 16}, {0, 8}, {255, 264}};
  for (const Block& b : blocks) {
    Discovery d;
    d.h.write8(kRecord0 + kBlockEntries, 5);
    d.h.write16(kRecord0 + kBlockTotal, 100);
    EXPECT_EQ(d.reply(4, {0, 0, static_cast<uint8_t>(b.size)}).reg(v0), 0u);
    EXPECT_EQ(d.h.read16(kRecord0 + kBlockTotal), 100 + b.added) << b.size;
    EXPECT_EQ(d.h.read8(kRecord0 + kInfoIndex), 1u);
  }
  Discovery d;
  d.h.write8(kRecord0 + kModeCount, 3);
  d.h.write8(kRecord0 + kActuatorEntries, 2);
  d.h.write8(kRecord0 + kBlockEntries, 1);
  d.h.write16(kRecord0 + kCapability, 0x0102);
  d.h.write8(kRecord0 + kDeviceState, 1);
  HwRun run = d.reply(4, {0, 0, 5});
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(d.h.read16(kRecord0 + kLastAnswer), 16u);  // the first scan's total, remembered
  EXPECT_EQ(d.h.read16(kRecord0 + kBlockTotal), 0u);
  EXPECT_EQ(d.h.read8(kRecord0 + kInfoIndex), 0u);
  run = d.reply(4, {0, 0, 5});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  ASSERT_EQ(run.calls.size(), 3u);
  EXPECT_EQ(run.calls[0].target, kPadLibInfoSize);
  EXPECT_EQ(run.calls[1].target, kPadLibInstallInfoRead);
  EXPECT_EQ(run.calls[1].a[1], kRecord0 + 99);
  EXPECT_EQ(run.calls[2].target, kPadLibRequestGate);
  EXPECT_EQ(d.h.read8(kRecord0 + kPhase), 2u);
  EXPECT_EQ(d.h.read8(kRecord0 + kDeviceState), 4u);
  EXPECT_EQ(d.h.read32(kRecord0 + kStepCommand), kPadLibReadStepCommand);
  EXPECT_EQ(d.h.read32(kRecord0 + kStepReply), kPadLibReadStepReply);
  EXPECT_EQ(d.h.read32(kRecord0 + kTable1), kRecord0 + 100);
  EXPECT_EQ(d.h.read32(kRecord0 + kTable2), kRecord0 + 108);
  EXPECT_EQ(d.h.read32(kRecord0 + kTable3), kRecord0 + 120);
  EXPECT_EQ(d.h.read16(kRecord0 + kLastAnswer), 0u);
  EXPECT_EQ(d.h.call(kPadLibInfoSize, {kRecord0}).reg(v0), 40u);
  // Already laid out, or refused by the gate, or no area: nothing stored.
  EXPECT_EQ(d.h.call(kPadLibInstallInfoRead, {kRecord0, kRecord0 + 99}).reg(v0), 0u);
  d.h.write32(kRecord0 + kTable2, 0);
  d.h.write8(kRecord0 + kPhase, 0xFF);
  d.h.write16(kRecord0 + kCapability, 0);
  EXPECT_EQ(d.h.call(kPadLibInstallInfoRead, {kRecord0, kRecord0 + 99}).reg(v0), 0u);
  d.h.write16(kRecord0 + kCapability, 1);
  EXPECT_EQ(d.h.call(kPadLibInstallInfoRead, {kRecord0, 0}).reg(v0), 0u);
  EXPECT_EQ(d.h.read8(kRecord0 + kPhase), 0xFFu);
  EXPECT_EQ(d.h.read32(kRecord0 + kTable2), 0u);
}

TEST(PadLibDiscovery, DescriptionTooLargeGivesUp) {
  Discovery d;
  d.h.write8(kRecord0 + kModeCount, 2);
  d.h.write8(kRecord0 + kActuatorEntries, 0);
  d.h.write8(kRecord0 + kBlockEntries, 1);
  d.h.write8(kRecord0 + kDeviceState, 1);
  d.h.write16(kRecord0 + kBlockTotal, 97);  // 4 + 0 + 4 + (97 + 8 + 16) = 129
  const HwRun run = d.reply(4, {0, 0, 13});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(d.h.read8(kRecord0 + kPhase), kPhaseLeave);
  EXPECT_EQ(d.h.read8(kRecord0 + kDeviceState), 2u);
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[1].target, kPadLibResetRecord);
  d.h.write16(kRecord0 + kBlockTotal, 96);
  d.h.write8(kRecord0 + kInfoIndex, 0);
  d.h.write8(kRecord0 + kModeCount, 2);
  EXPECT_EQ(d.h.call(kPadLibInfoSize, {kRecord0}).reg(v0), 104u);
  d.h.write8(kRecord0 + kPhase, 4);
  const auto report = d.h.call_restarting(kPadLibInfoStepReply, {kRecord0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace capability_discovery_test
