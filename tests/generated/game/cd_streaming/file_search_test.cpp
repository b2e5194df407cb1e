// The file search and its loaders over a real ISO 9660 image made by
// genisoimage (the sector reader's start and poll stand in for the drive,
// copying the image's sectors), then over hand-made sectors for the cache
// limits, long names and unreadable sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "generated/game/cd_streaming/disc_cache_layout.h"
#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/cd_streaming/streaming_test_support.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/hw_harness.h"

namespace file_search_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_cache;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kLoadedAt = 0x800A6478u;
constexpr uint32_t kRecord = 0x80100000u, kPath = 0x80100100u;
constexpr uint32_t kTooDeep = 0x80012134u, kNoDir = 0x80012150u, kDirUnreadable = 0x80012168u,
                   kFileMissing = 0x800121B0u, kNoDescriptor = 0x800121C0u, kBadIdentifier = 0x800121F4u,
                   kNoDirectory = 0x800122A0u;

std::vector<const HwFunction*> all() {
  return streaming_test_support::parts({"file_search", "path_table_and_directories", "disc_position"});
}

uint32_t bcd(uint32_t x) { return (x / 10) * 16 + x % 10; }

std::vector<uint8_t> iso_bytes() {
  const auto& set = test_support::disc_set();
  std::ifstream f(set.iso, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A disc in guest terms: sectors by number, read through the sector reader's
// start and its poll; every read and every message noted.
struct Disc {
  HwHarness h{all()};
  std::vector<uint8_t> image;  // 2048-byte sectors
  std::vector<uint32_t> reads;  // first sector of each read
  std::vector<uint32_t> texts;  // every diagnostic text printed or written
  std::vector<uint32_t> text_args;  // each text's a2
  std::vector<uint32_t> text_a1;    // and its a1
  std::vector<uint32_t> unreadable;
  uint32_t counter = 1;
  int32_t poll = 0;
  explicit Disc(std::vector<uint8_t> sectors) : image(std::move(sectors)) {
    h.write_string(0x800121ECu, "CD001");
    h.write_bytes(0x800122DCu, {'.', 0});
    h.write_bytes(0x800122E0u, {'.', '.', 0});
    h.write32(kLoadedAt, 0);
    h.write32(kCachedDirectory, 0);
    h.write32(cd_library_state::kDebugLevel, 2);
    h.stub(kStreamDiscCount, [this](CPUState& c) { c.gpr[v0] = counter; });
    h.stub(kStreamReadSectors, [this](CPUState& c) {
      auto bin = [](uint32_t b) { return (b >> 4) * 10 + (b & 15); };
      const uint32_t p = c.gpr[a0];
      const uint32_t lba = (bin(h.read8(p)) * 60 + bin(h.read8(p + 1))) * 75 + bin(h.read8(p + 2)) - 150;
      EXPECT_EQ(c.gpr[a3], 0x80u);
      reads.push_back(lba);
      poll = 0;
      if (std::find(unreadable.begin(), unreadable.end(), lba) != unreadable.end()) {
        poll = -1;
      } else {
        for (uint32_t s = 0; s < c.gpr[a1]; s++) {
          std::vector<uint8_t> sector(2048, 0);
          if ((lba + s + 1) * 2048 <= image.size())
            std::copy_n(image.begin() + (lba + s) * 2048, 2048, sector.begin());
          h.write_bytes(c.gpr[a2] + 2048 * s, sector);
        }
      }
      c.gpr[v0] = 0x55;
    });
    h.stub(kStreamReadProgress, [this](CPUState& c) {
      EXPECT_EQ(c.gpr[a0], 0u);
      c.gpr[v0] = static_cast<uint32_t>(poll);
    });
    auto text = [this](CPUState& c) {
      texts.push_back(c.gpr[a0]);
      text_args.push_back(c.gpr[a2]);
      text_a1.push_back(c.gpr[a1]);
    };
    h.stub(kGameFormattedPrint, text);
    h.stub(kStringOutput, text);
    h.stub(kByteCopy, [this](CPUState& c) {
      for (int32_t i = 0; i < static_cast<int32_t>(c.gpr[a2]); i++) h.write8(c.gpr[a0] + i, h.read8(c.gpr[a1] + i));
      c.gpr[v0] = c.gpr[a0];
    });
    h.stub(kStringCompare, [this](CPUState& c) {
      const std::string x = h.read_string(c.gpr[a0]), y = h.read_string(c.gpr[a1]);
      c.gpr[v0] = x == y ? 0 : 1;
    });
    h.stub(kStringCompareBounded, [this](CPUState& c) {
      const std::string x = h.read_string(c.gpr[a0]).substr(0, c.gpr[a2]);
      const std::string y = h.read_string(c.gpr[a1]).substr(0, c.gpr[a2]);
      c.gpr[v0] = x == y ? 0 : 1;
    });
  }
  HwRun find(const std::string& path) {
    texts.clear();
    text_args.clear();
    text_a1.clear();
    h.write_bytes(kRecord, std::vector<uint8_t>(24, 0xEE));
    h.write_string(kPath, path);
    return h.call(kStreamFindFile, {kRecord, kPath});
  }
  bool printed(uint32_t text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
};

// The sector a file's contents start at in the image.
uint32_t sector_of(const std::vector<uint8_t>& image, const std::vector<uint8_t>& contents) {
  for (size_t s = 0; s + 1 <= image.size() / 2048; s++)
    if (std::equal(contents.begin(), contents.begin() + std::min<size_t>(contents.size(), 64), image.begin() + s * 2048))
      return static_cast<uint32_t>(s);
  ADD_FAILURE() << "contents not in the image";
  return 0;
}

TEST(CdFileSearch, FilesOnARealImageAreFoundWithTheirPositionAndSize) {
  Disc d(iso_bytes());
  ASSERT_GT(d.image.size(), 20u * 2048);
  for (const auto& f : test_support::test_iso_files()) {
    if (f.bytes.empty()) continue;
    std::string path = "\\" + f.path + ";1";
    std::replace(path.begin(), path.end(), '/', '\\');
    SCOPED_TRACE(path);
    const HwRun run = d.find(path);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_NE(run.reg(v0), 0u);
    const uint32_t e = run.reg(v0);
    EXPECT_EQ((e - kDirectory) % kEntrySize, 0u);
    const uint32_t n = sector_of(d.image, f.bytes) + 150;
    EXPECT_EQ(d.h.read8(kRecord + 0), bcd(n / 75 / 60));
    EXPECT_EQ(d.h.read8(kRecord + 1), bcd(n / 75 % 60));
    EXPECT_EQ(d.h.read8(kRecord + 2), bcd(n % 75));
    EXPECT_EQ(d.h.read32(kRecord + 4), f.bytes.size());
    const std::string name = f.path.substr(f.path.rfind('/') + 1) + ";1";
    EXPECT_EQ(d.h.read_string(kRecord + 8), name);
    EXPECT_EQ(d.h.read_bytes(kRecord, 24), d.h.read_bytes(e, 24));
    EXPECT_TRUE(d.printed(0x800121A4u));
  }
  // The path table came from sector 16's pointer, once.
  EXPECT_EQ(std::count(d.reads.begin(), d.reads.end(), 16u), 1);
  EXPECT_EQ(d.h.read32(kLoadedAt), 1u);
  // The root's record: number 1, parent 1, empty name.
  EXPECT_EQ(d.h.read32(path_record(0) + kPathNumber), 1u);
  EXPECT_EQ(d.h.read32(path_record(0) + kPathParent), 1u);
  EXPECT_EQ(d.h.read_string(path_record(0) + kPathName), "");
  // Entries 0 and 1 carry the fixed names.
  d.find("\\DATA\\SUB\\DEEP.BIN;1");
  EXPECT_EQ(d.h.read_string(entry(0) + kEntryName), ".");
  EXPECT_EQ(d.h.read_string(entry(1) + kEntryName), "..");
}

TEST(CdFileSearch, CachesReadOnlyWhatChanged) {
  Disc d(iso_bytes());
  d.find("\\DATA\\MOVIE.STR;1");
  const size_t first = d.reads.size();
  EXPECT_EQ(first, 3u);  // descriptor, path table, directory
  d.find("\\DATA\\EMPTY.DAT;1");
  EXPECT_EQ(d.reads.size(), first);  // same directory: nothing read
  EXPECT_EQ(d.h.read32(kRecord + 4), 0u);
  d.find("\\README.TXT;1");
  EXPECT_EQ(d.reads.size(), first + 1);  // another directory: one sector
  d.counter = 2;  // a new disc start-up: the path table again, and the directory
  d.find("\\README.TXT;1");
  EXPECT_EQ(d.reads.size(), first + 4);
  EXPECT_EQ(d.h.read32(kLoadedAt), 2u);
  // Restarted at every safe point, the search ends the same.
  d.h.write32(kCachedDirectory, 0);
  d.h.write_string(kPath, "\\DATA\\SUB\\DEEP.BIN;1");
  const auto report = d.h.call_restarting(kStreamFindFile, {kRecord, kPath});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdFileSearch, FailuresLeaveTheRecordAndSayWhy) {
  struct Case {
    const char* path;
    uint32_t text;  // 0: no output
    uint32_t arg;   // the print's third argument, where it has one
  } cases[] = {
      {"DATA\\MOVIE.STR;1", 0, 0},
      {"\\", kNoDir, 0},
      {"\\NOPE\\A.BIN;1", kNoDir, 0},
      {"\\data\\MOVIE.STR;1", kNoDir, 0},
      {"\\DATA\\", kFileMissing, 0},
      {"\\DATA\\MOVIE.STR", kFileMissing, 0},
      {"\\DATA\\movie.str;1", kFileMissing, 0},
      {"\\A\\B\\C\\D\\E\\F\\G\\H.BIN;1", kNoDir, 0},
      {"\\DATA\\SUB\\DATA\\SUB\\X;1", kNoDir, 0},
      // Longer than the 32-byte component buffer: refused, the frame intact.
      {"\\DATA\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.BIN;1", kNoDir, 0},
  };
  Disc d(iso_bytes());
  d.find("\\SYSTEM.CNF;1");  // the path table loaded: its messages are not the cases'
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HwRun run = d.find(c.path);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(d.h.read_bytes(kRecord, 24), std::vector<uint8_t>(24, 0xEE));
    if (c.text == 0) {
      EXPECT_TRUE(d.texts.empty());
    } else {
      EXPECT_TRUE(d.printed(c.text));
    }
  }
}

// Hand-made sectors: 16 the descriptor, 18 the path table, 20 on directories.
struct Made {
  std::vector<uint8_t> image = std::vector<uint8_t>(40 * 2048, 0);
  uint8_t* at(uint32_t sector, uint32_t off) { return &image[sector * 2048 + off]; }
  Made() {
    std::memcpy(at(16, 1), "CD001", 5);
    put32(at(16, 140), 18);
  }
  static void put32(uint8_t* p, uint32_t v) {
    for (int b = 0; b < 4; b++) p[b] = uint8_t(v >> (8 * b));
  }
  uint32_t q = 0;
  void path_record(const std::string& name, uint32_t extent, uint32_t parent) {
    uint8_t* p = at(18, q);
    p[0] = uint8_t(name.size());
    put32(p + 2, extent);
    p[6] = uint8_t(parent);
    std::memcpy(p + 8, name.data(), name.size());
    q += 8 + uint32_t(name.size()) + (name.size() & 1);
  }
  uint32_t dq = 0;
  void dir_record(uint32_t sector, const std::string& id, uint32_t extent, uint32_t size) {
    uint8_t* p = at(sector, dq);
    const uint32_t len = 33 + uint32_t(id.size()) + ((id.size() & 1) ? 0 : 1);
    p[0] = uint8_t(len);
    put32(p + 2, extent);
    put32(p + 10, size);
    p[32] = uint8_t(id.size());
    std::memcpy(p + 33, id.data(), id.size());
    dq += len;
  }
};

TEST(CdFileSearch, PathTableLimits) {
  {
    SCOPED_TRACE("129 records: 128 cached, no end mark");
    Made m;
    m.path_record(std::string(1, '\0'), 20, 1);
    for (int i = 1; i < 129; i++) m.path_record("D" + std::to_string(i), 21, 1);
    Disc d(m.image);
    d.h.write32(path_record(127) + kPathParent, 0x99);
    EXPECT_EQ(d.h.call(kStreamLoadPathTable).reg(v0), 1u);
    EXPECT_EQ(d.h.read_string(path_record(127) + kPathName), "D127");
    EXPECT_EQ(d.h.read32(path_record(127) + kPathNumber), 128u);
    EXPECT_EQ(d.texts.back(), 0x8001227Cu);
    EXPECT_EQ(d.h.read32(path_record(127) + kPathParent), 1u);  // no end mark over it
    d.h.write_string(0x80100200u, "D127");
    EXPECT_EQ(d.h.call(kStreamFindDirectory, {1, 0x80100200u}).reg(v0), 128u);
    d.h.write_string(0x80100200u, "D128");
    EXPECT_EQ(d.h.call(kStreamFindDirectory, {1, 0x80100200u}).reg(v0), 0xFFFFFFFFu);
  }
  {
    SCOPED_TRACE("names too long for the field are cut, the next record intact");
    Made m;
    m.path_record(std::string(1, '\0'), 20, 1);
    m.path_record(std::string(40, 'L'), 21, 1);
    m.path_record("B", 22, 2);
    m.path_record("B", 23, 1);
    Disc d(m.image);
    EXPECT_EQ(d.h.call(kStreamLoadPathTable).reg(v0), 1u);
    EXPECT_EQ(d.h.read_string(path_record(1) + kPathName), std::string(31, 'L'));
    EXPECT_EQ(d.h.read32(path_record(2) + kPathNumber), 3u);
    EXPECT_EQ(d.h.read32(path_record(4) + kPathParent), 0u);  // the end mark
    // Two directories of one name: the parent tells them apart.
    d.h.write_string(0x80100200u, "B");
    EXPECT_EQ(d.h.call(kStreamFindDirectory, {2, 0x80100200u}).reg(v0), 3u);
    EXPECT_EQ(d.h.call(kStreamFindDirectory, {1, 0x80100200u}).reg(v0), 4u);
    EXPECT_EQ(d.h.call(kStreamFindDirectory, {3, 0x80100200u}).reg(v0), 0xFFFFFFFFu);
    const auto report = d.h.call_restarting(kStreamLoadPathTable);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(CdFileSearch, DirectoryLimitsAndLongIdentifiers) {
  Made m;
  m.path_record(std::string(1, '\0'), 20, 1);
  m.path_record("L", 21, 1);
  // Sector 20: 63 short records (31 bytes, no name) and a 64th with a long
  // identifier, then more records that are not cached.
  for (int i = 0; i < 63; i++) {
    uint8_t* p = m.at(20, m.dq);
    p[0] = 31;
    Made::put32(p + 2, 30 + i);
    Made::put32(p + 10, 100 + i);
    m.dq += 31;
  }
  m.dir_record(20, "ABCDEFGHIJKLMNOPQRST.BIN;1", 99, 77);
  m.dir_record(20, "Z.BIN;1", 98, 1);
  // Sector 21: the directory itself, its parent, a long identifier, one more.
  m.dq = 0;
  m.dir_record(21, std::string(1, '\0'), 21, 2048);
  m.dir_record(21, std::string(1, '\1'), 20, 2048);
  m.dir_record(21, "ABCDEFGHIJKLMNOPQRST.BIN;1", 30, 77);
  m.dir_record(21, "F3.BIN;1", 31, 103);
  Disc d(m.image);
  EXPECT_EQ(d.h.call(kStreamLoadPathTable).reg(v0), 1u);
  EXPECT_EQ(d.h.call(kStreamLoadDirectory, {1}).reg(v0), 1u);
  EXPECT_EQ(d.h.read32(entry(62) + kEntryFileSize), 162u);
  // Cut to the field: the path-table cache right behind entry 63 is intact.
  EXPECT_EQ(d.h.read_string(entry(63) + kEntryName), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(d.h.read32(path_record(0) + kPathNumber), 1u);
  EXPECT_EQ(d.h.read32(path_record(0) + kPathExtent), 20u);
  EXPECT_EQ(d.h.read32(kCachedDirectory), 1u);
  EXPECT_EQ(d.texts.back(), 0x80012300u);
  EXPECT_EQ(d.text_a1.back(), 64u);  // the entries cached
  // Cached: no read the second time; after a path-table load, read again.
  const size_t reads = d.reads.size();
  EXPECT_EQ(d.h.call(kStreamLoadDirectory, {1}).reg(v0), 1u);
  EXPECT_EQ(d.reads.size(), reads);
  d.h.call(kStreamLoadPathTable);
  EXPECT_EQ(d.h.read32(kCachedDirectory), 0u);
  d.h.call(kStreamLoadDirectory, {1});
  EXPECT_EQ(d.reads.size(), reads + 3);  // the descriptor, the path table, the directory
  // Directory 2: four entries and the end mark.
  d.h.write8(entry(4) + kEntryName, 'Q');
  EXPECT_EQ(d.h.call(kStreamLoadDirectory, {2}).reg(v0), 1u);
  EXPECT_EQ(d.h.read8(entry(4) + kEntryName), 0u);
  EXPECT_EQ(d.h.read_string(entry(2) + kEntryName), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(d.h.read32(entry(3) + kEntryFileSize), 103u);
  // The twelve-character comparison of file names.
  struct Case {
    const char* path;
    uint32_t found;
  } cases[] = {{"\\L\\F3.BIN;1", entry(3)},
               {"\\L\\F3.BIN", 0},
               {"\\L\\ABCDEFGHIJKL", entry(2)},
               {"\\L\\ABCDEFGHIJKLXYZ", entry(2)},
               {"\\L\\..", entry(1)}};
  for (const Case& c : cases) {
    d.h.write_string(kPath, c.path);
    EXPECT_EQ(d.h.call(kStreamFindFile, {kRecord, kPath}).reg(v0), c.found) << c.path;
  }
  const auto report = d.h.call_restarting(kStreamLoadDirectory, {1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdFileSearch, UnreadableSectorsAndABadIdentifier) {
  struct Case {
    const char* what;
    std::vector<uint32_t> unreadable;
    bool bad_identifier;
    uint32_t path_table_result, text;
  } cases[] = {{"the descriptor", {16}, false, 0, kNoDescriptor},
               {"the identifier", {}, true, 0, kBadIdentifier},
               {"the path table", {18}, false, 0, 0x80012224u},
               {"the directory", {20}, false, 1, kNoDirectory}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Made m;
    m.path_record(std::string(1, '\0'), 20, 1);
    if (c.bad_identifier) m.at(16, 1)[4] = '2';
    Disc d(m.image);
    d.unreadable = c.unreadable;
    d.h.write32(kCachedDirectory, 5);
    EXPECT_EQ(d.h.call(kStreamLoadPathTable).reg(v0), c.path_table_result);
    if (c.path_table_result) {
      d.texts.clear();
      EXPECT_EQ(d.h.call(kStreamLoadDirectory, {1}).reg(v0), 0xFFFFFFFFu);
      EXPECT_EQ(d.h.read32(kCachedDirectory), 0u);
    } else {
      EXPECT_EQ(d.h.read32(kCachedDirectory), 5u);
    }
    ASSERT_FALSE(d.texts.empty());
    EXPECT_EQ(d.texts.back(), c.text);
    // The search fails and leaves the recorded counter for the next try.
    d.h.write_string(kPath, "\\X;1");
    EXPECT_EQ(d.h.call(kStreamFindFile, {kRecord, kPath}).reg(v0), 0u);
    if (!c.path_table_result) {
      EXPECT_EQ(d.h.read32(kLoadedAt), 0u);
    } else {
      EXPECT_EQ(d.texts.back(), kDirUnreadable);
    }
  }
  // Level 0: no message at all.
  Made m;
  Disc d(m.image);
  d.unreadable = {16};
  d.h.write32(cd_library_state::kDebugLevel, 0);
  EXPECT_EQ(d.h.call(kStreamLoadPathTable).reg(v0), 0u);
  EXPECT_TRUE(d.texts.empty());
}

TEST(CdFileSearch, TheSynchronousReadAndTheDepthLimit) {
  Made m;
  // Root and a chain of seven directories A..G, each the child of the one before.
  m.path_record(std::string(1, '\0'), 20, 1);
  for (int i = 0; i < 7; i++) m.path_record(std::string(1, char('A' + i)), 21 + i, 1 + i);
  for (int i = 0; i < 8; i++) {
    m.dq = 0;
    m.dir_record(20 + i, std::string(1, '\0'), 20 + i, 2048);
    m.dir_record(20 + i, std::string(1, '\1'), 20, 2048);
    m.dir_record(20 + i, "X.BIN;1", 35, 9);
  }
  Disc d(m.image);
  d.find("\\A\\B\\C\\D\\E\\F\\X.BIN;1");
  EXPECT_NE(d.h.read32(kRecord + 4), 0xEEEEEEEEu);
  EXPECT_EQ(d.h.read32(kRecord + 4), 9u);
  const HwRun deep = d.find("\\A\\B\\C\\D\\E\\F\\G\\X.BIN;1");
  EXPECT_EQ(deep.reg(v0), 0u);
  ASSERT_TRUE(d.printed(kTooDeep));
  EXPECT_EQ(d.text_args[std::find(d.texts.begin(), d.texts.end(), kTooDeep) - d.texts.begin()], 8u);
  // The synchronous read: started with 0x80, polled until not positive.
  for (int32_t last : {0, -1}) {
    int polls = 0;
    d.h.stub(kStreamReadSectors, [&d](CPUState& c) { c.gpr[v0] = 0; });
    d.h.stub(kStreamReadProgress, [&](CPUState& c) { c.gpr[v0] = ++polls < 4 ? 1u : static_cast<uint32_t>(last); });
    const HwRun run = d.h.call(kStreamReadSectorsSync, {2, 4500, 0x80120000u});
    EXPECT_EQ(run.reg(v0), last == 0 ? 1u : 0u);
    EXPECT_EQ(polls, 4);
    ASSERT_EQ(run.calls[1].target, kStreamReadSectors);
    EXPECT_EQ(d.h.read_bytes(run.calls[1].a[0], 3), (std::vector<uint8_t>{0x01, 0x02, 0x00}));
    EXPECT_EQ(run.calls[1].a[1], 2u);
    EXPECT_EQ(run.calls[1].a[2], 0x80120000u);
    EXPECT_EQ(run.calls[1].a[3], 0x80u);
  }
}

}  // namespace file_search_test
