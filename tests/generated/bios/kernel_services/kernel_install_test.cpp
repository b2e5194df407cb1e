// The kernel installation: the image copy and clear with the ROM's length
// words, the A0 table copy, the 16-byte stub copy, the vector installs
// running the real stub copy over the ROM templates, the table-address calls
// with their patch scan, the A0 fill from B0, and restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/kernel_services/rom_services.h"

namespace kernel_install_test {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

// The ROM's two length words of the kernel install.
constexpr uint32_t kCopyLength = 0xBFC09604u, kClearLength = 0xBFC09608u;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/kernel_services/kernel_install"); }

// The ROM's length words and vector templates, as a BIOS image would hold them.
HwHarnessOptions rom() {
  HwHarnessOptions o;
  o.rom_words[kCopyLength] = 0x46A0u;
  o.rom_words[kClearLength] = 0x6600u;
  for (uint32_t i = 0; i < 16; i++) o.rom_words[kExceptionStub + 4 * i] = 0x11000000u + 0x10101u * i;
  return o;
}

TEST(RomKernelInstall, TheImageIsCopiedThenItsDataClearedWithTheRomsLengths) {
  HwHarness h(all(), rom());
  h.stub(kBlockCopy, kKernelImage);
  h.stub(kBlockFill, kKernelData);
  const HwRun run = h.call(kInstallKernelImage);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), kKernelData);
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kBlockCopy);
  EXPECT_EQ(run.calls[0].a[0], kKernelImage);
  EXPECT_EQ(run.calls[0].a[1], kKernelImageRom);
  EXPECT_EQ(run.calls[0].a[2], 0x46A0u);
  EXPECT_EQ(run.calls[0].ra, 0xBFC05E34u);
  EXPECT_EQ(run.calls[1].target, kBlockFill);
  EXPECT_EQ(run.calls[1].a[0], kKernelData);
  EXPECT_EQ(run.calls[1].a[1], 0u);
  EXPECT_EQ(run.calls[1].a[2], 0x6600u);
  EXPECT_EQ(run.calls[1].ra, HwHarness::kSentinel) << "the fill returns to the install's caller";
  EXPECT_EQ(run.calls[1].sp, HwHarness::kStackTop);
}

TEST(RomKernelInstall, TheA0TableIsCopiedFromTheImage) {
  HwHarness h(all(), rom());
  h.stub(kBlockCopy, kA0Table);
  const HwRun run = h.call(kInstallA0Table);
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], kA0Table);
  EXPECT_EQ(run.calls[0].a[1], kA0TableImage);
  EXPECT_EQ(run.calls[0].a[2], 0x300u);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
  EXPECT_EQ(run.reg(v0), kA0Table);
}

TEST(RomKernelInstall, TheStubCopyCopiesExactlyFourWords) {
  HwHarness h(all(), rom());
  for (uint32_t a = 0x90; a < 0xD0; a += 4) h.write32(a, 0xEEEEEEEEu);
  const HwRun run = h.call(kCopyVectorStub, {kA0CallStub, kA0CallVector});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 16u);
  EXPECT_EQ(run.reg(a2), kA0CallVector + 12) << "a2 on return";
  EXPECT_EQ(run.reg(a3), 0x11000000u + 0x10101u * 7) << "a3: the last word copied";
  for (uint32_t a = 0x90; a < 0xD0; a += 4) {
    const bool copied = a >= kA0CallVector && a < kB0CallVector;
    EXPECT_EQ(h.read32(a), copied ? 0x11000000u + 0x10101u * (4 + (a - kA0CallVector) / 4) : 0xEEEEEEEEu)
        << std::hex << a;
  }
}

TEST(RomKernelInstall, TheVectorInstallsCopyTheRomTemplates) {
  struct Case {
    uint32_t entry, lo, hi, template_lo;
  };
  for (const Case c : {Case{kInstallCallVectors, kA0CallVector, kC0CallVector + 0x10u, kA0CallStub},
                       Case{kInstallExceptionVector, kExceptionVector, kExceptionVector + 0x10u, kExceptionStub}}) {
    SCOPED_TRACE(c.entry);
    HwHarness h(all(), rom());
    for (uint32_t a = 0x70; a < 0xE0; a += 4) h.write32(a, 0xEEEEEEEEu);
    const HwRun run = h.call(c.entry);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 16u);
    for (uint32_t a = 0x70; a < 0xE0; a += 4) {
      const bool copied = a >= c.lo && a < c.hi;
      const uint32_t i = (c.template_lo - kExceptionStub) / 4 + (a - c.lo) / 4;
      EXPECT_EQ(h.read32(a), copied ? 0x11000000u + 0x10101u * i : 0xEEEEEEEEu) << std::hex << a;
    }
  }
}

TEST(RomKernelInstall, TheTableAddressCallsRunThePatchScanOverTheirCaller) {
  struct Case {
    uint32_t entry, which, table;
  };
  for (const Case c : {Case{kGetB0Table, 0, kB0Table}, Case{kGetC0Table, 1, kC0Table}}) {
    SCOPED_TRACE(c.entry);
    HwHarness h(all(), rom());
    h.stub(kPatchScan, 0x12345678u);
    const HwRun run = h.call(c.entry);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.table);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], HwHarness::kSentinel) << "the caller's return address";
    EXPECT_EQ(run.calls[0].a[1], c.which);
  }
}

TEST(RomKernelInstall, TheA0FillTakesB0Entries) {
  HwHarness h(all(), rom());
  for (uint32_t i = 0; i < 0xC0; i++) h.write32(kA0Table + 4 * i, 0xA0000000u | i);
  for (uint32_t i = 0; i < 0x60; i++) h.write32(kB0Table + 4 * i, 0xB0000000u | i);
  const HwRun run = h.call(kFillA0FromB0);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), kA0Table);
  for (uint32_t i = 0; i < 0xC0; i++) {
    uint32_t want = 0xA0000000u | i;
    if (i <= 0x09) want = 0xB0000000u | (0x32 + i);
    if (i >= 0x3B && i <= 0x3E) want = 0xB0000000u | (i + 1);
    if (i == 0x0B) want |= 1u;
    EXPECT_EQ(h.read32(kA0Table + 4 * i), want) << "A0 entry " << std::hex << i;
  }
  for (uint32_t i = 0; i < 0x60; i++) EXPECT_EQ(h.read32(kB0Table + 4 * i), 0xB0000000u | i) << "B0 entry " << i;
}

TEST(RomKernelInstall, RestartsAtEverySafePointEndTheSame) {
  for (uint32_t entry :
       {kInstallKernelImage, kCopyVectorStub, kInstallCallVectors, kGetB0Table, kGetC0Table, kFillA0FromB0}) {
    SCOPED_TRACE(entry);
    HwHarness h(all(), rom());
    h.stub(kBlockCopy, kKernelImage);
    h.stub(kBlockFill, kKernelData);
    h.stub(kPatchScan, 7);
    for (uint32_t i = 0; i < 0x60; i++) h.write32(kB0Table + 4 * i, 0xB0000000u | i);
    const auto rep =
        entry == kCopyVectorStub ? h.call_restarting(entry, {kB0CallStub, kB0CallVector}) : h.call_restarting(entry);
    EXPECT_GT(rep.restarts, 0u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace kernel_install_test
