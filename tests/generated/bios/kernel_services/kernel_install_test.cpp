// The kernel installation: the image copy and clear with the ROM's length
// words, the A0 table copy, the 16-byte stub copy, the vector installs
// running the real stub copy over the ROM templates, the table-address calls
// with their patch scan, the A0 fill from B0, and restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/generated/bios/kernel_services/rom_services.h"

namespace kernel_install_test {

using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kImage = 0xBFC05E10u, kA0Install = 0xBFC05E54u, kStubCopy = 0xBFC05AFCu,
                   kCallVectors = 0xBFC05B24u, kExceptionVector = 0xBFC05B64u, kB0Address = 0xBFC05BB0u,
                   kC0Address = 0xBFC05BD8u, kA0Fill = 0xBFC05C14u;
constexpr uint32_t kCopy = 0xBFC085D8u, kFill = 0xBFC086C4u, kPatchScan = 0xBFC07E84u;

std::vector<const HwFunction*> all() {
  return rom_services::registered({"VedoDAZU_func_1FC05E10", "VedoDAZU_func_1FC05E54", "VedoDAZU_func_1FC05AFC",
                                   "VedoDAZU_func_1FC05B24", "VedoDAZU_func_1FC05B64", "VedoDAZU_func_1FC05BB0",
                                   "VedoDAZU_func_1FC05BD8", "VedoDAZU_func_1FC05C14"});
}

// The ROM's length words and vector templates, as a BIOS image would hold them.
HwHarnessOptions rom() {
  HwHarnessOptions o;
  o.rom_words[0xBFC09604u] = 0x46A0u;
  o.rom_words[0xBFC09608u] = 0x6600u;
  for (uint32_t i = 0; i < 16; i++) o.rom_words[0xBFC06950u + 4 * i] = 0x11000000u + 0x10101u * i;
  return o;
}

TEST(RomKernelInstall, EveryRoutineIsAccepted) {
  HwHarness h(all(), rom());
  rom_services::expect_accepted(h, all());
}

TEST(RomKernelInstall, TheImageIsCopiedThenItsDataClearedWithTheRomsLengths) {
  HwHarness h(all(), rom());
  h.stub(kCopy, 0x500u);
  h.stub(kFill, 0x4BA0u);
  const HwRun run = h.call(kImage);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.cpu.gpr[2], 0x4BA0u);
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kCopy);
  EXPECT_EQ(run.calls[0].a[0], 0x500u);
  EXPECT_EQ(run.calls[0].a[1], 0xBFC1E4D4u);
  EXPECT_EQ(run.calls[0].a[2], 0x46A0u);
  EXPECT_EQ(run.calls[0].ra, 0xBFC05E34u);
  EXPECT_EQ(run.calls[1].target, kFill);
  EXPECT_EQ(run.calls[1].a[0], 0x4BA0u);
  EXPECT_EQ(run.calls[1].a[1], 0u);
  EXPECT_EQ(run.calls[1].a[2], 0x6600u);
  EXPECT_EQ(run.calls[1].ra, HwHarness::kSentinel) << "the fill returns to the install's caller";
  EXPECT_EQ(run.calls[1].sp, HwHarness::kStackTop);
}

TEST(RomKernelInstall, TheA0TableIsCopiedFromTheImage) {
  HwHarness h(all(), rom());
  h.stub(kCopy, 0x200u);
  const HwRun run = h.call(kA0Install);
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0x200u);
  EXPECT_EQ(run.calls[0].a[1], 0x464Cu);
  EXPECT_EQ(run.calls[0].a[2], 0x300u);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
  EXPECT_EQ(run.cpu.gpr[2], 0x200u);
}

TEST(RomKernelInstall, TheStubCopyCopiesExactlyFourWords) {
  HwHarness h(all(), rom());
  for (uint32_t a = 0x90; a < 0xD0; a += 4) h.write32(a, 0xEEEEEEEEu);
  const HwRun run = h.call(kStubCopy, {0xBFC06960u, 0xA0u});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.cpu.gpr[2], 16u);
  EXPECT_EQ(run.cpu.gpr[6], 0xA0u + 12) << "a2 on return";
  EXPECT_EQ(run.cpu.gpr[7], 0x11000000u + 0x10101u * 7) << "a3: the last word copied";
  for (uint32_t a = 0x90; a < 0xD0; a += 4) {
    const bool copied = a >= 0xA0 && a < 0xB0;
    EXPECT_EQ(h.read32(a), copied ? 0x11000000u + 0x10101u * (4 + (a - 0xA0) / 4) : 0xEEEEEEEEu) << std::hex << a;
  }
}

