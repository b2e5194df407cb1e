// The shell launch's chunked copy, flush and jump with the value for the
// shell; the expansion hooks' closed gate with this image and their compare;
// the empty routine.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/bios/kernel/kernel_listing.h"
#include "tests/support/hw_harness.h"

namespace shell_launch_test {

using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kLaunch = 0xBFC074DCu, kHook1 = 0xBFC0742Cu, kHook2 = 0xBFC07484u, kEmpty = 0xBFC07424u;
constexpr uint32_t kCopy = 0xBFC085D8u, kFlush = 0xBFC057F0u;

std::vector<const HwFunction*> all() {
  return {kernel_listing::registered("VedoDAZU_func_1FC074DC"), kernel_listing::registered("VedoDAZU_func_1FC0742C"),
          kernel_listing::registered("VedoDAZU_func_1FC07484"), kernel_listing::registered("VedoDAZU_func_1FC07424")};
}

// The shell, run by the interpreter: v0 = a0 + 0x70, then back through ra
// (addiu v0, a0, 0x70 / jr ra / nop).
void place_shell(HwHarness& h) {
  h.write32(0x80030000u, 0x24820070u);
  h.write32(0x80030004u, 0x03E00008u);
  h.write32(0x80030008u, 0);
}

TEST(ShellLaunch, EveryRoutineIsRegisteredAndAccepted) {
  HwHarness h(all());
  for (const HwFunction* f : all()) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
  }
}

TEST(ShellLaunch, CopiesInThreeChunksFlushesAndJumpsWithTheValue) {
  HwHarness h(all());
  place_shell(h);
  h.stub(kCopy, 0u);
  h.stub(kFlush, 0u);
  const HwRun run = h.call(kLaunch, {7});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  ASSERT_EQ(run.calls.size(), 4u);
  const uint32_t lens[] = {0x8000u, 0x8000u, 0x3D44u};
  uint32_t off = 0;
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(run.calls[i].target, kCopy);
    EXPECT_EQ(run.calls[i].a[0], 0x80030000u + off);
    EXPECT_EQ(run.calls[i].a[1], 0xBFC0A500u + off);
    EXPECT_EQ(run.calls[i].a[2], lens[i]);
    off += lens[i];
  }
  EXPECT_EQ(off, 0x13D44u);
  EXPECT_EQ(run.calls[3].target, kFlush);
  EXPECT_EQ(run.cpu.gpr[2], 0x77u);  // the shell ran with a0 = 7 and came back to the caller
  EXPECT_EQ(run.cpu.gpr[29], HwHarness::kStackTop);
}

TEST(ShellLaunch, RestartsEndTheSame) {
  HwHarness h(all());
  place_shell(h);
  h.stub(kCopy, 0u);
  h.stub(kFlush, 0u);
  const test_support::HwRestartReport rep = h.call_restarting(kLaunch, {7});
  EXPECT_GT(rep.restarts, 3u);
  EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
}

TEST(ShellLaunch, ExpansionHooksReturnAtTheClosedGateOrAMismatch) {
  struct Case {
    const char* what;
    bool gate_open;
  } cases[] = {{"this image: the gate stays closed", false}, {"gate open, no expansion text", true}};
  for (const Case& c : cases)
    for (uint32_t hook : {kHook1, kHook2}) {
      SCOPED_TRACE(testing::Message() << c.what << " " << std::hex << hook);
      HwHarnessOptions o;
      o.rom_words[0xBFC00000u] = c.gate_open ? 0xBFC00000u : 0x3C080013u;
      o.rom_words[0xBFC09C40u] = 0x00445850u;  // "PXD"
      HwHarness h(all(), o);
      const HwRun run = h.call(hook);
      ASSERT_TRUE(run.completed);
      EXPECT_TRUE(run.calls.empty());
      EXPECT_EQ(run.cpu.pc, 0u);
    }
  HwHarness h(all());
  EXPECT_TRUE(h.call(kEmpty).completed);
}

}  // namespace shell_launch_test
