// Voice mask register pairs: each mode's writes to the low and high register,
// the high register's upper byte, the shadow path and the wrappers' indices.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_voice_mask_pairs_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRegs = 0x80150000u;  // a register block in RAM stands in for the SPU's
constexpr uint32_t kShadowMode = 0x800A5944u, kChangedPairs = 0x800A5910u, kShadow = 0x800E82E0u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/voice_mask_pairs"); }

TEST(SpuVoiceMaskPairs, ModesOnTheNoisePair) {
  struct Case {
    const char* name;
    uint32_t mode, mask, low_after, high_after, result;
  } cases[] = {
      {"set voice 20", 1, 1u << 20, 0x0101, 0xAB12, 0x120101},
      {"set low and high", 1, 0xFF030002, 0x0103, 0xAB03, 0x030103},
      {"clear", 0, 0xFF020001, 0x0100, 0xAB00, 0x000100},
      {"replace", 8, 0xFF340F0F, 0x0F0F, 0x0034, 0x340F0F},
      {"mode 2 reads", 2, 0xFFFFFF, 0x0101, 0xAB02, 0x020101},
      {"mode 7 reads", 7, 0xFFFFFF, 0x0101, 0xAB02, 0x020101},
      {"mode 9 reads", 9, 0xFFFFFF, 0x0101, 0xAB02, 0x020101},
      {"mode -1 reads", 0xFFFFFFFFu, 0xFFFFFF, 0x0101, 0xAB02, 0x020101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    h.write32(kSpuRegisterBasePtr, kRegs);
    h.write16(kRegs + 2 * 202, 0x0101);
    h.write16(kRegs + 2 * 203, 0xAB02);
    const HwRun run = h.call(kNoiseVoicesSet, {c.mode, c.mask});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read16(kRegs + 2 * 202), c.low_after);
    EXPECT_EQ(h.read16(kRegs + 2 * 203), c.high_after);
    EXPECT_EQ(h.read32(kChangedPairs), 0u);
    EXPECT_EQ(h.call(kNoiseVoicesGet, {}).reg(v0), (c.high_after & 0xFF) << 16 | c.low_after);
  }
  HwHarness h(all());
  h.write32(kSpuRegisterBasePtr, kRegs);
  const auto report = h.call_restarting(kNoiseVoicesSet, {1, 0x10001});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuVoiceMaskPairs, ShadowModeWritesTheCopyAndMarksThePair) {
  HwHarness h(all());
  h.write32(kSpuRegisterBasePtr, kRegs);
  h.write32(kShadowMode, 1);
  h.write16(kRegs + 2 * 204, 0x5555);
  h.write16(kShadow + 2 * 204, 0x0001);
  h.write16(kShadow + 2 * 205, 0x0002);
  const HwRun run = h.call(kVoicePairModify, {1, 0x040010, 204, 205});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0x060011u);
  EXPECT_EQ(h.read16(kShadow + 2 * 204), 0x0011u);
  EXPECT_EQ(h.read16(kShadow + 2 * 205), 0x0006u);
  EXPECT_EQ(h.read16(kRegs + 2 * 204), 0x5555u);  // the registers are left alone
  EXPECT_EQ(h.read32(kChangedPairs), 1u << 3);
  // The read never looks at the shadow.
  EXPECT_EQ(h.call(kVoicePairRead, {204, 205}).reg(v0), 0x5555u);
}

}  // namespace spu_voice_mask_pairs_test
