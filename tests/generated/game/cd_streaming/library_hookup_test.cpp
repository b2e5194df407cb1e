// The library's hook-up into the CD-ROM core (its calls in order, the slots
// emptied, the callbacks and the tick installed, enabled last), the drive
// supervision's start state, and the unhooking (disabled before the
// controller reset).
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace library_hookup_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_state;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCoreCompletionCallback = 0x800A42A0u, kCoreDataCallback = 0x800A42A4u, kSearchDiscCounter = 0x800A6478u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/library_hookup"); }

// The supervision block (its first byte to the alternation flag) set to 0xFF.
void dirty_state(HwHarness& h) {
  for (uint32_t a = kEnabled; a < kTimeouts; a++) h.write8(a, 0xFF);
}
void stub_position(HwHarness& h) {
  h.stub(kStreamSectorToPosition, [&h](CPUState& cpu) {
    EXPECT_EQ(cpu.gpr[a0], 0u);
    h.write_bytes(cpu.gpr[a1], {0x00, 0x02, 0x00});
  });
}

void expect_start_state(HwHarness& h) {
  struct Word {
    uint32_t addr, value;
  } words[] = {{kEnabled, 0},     {kParamPtr, 0}, {kDriveState, kBusy}, {kSubState, kStartUp}, {kPhase, 0},
               {kStep, kStepQuery}, {kStartUpTicks, 0}, {kDiscCounter, 1}, {kCountdown, 0}, {kRetryCount, 0},
               {kTimeout, 0},     {kCountdown2, 0}};
  for (const Word& w : words) EXPECT_EQ(h.read32(w.addr), w.value) << std::hex << w.addr;
  const uint32_t zero_bytes[] = {kCommand, kCommand + 1, kCommand + 2, kCommand + 3, kCommand + 4, kStatus, kAccepted,
                                 kMode,    kRecorded1,   kRecorded2,   kBit7,        kBit6,        kBit5,   kMotor,
                                 kCompleted, kLastCommand};
  for (uint32_t a : zero_bytes) EXPECT_EQ(h.read8(a), 0u) << std::hex << a;
  for (uint32_t b = 0; b < 8; b++) EXPECT_EQ(h.read8(kResponse + b), 0u) << b;
  EXPECT_EQ(h.read_bytes(kLastParams, 4), (std::vector<uint8_t>{0x00, 0x02, 0x00, 0xFF}));  // the fourth kept
  EXPECT_EQ(h.read8(kCommand + 5), 0xFFu);  // the byte before the pointer is not the library's
}

TEST(CdLibraryHookup, TheHookUpInstallsEverythingAndEnablesLast) {
  HwHarness h(all());
  dirty_state(h);
  h.write32(kSlot0, 0x1111);
  h.write32(kSlot1, 0x2222);
  h.write32(kSlot2, 0x3333);
  h.write32(kSlot3, 0x4444);
  h.write32(kSearchDiscCounter, 9);
  h.write32(kCdStreamInstalled, 0);
  stub_position(h);
  h.stub(kCdInit, 0);
  h.stub(kCdAudioSetUp, 0);
  h.stub(kStreamSetTransferMode, 0);
  h.stub(kIrqCallSetVblankCallback, [&h](CPUState&) {
    // The library is enabled only after the tick is registered.
    EXPECT_EQ(h.read32(kEnabled), 0u);
    EXPECT_EQ(h.read32(kCdStreamInstalled), 0u);
  });
  const HwRun run = h.call(kStreamHookUp);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 1u);
  std::vector<uint32_t> targets;
  for (const auto& c : run.calls) targets.push_back(c.target);
  EXPECT_EQ(targets, (std::vector<uint32_t>{kCdInit, kCdAudioSetUp, kStreamResetDriveState, kStreamSectorToPosition,
                                            kStreamSetTransferMode, kIrqCallSetVblankCallback}));
  EXPECT_EQ(run.calls[4].a[0], 0u);
  EXPECT_EQ(run.calls[5].a[0], 0u);
  EXPECT_EQ(run.calls[5].a[1], kStreamTick);
  EXPECT_EQ(h.read32(kSlot0), 0u);
  EXPECT_EQ(h.read32(kSlot1), 0u);
  EXPECT_EQ(h.read32(kSlot2), 0u);
  EXPECT_EQ(h.read32(kSlot3), 0x4444u);
  EXPECT_EQ(h.read32(kSearchDiscCounter), 0u);
  EXPECT_EQ(h.read32(kCoreCompletionCallback), kStreamCompletionHook);
  EXPECT_EQ(h.read32(kCoreDataCallback), kStreamDataCallback);
  EXPECT_EQ(h.read32(kCdStreamInstalled), 1u);
  EXPECT_EQ(h.read32(kEnabled), 1u);
  EXPECT_EQ(h.read32(kDriveState), kBusy);
  EXPECT_EQ(h.read32(kSubState), kStartUp);
  EXPECT_EQ(h.read32(kStep), kStepQuery);
  EXPECT_EQ(h.read32(kDiscCounter), 1u);
  h.write32(kEnabled, 0);
  h.write32(kCdStreamInstalled, 0);
  const auto report = h.call_restarting(kStreamHookUp);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdLibraryHookup, TheStartStateOfTheDriveSupervision) {
  HwHarness h(all());
  dirty_state(h);
  h.write32(kAlternation, 0x1234);
  stub_position(h);
  const HwRun run = h.call(kStreamResetDriveState);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 1u);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[1], kLastParams);
  expect_start_state(h);
  EXPECT_EQ(h.read32(kAlternation), 0x1234u);  // not the start state's
  dirty_state(h);
  const auto report = h.call_restarting(kStreamResetDriveState);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdLibraryHookup, UnhookingDisablesFirstAndLeavesTheInstalledMark) {
  HwHarness h(all());
  h.write32(kEnabled, 1);
  h.write32(kCdStreamInstalled, 1);
  h.write32(kCoreCompletionCallback, kStreamCompletionHook);
  h.write32(kCoreDataCallback, kStreamDataCallback);
  h.write32(kDriveState, kReady);
  h.stub(kCdResetController, [&h](CPUState&) {
    EXPECT_EQ(h.read32(kEnabled), 0u);
    EXPECT_EQ(h.read32(kCoreCompletionCallback), kStreamCompletionHook);
  });
  h.stub(kIrqCallSetVblankCallback, 0x80092000u);
  const HwRun run = h.call(kStreamUnhook);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0x80092000u);
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[1].a[0], 0u);
  EXPECT_EQ(run.calls[1].a[1], 0u);
  EXPECT_EQ(h.read32(kCoreCompletionCallback), 0u);
  EXPECT_EQ(h.read32(kCoreDataCallback), 0u);
  EXPECT_EQ(h.read32(kCdStreamInstalled), 1u);
  EXPECT_EQ(h.read32(kDriveState), kReady);
  h.stub(kCdResetController, 0);
  const auto report = h.call_restarting(kStreamUnhook);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace library_hookup_test
