// The BIOS's ISO 9660 reading on the harness over a disc genisoimage built,
// the sector read stubbed by one that serves the disc: the volume read's
// checks, signature and path table cache, the lookup's walk, directory cache
// and wildcard, and the string append.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/generated/bios/cdrom/iso_disc.h"

namespace iso9660_test {

using namespace iso_disc;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/cdrom/iso9660"); }

constexpr uint32_t kPathEntry = 44, kDirEntry = 24;
constexpr uint32_t kPath = 0x80120000u;

std::string cached_name(HwHarness& h, uint32_t index) { return h.read_string(kIsoDirCache + index * kDirEntry + 12, 40); }

uint32_t lookup(HwHarness& h, uint32_t start, const std::string& path) {
  h.write_string(kPath, path);
  const HwRun run = h.call(kIsoLookup, {start, kPath});
  EXPECT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  return run.reg(v0);
}

TEST(IsoVolume, TheVolumeReadCachesThePathTableAndSignsTheDisc) {
  for (const std::vector<uint8_t>* disc : {&game_disc(), &deep_disc()}) {
    HwHarness h(all(), image_texts());
    SectorReads reads(h, disc);
    h.write32(kIsoDirNumber, 5);
    const HwRun run = h.call(kIsoVolumeRead);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 1u);
    ASSERT_EQ(reads.log.size(), 2u);
    EXPECT_EQ(reads.log[0].first, 16u);
    EXPECT_EQ(reads.log[1].first, path_table_sector(*disc));
    for (const auto& r : reads.log) {
      EXPECT_EQ(r.count, 1u);
      EXPECT_EQ(r.dest, kSectorBuffer);
    }
    uint32_t signature = volume_space(*disc);
    for (uint32_t i = 0; i < 512; i++) signature ^= le32(&(*disc)[path_table_sector(*disc) * 2048 + 4 * i]);
    EXPECT_EQ(h.read32(kIsoDiscSignature), signature);
    const std::vector<PathRecord> table = path_table(*disc);
    ASSERT_EQ(h.read32(kIsoPathCount), table.size());
    for (uint32_t i = 0; i < table.size(); i++) {
      const uint32_t e = kIsoPathCache + i * kPathEntry;
      EXPECT_EQ(h.read32(e), i + 1);
      EXPECT_EQ(h.read32(e + 4), table[i].parent);
      EXPECT_EQ(h.read32(e + 8), table[i].extent);
      EXPECT_EQ(h.read_bytes(e + 12, table[i].name.size()),
                std::vector<uint8_t>(table[i].name.begin(), table[i].name.end()));
    }
    EXPECT_EQ(h.read32(kIsoDirNumber), 0u);
  }
}

TEST(IsoVolume, TheIdentifierDecidesAndAFailedReadLeavesTheCache) {
  const std::vector<uint8_t>& disc = game_disc();
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, uint8_t>> patches;
    std::string identifier;
    std::set<size_t> failing;
    uint32_t result, reads;
  } cases[] = {
      {"the standard identifier", {}, "CD001", {}, 1, 2},
      {"another type byte", {{16 * 2048, 0xFF}}, "CD001", {}, 1, 2},
      {"a different byte 3", {{16 * 2048 + 3, 'X'}}, "CD001", {}, 0, 1},
      {"a different byte 5", {{16 * 2048 + 5, '2'}}, "CD001", {}, 0, 1},
      {"both end at byte 4", {{16 * 2048 + 4, 0}}, "CD0", {}, 1, 2},
      {"sector 16 unread", {}, "CD001", {1}, 0, 1},
      {"the path table unread", {}, "CD001", {2}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all(), image_texts(c.identifier));
    SectorReads reads(h);
    reads.patches = c.patches;
    reads.failing = c.failing;
    h.write32(kIsoPathCount, 77);
    h.write32(kIsoDiscSignature, 0x1234u);
    h.write32(kIsoDirNumber, 5);
    const HwRun run = h.call(kIsoVolumeRead);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(reads.log.size(), c.reads);
    EXPECT_EQ(h.read32(kIsoPathCount), c.result ? path_table(disc).size() : 77u);
    EXPECT_EQ(h.read32(kIsoDirNumber), c.result ? 0u : 5u);
    // A failed path table read leaves the volume space size alone as the signature.
    EXPECT_EQ(h.read32(kIsoDiscSignature) == volume_space(disc), c.reads == 2 && !c.result);
  }
}

