// The boot sequence's small routines: the SPU mute keeps the arguments, the
// string copy and append (the registers the preamble relies on kept), the
// chain table's allocation outcomes, the failure report's kernel call, and
// the hand-over's interrupt state, display enable and jump to Exec.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace boot_sequence_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kKernelPointer = 0x4B88u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> out;
  for (const char* n : {"VedoDAZU_func_1FC069F4", "VedoDAZU_func_1FC0019C", "VedoDAZU_func_1FC06A8C",
                        "VedoDAZU_func_1FC06AA8", "VedoDAZU_func_1FC06A10", "VedoDAZU_func_1FC06A38",
                        "VedoDAZU_func_1FC06C54"})
    out.push_back(test_support::hw_function(n));
  return out;
}

TEST(BootSequence, SpuMuteAndPointerClearKeepWhatCallersUse) {
  HwHarness h(all());
  const HwRun mute = h.call(kSpuMute, {1, 2, 3, 4});
  ASSERT_TRUE(mute.completed);
  for (unsigned k = 0; k < 4; k++) EXPECT_EQ(mute.reg(a0 + k), k + 1);
  h.write32(kKernelPointer, 0x80120000u);
  h.write32(0x80120000u, 0xFFFFFFFFu);
  const HwRun clear = h.call(kBootPointerClear);
  ASSERT_TRUE(clear.completed);
  EXPECT_EQ(clear.reg(v0), 0x80120000u);
  EXPECT_EQ(h.read32(0x80120000u), 0u);
}

TEST(BootSequence, StringCopyAndAppendKeepV1AndA2) {
  struct Case {
    uint32_t entry;
    const char *dest, *src, *want;
  } cases[] = {
      {kBootStringCopy, "old text", "cdrom:", "cdrom:"}, {kBootStringCopy, "x", "", ""},
      {kBootStringAppend, "cdrom:", "SYSTEM.CNF;1", "cdrom:SYSTEM.CNF;1"}, {kBootStringAppend, "", "ab", "ab"},
      {kBootStringAppend, "ab", "", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dest << " + " << c.src);
    HwHarness h(all());
    h.write_string(0x80120000u, c.dest);
    h.write_string(0x80121000u, c.src);
    h.cpu().gpr[v1] = 0xBFC10000u;
    const HwRun run = h.call(c.entry, {0x80120000u, 0x80121000u, 0x5555u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read_string(0x80120000u, 200), c.want);
    EXPECT_EQ(run.reg(v1), 0xBFC10000u);
    EXPECT_EQ(run.reg(a2), 0x5555u);
    EXPECT_TRUE(h.call_restarting(c.entry, {0x80120000u, 0x80121000u, 0x5555u}).differences.empty());
  }
}

TEST(BootSequence, ChainTableIsSetOnlyWhenTheHeapGaveABlock) {
  for (uint32_t block : {0u, 0x80130000u}) {
    SCOPED_TRACE(block);
    HwHarness h(all());
    h.stub(kB0CallVector, block);
    h.stub(kGuardedZeroFill, block);
    h.write32(kKernelTableDirectory, 0x1111u);
    h.write32(kKernelTableDirectory + 4, 0x2222u);
    const HwRun run = h.call(kChainTableSetup);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    ASSERT_EQ(run.calls.size(), block ? 2u : 1u);
    EXPECT_EQ(run.calls[0].gpr[t1], 0x00u);  // B0 call 0x00: allocate
    EXPECT_EQ(run.calls[0].a[0], 32u);
    if (block) {
      EXPECT_EQ(run.calls[1].a[0], block);
      EXPECT_EQ(run.calls[1].a[1], 32u);
    }
    EXPECT_EQ(h.read32(kKernelTableDirectory), block ? block : 0x1111u);
    EXPECT_EQ(h.read32(kKernelTableDirectory + 4), block ? 32u : 0x2222u);
  }
}

TEST(BootSequence, FailureReportCallsTheKernelWithTheCode) {
  HwHarness h(all());
  h.stub(kA0CallVector, [](CPUState& c) { c.gpr[ra] = HwHarness::kSentinel; });  // never comes back
  const HwRun run = h.call(kBootFailure, {906});
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].gpr[t1], 0xA1u);
  EXPECT_EQ(run.calls[0].a[0], 0x42u);
  EXPECT_EQ(run.calls[0].a[1], 906u);
  EXPECT_EQ(run.calls[0].ra, kChainTableSetup);
}

TEST(BootSequence, HandOverEntersExecWithInterruptsMaskedAndTheDisplayOn) {
  HwHarness h(all());
  uint32_t sr_at_exec = 0;
  h.stub(kExec, [&sr_at_exec](CPUState& c) { sr_at_exec = c.cop0[12]; });
  h.cpu().cop0[12] = 0x40000000u;
  const HwRun run = h.call(kBootHandOver, {0x8D98u, 1, 0});
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0x8D98u);
  EXPECT_EQ(run.calls[0].a[1], 1u);
  EXPECT_EQ(run.calls[0].a[2], 0u);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);  // a jump: Exec returns to our caller
  EXPECT_EQ(sr_at_exec & 1u, 0u);
  EXPECT_EQ(sr_at_exec & 0x400u, 0x400u);
}

}  // namespace boot_sequence_test
