// File creation by direct directory update, on a simulated card: the header
// check, the in-use rebuild from the block chains, the name clash, the free
// count, the allocation and the frames written back, the retries, and a
// looping chain that no longer hangs the walk.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "generated/game/card_files/card_directory.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace file_create_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace card_directory;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kName = 0x80150000u, kMsgExists = 0x80012014u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> fns = test_support::hw_part("game/card_files/file_create");
  for (const HwFunction* f : test_support::hw_part("game/card_files/library_memory_routines")) fns.push_back(f);
  return fns;
}

using Frame = std::array<uint8_t, 128>;

struct Card {
  HwHarness h{all()};
  std::array<Frame, 16> frames{};  // the header and the fifteen directory frames
  std::deque<uint32_t> codes;      // hardware-layer wait codes in order; 0 when none is left
  std::vector<uint32_t> reads, writes, prints;
  uint32_t reloads = 0;
  Card() {
    frames[0][0] = 'M';
    frames[0][1] = 'C';
    for (uint32_t i = 1; i < 16; i++) set(i - 1, kFree, 0, 0xFFFF, "");
    h.stub(kMemCardEventsClear, 0);
    h.stub(kB0Call4F, [this](CPUState& c) {
      reads.push_back(c.gpr[a1]);
      const Frame& f = frames[c.gpr[a1]];
      h.write_bytes(kBuffer, std::vector<uint8_t>(f.begin(), f.end()));
    });
    h.stub(kB0Call4E, [this](CPUState& c) {
      writes.push_back(c.gpr[a1]);
      const std::vector<uint8_t> b = h.read_bytes(kBuffer, kFrameSize);
      std::copy(b.begin(), b.end(), frames[c.gpr[a1]].begin());
    });
    h.stub(kMemCardWaitSecondEvents, [this](CPUState& c) {
      c.gpr[v0] = codes.empty() ? 0 : codes.front();
      if (!codes.empty()) codes.pop_front();
    });
    h.stub(kMemCardAcknowledge, 0);
    h.stub(kA0CallAC, [this](CPUState&) { reloads++; });
    h.stub(kMemCardWaitFirstEvents, 0);
    h.stub(kStringCompare, [this](CPUState& c) {
      c.gpr[v0] = h.read_string(c.gpr[a0]) == h.read_string(c.gpr[a1]) ? 0 : 1;
    });
    h.stub(kGameFormattedPrint, [this](CPUState& c) {
      prints = {c.gpr[a0], c.gpr[a1], c.gpr[a2]};
    });
  }
  void set(uint32_t entry, uint32_t state, uint32_t size, uint32_t next, const std::string& name) {
    Frame& f = frames[entry + 1];
    f.fill(0);
    for (int b = 0; b < 4; b++) f[b] = uint8_t(state >> (8 * b)), f[4 + b] = uint8_t(size >> (8 * b));
    f[8] = uint8_t(next);
    f[9] = uint8_t(next >> 8);
    for (size_t i = 0; i < name.size() && i < 20; i++) f[10 + i] = uint8_t(name[i]);
  }
  uint32_t state(uint32_t entry) const {
    const Frame& f = frames[entry + 1];
    return f[0] | f[1] << 8 | f[2] << 16 | uint32_t(f[3]) << 24;
  }
  uint32_t next(uint32_t entry) const { return frames[entry + 1][8] | frames[entry + 1][9] << 8; }
  uint32_t create(const std::string& name, uint32_t blocks) {
    h.write_string(kName, name);
    const HwRun run = h.call(kMemCardCreateWorker, {0x10, kName, blocks});
    EXPECT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    return run.reg(v0);
  }
};

uint8_t check_byte(const Frame& f) {
  uint8_t x = 0;
  for (int i = 0; i < 127; i++) x ^= f[i];
  return x;
}

