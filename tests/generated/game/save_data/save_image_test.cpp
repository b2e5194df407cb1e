// The game's save image on the harness: the checksum's coverage and wrap,
// its store and the registers it leaves, the title block from a template
// (aligned or not), the identification text's 30 bytes, the resident header,
// the card file name by selector and its lookup, and the record copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace save_image_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kImage = 0x80120000u, kText = 0x80128000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/save_data/save_image"); }

void stub_strings(HwHarness& h) {
  h.stub(kStringCopy, [](CPUState& c) {
    if (c.gpr[a0] == 0 || c.gpr[a1] == 0) {
      c.gpr[v0] = 0;
      return;
    }
    for (uint32_t i = 0;; i++) {
      const uint32_t b = c.read_byte(c.gpr[a1] + i);
      c.write_byte(c.gpr[a0] + i, b);
      if (b == 0) break;
    }
    c.gpr[v0] = c.gpr[a0];
  });
  h.stub(kByteFill, [](CPUState& c) {
    for (uint32_t i = 0; i < c.gpr[a2]; i++) c.write_byte(c.gpr[a0] + i, c.gpr[a1]);
    c.gpr[v0] = c.gpr[a0];
  });
}

void zero_image(HwHarness& h) { h.write_bytes(kImage, std::vector<uint8_t>(3600, 0)); }

TEST(GameSaveImage, ChecksumCoversTheTitleAndThePrimaryRecord) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> halfwords;  // offset, value
    uint32_t sum;
  } cases[] = {
      {"zero", {}, 0},
      {"its own field left out", {{512, 0x1234}}, 0},
      {"the backup left out", {{2028, 0x1111}, {3542, 0xFFFF}}, 0},
      {"wraps at 16 bits", {{0, 0xFFFF}, {2, 1}}, 0},
      {"the last halfword counts", {{2026, 7}, {100, 0x10}}, 0x17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    zero_image(h);
    for (const auto& [off, value] : c.halfwords) h.write16(kImage + off, value);
    HwRun run = h.call(kGameSaveChecksum, {kImage});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.sum);
    EXPECT_EQ(run.reg(a1), 1014u);
    EXPECT_EQ(run.reg(a3), h.read16(kImage + 512));
    run = h.call(kGameSaveStoreChecksum, {kImage});
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.sum);
    EXPECT_EQ(h.read16(kImage + 512), c.sum);
  }
}

TEST(GameSaveImage, TitleBlockFromATemplateThenTheTitleText) {
  for (uint32_t dest : {kImage, kImage + 2}) {
    for (uint32_t index : {1u, 0x10001u}) {
      SCOPED_TRACE(dest + index);
      HwHarness h(all());
      stub_strings(h);
      for (uint32_t i = 0; i < 1024; i++) h.write8(kGameSaveTitleTemplates + i, (i * 7) & 0xFF);
      h.write_string(kText, "TITLE");
      h.write32(kGameSaveTitleTextPtr, kText);
      const HwRun run = h.call(kGameSaveTitleBlock, {dest, index});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty());
      EXPECT_EQ(run.reg(v0), dest + 4);
      std::vector<uint8_t> want(512);
      for (uint32_t i = 0; i < 512; i++) want[i] = ((512 + i) * 7) & 0xFF;
      for (uint32_t i = 0; i < 6; i++) want[4 + i] = i < 5 ? "TITLE"[i] : 0;
      EXPECT_EQ(h.read_bytes(dest, 512), want);
    }
  }
}

TEST(GameSaveImage, IdentificationTextHeaderAndFileNames) {
  HwHarness h(all());
  stub_strings(h);
  std::vector<uint8_t> id(32);
  for (uint32_t i = 0; i < 32; i++) id[i] = i == 5 ? 0 : static_cast<uint8_t>('A' + i);
  h.write_bytes(kText + 1, id);  // an unaligned source
  h.write32(kGameSaveIdTextPtr, kText + 1);
  zero_image(h);
  h.write16(kImage + 512, 0xBEEF);
  h.write8(kImage + 512 + 32, 0x99);
  HwRun run = h.call(kGameSaveIdText, {kImage + 512});
  EXPECT_EQ(run.reg(v0), kText + 1);
  EXPECT_EQ(h.read16(kImage + 512), 0xBEEFu);
  EXPECT_EQ(h.read_bytes(kImage + 514, 30), std::vector<uint8_t>(id.begin(), id.begin() + 30));
  EXPECT_EQ(h.read8(kImage + 544), 0x99u);

  for (uint32_t i = 0; i < 48; i++) h.write8(kGameSaveRecordHeader + i, 0x55);
  run = h.call(kGameSaveHeaderSetUp);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(h.read16(kGameSaveRecordHeader), 0u);
  EXPECT_EQ(h.read_bytes(kGameSaveRecordHeader + 2, 30), std::vector<uint8_t>(id.begin(), id.begin() + 30));
  EXPECT_EQ(h.read_bytes(kGameSaveRecordHeader + 32, 16), std::vector<uint8_t>(16, 0));

  h.write_string(kText + 64, "OWN-FILE");
  h.write_string(kText + 96, "SECOND");
  h.write32(kGameOwnFileNamePtr, kText + 64);
  h.write32(kGameSecondFileNamePtr, kText + 96);
  struct Case {
    uint32_t selector;
    const char* name;
  } cases[] = {{0, "OWN-FILE"}, {0x10000, "OWN-FILE"}, {1, "SECOND"}};
  for (const Case& c : cases) {
    run = h.call(kGameCardSelectFileName, {c.selector});
    EXPECT_EQ(run.reg(v0), kGameCardFileNameBuffer);
    EXPECT_EQ(h.read_string(kGameCardFileNameBuffer), c.name);
  }
  h.write32(kGameCardPort, 0x10001);
  h.stub(kGameCardDirFind, 0x1FFFF);
  run = h.call(kGameCardFindOwnFile, {0x10001});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);  // sign-extended from 16 bits
  EXPECT_EQ(run.calls.back().a[0], 1u);
  EXPECT_EQ(run.calls.back().a[1], kGameCardFileNameBuffer);
  EXPECT_EQ(h.read_string(kGameCardFileNameBuffer), "SECOND");
}

TEST(GameSaveImage, BackupAndRestoreCopyTheRecord) {
  HwHarness h(all());
  h.stub(kGameFormattedPrint, 0);
  for (uint32_t i = 0; i < 3544; i++) h.write8(kImage + i, (i * 13) & 0xFF);
  const std::vector<uint8_t> primary = h.read_bytes(kImage + 512, 1516);
  const std::vector<uint8_t> title = h.read_bytes(kImage, 512);
  EXPECT_EQ(h.call(kGameSaveMakeBackup, {kImage}).reg(v0), 0u);
  EXPECT_EQ(h.read_bytes(kImage + 2028, 1516), primary);
  for (uint32_t i = 512; i < 2028; i++) h.write8(kImage + i, 0);
  const HwRun run = h.call(kGameSaveRestoreBackup, {kImage});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 0u);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0x800106D8u);
  EXPECT_EQ(h.read_bytes(kImage + 512, 1516), primary);
  EXPECT_EQ(h.read_bytes(kImage, 512), title);
}

}  // namespace save_image_test
