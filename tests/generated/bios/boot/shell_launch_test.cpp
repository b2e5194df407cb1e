// The shell launch's chunked copy, flush and jump with the value for the
// shell; the expansion hooks' closed gate with this image and their compare;
// the empty routine.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace shell_launch_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kShellRom = 0xBFC0A500u;
constexpr uint32_t kIdText = 0xBFC09C40u;  // the expansion's identification text in the ROM

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/boot/shell_launch"); }

// The shell, run by the interpreter: v0 = a0 + 0x70, then back through ra
// (addiu v0, a0, 0x70 / jr ra / nop).
void place_shell(HwHarness& h) {
  h.write32(kShellEntry, 0x24820070u);
  h.write32(kShellEntry + 4, 0x03E00008u);
  h.write32(kShellEntry + 8, 0);
}

TEST(ShellLaunch, CopiesInThreeChunksFlushesAndJumpsWithTheValue) {
  HwHarness h(all());
  place_shell(h);
  h.stub(kBlockCopy, 0u);
  h.stub(kFlushCache, 0u);
  const HwRun run = h.call(kShellLaunch, {7});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  ASSERT_EQ(run.calls.size(), 4u);
  const uint32_t lens[] = {0x8000u, 0x8000u, 0x3D44u};
  uint32_t off = 0;
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(run.calls[i].target, kBlockCopy);
    EXPECT_EQ(run.calls[i].a[0], kShellEntry + off);
    EXPECT_EQ(run.calls[i].a[1], kShellRom + off);
    EXPECT_EQ(run.calls[i].a[2], lens[i]);
    off += lens[i];
  }
  EXPECT_EQ(off, 0x13D44u);
  EXPECT_EQ(run.calls[3].target, kFlushCache);
  EXPECT_EQ(run.reg(v0), 0x77u);  // the shell ran with a0 = 7 and came back to the caller
  EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
}

TEST(ShellLaunch, RestartsEndTheSame) {
  HwHarness h(all());
  place_shell(h);
  h.stub(kBlockCopy, 0u);
  h.stub(kFlushCache, 0u);
  const test_support::HwRestartReport rep = h.call_restarting(kShellLaunch, {7});
  EXPECT_GT(rep.restarts, 3u);
  EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
}

TEST(ShellLaunch, ExpansionHooksReturnAtTheClosedGateOrAMismatch) {
  struct Case {
    const char* what;
    bool gate_open;
  } cases[] = {{"this image: the gate stays closed", false}, {"gate open, no expansion text", true}};
  for (const Case& c : cases)
    for (uint32_t hook : {kExpansionHook1, kExpansionHook2}) {
      SCOPED_TRACE(testing::Message() << c.what << " " << std::hex << hook);
      HwHarnessOptions o;
      o.rom_words[kResetVector] = c.gate_open ? kResetVector : 0x3C080013u;
      o.rom_words[kIdText] = 0x00445850u;  // "PXD"
      HwHarness h(all(), o);
      const HwRun run = h.call(hook);
      ASSERT_TRUE(run.completed);
      EXPECT_TRUE(run.calls.empty());
      EXPECT_EQ(run.cpu.pc, 0u);
    }
  HwHarness h(all());
  EXPECT_TRUE(h.call(kEmptyBootHook).completed);
}

}  // namespace shell_launch_test