TEST(IsoLookup, APathIsWalkedAndItsDirectoryReadOnlyWhenNotCached) {
  const std::vector<uint8_t>& disc = game_disc();
  HwHarness h(all(), image_texts());
  SectorReads reads(h);
  ASSERT_EQ(h.call(kIsoVolumeRead).reg(v0), 1u);
  reads.log.clear();
  uint32_t index = 0;
  const DirRecord deep = file_record(disc, {"DATA", "SUB"}, "DEEP.BIN;1", &index);
  EXPECT_EQ(lookup(h, 0, "\\DATA\\SUB\\DEEP.BIN;1"), index);
  ASSERT_EQ(reads.log.size(), 1u);
  EXPECT_EQ(reads.log[0].first, directory_extent(disc, {"DATA", "SUB"}));
  EXPECT_EQ(h.read32(kIsoLastMatch), index);
  EXPECT_EQ(h.read32(kIsoDirNumber), directory_number(disc, {"DATA", "SUB"}));
  EXPECT_EQ(cached_name(h, index), "DEEP.BIN;1");
  EXPECT_EQ(h.read32(kIsoDirCache + index * kDirEntry + 4), deep.extent);
  EXPECT_EQ(h.read32(kIsoDirCache + index * kDirEntry + 8), deep.size);
  EXPECT_EQ(h.read32(kIsoDirCount), directory(disc, directory_extent(disc, {"DATA", "SUB"})).size());
  // The same directory again: no read. Relative to the current directory too.
  EXPECT_EQ(lookup(h, 0, "\\DATA\\SUB\\DEEP.BI?;1"), index);
  h.write_string(kIsoCurrentDir, "\\DATA");
  EXPECT_EQ(lookup(h, 0, "SUB\\DEEP.BIN;1"), index);
  EXPECT_EQ(reads.log.size(), 1u);
  // Another directory is read; a missing directory reads nothing.
  uint32_t movie = 0;
  file_record(disc, {"DATA"}, "MOVIE.STR;1", &movie);
  EXPECT_EQ(lookup(h, 0, "\\DATA\\MOVIE.STR;1"), movie);
  EXPECT_EQ(reads.log.size(), 2u);
  EXPECT_EQ(lookup(h, 0, "\\NOPE\\MOVIE.STR;1"), 0xFFFFFFFFu);
  EXPECT_EQ(lookup(h, 0, "\\DATA\\NOPE.STR;1"), 0xFFFFFFFFu);
  EXPECT_EQ(reads.log.size(), 2u);
  EXPECT_EQ(h.read32(kIsoLastMatch), movie);  // a miss leaves the last match
}