TEST(CardFileCreate, ThreeBlocksOnAnEmptyCard) {
  Card card;
  EXPECT_EQ(card.create("BASLUS-00001", 3), 0u);
  EXPECT_EQ(card.reads, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(card.writes, (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_EQ(card.state(0), 0x51u);
  EXPECT_EQ(card.next(0), 1u);
  EXPECT_EQ(card.frames[1][4] | card.frames[1][5] << 8, 24576);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&card.frames[1][10])), "BASLUS-00001");
  EXPECT_EQ(card.state(1), 0x52u);
  EXPECT_EQ(card.next(1), 2u);
  EXPECT_EQ(card.state(2), 0x53u);
  EXPECT_EQ(card.next(2), 0xFFFFu);
  for (uint32_t f : {1u, 2u, 3u}) EXPECT_EQ(card.frames[f][127], check_byte(card.frames[f])) << f;
  EXPECT_EQ(card.reloads, 1u);
}

TEST(CardFileCreate, OutcomesByTheDirectory) {
  struct Case {
    const char* what;
    std::vector<std::array<uint32_t, 3>> entries;  // index, state, next (names "OTHER")
    std::string name;
    uint32_t blocks, result;
    std::vector<uint32_t> writes;
  } cases[] = {
      {"one block", {}, "A", 1, 0, {1}},
      {"as many as free", {{0, 0x51, 1}, {1, 0x53, 0xFFFF}}, "A", 13, 0,
       {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3}},
      {"one more than free", {{0, 0x51, 1}, {1, 0x53, 0xFFFF}}, "A", 14, 0xFFFFFFFFu, {}},
      {"a stale block is free", {{0, 0x52, 0xFFFF}}, "A", 1, 0, {1}},
      {"a link beyond the table ends the chain", {{0, 0x51, 20}, {1, 0x52, 0xFFFF}}, "A", 1, 0, {2}},
      {"a looping chain", {{0, 0x51, 1}, {1, 0x52, 0}}, "A", 1, 0, {3}},
      {"no blocks asked: one", {}, "A", 0, 0, {1}},
      {"the name exists", {{4, 0x51, 0xFFFF}}, "OTHER", 1, 0xFFFFFFFDu, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Card card;
    for (const auto& e : c.entries) card.set(e[0], e[1], 8192, e[2], "OTHER");
    EXPECT_EQ(card.create(c.name, c.blocks), c.result);
    EXPECT_EQ(card.writes, c.writes);
    EXPECT_EQ(card.reloads, c.writes.empty() ? 0u : 1u);
  }
  // The clash's message names both.
  Card card;
  card.set(4, 0x51, 8192, 0xFFFF, "SAME");
  card.set(5, 0x52, 8192, 0xFFFF, "A");  // only first blocks are compared
  EXPECT_EQ(card.create("SAME", 1), 0xFFFFFFFDu);
  EXPECT_EQ(card.prints, (std::vector<uint32_t>{kMsgExists, kTable + 32 * 4 + 10, kName}));
  EXPECT_EQ(card.create("A", 1), 0u);
  EXPECT_EQ(card.h.read32(kTable + 4), 8192u);  // a block count of 1 in the first free entry
}

TEST(CardFileCreate, HeaderAndRetries) {
  {
    Card card;
    card.frames[0][1] = 'X';
    EXPECT_EQ(card.create("A", 1), 0xFFFFFFFEu);
    EXPECT_EQ(card.reads, (std::vector<uint32_t>{0}));
  }
  {
    Card card;
    card.codes.assign(8, 2);
    EXPECT_EQ(card.create("A", 1), 2u);
    EXPECT_EQ(card.reads, std::vector<uint32_t>(8, 0));
  }
  // A new card on the write: acknowledged (its own wait), then written again.
  Card card;
  card.codes.assign(16, 0);
  card.codes.push_back(4);
  card.codes.push_back(0);  // the acknowledgement's wait
  EXPECT_EQ(card.create("A", 1), 0u);
  EXPECT_EQ(card.writes, (std::vector<uint32_t>{1, 1}));
  const auto report = card.h.call_restarting(kMemCardCreateWorker, {0x10, kName, 2});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace file_create_test
