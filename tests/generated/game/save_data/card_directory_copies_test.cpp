// The game's card directory copies on the harness, with a recorded card file
// listing and the real string routines' behaviour in stubs: fills of empty,
// three-file and fifteen-file listings with their blocks and totals, a failed
// listing after a good one, the free blocks, and both lookups.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "generated/game/save_data/card_directory_layout.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_directory_copies_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;
namespace dir = card_directory_copy;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/save_data/card_directory_copies"); }

struct File {
  std::string name;
  int32_t size;
};

struct Directory {
  Directory() : h(all()) {
    h.stub(kMemCardList, [this](CPUState& c) {
      lists.push_back({c.gpr[a0], c.gpr[a1], c.read_word(c.gpr[sp] + 16), c.read_word(c.gpr[sp] + 20)});
      if (answer != 0) {
        c.gpr[v0] = answer;
        return;
      }
      for (size_t i = 0; i < files.size(); i++) {
        const uint32_t e = c.gpr[a2] + 40 * static_cast<uint32_t>(i);
        for (size_t b = 0; b <= files[i].name.size(); b++)
          c.write_byte(e + static_cast<uint32_t>(b), b < files[i].name.size() ? files[i].name[b] : 0);
        c.write_word(e + 24, static_cast<uint32_t>(files[i].size));
      }
      c.write_word(c.gpr[a3], static_cast<uint32_t>(files.size()));
      c.gpr[v0] = 0;
    });
    h.stub(kStringCopy, [](CPUState& c) {
      uint32_t i = 0;
      uint8_t b;
      do {
        b = static_cast<uint8_t>(c.read_byte(c.gpr[a1] + i));
        c.write_byte(c.gpr[a0] + i, b);
        i++;
      } while (b != 0);
      c.gpr[v0] = c.gpr[a0];
    });
    h.stub(kStringCompare, [](CPUState& c) { c.gpr[v0] = compare(c, c.gpr[a0], c.gpr[a1], 0xFFFFFFFFu); });
    h.stub(kStringCompareBounded, [](CPUState& c) { c.gpr[v0] = compare(c, c.gpr[a0], c.gpr[a1], c.gpr[a2]); });
    h.stub(kStringLength, [](CPUState& c) {
      uint32_t n = 0;
      while (c.read_byte(c.gpr[a0] + n) != 0) n++;
      c.gpr[v0] = n;
    });
  }
  static uint32_t compare(CPUState& c, uint32_t x, uint32_t y, uint32_t most) {
    for (uint32_t i = 0; i < most; i++) {
      const int32_t p = static_cast<int8_t>(c.read_byte(x + i)), q = static_cast<int8_t>(c.read_byte(y + i));
      if (p != q) return static_cast<uint32_t>(p - q);
      if (p == 0) return 0;
    }
    return 0;
  }
  struct List {
    uint32_t channel, pattern, fifth, most;
  };
  HwHarness h;
  std::vector<File> files;
  uint32_t answer = 0;
  std::vector<List> lists;
};