TEST(IsoLookup, TheWildcardStandsForOneByteAndForTheNamesEnd) {
  const std::vector<uint8_t>& disc = game_disc();
  uint32_t deep = 0;
  file_record(disc, {"DATA", "SUB"}, "DEEP.BIN;1", &deep);
  struct Case {
    uint32_t start;
    std::string name;
    uint32_t index;
  } cases[] = {
      {0, "DEEP.BIN;1", deep},      {0, "DEEP.BI?;1", deep},  {2, "????????;1", deep}, {0, "DEEP.BIN;?", deep},
      {0, "????????;1", 0},  // a leading '?' also accepts the directory's own record, whose name ends at once
      {0, "DEEP.BIN?", 0xFFFFFFFFu},  // ';' against '?' matches, then '1' against the end does not
      {0, "DEEP.BIN", 0xFFFFFFFFu},   // the version is part of the name
      {0, "deep.bin;1", 0xFFFFFFFFu},  // byte-exact
      {0, "?", 0},                     // the directory's own record (name 0x00) ends where '?' stands
      {1, "?", 1},                     // the parent's (0x01)
      {2, "?", 0xFFFFFFFFu},
      {deep + 1, "DEEP.BIN;1", 0xFFFFFFFFu},  // the search starts at the index
  };
  HwHarness h(all(), image_texts());
  SectorReads reads(h);
  ASSERT_EQ(h.call(kIsoVolumeRead).reg(v0), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " from " + std::to_string(c.start));
    EXPECT_EQ(lookup(h, c.start, "\\DATA\\SUB\\" + c.name), c.index);
  }
  // A start index at the entry count finds nothing.
  EXPECT_EQ(lookup(h, h.read32(kIsoDirCount), "\\DATA\\SUB\\?"), 0xFFFFFFFFu);
}

TEST(IsoLookup, SevenDirectoriesDeepAreFoundEightAreNot) {
  const std::vector<uint8_t>& disc = deep_disc();
  HwHarness h(all(), image_texts());
  SectorReads reads(h, &disc);
  ASSERT_EQ(h.call(kIsoVolumeRead).reg(v0), 1u);
  uint32_t in_a = 0, in_g = 0, in_h = 0;
  file_record(disc, {"A"}, "X.BIN;1", &in_a);
  file_record(disc, {"A", "B", "C", "D", "E", "F", "G"}, "X.BIN;1", &in_g);
  ASSERT_NE(file_record(disc, {"A", "B", "C", "D", "E", "F", "G", "H"}, "X.BIN;1", &in_h).extent, 0u);
  EXPECT_EQ(lookup(h, 0, "\\A\\B\\C\\D\\E\\F\\G\\X.BIN;1"), in_g);
  EXPECT_EQ(lookup(h, 0, "\\A\\B\\C\\D\\E\\F\\G\\H\\X.BIN;1"), 0xFFFFFFFFu);
  EXPECT_EQ(lookup(h, 0, "\\A\\X.BIN;1"), in_a);
}

TEST(IsoLookup, AFailedDirectoryReadSearchesTheOldCache) {
  const std::vector<uint8_t>& disc = game_disc();
  HwHarness h(all(), image_texts());
  SectorReads reads(h);
  ASSERT_EQ(h.call(kIsoVolumeRead).reg(v0), 1u);
  uint32_t movie = 0;
  file_record(disc, {"DATA"}, "MOVIE.STR;1", &movie);
  ASSERT_EQ(lookup(h, 0, "\\DATA\\MOVIE.STR;1"), movie);
  ASSERT_EQ(h.call(kIsoVolumeRead).reg(v0), 1u);  // the directory cache is no longer valid
  reads.disc_gone = true;
  EXPECT_EQ(lookup(h, 0, "\\MOVIE.STR;1"), movie);  // the root unread: DATA's records answer
  EXPECT_EQ(h.read32(kIsoDirNumber), 0u);
}

