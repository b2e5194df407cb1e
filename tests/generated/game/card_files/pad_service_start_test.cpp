// The library's pad service start: patches, the handler record re-installed
// (out of the priority-1 chain, then in), the caller's four words handed to
// the BIOS unchanged and the pad-start flag set; the restart through the
// first kernel-routine slot; the record's verifier and handler.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace pad_service_start_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRecord = 0x800E8480u, kRegisterBlock = 0x800A6218u, kRegisterPair = 0x800A621Cu;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/pad_service_start"); }

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

TEST(PadServiceStart, BothStartsPatchInstallAndHandTheFourWordsOn) {
  struct Case {
    uint32_t entry, service, enter;
  } cases[] = {{kPadServiceStart, kB0Call15, 1}, {kPadServiceStartTwin, kB0Call12, 1}, {kPadServiceStart, kB0Call15, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    HwHarness h(all());
    for (uint32_t t : {kPatchPadZeros, kPatchPadSlots, kExitCritical, kB0Call5B, kC0Call02, kC0Call03, c.service})
      h.stub(t, 0x3333);
    h.stub(kEnterCritical, c.enter);  // interrupts already off: the leaves are made all the same
    for (uint32_t i = 0; i < 4; i++) h.write32(kRecord + 4 * i, 0xEEEEEEEEu);
    h.write32(kPadStartFlag, 0);
    const HwRun run = h.call(c.entry, {0x11, 0x22, 0x33, 0x44});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(targets(run), (std::vector<uint32_t>{kPatchPadZeros, kEnterCritical, kPatchPadSlots, kExitCritical,
                                                   kB0Call5B, kPadHandlerRecordInstall, kEnterCritical, kC0Call03,
                                                   kC0Call02, kExitCritical, c.service}));
    EXPECT_EQ(run.calls[4].a[0], 0u);
    for (size_t k : {7u, 8u}) {
      EXPECT_EQ(run.calls[k].a[0], 1u);
      EXPECT_EQ(run.calls[k].a[1], kRecord);
    }
    for (unsigned i = 0; i < 4; i++) EXPECT_EQ(run.calls[10].a[i], 0x11u * (i + 1));
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(h.read32(kPadStartFlag), 1u);
    EXPECT_EQ(h.read32(kRecord + 0), 0u);
    EXPECT_EQ(h.read32(kRecord + 4), kPadIrqHandler);
    EXPECT_EQ(h.read32(kRecord + 8), kPadIrqVerifier);
    EXPECT_EQ(h.read32(kRecord + 12), 0u);
  }
  HwHarness h(all());
  for (uint32_t t : {kPatchPadZeros, kPatchPadSlots, kEnterCritical, kExitCritical, kB0Call5B, kC0Call02, kC0Call03,
                     kB0Call12})
    h.stub(t, 1);
  const auto report = h.call_restarting(kPadServiceStartTwin, {1, 2, 3, 4});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(PadServiceStart, TheRestartEntersTheFirstSlotsRoutineAndTheSecondEntryTheSecond) {
  constexpr uint32_t kFirst = 0x80120000u, kSecond = 0x80120100u;
  HwHarness h(all());
  h.write32(kKernelRoutineSlot1, kFirst);
  h.write32(kKernelRoutineSlot2, kSecond);
  h.stub(kB0Call13, 0);
  h.stub(kB0Call5B, 0);
  h.stub(kFirst, 0x99);
  h.stub(kSecond, 0x98);
  HwRun run = h.call(kPadServiceRestart);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kB0Call13, kB0Call5B, kKernelSlotTrampoline, kFirst}));
  EXPECT_EQ(run.calls[1].a[0], 0u);
  EXPECT_EQ(run.calls[3].ra, run.calls[2].ra);  // the kernel routine returns straight into the restart
  EXPECT_EQ(run.reg(v0), 1u);
  run = h.call(kKernelSlotTrampoline2, {5, 6});
  ASSERT_EQ(targets(run), (std::vector<uint32_t>{kSecond}));
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
  EXPECT_EQ(run.calls[0].a[0], 5u);
  EXPECT_EQ(run.reg(v0), 0x98u);
  const auto report = h.call_restarting(kPadServiceRestart);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(PadServiceStart, TheVerifierTestsBitZeroOfBothRegisters) {
  constexpr uint32_t kPair = 0x80110000u;
  struct Case {
    uint32_t first, second, result;
  } cases[] = {{1, 1, 1}, {0xFFFFFFFEu, 1, 0}, {1, 0xFFFFFFFEu, 0}, {0x80000003u, 0x10001u, 1}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    HwHarness h(all());
    h.write32(kRegisterPair, kPair);
    h.write32(kPair, c.first);
    h.write32(kPair + 4, c.second);
    const HwRun run = h.call(kPadIrqVerifier);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
  }
}

TEST(PadServiceStart, TheHandlerClearsOneHalfwordAndCountsItsStackWordToMinusOne) {
  constexpr uint32_t kBlock = 0x80110000u;
  HwHarness h(all());
  h.write32(kRegisterBlock, kBlock);
  h.write32(kBlock + 8, 0xFFFFFFFFu);
  h.write32(kBlock + 12, 0xFFFFFFFFu);
  const HwRun run = h.call(kPadIrqHandler, {0x1234});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read32(kBlock + 8), 0x0000FFFFu);
  EXPECT_EQ(h.read32(kBlock + 12), 0xFFFFFFFFu);
  EXPECT_EQ(h.read32(HwHarness::kStackTop - 16), 0xFFFFFFFFu);
  // Eleven passes of a load, a decrement, a store and a load at least.
  EXPECT_GE(run.cycles, 11u * 4u);
  const auto report = h.call_restarting(kPadIrqHandler);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(PadServiceStart, TheRecordInstallSurvivesRestarts) {
  HwHarness h(all());
  for (uint32_t t : {kEnterCritical, kExitCritical, kC0Call02, kC0Call03}) h.stub(t, 1);
  const auto report = h.call_restarting(kPadHandlerRecordInstall);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace pad_service_start_test
