// Sound banks: the registration's row and in-place relocation (against the
// first entry, twice when registered twice, nothing for a count of 0), the
// entry group as an unsigned halfword, and the sound-id search (the first
// match, 32-bit compares, empty and negative counts).
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace sound_banks_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

constexpr uint32_t kData = 0x80110000u;

std::vector<const HwFunction*> all() { return parts({"sound_banks"}); }

void write_bank(HwHarness& h, const std::vector<uint32_t>& offsets) {
  h.write32(kData, static_cast<uint32_t>(offsets.size()));
  for (size_t i = 0; i < offsets.size(); i++) {
    h.write32(kData + 4 + 16 * i, offsets[i]);
    h.write32(kData + 4 + 16 * i + 4, 0x01020300u + static_cast<uint32_t>(i));
  }
}

TEST(SndSoundBanks, RegistrationRelocatesEachEntryAgainstTheFirstEntry) {
  struct Case {
    std::vector<uint32_t> offsets;
    int times;
  } cases[] = {{{0x30, 0x40, 0x100}, 1}, {{0x30, 0x40, 0x100}, 2}, {{0x20}, 1}, {{}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offsets.size() << " x" << c.times);
    HwHarness h(all());
    set_work(h);
    write_bank(h, c.offsets);
    for (int t = 0; t < c.times; t++) {
      const HwRun run = h.call(kSndRegisterBank, {3, kData});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_EQ(run.reg(v0), 0u);
    }
    EXPECT_EQ(h.read32(bank_row(3) + kBankCountField), c.offsets.size());
    EXPECT_EQ(h.read32(bank_row(3) + kBankEntries), kData + 4);
    for (size_t i = 0; i < c.offsets.size(); i++) {
      EXPECT_EQ(h.read32(kData + 4 + 16 * i), c.offsets[i] + c.times * (kData + 4)) << i;
      EXPECT_EQ(h.read32(kData + 8 + 16 * i), 0x01020300u + i) << "the rest of the entry stays";
    }
    EXPECT_EQ(h.read32(kWork + kLockCount), 0u);
  }
  HwHarness h(all());
  set_work(h);
  write_bank(h, {0x30, 0x40, 0x100, 0x200});
  const auto report = h.call_restarting(kSndRegisterBankInner, {3, kData});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndSoundBanks, TheGroupOfAnEntryIsAnUnsignedHalfword) {
  for (uint32_t group : {0x20u, 0xFFFFu, 0u}) {
    HwHarness h(all());
    set_work(h);
    h.write32(bank_row(2) + kBankEntries, kData + 4);
    h.write16(kData + 4 + 16 * 5 + kEnGroup, group);
    const HwRun run = h.call(kSndEntryGroup, {2, 5});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), group);
  }
}

TEST(SndSoundBanks, TheSoundIdSearchFindsTheFirstMatch) {
  struct Case {
    const char* what;
    int32_t count;
    uint32_t id;
    uint32_t index;
  } cases[] = {{"first of two", 4, 7, 1},         {"last", 4, 9, 3},          {"absent", 4, 8, 0xFFFFFFFFu},
               {"above 16 bits", 4, 0x10000, 0xFFFFFFFFu}, {"id 0", 4, 0, 0}, {"empty", 0, 0, 0xFFFFFFFFu},
               {"negative count", -2, 0, 0xFFFFFFFFu},      {"count short of it", 3, 9, 0xFFFFFFFFu}};
  const uint32_t ids[] = {0, 7, 7, 9};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    set_work(h);
    h.write32(bank_row(4) + kBankCountField, static_cast<uint32_t>(c.count));
    h.write32(bank_row(4) + kBankEntries, kData + 4);
    for (uint32_t i = 0; i < 4; i++) h.write16(kData + 4 + 16 * i + kEnSoundId, ids[i]);
    const HwRun run = h.call(kSndFindSoundId, {4, c.id});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.index);
    EXPECT_EQ(h.read32(kWork + kLockCount), 0u);
  }
  HwHarness h(all());
  set_work(h);
  h.write32(bank_row(4) + kBankCountField, 4);
  h.write32(bank_row(4) + kBankEntries, kData + 4);
  h.write16(kData + 4 + 16 * 3 + kEnSoundId, 9);
  const auto report = h.call_restarting(kSndFindSoundIdInner, {4, 9});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace sound_banks_test