// The guest's lookup had no bound: a full path past its 128-byte buffer ran
// over the listing's pattern and words and the directory cache, a component
// past its 44-byte stack buffer over the lookup's saved registers. Such a
// path now finds nothing and writes nothing.
TEST(IsoLookup, APathOrComponentTooLongForItsBufferFindsNothing) {
  const std::string kZ40(40, 'Z');  // a missing directory of 40 characters
  struct Case {
    const char* what;
    std::string current, path;
    bool fits;
  } cases[] = {
      {"absolute, 127", "", "\\DATA\\SUB\\" + kZ40 + "\\" + kZ40 + "\\" + std::string(35, 'Z'), true},
      {"absolute, 128", "", "\\DATA\\SUB\\" + kZ40 + "\\" + kZ40 + "\\" + std::string(36, 'Z'), false},
      {"relative, 127 with the directory and the separator", "\\DATA",
       "SUB\\" + kZ40 + "\\" + kZ40 + "\\" + std::string(35, 'Z'), true},
      {"relative, 128", "\\DATA", "SUB\\" + kZ40 + "\\" + kZ40 + "\\" + std::string(36, 'Z'), false},
      {"a directory too long", "", "\\" + std::string(300, 'D') + "\\X", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all(), image_texts());
    SectorReads reads(h);
    ASSERT_EQ(h.call(kIsoVolumeRead).reg(v0), 1u);
    reads.log.clear();
    h.write_string(kIsoCurrentDir, c.current);
    h.write_bytes(kIsoFullPath, std::vector<uint8_t>(0xA0, 0xEE));  // the buffer, the listing's pattern and words
    h.write32(kIsoLastMatch, 7);
    EXPECT_EQ(lookup(h, 0, c.path), 0xFFFFFFFFu);
    EXPECT_EQ(h.read32(kIsoLastMatch), 7u);
    if (c.fits) {
      EXPECT_EQ(h.read_string(kIsoFullPath, 200), c.current + (c.current.empty() ? "" : "\\") + c.path);
      EXPECT_EQ(h.read_bytes(kIsoFullPath + 128, 0x20), std::vector<uint8_t>(0x20, 0xEE));
    } else {
      EXPECT_EQ(h.read_bytes(kIsoFullPath, 0xA0), std::vector<uint8_t>(0xA0, 0xEE));
    }
    EXPECT_TRUE(reads.log.empty());  // the missing directory is found missing in the path table
  }
  // Components: 43 characters reach the name's directory, 44 or more do not,
  // and a long one leaves the lookup's saved registers alone.
  for (size_t length : {43u, 44u, 100u}) {
    SCOPED_TRACE(length);
    HwHarness h(all(), image_texts());
    SectorReads reads(h);
    ASSERT_EQ(h.call(kIsoVolumeRead).reg(v0), 1u);
    reads.log.clear();
    EXPECT_EQ(lookup(h, 0, "\\" + std::string(length, 'N')), 0xFFFFFFFFu);
    EXPECT_EQ(reads.log.size(), length == 43 ? 1u : 0u);  // the root's directory
    EXPECT_EQ(lookup(h, 0, "\\DATA\\" + std::string(length, 'D') + "\\X"), 0xFFFFFFFFu);
  }
}

TEST(IsoLookup, TheStringAppendCopiesWithTheTerminator) {
  struct Case {
    std::string to, add;
  } cases[] = {{"\\DATA", "\\"}, {"", "ABC"}, {"AB", ""}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to + "+" + c.add);
    HwHarness h(all());
    h.write_bytes(kPath, std::vector<uint8_t>(16, 0xEE));
    h.write_string(kPath, c.to);
    h.write_string(kPath + 0x40, c.add);
    const HwRun run = h.call(kIsoStringAppend, {kPath, kPath + 0x40});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(h.read_string(kPath), c.to + c.add);
    EXPECT_EQ(h.read8(kPath + c.to.size() + c.add.size() + 1), 0xEEu);
  }
}

TEST(IsoLookup, RestartsEndTheSame) {
  HwHarness h(all(), image_texts());
  SectorReads reads(h);
  auto rep = h.call_restarting(kIsoVolumeRead);
  EXPECT_GT(rep.restarts, 100u);
  EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
  h.write_string(kIsoCurrentDir, "\\DATA");
  h.write_string(kPath, "SUB\\DEEP.BI?;1");
  rep = h.call_restarting(kIsoLookup, {0, kPath});
  EXPECT_GT(rep.restarts, 100u);
  EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
  h.write_string(kPath, "\\DATA\\" + std::string(50, 'C'));  // given up on inside the component
  rep = h.call_restarting(kIsoLookup, {0, kPath});
  EXPECT_GT(rep.restarts, 50u);
  EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
}

}  // namespace iso9660_test
