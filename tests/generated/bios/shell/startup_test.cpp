// The shell's start-up: the expansion-2 register raised in 64 KiB steps to at
// least 0x00080000 (a value already there written back as it was), the whole
// bss zeroed and nothing past it, and the jump into the intro with a0 = 1,
// a1 = the first word after the code and the kernel's ra; the byte fill.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/shell/shell_image.h"
#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace startup_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kExp2Delay = 0x1F80101Cu;

std::vector<const HwFunction*> startup() { return test_support::hw_part("bios/shell/startup"); }

// The writes of the expansion-2 register a run made.
std::vector<uint32_t> exp2_writes(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& w : run.io_writes)
    if ((w.addr & 0x1FFFFFFFu) == kExp2Delay && w.width == 4) out.push_back(w.value);
  return out;
}

TEST(ShellStartup, RaisesTheExpansionRegisterZeroesTheBssAndEntersTheIntro) {
  struct Case {
    uint32_t before, after;
  } cases[] = {
      {0x0007F123u, 0x0008F123u},  // below by less than a step: once, the low half kept
      {0x00013F00u, 0x00083F00u},  // seven steps
      {0x00080000u, 0x00080000u},  // at the floor: written back
      {0x00243F00u, 0x00243F00u},  // above it
      {0xFFFF0000u, 0x00080000u},  // negative: raised through zero
      {0xFFFE1234u, 0x00081234u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.before);
    HwHarness h(startup());
    h.write32(kExp2Delay, c.before);
    for (uint32_t a = shell_image::kBss; a < shell_image::kBssEnd; a += 4) h.write32(a, 0xA5A5A5A5u ^ a);
    h.write32(shell_image::kBss - 4, 0x11111111u);
    h.write32(shell_image::kBssEnd, 0x22222222u);
    h.stub(kShellIntro);
    h.cpu().gpr[a0] = 7;
    h.cpu().gpr[ra] = HwHarness::kSentinel;  // the kernel's return address, passed on untouched
    const HwRun run = h.run_from(kShellEntry);
    ASSERT_EQ(exp2_writes(run), std::vector<uint32_t>{c.after});
    ASSERT_EQ(run.calls.size(), 1u);  // the intro, reached by a jump
    EXPECT_EQ(run.calls[0].target, kShellIntro);
    EXPECT_EQ(run.calls[0].a[0], 1u);
    EXPECT_EQ(run.calls[0].a[1], shell_image::kData);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
    uint32_t dirty = 0;
    for (uint32_t a = shell_image::kBss; a < shell_image::kBssEnd; a += 4) dirty += h.read32(a) != 0;
    EXPECT_EQ(dirty, 0u);
    EXPECT_EQ(h.read32(shell_image::kBss - 4), 0x11111111u);
    EXPECT_EQ(h.read32(shell_image::kBssEnd), 0x22222222u);
  }
}

TEST(ShellStartup, ByteFillStoresTheLowByteForwardAndReturnsTheDestination) {
  constexpr uint32_t kArea = 0x80100000u;
  struct Case {
    uint32_t count, value;
  } cases[] = {{0, 0x66}, {1, 0x1234}, {5, 0xFFFFFF80u}, {384, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    HwHarness h(startup());
    for (uint32_t i = 0; i < 400; i++) h.write8(kArea + i, 0xEE);
    const HwRun run = h.call(kShellByteFill, {kArea, c.value, c.count});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kArea);
    EXPECT_EQ(run.reg(v1), kArea + c.count + 1);  // one past the end
    for (uint32_t i = 0; i < 400; i++) ASSERT_EQ(h.read8(kArea + i), i < c.count ? (c.value & 0xFFu) : 0xEEu) << i;
  }
}

TEST(ShellStartup, RestartsEndTheSame) {
  {
    HwHarness h(startup());
    h.write32(kExp2Delay, 0x00050000u);
    h.stub(kShellIntro);
    const auto report = h.call_restarting(kShellEntry);
    EXPECT_GT(report.restarts, 1000u);  // the bss loop's passes among them
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
  HwHarness h(startup());
  const auto report = h.call_restarting(kShellByteFill, {0x80100000u, 0x5A, 12});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace startup_test
