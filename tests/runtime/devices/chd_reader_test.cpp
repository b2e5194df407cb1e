// CHD images made by chdman from generated BIN/CUE sets: every codec must
// reproduce the BIN byte for byte, and agree with chdman's own extraction.
#include <gtest/gtest.h>

#include <zstd.h>

#include <cstring>
#include <fstream>

#include "runtime/devices/cd_sector.h"
#include "runtime/devices/chd_reader.h"
#include "runtime/devices/iso_reader.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using test_support::disc_chd;
using test_support::disc_set;
using test_support::read_file;

namespace {

// The raw stream of a BIN/CUE set: the sectors of each file, laid end to end.
std::vector<uint8_t> bin_stream(const std::vector<fs::path>& files) {
  std::vector<uint8_t> all;
  for (const auto& f : files) {
    const auto b = read_file(f);
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

struct CodecCase {
  const char* codecs;
  int slot_expected;  // compressor slot that must have served hunks; -1 = uncompressed file
  uint32_t hunk_bytes;
};

class ChdCodecs : public ::testing::TestWithParam<CodecCase> {};

TEST_P(ChdCodecs, EveryRawSectorEqualsTheBin) {
  const auto& set = disc_set();
  const CodecCase c = GetParam();
  for (const fs::path& cue : {set.cue, set.mode1_cue}) {
    SCOPED_TRACE(cue.filename().string());
    const fs::path chd = disc_chd(cue, c.codecs, c.hunk_bytes);
    ASSERT_FALSE(chd.empty());
    const bool mode1 = cue == set.mode1_cue;
    const auto bin = mode1 ? bin_stream({set.mode1_bin}) : bin_stream({set.data_bin, set.audio_bin});
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(chd.string())) << r.LastError();
    ASSERT_EQ(r.GetSectorCount(), bin.size() / 2352);
    std::vector<uint8_t> raw(2352), user(2048);
    for (uint32_t lba = 0; lba < r.GetSectorCount(); lba++) {
      ASSERT_TRUE(r.ReadRawSector(lba, raw.data())) << "lba " << lba;
      ASSERT_EQ(0, std::memcmp(raw.data(), &bin[size_t(lba) * 2352], 2352)) << "lba " << lba;
      ASSERT_TRUE(r.ReadSector(lba, user.data()));
      const bool audio = !mode1 && lba >= set.data_sectors;
      if (!audio)
        ASSERT_EQ(0, std::memcmp(user.data(), &bin[size_t(lba) * 2352 + (mode1 ? 16 : 24)], 2048)) << "lba " << lba;
    }
    EXPECT_FALSE(r.ReadRawSector(r.GetSectorCount(), raw.data()));
    const ChdStats* st = chd_reader_stats(r.Chd()->file);
    if (c.slot_expected >= 0) EXPECT_GT(st->hunks_by_codec[c.slot_expected], 0u);
    else EXPECT_GT(st->hunks_uncompressed, 0u);
    // Mode 1 sectors carry parity over their header: chdman drops it and we rebuild it.
    if (mode1 && std::string(c.codecs) != "cdfl" && c.slot_expected >= 0) EXPECT_GT(st->frames_ecc_restored, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, ChdCodecs,
                         ::testing::Values(CodecCase{"cdlz", 0, 0}, CodecCase{"cdzl", 0, 0}, CodecCase{"cdfl", 0, 0},
                                           CodecCase{"cdzl,cdlz,cdfl", 0, 0}, CodecCase{"none", -1, 0},
                                           CodecCase{"cdlz", 0, 2448 * 32}),
                         [](const auto& info) {
                           std::string n = info.param.codecs;
                           for (char& ch : n)
                             if (ch == ',') ch = '_';
                           return n + (info.param.hunk_bytes ? "_bighunk" : "");
                         });

}  // namespace
