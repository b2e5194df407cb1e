// The shell's SPU routines: the reset's stores in order, the voice clear's
// stores (the envelope's high word last), the scaled volumes, the idle
// wait's delay and its restart while the status shows a mode, the upload's
// block count and register protocol against the machine's DMA.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_access_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwIoWrite;
using test_support::HwRun;

constexpr uint32_t kDma4Madr = 0x1F8010C0u, kDma4Bcr = 0x1F8010C4u, kDma4Chcr = 0x1F8010C8u;
constexpr uint32_t kDmaControl = 0x1F8010F0u, kSpuControl = 0x1F801DAAu, kSpuDelay = 0x1F801014u;

std::vector<const HwFunction*> part() { return test_support::hw_part("bios/shell_music/spu_access"); }

struct Io {
  uint32_t addr, value, width;
  bool operator==(const Io&) const = default;
};
std::vector<Io> io(const HwRun& run) {
  std::vector<Io> out;
  for (const HwIoWrite& w : run.io_writes) out.push_back({w.addr & 0x1FFFFFFFu, w.value, w.width});
  return out;
}

TEST(ShellSpuAccess, ResetWritesEveryRegisterInItsOrder) {
  HwHarness h(part());
  h.write32(kDmaControl, 0x07654321u);
  const HwRun run = h.call(kShellSpuReset);
  ASSERT_TRUE(run.completed);
  const std::vector<Io> want = {
      {kDmaControl, 0x07654321u | 0x000B0000u, 4},
      {0x1F801D80u, 0x3800, 2}, {0x1F801D82u, 0x3800, 2}, {kSpuControl, 0, 2},
      {0x1F801D88u, 0, 2}, {0x1F801D8Au, 0, 2}, {0x1F801D8Cu, 0xFFFF, 2}, {0x1F801D8Eu, 0xFFFF, 2},
      {0x1F801DACu, 4, 2}, {0x1F801DB0u, 0, 2}, {0x1F801DB2u, 0, 2},
      {0x1F801D90u, 0, 2}, {0x1F801D92u, 0, 2}, {0x1F801D94u, 0, 2}, {0x1F801D96u, 0, 2},
      {0x1F801D98u, 0, 2}, {0x1F801D9Au, 0, 2}, {0x1F801DB4u, 0, 2}, {0x1F801DB6u, 0, 2},
      {kSpuControl, 0x8000, 2},
  };
  EXPECT_EQ(io(run), want);
}

TEST(ShellSpuAccess, VoiceClearAndVolumeWriteTheVoicesRegisters) {
  HwHarness h(part());
  h.cpu().gpr[v1] = 0x1234;
  h.cpu().gpr[a1] = 0x5678;
  const HwRun clear = h.call(kShellSpuVoiceClear, {5, 0x5678});
  ASSERT_TRUE(clear.completed);
  const uint32_t base = 0x1F801C00u + 16 * 5;
  const std::vector<Io> want = {{base, 0, 2},       {base + 2, 0, 2},   {base + 4, 0, 2}, {base + 6, 0, 2},
                                {base + 8, 0xF, 2}, {base + 0xC, 0, 2}, {base + 0xE, 0, 2}, {base + 0xA, 0, 2}};
  EXPECT_EQ(io(clear), want);
  EXPECT_EQ(clear.reg(a1), 0x5678u);  // the set-up relies on a1 and v1

  struct Case {
    uint32_t scale, left, right, want_left, want_right;
  } cases[] = {
      {0x10000, 0x3F00, 0x1000, 0x3F00, 0x1000},
      {0x8000, 0x3F00, 0, 0x1F80, 0},
      {0x10000, 0xFFFFC100u, 0x3F00, 0xC100, 0x3F00},  // a negative level's low half
      {0x20000, 0x9000, 0x100, 0x2000, 0x200},         // bits 16-31 of the low word only
  };
  for (const Case& c : cases) {
    h.write32(kShellSndVolumeScale, c.scale);
    const HwRun run = h.call(kShellSpuVoiceVolume, {23, c.left, c.right});
    ASSERT_TRUE(run.completed);
    const uint32_t v = 0x1F801C00u + 16 * 23;
    EXPECT_EQ(io(run), (std::vector<Io>{{v, c.want_left, 2}, {v + 2, c.want_right, 2}}));
    EXPECT_EQ(run.reg(a1), c.left);  // a1 and a2 kept
    EXPECT_EQ(run.reg(a2), c.right);
  }
}

TEST(ShellSpuAccess, IdleWaitDelaysAndWaitsForTheStatusToClear) {
  {
    HwHarness h(part());
    h.write16(kSpuControl, 0);
    const HwRun run = h.call(kShellSpuIdleWait);
    ASSERT_TRUE(run.completed);
    EXPECT_GE(run.cycles, 2045u * 3u);  // each pass of the delay at its real cost
    EXPECT_LT(run.cycles, 2u * 2045u * 3u);
    EXPECT_EQ(run.reg(v0), 0u);
  }
  // A transfer mode in the control register keeps the status busy: the delay
  // runs again until the mode is cleared (here during the third delay).
  HwHarness* hp = nullptr;
  uint32_t points = 0;
  HwHarnessOptions options;
  options.on_safe_point = [&](uint32_t, uint32_t) {
    if (++points == 5000 && hp) hp->write16(kSpuControl, 0);
  };
  HwHarness h(part(), options);
  hp = &h;
  h.write16(kSpuControl, 0x0020u);
  const HwRun run = h.call(kShellSpuIdleWait);
  ASSERT_TRUE(run.completed);
  EXPECT_GE(run.cycles, 3u * 2045u * 3u);
  EXPECT_LT(run.cycles, 4u * 2045u * 3u);
}

TEST(ShellSpuAccess, UploadCountsWholeBlocksAndWaitsForTheTransfer) {
  struct Case {
    uint32_t bytes, bcr;
  } cases[] = {{64, 0x00010010u}, {65, 0x00020010u}, {0, 0x00000010u}, {0x8000, 0x02000010u}, {127, 0x00020010u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    HwHarness h(part());
    ASSERT_TRUE(h.call(kShellSpuReset).completed);
    h.write32(kSpuDelay, 0x2F5EFFFFu);
    const HwRun run = h.call(kShellSpuUpload, {0x80120000u, c.bytes});
    ASSERT_TRUE(run.completed) << run.missing;
    const std::vector<Io> got = io(run);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], (Io{0x1F801DA6u, 0x0202, 2}));
    EXPECT_EQ(got[1], (Io{kSpuControl, 0x8020, 2}));  // the reset's 0x8000 with mode 2
    EXPECT_EQ(got[2], (Io{kSpuDelay, 0x205EFFFFu, 4}));
    EXPECT_EQ(got[3], (Io{kDma4Madr, 0x80120000u, 4}));
    EXPECT_EQ(got[4], (Io{kDma4Bcr, c.bcr, 4}));
    EXPECT_EQ(got[5], (Io{kDma4Chcr, 0x01000201u, 4}));
  }
  HwHarness h(part());
  ASSERT_TRUE(h.call(kShellSpuReset).completed);
  const auto report = h.call_restarting(kShellSpuUpload, {0x80120000u, 256});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace spu_access_test
