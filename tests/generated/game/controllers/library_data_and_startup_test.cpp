// The controller library's start-up: the set-up's records, buffers and
// slots, the start's and the stop's kernel calls in order, the status and
// mask words, and the record reset's fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"

namespace library_data_and_startup_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace pad_record;
using namespace pad_test_support;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kIStatPtrStartup = 0x800A64F4u, kChainRecord = 0x800A657Cu;
constexpr uint32_t kBuffer0 = 0x800BE9F0u, kBuffer1 = 0x800BEA4Eu;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/controllers/library_data_and_startup"); }

TEST(PadLibSetup, SetupClearsBothRecordsAndFillsTheSlots) {
  HwHarness h(all());
  stub_zero_fill(h);
  fill_record(h, kRecord0, 0x5A);
  fill_record(h, kRecord1, 0x5A);
  h.write32(kPadLibStarted, 7);
  h.write32(kPadLibMultiSlotRequest, 9);
  for (uint32_t i = 0; i < 4; i++) h.write32(kBuffer0 + 4 * i, 0x33333333u), h.write32(kBuffer1 + 4 * i, 0x33333333u);
  const HwRun run = h.call(kPadLibSetup, {kBuffer0, kBuffer1});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 1u);
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kPadLibSetupSlots);
  EXPECT_EQ(run.calls[1].target, kCardLibZeroFill);
  EXPECT_EQ(run.calls[1].a[0], kRecord0);
  EXPECT_EQ(run.calls[1].a[1], 480u);
  EXPECT_EQ(h.read32(kPadLibStarted), 1u);
  EXPECT_EQ(h.read32(kPadLibMultiSlotRequest), 0u);
  EXPECT_EQ(h.read32(kPadLibRecordBase), kRecord0);
  const uint32_t buffers[2] = {kBuffer0, kBuffer1};
  const uint32_t reply[2] = {0x800EB080u, 0x800EB0A3u}, transmit[2] = {0x800EB0C8u, 0x800EB0EBu};
  for (uint32_t k = 0; k < 2; k++) {
    SCOPED_TRACE(k);
    const uint32_t rec = kRecord0 + k * kSize;
    EXPECT_EQ(h.read32(rec + kGameBuffer), buffers[k]);
    EXPECT_EQ(h.read32(rec + kSubRecords), 0u);
    EXPECT_EQ(h.read32(rec + kSelf), rec);
    EXPECT_EQ(h.read32(rec + kReplyBuffer), reply[k]);
    EXPECT_EQ(h.read32(rec + kTransmitBuffer), transmit[k]);
    EXPECT_EQ(h.read8(buffers[k]), 0xFFu);
    EXPECT_EQ(h.read8(buffers[k] + 1), 0x00u);
    EXPECT_EQ(h.read8(buffers[k] + 2), 0x33u);
    for (uint32_t i = 0; i < kPositions; i++) EXPECT_EQ(h.read8(rec + kActuatorMap + i), 0xFFu) << i;
    EXPECT_EQ(h.read8(rec + kPhase), 0u);
    EXPECT_EQ(h.read8(rec + kDeviceState), 0u);
  }
  const std::vector<std::pair<uint32_t, uint32_t>> slots = {
      {kPadLibSlotPortFinish, kPadLibPortFinish},       {kPadLibSlotResetRecord, kPadLibResetRecord},
      {kPadLibSlotTransmitByte, kPadLibTransmitByte},   {kPadLibSlotPowerAllocate, kPadLibPowerAllocate},
      {kPadLibSlotPortRecord, kPadLibPortRecord},       {kPadLibSlotCommandChooser, kPadLibCommandChooser},
      {kPadLibSlotRequestGate, kPadLibRequestGate},     {kPadLibSlotReplyProcess, kPadLibReplyProcess},
      {kPadLibSlotCommandLatch, kPadLibCommandLatch}};
  for (const auto& [slot, routine] : slots) EXPECT_EQ(h.read32(slot), routine) << std::hex << slot;
  const auto report = h.call_restarting(kPadLibSetup, {kBuffer0, kBuffer1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// The start keeps the started flag at 0 through its kernel calls, removes
// the chain record before adding it, acknowledges only the vertical blank
// and resets both records through the slot.
TEST(PadLibSetup, StartQueuesTheChainRecordAndResetsBothRecords) {
  constexpr uint32_t kIrqWords = 0x80100000u;
  HwHarness h(all());
  h.write32(kIStatPtrStartup, kIrqWords);
  h.write32(kIrqWords, 0x85u);
  h.write32(kIrqWords + 4, 0x80u);
  h.write32(kPadLibRecordBase, kRecord0);
  h.write32(kPadLibSlotResetRecord, kPadLibResetRecord);
  fill_record(h, kRecord0, 0x11);
  fill_record(h, kRecord1, 0x22);
  h.write32(kPadLibBelowRange, 150);
  h.write32(kPadLibAboveRange, 3);
  h.write32(kPadLibStarted, 1);
  std::vector<uint32_t> flag_seen;
  for (uint32_t target : {kEnterCritical, kC0Call03, kC0Call02, kC0Call0A, kExitCritical})
    h.stub(target, [&](CPUState&) { flag_seen.push_back(h.read32(kPadLibStarted)); });
  const HwRun run = h.call(kPadLibStartPolling);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 1u);
  struct Expected {
    uint32_t target, a0, a1;
  } expected[] = {{kEnterCritical, 0, 0}, {kC0Call03, 2, kChainRecord}, {kC0Call02, 2, kChainRecord},
                  {kC0Call0A, 3, 0},      {kExitCritical, 0, 0},        {kPadLibResetRecord, kRecord0, 0},
                  {kPadLibResetRecord, kRecord1, 0}};
  ASSERT_EQ(run.calls.size(), 7u);
  for (size_t i = 0; i < 7; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.calls[i].target, expected[i].target);
    if (i >= 1 && i <= 3) {
      EXPECT_EQ(run.calls[i].a[1], expected[i].a1);
    }
    if (i != 0 && i != 4) {
      EXPECT_EQ(run.calls[i].a[0], expected[i].a0);
    }
  }
  EXPECT_EQ(flag_seen, (std::vector<uint32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(h.read32(kIrqWords), 0xFFFFFFFEu);
  EXPECT_EQ(h.read32(kIrqWords + 4), 0x81u);
  EXPECT_EQ(h.read8(kRecord0 + kDeviceState), 0u);
  EXPECT_EQ(h.read8(kRecord1 + kPhase), 0u);
  EXPECT_EQ(h.read32(kPadLibBelowRange), 0u);
  EXPECT_EQ(h.read32(kPadLibAboveRange), 0u);
  EXPECT_EQ(h.read32(kPadLibStarted), 1u);
  const auto report = h.call_restarting(kPadLibStartPolling);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(PadLibSetup, StopHandsTheVblankBackAndRemovesTheRecord) {
  HwHarness h(all());
  for (uint32_t target : {kEnterCritical, kC0Call03, kC0Call0A, kExitCritical}) h.stub(target, 0);
  h.write32(kPadLibStarted, 1);
  const HwRun run = h.call(kPadLibStopPolling);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 4u);
  EXPECT_EQ(run.calls[0].target, kEnterCritical);
  EXPECT_EQ(run.calls[1].target, kC0Call0A);
  EXPECT_EQ(run.calls[1].a[0], 3u);
  EXPECT_EQ(run.calls[1].a[1], 1u);
  EXPECT_EQ(run.calls[2].target, kC0Call03);
  EXPECT_EQ(run.calls[2].a[0], 2u);
  EXPECT_EQ(run.calls[2].a[1], kChainRecord);
  EXPECT_EQ(run.calls[3].target, kExitCritical);
  EXPECT_EQ(h.read32(kPadLibStarted), 1u);
}

// The reset clears the device description and the request routines, keeps
// the buffers, requests, queued command, counters and device type; a record
// whose device state is 0 is left whole.
TEST(PadLibSetup, RecordResetActsOnlyOnAKnownDevice) {
  for (uint32_t state : {0u, 6u}) {
    SCOPED_TRACE(state);
    HwHarness h(all());
    fill_record(h, kRecord1, 0x5A);
    h.write8(kRecord1 + kDeviceState, state);
    const HwRun run = h.call(kPadLibResetRecord, {kRecord1});
    ASSERT_TRUE(run.completed) << run.missing;
    const std::vector<uint32_t> cleared = {kDeviceState, kPhase,      kModeCount, kCurrentMode, kActuatorEntries,
                                           kBlockEntries, kCapability, kCapability + 1};
    for (uint32_t off = 0; off < kSize; off++) {
      uint32_t expected = off == kDeviceState ? state : 0x5Au;
      if (state != 0) {
        const bool word = off < 12 || (off >= kStepCommand && off < kStepReply + 4);
        if (word || std::find(cleared.begin(), cleared.end(), off) != cleared.end()) expected = 0;
        if (off >= kActuatorMap && off < kActuatorMap + kPositions) expected = 0xFF;
      }
      EXPECT_EQ(h.read8(kRecord1 + off), expected) << std::hex << off;
    }
  }
}

}  // namespace library_data_and_startup_test
