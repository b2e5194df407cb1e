// The directory cache: the blocking read's transfer variables, a build over
// a small directory tree (files depth first with their paths, a directory
// that names itself not scanned again, the depth back at 0), the full cache,
// the shapes the scan guards against (a sector filled exactly, a name too
// long for the path or the entry), and the lookup.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace directory_cache_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCache = 0x80140000u;

std::vector<const HwFunction*> part() { return test_support::hw_part("game/files_and_movies/directory_cache"); }

// A disc of 2048-byte sectors; directory records as the ISO 9660 form lays them out.
struct Disc {
  std::map<uint32_t, std::vector<uint8_t>> sectors;
  std::vector<uint8_t>& sector(uint32_t n) {
    auto& s = sectors[n];
    s.resize(2048);
    return s;
  }
  static void put32(std::vector<uint8_t>& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) s[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // A record at `at` of sector n; returns the next record's offset.
  size_t record(uint32_t n, size_t at, const std::string& name, uint32_t extent, uint32_t length, bool dir,
                size_t pad_to = 0) {
    auto& s = sector(n);
    size_t len = 33 + name.size();
    len += len & 1;
    if (pad_to) len = pad_to;
    s[at] = static_cast<uint8_t>(len);
    put32(s, at + 2, extent);
    put32(s, at + 10, length);
    s[at + 25] = dir ? 2 : 0;
    s[at + 32] = static_cast<uint8_t>(name.size());
    for (size_t i = 0; i < name.size(); i++) s[at + 33 + i] = static_cast<uint8_t>(name[i]);
    return at + len;
  }
  // A directory at sector n of `sectors` sectors: its own record and its parent's first.
  size_t directory(uint32_t n, uint32_t parent, uint32_t count = 1) {
    size_t at = record(n, 0, std::string(1, '\0'), n, 2048 * count, true);
    return record(n, at, std::string(1, '\1'), parent, 2048, true);
  }
};

struct Cache {
  HwHarness h{part()};
  Disc disc;
  Cache() {
    h.write_string(kCachePrefix, "\\");
    h.stub(kLoaderBusy, 0);
    h.stub(kStreamSectorToPosition, [this](CPUState& c) { h.write32(c.gpr[a1], c.gpr[a0]); });
    // The transfer: whole sectors from the disc to the destination, at once.
    h.stub(kIssueTransferCommand, [this](CPUState&) {
      const uint32_t first = h.read32(kLoaderDataTarget), count = h.read32(kLoaderWholeSectors);
      const uint32_t dest = h.read32(kLoaderSectorDest);
      for (uint32_t i = 0; i < count; i++) {
        auto it = disc.sectors.find(first + i);
        h.write_bytes(dest + 2048 * i, it == disc.sectors.end() ? std::vector<uint8_t>(2048) : it->second);
      }
    });
    h.stub(kStringCopy, [this](CPUState& c) { h.write_string(c.gpr[a0], h.read_string(c.gpr[a1])); });
    h.stub(kStringLength, [this](CPUState& c) { c.gpr[v0] = static_cast<uint32_t>(h.read_string(c.gpr[a0]).size()); });
    h.stub(kByteCopy, [this](CPUState& c) { h.write_bytes(c.gpr[a0], h.read_bytes(c.gpr[a1], c.gpr[a2])); });
    h.stub(kStringCompare, [this](CPUState& c) {
      c.gpr[v0] = h.read_string(c.gpr[a0]) == h.read_string(c.gpr[a1]) ? 0u : 1u;
    });
    Disc::put32(disc.sector(16), 158, 20);  // the root at sector 20
  }
  std::string path(uint32_t i) { return h.read_string(kCache + 40 * i + 8); }
  uint32_t sector_of(uint32_t i) { return h.read32(kCache + 40 * i); }
  uint32_t size_of(uint32_t i) { return h.read32(kCache + 40 * i + 4); }
  HwRun build() {
    const HwRun r = h.call(kBuildDirectoryCache, {kCache});
    EXPECT_TRUE(r.completed) << r.missing;
    EXPECT_TRUE(r.kept.empty()) << r.kept.front();
    return r;
  }
};

TEST(DirectoryCache, BlockingReadSetsAWholeSectorTransfer) {
  Cache c;
  c.h.write16(kLoaderSettleFrames, 5);
  const HwRun run = c.h.call(kReadSectorsBlocking, {3, 77, 0x80150000u});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(c.h.read16(kLoaderDataMode), 3u);
  EXPECT_EQ(c.h.read32(kLoaderDataState), 2u);
  EXPECT_EQ(c.h.read16(kLoaderSettleFrames), 0u);
  EXPECT_EQ(c.h.read32(kLoaderWholeSectors), 3u);
  EXPECT_EQ(c.h.read32(kLoaderSectorsLeft), 3u);
  EXPECT_EQ(c.h.read32(kLoaderHeadSource), kLoaderHeadBuffer);
  EXPECT_EQ(c.h.read32(kLoaderDataTarget), 77u);
  uint32_t polls = 0;
  c.h.stub(kLoaderBusy, [&](CPUState& cpu) { cpu.gpr[v0] = ++polls < 4 ? 0x10100u : 0x10000u; });
  ASSERT_TRUE(c.h.call(kReadSectorsBlocking, {1, 1, 0x80150000u}).completed);
  EXPECT_EQ(polls, 4u);
}

TEST(DirectoryCache, BuildsTheTreeDepthFirst) {
  Cache c;
  size_t at = c.disc.directory(20, 20);
  at = c.disc.record(20, at, "F.BIN;1", 30, 100, false);
  at = c.disc.record(20, at, "G", 40, 2048, true);
  at = c.disc.record(20, at, "LOOP", 20, 2048, true);  // names the scanned directory itself
  c.disc.record(20, at, "Z.TXT;1", 60, 9, false);
  at = c.disc.directory(40, 20);
  c.disc.record(40, at, "H.DAT;1", 50, 7000, false);
  const HwRun run = c.build();
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(c.h.read16(kFileCount), 3u);
  EXPECT_EQ(c.h.read16(kDirDepth), 0u);
  EXPECT_EQ(c.path(0), "\\F.BIN;1");
  EXPECT_EQ(c.sector_of(0), 30u);
  EXPECT_EQ(c.size_of(0), 100u);
  EXPECT_EQ(c.path(1), "\\G\\H.DAT;1");
  EXPECT_EQ(c.sector_of(1), 50u);
  EXPECT_EQ(c.size_of(1), 7000u);
  EXPECT_EQ(c.path(2), "\\Z.TXT;1");
  EXPECT_EQ(c.h.read32(kFileCacheCursor), kCache + 3 * 40);
  EXPECT_EQ(c.h.read32(kDirBufferBase), kCache + 30720);
  EXPECT_EQ(c.h.read32(kDirBufferBaseCopy), kCache + 30720);
  EXPECT_EQ(c.h.read16(kFileCacheBuilt), 1u);

  // The lookup: exact paths only; the result words cleared first.
  struct Case {
    const char* path;
    uint32_t want, sector, size;
  } cases[] = {{"\\G\\H.DAT;1", 0, 50, 7000}, {"\\F.BIN;1", 0, 30, 100}, {"\\f.bin;1", 1, 0, 0},
               {"\\F.BIN;2", 1, 0, 0}, {"\\NONE", 1, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    c.h.write_string(0x80120100u, k.path);
    c.h.write32(0x80120000u, 0x77);
    c.h.write32(0x80120004u, 0x77);
    EXPECT_EQ(c.h.call(kDirectoryLookup, {0x80120000u, 0x80120100u}).reg(v0), k.want);
    EXPECT_EQ(c.h.read32(0x80120000u), k.sector);
    EXPECT_EQ(c.h.read32(0x80120004u), k.size);
  }
  EXPECT_EQ(c.h.read32(kFileCacheCursor), kCache + 3 * 40);  // past the last entry
  c.h.write16(kFileCount, 0);
  const HwRun empty = c.h.call(kDirectoryLookup, {0x80120000u, 0x80120100u});
  EXPECT_EQ(empty.reg(v0), 1u);
  EXPECT_TRUE(empty.calls.size() <= 1);  // the body only: no compare
  Cache r;
  size_t at2 = r.disc.directory(20, 20);
  at2 = r.disc.record(20, at2, "G", 40, 2048, true);
  r.disc.record(20, at2, "F.BIN;1", 30, 100, false);
  at2 = r.disc.directory(40, 20);
  r.disc.record(40, at2, "H.DAT;1", 50, 7000, false);
  const auto report = r.h.call_restarting(kBuildDirectoryCache, {kCache});
  EXPECT_GT(report.restarts, 10u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(DirectoryCache, AFullCacheEndsTheBuild) {
  Cache c;
  size_t at = c.disc.directory(20, 20);
  at = c.disc.record(20, at, "A;1", 30, 1, false);
  c.disc.record(20, at, "B;1", 31, 1, false);
  c.h.write32(kFileCacheBase, kCache);
  c.h.write32(kFileCacheCursor, kCache);
  c.h.write32(kDirBufferBase, kCache + 30720);
  c.h.write16(kDirDepth, 0);
  c.h.write16(kFileCount, 767);
  c.h.write_string(0x80120100u, "\\");
  const HwRun run = c.h.call(kScanDirectory, {20, 0x80120100u});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(c.h.read16(kFileCount), 768u);
  EXPECT_EQ(c.h.read16(kDirDepth), 1u);  // left raised by the early return
}

TEST(DirectoryCache, GuardedShapesNeitherRepeatNorOverrun) {
  Cache c;
  // Root: two sectors, the first filled exactly by sixteen records of 128
  // bytes, the second holding one more file and a directory. A name too long
  // for an entry and one too long for the path buffer are passed over.
  size_t at = c.disc.record(20, 0, std::string(1, '\0'), 20, 4096, true, 128);
  at = c.disc.record(20, at, std::string(1, '\1'), 20, 2048, true, 128);
  at = c.disc.record(20, at, std::string(40, 'L') + ";1", 31, 1, false, 128);
  for (int i = 0; i < 13; i++) at = c.disc.record(20, at, "F" + std::to_string(10 + i) + ";1", 32 + i, 1, false, 128);
  ASSERT_EQ(at, 2048u);
  at = c.disc.record(21, 0, "B;1", 60, 1, false);
  c.disc.record(21, at, "D", 40, 2048, true);
  at = c.disc.directory(40, 20);
  c.disc.record(40, at, std::string(70, 'X'), 50, 1, false);
  const HwRun run = c.build();
  EXPECT_EQ(run.reg(v0), 0u);
  ASSERT_EQ(c.h.read16(kFileCount), 14u);  // each file once
  for (int i = 0; i < 13; i++) EXPECT_EQ(c.path(i), "\\F" + std::to_string(10 + i) + ";1") << i;
  EXPECT_EQ(c.path(13), "\\B;1");
  EXPECT_EQ(c.h.read16(kDirDepth), 0u);
}

}  // namespace directory_cache_test
