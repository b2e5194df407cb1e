// Jump buffers: the save's layout, a restore returning the chosen value at the
// saved return address with the saved registers, and the two exception-exit
// buffer calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/generated/bios/kernel_services/rom_services.h"

namespace jump_buffers_test {

using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kSave = 0xBFC066B0u, kRestore = 0xBFC066ECu, kDefaultExit = 0xBFC05B74u,
                   kSetExit = 0xBFC05B88u;
constexpr uint32_t kBuf = 0x9000u;
constexpr uint32_t kSaved[] = {16, 17, 18, 19, 20, 21, 22, 23, 28, 30};  // s0-s7, gp, fp

std::vector<const HwFunction*> all() {
  return rom_services::registered(
      {"VedoDAZU_func_1FC066B0", "VedoDAZU_func_1FC066EC", "VedoDAZU_func_1FC05B74", "VedoDAZU_func_1FC05B88"});
}

void set_registers(HwHarness& h, uint32_t base) {
  for (uint32_t r : kSaved) h.cpu().gpr[r] = base + r;
}

TEST(RomJumpBuffers, EveryRoutineIsAccepted) {
  HwHarness h(all());
  rom_services::expect_accepted(h, all());
}

TEST(RomJumpBuffers, TheSaveWritesTwelveWordsInOrderAndReturnsZero) {
  HwHarness h(all());
  for (uint32_t a = kBuf - 8; a < kBuf + 56; a += 4) h.write32(a, 0xEEEEEEEEu);
  set_registers(h, 0x1000u);
  const HwRun run = h.call(kSave, {kBuf});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.cpu.gpr[2], 0u);
  const uint32_t want[] = {HwHarness::kSentinel, HwHarness::kStackTop, 0x1000u + 30, 0x1000u + 16, 0x1000u + 17,
                           0x1000u + 18,        0x1000u + 19,         0x1000u + 20, 0x1000u + 21, 0x1000u + 22,
                           0x1000u + 23,        0x1000u + 28};
  for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(h.read32(kBuf + 4 * i), want[i]) << "word " << i;
  EXPECT_EQ(h.read32(kBuf - 4), 0xEEEEEEEEu);
  EXPECT_EQ(h.read32(kBuf + 48), 0xEEEEEEEEu);
}

TEST(RomJumpBuffers, ARestoreReturnsTheValueAtTheSavedPlaceWithTheSavedRegisters) {
  for (uint32_t value : {5u, 0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(value);
    HwHarness h(all());
    set_registers(h, 0x1000u);
    ASSERT_TRUE(h.call(kSave, {kBuf}).completed);
    h.write32(kBuf + 4, 0x801F0000u);  // the saver's own sp
    set_registers(h, 0x2000u);
    const HwRun run = h.call(kRestore, {kBuf, value});
    ASSERT_TRUE(run.completed) << "at the saved return address";
    EXPECT_EQ(run.cpu.gpr[2], value);
    EXPECT_EQ(run.cpu.gpr[29], 0x801F0000u);
    for (uint32_t r : kSaved) EXPECT_EQ(run.cpu.gpr[r], 0x1000u + r) << "r" << r;
  }
}

TEST(RomJumpBuffers, TheExceptionExitBufferCalls) {
  HwHarness h(all());
  h.write32(0x4BF8u, 0);
  const HwRun def = h.call(kDefaultExit);
  ASSERT_TRUE(def.completed);
  EXPECT_EQ(def.cpu.gpr[2], 0x4B4Cu);
  EXPECT_EQ(h.read32(0x4BF8u), 0x4B4Cu);
  const HwRun set = h.call(kSetExit, {0x801FA000u});
  ASSERT_TRUE(set.completed);
  EXPECT_EQ(set.cpu.gpr[2], 0u);
  EXPECT_EQ(h.read32(0x4BF8u), 0x801FA000u);
}

}  // namespace jump_buffers_test
