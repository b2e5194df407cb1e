// The sound library's root-counter routines: the mode built from the flags
// and the write order, the refusal of counter 3 and up, the low 16 bits of
// the identifier, and the interrupt-mask pair.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_root_counters_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCounterBasePtr = 0x800A579Cu, kIrqBasePtr = 0x800A5798u, kCounterIrqBits = 0x800A57A0u;
constexpr uint32_t kCounterRegs = 0x1F801100u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/root_counters"); }

TEST(SpuRootCounters, StartWritesStopTargetThenTheBuiltMode) {
  struct Case {
    uint32_t id, target, flags, counter, mode;
  } cases[] = {{2, 17640, 0x1000, 2, 0x258},   {0, 300, 0x1011, 0, 0x59},   {1, 5, 0, 1, 0x148},
               {2, 9, 0x10, 2, 0x248},         {0x00010002u, 17640, 0x1001, 2, 0x58}, {0, 7, 0x11, 0, 0x49}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    HwHarness h(all());
    h.write32(kCounterBasePtr, kCounterRegs);
    const HwRun run = h.call(kRootCounterStart, {c.id, c.target | 0xABCD0000u, c.flags});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 1u);
    ASSERT_EQ(run.io_writes.size(), 3u);
    const uint32_t base = kCounterRegs + 16 * c.counter;
    EXPECT_EQ(run.io_writes[0].addr & 0x1FFFFFFFu, base + 4);
    EXPECT_EQ(run.io_writes[0].value & 0xFFFFu, 0u);
    EXPECT_EQ(run.io_writes[1].addr & 0x1FFFFFFFu, base + 8);
    EXPECT_EQ(run.io_writes[1].value & 0xFFFFu, c.target);
    EXPECT_EQ(run.io_writes[2].addr & 0x1FFFFFFFu, base + 4);
    EXPECT_EQ(run.io_writes[2].value & 0xFFFFu, c.mode);
  }
}

TEST(SpuRootCounters, CounterThreeAndUpAreRefusedWithoutWrites) {
  HwHarness h(all());
  h.write32(kCounterBasePtr, kCounterRegs);
  for (uint32_t fn : {kRootCounterStart, kRootCounterRead, kRootCounterClear}) {
    const HwRun run = h.call(fn, {0xF2000003u, 1, 0x1000});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 0u) << std::hex << fn;
    EXPECT_TRUE(run.io_writes.empty()) << std::hex << fn;
  }
}

TEST(SpuRootCounters, ReadClearAndTheMaskPair) {
  constexpr uint32_t kRegs = 0x80120000u, kIrq = 0x80121000u;
  HwHarness h(all());
  h.write32(kCounterBasePtr, kRegs);
  h.write32(kIrqBasePtr, kIrq);
  h.write32(kRegs + 32, 0x1234FEDCu);
  EXPECT_EQ(h.call(kRootCounterRead, {0x00050002u}).reg(v0), 0xFEDCu);
  EXPECT_EQ(h.call(kRootCounterClear, {2}).reg(v0), 1u);
  EXPECT_EQ(h.read32(kRegs + 32), 0x12340000u);
  // The mask functions take any number; only the bit-set one reports it.
  h.write32(kCounterIrqBits + 4 * 2, 0x40u);
  h.write32(kCounterIrqBits + 4 * 3, 0x01u);
  h.write32(kIrq + 4, 0x300u);
  EXPECT_EQ(h.call(kRootCounterIrqOn, {0xF2000002u}).reg(v0), 1u);
  EXPECT_EQ(h.read32(kIrq + 4), 0x340u);
  EXPECT_EQ(h.call(kRootCounterIrqOn, {3}).reg(v0), 0u);
  EXPECT_EQ(h.read32(kIrq + 4), 0x341u);
  EXPECT_EQ(h.call(kRootCounterIrqOff, {3}).reg(v0), 1u);
  EXPECT_EQ(h.call(kRootCounterIrqOff, {2}).reg(v0), 1u);
  EXPECT_EQ(h.read32(kIrq + 4), 0x300u);
}

}  // namespace spu_root_counters_test