TEST(GameCardDirectory, FillsBlocksAndTotalsFromTheListing) {
  struct Case {
    const char* name;
    std::vector<File> files;
    uint32_t total;
    std::vector<uint32_t> blocks;
  } cases[] = {
      {"no file", {}, 0, {}},
      {"three files", {{"SAVE-A", 8192}, {"SAVE-B", 16384}, {"SAVE-C", 8192}}, 4, {1, 2, 1}},
      {"truncated sizes", {{"BIG", 12000}, {"SMALL", 8191}}, 1, {1, 0}},
  };
  for (const Case& c : cases) {
    for (uint32_t port : {0u, 1u}) {
      SCOPED_TRACE(c.name);
      Directory d;
      d.files = c.files;
      for (uint32_t b = 0; b < dir::kRecordBytes; b++) d.h.write8(dir::record(port) + b, 0x77);
      const HwRun run = d.h.call(kGameCardDirLoadOwn, {port});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty());
      EXPECT_EQ(run.reg(v0), 0u);
      ASSERT_EQ(d.lists.size(), 1u);
      EXPECT_EQ(d.lists[0].channel, port * 16);
      EXPECT_EQ(d.lists[0].pattern, kGameCardNamePattern);
      EXPECT_EQ(d.lists[0].fifth, 0u);
      EXPECT_EQ(d.lists[0].most, 15u);
      EXPECT_EQ(d.h.read16(dir::record(port) + dir::kTotalBlocks), c.total);
      EXPECT_EQ(d.h.read16(dir::record(port) + dir::kFileCount), c.files.size());
      for (uint32_t i = 0; i < 15; i++) {
        const uint32_t e = dir::entry(port, i);
        if (i < c.files.size()) {
          EXPECT_EQ(d.h.read_string(e + dir::kName), c.files[i].name);
          EXPECT_EQ(d.h.read16(e + dir::kBlocks), c.blocks[i]);
        } else {
          EXPECT_EQ(d.h.read8(e + dir::kName), 0u) << i;
          EXPECT_EQ(d.h.read16(e + dir::kBlocks), 0u) << i;
          EXPECT_EQ(d.h.read8(e + dir::kName + 1), 0x77u) << "the rest of a name stays";
        }
      }
      EXPECT_EQ(d.h.call(kGameCardFreeBlocks, {port}).reg(v0), 15 - c.total);
    }
  }
}

TEST(GameCardDirectory, FailedListingLeavesTheRecordEmpty) {
  Directory d;
  d.files = {{"SAVE", 16384}};
  d.h.call(kGameCardDirLoadOwn, {0});
  d.answer = 0xFFFF;
  const HwRun run = d.h.call(kGameCardDirLoadOwn, {0});
  EXPECT_EQ(run.reg(v0), 0xFFFFu);
  EXPECT_EQ(d.h.read16(dir::record(0) + dir::kFileCount), 0u);
  EXPECT_EQ(d.h.read16(dir::record(0) + dir::kTotalBlocks), 0u);
  EXPECT_EQ(d.h.read8(dir::entry(0, 0) + dir::kName), 0u);
  EXPECT_EQ(d.h.call(kGameCardFreeBlocks, {0}).reg(v0), 15u);
  d.h.write16(dir::record(0) + dir::kTotalBlocks, 17);
  EXPECT_EQ(d.h.call(kGameCardFreeBlocks, {0}).reg(v0), 0xFFFEu);  // wraps in 16 bits
}

TEST(GameCardDirectory, LookupsCompareExactlyOrByPrefix) {
  Directory d;
  for (uint32_t i = 0; i < 15; i++) d.files.push_back({"FILE" + std::to_string(i), 8192});
  d.files[3].name = "GAMEDATA";
  d.h.call(kGameCardDirLoadOwn, {1});
  const uint32_t kText = 0x80120000u;
  struct Case {
    uint32_t entry;
    const char* text;
    uint32_t result;
  } cases[] = {{kGameCardDirFind, "GAMEDATA", 0}, {kGameCardDirFind, "gamedata", 1}, {kGameCardDirFind, "GAME", 1},
               {kGameCardDirFind, "FILE14", 0},   {kGameCardDirFind, "NOWHERE", 1},  {kGameCardDirFindPrefix, "GAME", 0},
               {kGameCardDirFindPrefix, "", 0},   {kGameCardDirFindPrefix, "X", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    d.h.write_string(kText, c.text);
    const HwRun run = d.h.call(c.entry, {1, kText});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
  }
  // An empty record: nothing found, not even by an empty prefix.
  d.h.call(kGameCardDirClearPort, {1});
  d.h.write_string(kText, "");
  EXPECT_EQ(d.h.call(kGameCardDirFindPrefix, {1, kText}).reg(v0), 1u);
  const auto report = d.h.call_restarting(kGameCardDirFind, {0, kText});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace card_directory_copies_test
