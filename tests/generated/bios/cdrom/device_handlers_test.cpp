// The CD-ROM device's handlers on the harness over a disc genisoimage built:
// the ISO 9660 routines under test with them, the sector read serving the
// disc, the status wait answering a status byte. Covered: registration, open
// (case, version suffix, errors), read (whole sectors, the file's end, the
// argument errors, a changed disc), the directory listing with its patterns
// and its end, and the change of directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generated/bios/files/device_table_layout.h"
#include "tests/generated/bios/cdrom/iso_disc.h"

namespace device_handlers_test {

using namespace iso_disc;

constexpr uint32_t kFcb = 0x80120000u, kPath = 0x80121000u, kBuffer = 0x80130000u, kEntry = 0x80122000u;
constexpr uint32_t kUnit = file_block::kUnit, kPosition = file_block::kPosition, kError = file_block::kError,
                   kSize = file_block::kDeviceData0, kFirstSector = file_block::kDeviceData1;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = test_support::hw_part("bios/cdrom/device_handlers");
  for (const HwFunction* g : test_support::hw_part("bios/cdrom/iso9660")) f.push_back(g);
  return f;
}

// A machine with the disc in its drive, its volume read once, and the drive's
// status (0: unchanged) answered by the status wait.
struct Device {
  explicit Device(const std::vector<uint8_t>* disc = &game_disc()) : h(all(), image_texts()), reads(h, disc) {
    h.stub(kCdStatusWait, [this](CPUState& c) {
      status_waits++;
      c.gpr[v0] = status;
    });
    EXPECT_EQ(h.call(kIsoVolumeRead).reg(v0), 1u);
    reads.log.clear();
    for (uint32_t i = 0; i < 48; i += 4) h.write32(kFcb + i, 0xCCCCCCCCu);
  }
  HwRun open(const std::string& path) {
    h.write_string(kPath, path);
    const HwRun run = h.call(kCdDeviceOpen, {kFcb, kPath, 1});
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    return run;
  }
  HwRun read(uint32_t bytes) {
    const HwRun run = h.call(kCdDeviceRead, {kFcb, kBuffer, bytes});
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    return run;
  }
  // The names a listing gives, first entry then next entries until 0.
  std::vector<std::string> list(const std::string& pattern) {
    std::vector<std::string> names;
    h.write_string(kPath, pattern);
    HwRun run = h.call(kCdDeviceFirstEntry, {kFcb, kPath, kEntry});
    while (run.completed && run.reg(v0) != 0 && names.size() < 50) {
      names.push_back(h.read_string(kEntry, 40));
      run = h.call(kCdDeviceNextEntry, {kFcb, kEntry});
    }
    return names;
  }
  HwHarness h;
  SectorReads reads;
  uint32_t status = 0x02, status_waits = 0;
};

TEST(CdDevice, TheRegistrationsHandTheirRecordsToTheDeviceTable) {
  struct Case {
    uint32_t entry, record;
  } cases[] = {{kCdRegisterDevice, kCdDeviceRecord}, {kCdRegisterSecondDevice, kCdSecondDeviceRecord}};
  for (const Case& c : cases) {
    HwHarness h(all());
    h.stub(kB0CallVector, 0x33u);
    const HwRun run = h.call(c.entry);
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].gpr[t1], 0x47u);
    EXPECT_EQ(run.calls[0].a[0], c.record);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
    EXPECT_EQ(run.reg(v0), 0x33u);
  }
}

