// The reset vector and the boot entry: the state the start-up routine is
// entered with (kernel image copied, kernel data zero, stack, RAM word 0x60,
// coprocessor 0), and the call order.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/bios/kernel/kernel_listing.h"
#include "tests/support/hw_harness.h"

namespace reset_and_boot_entry_test {

using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

std::vector<const HwFunction*> all() {
  return {kernel_listing::registered("VedoDAZU_func_1FC00000"), kernel_listing::registered("VedoDAZU_func_1FC001AC")};
}

TEST(ResetAndBootEntry, BothAreRegisteredAndAccepted) {
  HwHarness h(all());
  for (const HwFunction* f : all()) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
  }
}

TEST(ResetAndBootEntry, StartupIsEnteredWithTheKernelInPlaceAndTheBootStack) {
  HwHarnessOptions o;
  for (uint32_t i = 0; i < 0x46A0u; i += 4) o.rom_words[0xBFC1E4D4u + i] = 0xA5000000u + i;
  HwHarness h(all(), o);
  for (uint32_t a = 0x4BA0u; a < 0xB15Cu; a += 4) h.write32(a, 0xFFFFFFFFu);
  h.write32(0xB15Cu, 0x12345678u);  // just past the clear
  h.cpu().cop0[12] = 0x00400000u;
  h.cpu().cop0[13] = 0x7Cu;
  h.stub(0xBFC057F0u, 0u);
  bool image = true, data = true;
  uint32_t sr = 0, cause = 1, sp = 0, fp = 0, ra = 0;
  h.stub(0xBFC0912Cu, [&](CPUState& c) {
    for (uint32_t i = 0; i < 0x46A0u; i += 4) image &= c.read_word(0x500u + i) == 0xA5000000u + i;
    for (uint32_t a = 0x4BA0u; a < 0xB15Cu; a += 4) data &= c.read_word(a) == 0;
    sr = c.cop0[12];
    cause = c.cop0[13];
    sp = c.gpr[29];
    fp = c.gpr[30];
    ra = c.gpr[31];
    c.gpr[31] = HwHarness::kSentinel;  // the start-up never comes back
  });
  const HwRun run = h.call(0xBFC00000u);
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, 0xBFC057F0u);
  EXPECT_EQ(run.calls[1].target, 0xBFC0912Cu);
  EXPECT_TRUE(image);
  EXPECT_TRUE(data);
  EXPECT_EQ(h.read32(0xB15Cu), 0x12345678u);
  EXPECT_EQ(h.read32(0x60u), 2u);
  EXPECT_EQ(sr, 0x40000000u);
  EXPECT_EQ(cause, 0u);
  EXPECT_EQ(sp, 0x801FFF00u);
  EXPECT_EQ(fp, 0x801FFF00u);
  EXPECT_EQ(ra, 0xBFC00380u);
}

}  // namespace reset_and_boot_entry_test
