// Jump buffers: the save's layout, a restore returning the chosen value at the
// saved return address with the saved registers, and the two exception-exit
// buffer calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/kernel_services/rom_services.h"

namespace jump_buffers_test {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBuf = 0x9000u;
constexpr uint32_t kSaved[] = {s0, s1, s2, s3, s4, s5, s6, s7, gp, fp};

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/kernel_services/jump_buffers"); }

void set_registers(HwHarness& h, uint32_t base) {
  for (uint32_t r : kSaved) h.cpu().gpr[r] = base + r;
}

TEST(RomJumpBuffers, TheSaveWritesTwelveWordsInOrderAndReturnsZero) {
  HwHarness h(all());
  for (uint32_t a = kBuf - 8; a < kBuf + 56; a += 4) h.write32(a, 0xEEEEEEEEu);
  set_registers(h, 0x1000u);
  const HwRun run = h.call(kSaveJumpBuffer, {kBuf});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  const uint32_t want[] = {HwHarness::kSentinel, HwHarness::kStackTop, 0x1000u + fp, 0x1000u + s0, 0x1000u + s1,
                           0x1000u + s2,        0x1000u + s3,         0x1000u + s4, 0x1000u + s5, 0x1000u + s6,
                           0x1000u + s7,        0x1000u + gp};
  for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(h.read32(kBuf + 4 * i), want[i]) << "word " << i;
  EXPECT_EQ(h.read32(kBuf - 4), 0xEEEEEEEEu);
  EXPECT_EQ(h.read32(kBuf + 48), 0xEEEEEEEEu);
}

TEST(RomJumpBuffers, ARestoreReturnsTheValueAtTheSavedPlaceWithTheSavedRegisters) {
  for (uint32_t value : {5u, 0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(value);
    HwHarness h(all());
    set_registers(h, 0x1000u);
    ASSERT_TRUE(h.call(kSaveJumpBuffer, {kBuf}).completed);
    h.write32(kBuf + 4, 0x801F0000u);  // the saver's own sp
    set_registers(h, 0x2000u);
    const HwRun run = h.call(kRestoreJumpBuffer, {kBuf, value});
    ASSERT_TRUE(run.completed) << "at the saved return address";
    EXPECT_EQ(run.reg(v0), value);
    EXPECT_EQ(run.reg(sp), 0x801F0000u);
    for (uint32_t r : kSaved) EXPECT_EQ(run.reg(r), 0x1000u + r) << "r" << r;
  }
}

TEST(RomJumpBuffers, TheExceptionExitBufferCalls) {
  HwHarness h(all());
  h.write32(kExitBuffer, 0);
  const HwRun def = h.call(kSetDefaultExitBuffer);
  ASSERT_TRUE(def.completed);
  EXPECT_EQ(def.reg(v0), kDefaultExitBuffer);
  EXPECT_EQ(h.read32(kExitBuffer), kDefaultExitBuffer);
  const HwRun set = h.call(kSetExitBuffer, {0x801FA000u});
  ASSERT_TRUE(set.completed);
  EXPECT_EQ(set.reg(v0), 0u);
  EXPECT_EQ(h.read32(kExitBuffer), 0x801FA000u);
}

}  // namespace jump_buffers_test
