// The reset vector and the boot entry: the state the start-up routine is
// entered with (kernel image copied, kernel data zero, stack, RAM word 0x60,
// coprocessor 0), and the call order.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace reset_and_boot_entry_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

TEST(ResetAndBootEntry, StartupIsEnteredWithTheKernelInPlaceAndTheBootStack) {
  HwHarnessOptions o;
  for (uint32_t i = 0; i < 0x46A0u; i += 4) o.rom_words[kKernelImageRom + i] = 0xA5000000u + i;
  HwHarness h(test_support::hw_part("bios/boot/reset_and_boot_entry"), o);
  for (uint32_t a = kKernelData; a < 0xB15Cu; a += 4) h.write32(a, 0xFFFFFFFFu);
  h.write32(0xB15Cu, 0x12345678u);  // just past the clear
  h.cpu().cop0[12] = 0x00400000u;
  h.cpu().cop0[13] = 0x7Cu;
  h.stub(kFlushCache, 0u);
  bool image = true, data = true;
  uint32_t sr = 0, cause = 1, at_sp = 0, at_fp = 0, at_ra = 0;
  h.stub(kBiosStartup, [&](CPUState& c) {
    for (uint32_t i = 0; i < 0x46A0u; i += 4) image &= c.read_word(kKernelImage + i) == 0xA5000000u + i;
    for (uint32_t a = kKernelData; a < 0xB15Cu; a += 4) data &= c.read_word(a) == 0;
    sr = c.cop0[12];
    cause = c.cop0[13];
    at_sp = c.gpr[sp];
    at_fp = c.gpr[fp];
    at_ra = c.gpr[ra];
    c.gpr[ra] = HwHarness::kSentinel;  // the start-up never comes back
  });
  const HwRun run = h.call(kResetVector);
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kFlushCache);
  EXPECT_EQ(run.calls[1].target, kBiosStartup);
  EXPECT_TRUE(image);
  EXPECT_TRUE(data);
  EXPECT_EQ(h.read32(0xB15Cu), 0x12345678u);
  EXPECT_EQ(h.read32(kRamSizeMiB), 2u);
  EXPECT_EQ(sr, 0x40000000u);
  EXPECT_EQ(cause, 0u);
  EXPECT_EQ(at_sp, 0x801FFF00u);
  EXPECT_EQ(at_fp, 0x801FFF00u);
  EXPECT_EQ(at_ra, 0xBFC00380u);
}

}  // namespace reset_and_boot_entry_test
