// The boot sequence's small routines: the SPU mute keeps the arguments, the
// string copy and append (the registers the preamble relies on kept), the
// chain table's allocation outcomes, the failure report's kernel call, and
// the hand-over's interrupt state, display enable and jump to Exec.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/bios/kernel/kernel_listing.h"
#include "tests/support/hw_harness.h"

namespace boot_sequence_test {

using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> out;
  for (const char* n : {"VedoDAZU_func_1FC069F4", "VedoDAZU_func_1FC0019C", "VedoDAZU_func_1FC06A8C",
                        "VedoDAZU_func_1FC06AA8", "VedoDAZU_func_1FC06A10", "VedoDAZU_func_1FC06A38",
                        "VedoDAZU_func_1FC06C54"})
    out.push_back(kernel_listing::registered(n));
  return out;
}

void put(HwHarness& h, uint32_t at, const char* s) {
  for (uint32_t i = 0; i <= std::strlen(s); i++) h.write8(at + i, static_cast<uint8_t>(s[i]));
}
std::string get(HwHarness& h, uint32_t at) {
  std::string s;
  for (uint32_t i = 0; i < 200 && h.read8(at + i); i++) s += static_cast<char>(h.read8(at + i));
  return s;
}

TEST(BootSequence, EveryRoutineIsRegisteredAndAccepted) {
  HwHarness h(all());
  for (const HwFunction* f : all()) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
  }
}

TEST(BootSequence, SpuMuteAndPointerClearKeepWhatCallersUse) {
  HwHarness h(all());
  const HwRun mute = h.call(0xBFC069F4u, {1, 2, 3, 4});
  ASSERT_TRUE(mute.completed);
  for (int k = 0; k < 4; k++) EXPECT_EQ(mute.cpu.gpr[4 + k], static_cast<uint32_t>(k + 1));
  h.write32(0x4B88u, 0x80120000u);
  h.write32(0x80120000u, 0xFFFFFFFFu);
  const HwRun clear = h.call(0xBFC0019Cu);
  ASSERT_TRUE(clear.completed);
  EXPECT_EQ(clear.cpu.gpr[2], 0x80120000u);
  EXPECT_EQ(h.read32(0x80120000u), 0u);
}

TEST(BootSequence, StringCopyAndAppendKeepV1AndA2) {
  struct Case {
    uint32_t entry;
    const char *dest, *src, *want;
  } cases[] = {
      {0xBFC06A8Cu, "old text", "cdrom:", "cdrom:"}, {0xBFC06A8Cu, "x", "", ""},
      {0xBFC06AA8u, "cdrom:", "SYSTEM.CNF;1", "cdrom:SYSTEM.CNF;1"}, {0xBFC06AA8u, "", "ab", "ab"},
      {0xBFC06AA8u, "ab", "", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dest << " + " << c.src);
    HwHarness h(all());
    put(h, 0x80120000u, c.dest);
    put(h, 0x80121000u, c.src);
    h.cpu().gpr[3] = 0xBFC10000u;
    const HwRun run = h.call(c.entry, {0x80120000u, 0x80121000u, 0x5555u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(get(h, 0x80120000u), c.want);
    EXPECT_EQ(run.cpu.gpr[3], 0xBFC10000u);
    EXPECT_EQ(run.cpu.gpr[6], 0x5555u);
    EXPECT_TRUE(h.call_restarting(c.entry, {0x80120000u, 0x80121000u, 0x5555u}).differences.empty());
  }
}

TEST(BootSequence, ChainTableIsSetOnlyWhenTheHeapGaveABlock) {
  for (uint32_t block : {0u, 0x80130000u}) {
    SCOPED_TRACE(block);
    HwHarness h(all());
    h.stub(0xB0u, block);
    h.stub(0xBFC06084u, block);
    h.write32(0x100u, 0x1111u);
    h.write32(0x104u, 0x2222u);
    const HwRun run = h.call(0xBFC06A38u);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    ASSERT_EQ(run.calls.size(), block ? 2u : 1u);
    EXPECT_EQ(run.calls[0].gpr[9], 0x00u);  // B0 call 0x00: allocate
    EXPECT_EQ(run.calls[0].a[0], 32u);
    if (block) {
      EXPECT_EQ(run.calls[1].a[0], block);
      EXPECT_EQ(run.calls[1].a[1], 32u);
    }
    EXPECT_EQ(h.read32(0x100u), block ? block : 0x1111u);
    EXPECT_EQ(h.read32(0x104u), block ? 32u : 0x2222u);
  }
}

TEST(BootSequence, FailureReportCallsTheKernelWithTheCode) {
  HwHarness h(all());
  h.stub(0xA0u, [](CPUState& c) { c.gpr[31] = HwHarness::kSentinel; });  // never comes back
  const HwRun run = h.call(0xBFC06A10u, {906});
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].gpr[9], 0xA1u);
  EXPECT_EQ(run.calls[0].a[0], 0x42u);
  EXPECT_EQ(run.calls[0].a[1], 906u);
  EXPECT_EQ(run.calls[0].ra, 0xBFC06A38u);
}

TEST(BootSequence, HandOverEntersExecWithInterruptsMaskedAndTheDisplayOn) {
  HwHarness h(all());
  uint32_t sr_at_exec = 0;
  h.stub(0xBFC06634u, [&sr_at_exec](CPUState& c) { sr_at_exec = c.cop0[12]; });
  h.cpu().cop0[12] = 0x40000000u;
  const HwRun run = h.call(0xBFC06C54u, {0x8D98u, 1, 0});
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