TEST(CdDevice, OpenUpperCasesAddsTheVersionAndFillsTheControlBlock) {
  const std::vector<uint8_t>& disc = game_disc();
  const DirRecord deep = file_record(disc, {"DATA", "SUB"}, "DEEP.BIN;1");
  struct Case {
    const char* path;
    uint32_t result;
  } cases[] = {{"data\\sub\\deep.bin", 0},    {"DATA\\SUB\\DEEP.BIN;1", 0}, {"\\Data\\Sub\\Deep.Bin", 0},
               {"DATA\\SUB\\DEEP.BIN;2", 0xFFFFFFFFu}, {"DATA\\NOPE.BIN", 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Device d;
    const HwRun run = d.open(c.path);
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(d.h.read32(kFcb + kError), c.result ? 2u : 0u);
    if (c.result == 0) {
      EXPECT_EQ(d.h.read32(kFcb + kFirstSector), deep.extent);
      EXPECT_EQ(d.h.read32(kFcb + kSize), deep.size);
      EXPECT_EQ(d.h.read32(kFcb + kPosition), 0u);
      EXPECT_EQ(d.h.read32(kFcb + kUnit), d.h.read32(kIsoDiscSignature));
    } else {
      EXPECT_EQ(d.h.read32(kFcb + kSize), 0xCCCCCCCCu);
    }
    EXPECT_EQ(d.status_waits, 1u);
    EXPECT_EQ(d.reads.log.size(), 1u);  // the directory only: the status says the disc is the same
  }
}

TEST(CdDevice, OpenRereadsTheVolumeOnlyWhenTheStatusAsks) {
  struct Case {
    const char* what;
    uint32_t status;
    bool volume_fails;
    uint32_t result, error, reads;
  } cases[] = {
      {"unchanged", 0x02, false, 0, 0, 1},
      {"changed: the volume reread, its directory cache with it", 0x12, false, 0, 0, 3},
      {"changed and unreadable", 0x12, true, 0xFFFFFFFFu, 16, 1},
      {"the status wait failed (-1 has the bit)", 0xFFFFFFFFu, false, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device d;
    d.status = c.status;
    if (c.volume_fails) d.reads.failing = {1};
    const HwRun run = d.open("DATA\\SUB\\DEEP.BIN");
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(d.h.read32(kFcb + kError), c.error ? c.error : 0u);
    EXPECT_EQ(d.reads.log.size(), c.reads);
  }
}

TEST(CdDevice, ReadsDeliverWholeSectorsAndReportTheFilesRest) {
  // DEEP.BIN is 5000 bytes.
  const std::vector<uint8_t>& disc = game_disc();
  const DirRecord deep = file_record(disc, {"DATA", "SUB"}, "DEEP.BIN;1");
  ASSERT_EQ(deep.size, 5000u);
  Device d;
  ASSERT_EQ(d.open("DATA\\SUB\\DEEP.BIN").reg(v0), 0u);
  d.reads.log.clear();
  HwRun run = d.read(4096);
  EXPECT_EQ(run.reg(v0), 4096u);
  EXPECT_EQ(d.h.read32(kFcb + kPosition), 4096u);
  EXPECT_EQ(d.h.read_bytes(kBuffer, 4096),
            std::vector<uint8_t>(disc.begin() + deep.extent * 2048, disc.begin() + deep.extent * 2048 + 4096));
  // Each read rereads the volume (sector 16, the path table) before its data.
  ASSERT_EQ(d.reads.log.size(), 3u);
  EXPECT_EQ(d.reads.log[2].first, deep.extent);
  EXPECT_EQ(d.reads.log[2].count, 2u);
  d.h.write_bytes(kBuffer, std::vector<uint8_t>(2048, 0xEE));
  run = d.read(2048);
  EXPECT_EQ(run.reg(v0), 904u);
  EXPECT_EQ(d.h.read32(kFcb + kPosition), 5000u);
  EXPECT_EQ(d.h.read_bytes(kBuffer, 2048),  // the whole sector arrives
            std::vector<uint8_t>(disc.begin() + (deep.extent + 2) * 2048, disc.begin() + (deep.extent + 3) * 2048));
  d.reads.log.clear();
  run = d.read(2048);
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(d.h.read32(kFcb + kError), 22u);
  EXPECT_TRUE(d.reads.log.empty());
}

TEST(CdDevice, ReadArgumentsAreTestedBeforeTheDriveAndTheDiscAfter) {
  struct Case {
    const char* what;
    uint32_t bytes, position;
    uint32_t status = 0x02;
    bool volume_fails = false, other_disc = false;
    uint32_t short_by = 0;
    uint32_t error, waits;
  } cases[] = {
      {"not whole sectors", 1000, 0, 0x02, false, false, 0, 22, 0},
      {"a position inside a sector", 2048, 1024, 0x02, false, false, 0, 22, 0},
      {"a negative count", 0xFFFFF800u, 0, 0x02, false, false, 0, 22, 0},
      {"at the end", 2048, 6144, 0x02, false, false, 0, 22, 0},
      {"the status asks for the volume", 2048, 0, 0x12, false, false, 0, 16, 1},
      {"the volume unreadable", 2048, 0, 0x02, true, false, 0, 16, 1},
      {"another disc", 2048, 0, 0x02, false, true, 0, 16, 1},
      {"the sectors short", 2048, 0, 0x02, false, false, 1, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device d;
    ASSERT_EQ(d.open("DATA\\SUB\\DEEP.BIN").reg(v0), 0u);
    d.status_waits = 0;
    d.reads.log.clear();
    d.h.write32(kFcb + kPosition, c.position);
    d.status = c.status;
    if (c.volume_fails) d.reads.failing = {1};
    if (c.other_disc) d.h.write32(kFcb + kUnit, d.h.read32(kFcb + kUnit) ^ 1u);
    d.reads.short_by = c.short_by;
    const HwRun run = d.read(c.bytes);
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(d.h.read32(kFcb + kError), c.error);
    EXPECT_EQ(d.status_waits, c.waits);
    EXPECT_EQ(d.h.read32(kFcb + kPosition), c.position);
  }
}

TEST(CdDevice, ListingsGoFromTheSecondRecordWithTheirPatterns) {
  const std::vector<uint8_t>& disc = game_disc();
  std::vector<std::string> root;
  for (const DirRecord& r : directory(disc, directory_extent(disc, {}))) root.push_back(r.name);
  root.erase(root.begin());  // the directory itself is never listed
  std::vector<std::string> data;
  for (const DirRecord& r : directory(disc, directory_extent(disc, {"DATA"}))) data.push_back(r.name);
  data.erase(data.begin());
  struct Case {
    const char* pattern;
    const char* directory;
    std::vector<std::string> names;
  } cases[] = {
      {"", "", root},
      {"*", "", root},
      {"s*", "", {"SYSTEM.CNF;1"}},
      {"S*X", "", {"SYSTEM.CNF;1"}},  // what follows a '*' is ignored
      {"README.TXT;1", "", {"README.TXT;1"}},
      {"README.TXT", "", {}},
      {"*", "\\data", data},
      // A '?' where a name ends accepts the end: the parent (0x01) and SUB match.
      {"????.???;1", "\\DATA", {"\x01", "SUB"}},
      {"M????.STR;1", "\\DATA", {"MOVIE.STR;1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.directory);
    Device d;
    d.h.write_string(kPath, c.directory);
    ASSERT_EQ(d.h.call(kCdDeviceChangeDir, {0, kPath}).reg(v0), 1u);
    EXPECT_EQ(d.list(c.pattern), c.names);
  }
}

TEST(CdDevice, AListingFillsTheEntryRecordAndTheKernelWords) {
  const std::vector<uint8_t>& disc = game_disc();
  uint32_t index = 0;
  const DirRecord movie = file_record(disc, {"DATA"}, "MOVIE.STR;1", &index);
  Device d;
  d.h.write_string(kPath, "\\DATA");
  d.h.call(kCdDeviceChangeDir, {0, kPath});
  d.h.write_bytes(kEntry, std::vector<uint8_t>(40, 0xCC));
  d.h.write_string(kPath, "mov*");
  const HwRun run = d.h.call(kCdDeviceFirstEntry, {kFcb, kPath, kEntry});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(d.h.read_string(kEntry), "MOVIE.STR;1");
  EXPECT_EQ(d.h.read32(kEntry + 20), 0u);
  EXPECT_EQ(d.h.read32(kEntry + 24), movie.size);
  EXPECT_EQ(d.h.read32(kEntry + 28), 0xCCCCCCCCu);  // not written
  EXPECT_EQ(d.h.read32(kEntry + 32), movie.extent);
  // v0: just past the name's terminator in the directory cache.
  EXPECT_EQ(run.reg(v0), kIsoDirCache + index * 24 + 12 + 12);
  EXPECT_EQ(d.h.read_string(kCdListPattern), "MOV?????????????????");
  EXPECT_EQ(d.h.read32(kIsoLastMatch), index);
  EXPECT_EQ(d.h.read32(kCdListFirstStep), 0u);
  EXPECT_EQ(d.h.read32(kCdListDirectory), d.h.read32(kIsoDirNumber));
}

TEST(CdDevice, AReadOrAChangedStatusBetweenStepsEndsTheListing) {
  struct Case {
    const char* what;
    bool read_between;
    uint32_t status_between;
    bool other_disc;
    uint32_t second;
  } cases[] = {
      {"nothing between", false, 0x02, false, 1},
      {"a file read between", true, 0x02, false, 0},
      {"a changed status, the same disc", false, 0x12, false, 0},
      {"a changed status, another disc", false, 0x12, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device d;
    d.h.write_string(kPath, "");
    ASSERT_NE(d.h.call(kCdDeviceFirstEntry, {kFcb, kPath, kEntry}).reg(v0), 0u);
    if (c.read_between) {
      Device* dev = &d;
      const uint32_t match = d.h.read32(kIsoLastMatch);
      ASSERT_EQ(dev->open("DATA\\SUB\\DEEP.BIN").reg(v0), 0u);
      ASSERT_EQ(dev->read(2048).reg(v0), 2048u);
      d.h.write32(kIsoLastMatch, match);
    }
    const uint32_t signature = d.h.read32(kIsoDiscSignature);
    d.status = c.status_between;
    if (c.other_disc) d.reads.patches = {{size_t(path_table_sector(game_disc())) * 2048 + 2040, 0x5A}};
    const HwRun run = d.h.call(kCdDeviceNextEntry, {kFcb, kEntry});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0) != 0, c.second != 0);
    EXPECT_EQ(d.h.read32(kIsoDiscSignature), signature);  // another disc's is put back
  }
}

TEST(CdDevice, ChangingToAMissingDirectoryIsOnlyNoticedByTheNextLookup) {
  Device d;
  d.h.write_string(kPath, "\\nope");
  const HwRun run = d.h.call(kCdDeviceChangeDir, {0, kPath});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(d.h.read_string(kIsoCurrentDir), "\\NOPE");
  EXPECT_EQ(d.reads.log.size(), 2u);  // the volume read
  EXPECT_EQ(d.open("deep.bin").reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(d.h.read32(kFcb + kError), 2u);
  // And back to an existing one, relative opens work.
  d.h.write_string(kPath, "\\data\\sub");
  d.h.call(kCdDeviceChangeDir, {0, kPath});
  EXPECT_EQ(d.open("deep.bin").reg(v0), 0u);
  // A volume that cannot be read: 0.
  d.reads.failing = {d.reads.log.size() + 1};
  d.h.write_string(kPath, "");
  EXPECT_EQ(d.h.call(kCdDeviceChangeDir, {0, kPath}).reg(v0), 0u);
  EXPECT_EQ(d.h.read8(kIsoCurrentDir), 0u);
}

// The guest's copies had no bound: a path past the open's 36-byte stack
// buffer overwrote its saved registers, a directory path past 127 characters
// the driver's interrupt chain records, a pattern past 20 characters the
// listing's words. Each now stays inside its buffer.
bool looked_up(const HwRun& run) {
  for (const HwStubCall& c : run.calls)
    if (c.target == kIsoLookup) return true;
  return false;
}

TEST(CdDevice, AnOpenPathThatDoesNotFitItsBufferFindsNoSuchFile) {
  struct Case {
    size_t length;  // characters, a ';' among them or not (then the image's ";1" follows)
    bool version;
    bool fits;
  } cases[] = {{35, true, true}, {36, true, false}, {33, false, true}, {34, false, false}, {200, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SCOPED_TRACE(c.version);
    Device d;
    std::string path(c.length, 'q');
    if (c.version) path[c.length - 2] = ';';
    const HwRun run = d.open(path);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(d.h.read32(kFcb + kError), 2u);
    EXPECT_EQ(looked_up(run), c.fits);
    EXPECT_EQ(d.h.read32(kFcb + kSize), 0xCCCCCCCCu);
  }
  // A file whose path fits is still found next to a refused one.
  Device d;
  EXPECT_EQ(d.open(std::string(40, 'x')).reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(d.open("data\\sub\\deep.bin").reg(v0), 0u);
}

TEST(CdDevice, ADirectoryPathTooLongForTheCurrentDirectoryChangesNothing) {
  struct Case {
    size_t length;
    uint32_t result;
  } cases[] = {{127, 1}, {128, 0}, {600, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Device d;
    d.h.write_string(kIsoCurrentDir, "\\DATA");
    const std::vector<uint8_t> records = d.h.read_bytes(kCdDmaIrqRecord, 0x60);  // the chain records and the driver's words
    const std::string path = "\\" + std::string(c.length - 1, 'd');
    d.h.write_string(kPath, path);
    const HwRun run = d.h.call(kCdDeviceChangeDir, {0, kPath});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    if (c.result) {
      EXPECT_EQ(d.h.read_string(kIsoCurrentDir, 200), "\\" + std::string(c.length - 1, 'D'));
      EXPECT_EQ(d.reads.log.size(), 2u);  // the volume read
    } else {
      EXPECT_EQ(d.h.read_string(kIsoCurrentDir), "\\DATA");
      EXPECT_TRUE(d.reads.log.empty());
    }
    EXPECT_EQ(d.h.read_bytes(kCdDmaIrqRecord, 0x60), records);
  }
}

TEST(CdDevice, AListingPatternKeepsItsFirstTwentyCharacters) {
  struct Case {
    std::string pattern, kept;
  } cases[] = {
      {std::string(20, 'a'), std::string(20, 'A')},
      {std::string(21, 'b'), std::string(20, 'B')},
      {std::string(40, '?') + "*", std::string(20, '?')},
      {"abc*", "ABC" + std::string(17, '?')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Device d;
    d.h.write_string(kPath, c.pattern);
    const HwRun run = d.h.call(kCdDeviceFirstEntry, {kFcb, kPath, kEntry});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(d.h.read_string(kCdListPattern, 64), c.kept);
    EXPECT_EQ(d.h.read32(kCdListFirstStep), 0u);
    EXPECT_EQ(d.h.read32(kCdListDirectory), d.h.read32(kIsoDirNumber));
  }
  // Twenty '?' list the root's records from its second on, as an empty pattern does.
  Device d;
  EXPECT_EQ(d.list(std::string(25, '?')), d.list(""));
}

TEST(CdDevice, ResumedAtTheTerminatorTheChangeOfDirectoryEndsTheCopyAndReadsTheVolume) {
  HwHarness h(test_support::hw_part("bios/cdrom/device_handlers"));
  h.stub(kIsoVolumeRead, 0x66u);
  h.write_string(kIsoCurrentDir, "\\DATA");
  h.cpu().gpr[v1] = kIsoCurrentDir + 3;  // whatever the path held
  h.cpu().gpr[ra] = HwHarness::kSentinel;
  const HwRun run = h.run_from(0xBFC03A4Cu);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(h.read_string(kIsoCurrentDir), "\\DA");
  EXPECT_EQ(run.calls.back().target, kIsoVolumeRead);
  EXPECT_EQ(run.calls.back().ra, HwHarness::kSentinel);
  EXPECT_EQ(run.reg(v0), 0x66u);
}

TEST(CdDevice, RestartsEndTheSame) {
  {
    Device d;
    d.h.write_string(kPath, "data\\sub\\deep.bin");
    const auto rep = d.h.call_restarting(kCdDeviceOpen, {kFcb, kPath, 1});
    EXPECT_GT(rep.restarts, 50u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
  }
  {
    Device d;
    ASSERT_EQ(d.open("DATA\\SUB\\DEEP.BIN").reg(v0), 0u);
    d.h.write32(kFcb + kPosition, 4096);
    const auto rep = d.h.call_restarting(kCdDeviceRead, {kFcb, kBuffer, 2048});
    EXPECT_GT(rep.restarts, 50u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
  }
  {
    Device d;  // a path past the open's buffer, given up on inside the copy
    d.h.write_string(kPath, std::string(60, 'p'));
    const auto rep = d.h.call_restarting(kCdDeviceOpen, {kFcb, kPath, 1});
    EXPECT_GT(rep.restarts, 30u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
  }
  {
    Device d;
    d.h.write_string(kPath, "r*");
    const auto rep = d.h.call_restarting(kCdDeviceFirstEntry, {kFcb, kPath, kEntry});
    EXPECT_GT(rep.restarts, 50u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
  }
  {
    // The copy's restarts; the volume read's own are the ISO tests' (here it
    // stops at its first sector).
    Device d;
    d.reads.disc_gone = true;
    d.h.write_string(kPath, "\\data\\sub");
    const auto rep = d.h.call_restarting(kCdDeviceChangeDir, {0, kPath});
    EXPECT_GT(rep.restarts, 20u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
  }
}

}  // namespace device_handlers_test