TEST(RomKernelInstall, TheVectorInstallsCopyTheRomTemplates) {
  struct Case {
    uint32_t entry, lo, hi, template_lo;
  };
  for (const Case c : {Case{kCallVectors, 0xA0u, 0xD0u, 0xBFC06960u}, Case{kExceptionVector, 0x80u, 0x90u, 0xBFC06950u}}) {
    SCOPED_TRACE(c.entry);
    HwHarness h(all(), rom());
    for (uint32_t a = 0x70; a < 0xE0; a += 4) h.write32(a, 0xEEEEEEEEu);
    const HwRun run = h.call(c.entry);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.cpu.gpr[2], 16u);
    for (uint32_t a = 0x70; a < 0xE0; a += 4) {
      const bool copied = a >= c.lo && a < c.hi;
      const uint32_t i = (c.template_lo - 0xBFC06950u) / 4 + (a - c.lo) / 4;
      EXPECT_EQ(h.read32(a), copied ? 0x11000000u + 0x10101u * i : 0xEEEEEEEEu) << std::hex << a;
    }
  }
}

TEST(RomKernelInstall, TheTableAddressCallsRunThePatchScanOverTheirCaller) {
  struct Case {
    uint32_t entry, which, table;
  };
  for (const Case c : {Case{kB0Address, 0, 0x49CCu}, Case{kC0Address, 1, 0x494Cu}}) {
    SCOPED_TRACE(c.entry);
    HwHarness h(all(), rom());
    h.stub(kPatchScan, 0x12345678u);
    const HwRun run = h.call(c.entry);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.cpu.gpr[2], c.table);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], HwHarness::kSentinel) << "the caller's return address";
    EXPECT_EQ(run.calls[0].a[1], c.which);
  }
}

TEST(RomKernelInstall, TheA0FillTakesB0Entries) {
  HwHarness h(all(), rom());
  for (uint32_t i = 0; i < 0xC0; i++) h.write32(0x200u + 4 * i, 0xA0000000u | i);
  for (uint32_t i = 0; i < 0x60; i++) h.write32(0x49CCu + 4 * i, 0xB0000000u | i);
  const HwRun run = h.call(kA0Fill);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.cpu.gpr[2], 0x200u);
  for (uint32_t i = 0; i < 0xC0; i++) {
    uint32_t want = 0xA0000000u | i;
    if (i <= 0x09) want = 0xB0000000u | (0x32 + i);
    if (i >= 0x3B && i <= 0x3E) want = 0xB0000000u | (i + 1);
    if (i == 0x0B) want |= 1u;
    EXPECT_EQ(h.read32(0x200u + 4 * i), want) << "A0 entry " << std::hex << i;
  }
  for (uint32_t i = 0; i < 0x60; i++) EXPECT_EQ(h.read32(0x49CCu + 4 * i), 0xB0000000u | i) << "B0 entry " << i;
}

TEST(RomKernelInstall, RestartsAtEverySafePointEndTheSame) {
  for (uint32_t entry : {kImage, kStubCopy, kCallVectors, kB0Address, kC0Address, kA0Fill}) {
    SCOPED_TRACE(entry);
    HwHarness h(all(), rom());
    h.stub(kCopy, 0x500u);
    h.stub(kFill, 0x4BA0u);
    h.stub(kPatchScan, 7);
    for (uint32_t i = 0; i < 0x60; i++) h.write32(0x49CCu + 4 * i, 0xB0000000u | i);
    const auto rep = entry == kStubCopy ? h.call_restarting(entry, {0xBFC06970u, 0xB0u}) : h.call_restarting(entry);
    EXPECT_GT(rep.restarts, 0u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace kernel_install_test
