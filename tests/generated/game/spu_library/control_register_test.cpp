// The control register settings: the reverb switch's modes and its work-area
// test, the noise clock's bounds, the address register read.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_control_register_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRegs = 0x80150000u;  // a register block in RAM stands in for the SPU's
constexpr uint32_t kControl = kRegs + 0x1AA, kOutLeft = kRegs + 0x184, kOutRight = kRegs + 0x186;
constexpr uint32_t kReverbOn = 0x800A58ECu, kSkipAreaTest = 0x800A58F0u, kReverbStart = 0x800A58F4u;
constexpr uint32_t kDepthLeft = 0x800A5900u, kDepthRight = 0x800A5902u, kAddressShift = 0x800A5980u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/control_register"); }

void registers(HwHarness& h, uint32_t control) {
  h.write32(kSpuRegisterBasePtr, kRegs);
  h.write16(kControl, control);
  h.write16(kOutLeft, 0x1234);
  h.write16(kOutRight, 0x5678);
  h.write16(kDepthLeft, 0x1111);
  h.write16(kDepthRight, 0x2222);
}

TEST(SpuControlRegister, ReverbSwitchModes) {
  struct Case {
    const char* name;
    uint32_t mode, skip, overlap, control_after, on_after;
    bool tested, cleared;
  } cases[] = {
      {"off", 0, 0, 0, 0xC07F, 0, false, true},
      {"on, area free", 1, 0, 0, 0xC0FF, 1, true, false},
      {"on, area in use", 1, 0, 1, 0xC07F, 0, true, false},
      {"on, test skipped", 1, 1, 1, 0xC0FF, 1, false, false},
      {"mode 2", 2, 0, 0, 0xC0FF, 7, false, false},
      {"mode -1", 0xFFFFFFFFu, 0, 0, 0xC0FF, 7, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    registers(h, 0xC0FF);
    h.write32(kReverbOn, 7);
    h.write32(kSkipAreaTest, c.skip);
    h.write32(kReverbStart, 0xE000);
    h.stub(kReverbAreaInUse, [&c](CPUState& cpu) { cpu.gpr[v0] = c.overlap; });
    const HwRun run = h.call(kReverbSwitch, {c.mode});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.on_after);
    EXPECT_EQ(h.read32(kReverbOn), c.on_after);
    EXPECT_EQ(h.read16(kControl), c.control_after);
    EXPECT_EQ(run.calls.size(), c.tested ? 1u : 0u);
    if (c.tested) {
      EXPECT_EQ(run.calls[0].a[0], 0xE000u);
    }
    EXPECT_EQ(h.read16(kOutLeft), c.cleared ? 0u : 0x1234u);
    EXPECT_EQ(h.read16(kOutRight), c.cleared ? 0u : 0x5678u);
    EXPECT_EQ(h.read16(kDepthLeft), c.cleared ? 0u : 0x1111u);
    EXPECT_EQ(h.read16(kDepthRight), c.cleared ? 0u : 0x2222u);
  }
  HwHarness h(all());
  registers(h, 0);
  h.stub(kReverbAreaInUse, 0);
  const auto report = h.call_restarting(kReverbSwitch, {1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuControlRegister, NoiseClockBoundsAndAddressRead) {
  struct Case {
    uint32_t clock, written;
  } cases[] = {{0xFFFFFFFBu, 0}, {0, 0}, {37, 37}, {63, 63}, {64, 63}, {1000, 63}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    HwHarness h(all());
    registers(h, 0xFFFF);
    const HwRun run = h.call(kNoiseClock, {c.clock});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.written);
    EXPECT_EQ(h.read16(kControl), 0xC0FFu | c.written << 8);
  }
  HwHarness h(all());
  h.write32(kSpuRegisterBasePtr, kRegs);
  h.write32(kAddressShift, 3);
  h.write16(kRegs + 2 * 0xD1, 0x200);
  EXPECT_EQ(h.call(kSpuAddressRegisterRead, {0xD1, 0}).reg(v0), 0x1000u);
  EXPECT_EQ(h.call(kSpuAddressRegisterRead, {0xD1, 0xFFFFFFFFu}).reg(v0), 0x200u);
}

}  // namespace spu_control_register_test
