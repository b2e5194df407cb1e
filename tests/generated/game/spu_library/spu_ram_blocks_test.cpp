// The SPU RAM block table: the set-up, the release walk, and the five passes
// of the consolidation on small tables.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_ram_blocks_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCapacity = 0x800A59B8u, kTailIndex = 0x800A59BCu, kTable = 0x800A59C0u;
constexpr uint32_t kAddressShift = 0x800A5980u;
constexpr uint32_t kEmpty = 0x2FFFFFFFu;
using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/spu_ram_blocks"); }

void table(HwHarness& h, const Entries& e, uint32_t tail) {
  h.write32(kTable, kSpuRamBlocks);
  h.write32(kCapacity, 32);
  h.write32(kTailIndex, tail);
  for (uint32_t i = 0; i < e.size(); i++) {
    h.write32(kSpuRamBlocks + 8 * i, e[i].first);
    h.write32(kSpuRamBlocks + 8 * i + 4, e[i].second);
  }
}

Entries read(HwHarness& h, uint32_t n) {
  Entries e;
  for (uint32_t i = 0; i < n; i++) e.emplace_back(h.read32(kSpuRamBlocks + 8 * i), h.read32(kSpuRamBlocks + 8 * i + 4));
  return e;
}

TEST(SpuRamBlocks, SetUpLeavesTheTailAlone) {
  HwHarness h(all());
  h.write32(kAddressShift, 3);
  h.write32(kSpuRamBlocks + 8, 0x1234);
  const HwRun run = h.call(kSpuRamBlockTableInit, {32, kSpuRamBlocks});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 32u);
  EXPECT_EQ(read(h, 2), (Entries{{0x40001010u, 0x7EFF0u}, {0x1234u, 0u}}));
  EXPECT_EQ(h.read32(kTable), kSpuRamBlocks);
  EXPECT_EQ(h.read32(kTailIndex), 0u);
  EXPECT_EQ(h.read32(kCapacity), 32u);
  // Releasing anything on the fresh table changes nothing.
  EXPECT_TRUE(h.call(kSpuRamBlockFree, {0x1010}).completed);
  EXPECT_EQ(read(h, 1), (Entries{{0x40001010u, 0x7EFF0u}}));
  EXPECT_EQ(h.read32(kTailIndex), 0u);
  // Zero or a negative capacity writes nothing.
  for (uint32_t bad : {0u, 0xFFFFFFFFu}) {
    HwHarness g(all());
    g.write32(kTailIndex, 7);
    EXPECT_EQ(g.call(kSpuRamBlockTableInit, {bad, kSpuRamBlocks}).reg(v0), 0u);
    EXPECT_EQ(g.read32(kSpuRamBlocks), 0u);
    EXPECT_EQ(g.read32(kTable), 0u);
    EXPECT_EQ(g.read32(kTailIndex), 7u);
  }
}

TEST(SpuRamBlocks, ConsolidationCases) {
  struct Case {
    const char* name;
    Entries before;
    uint32_t tail;
    uint32_t release;
    Entries after;
    uint32_t tail_after;
  } cases[] = {
      {"two free neighbours join the tail",
       {{0x80001010u, 0x100}, {0x80001110u, 0x200}, {0x40001310u, 0x7ECF0}},
       2,
       0x9999,
       {{0x40001010u, 0x7EFF0}, {0x40001310u, 0x7ECF0}, {0x40001310u, 0x7ECF0}},
       0},
      {"a block in use below the tail keeps the freed one out",
       {{0x1010u, 0x100}, {0x1110u, 0x100}, {0x40001210u, 0x7EDF0}},
       2,
       0x1010,
       {{0x80001010u, 0x100}, {0x1110u, 0x100}, {0x40001210u, 0x7EDF0}},
       2},
      {"freeing the block below the tail lets the tail absorb it",
       {{0x1010u, 0x100}, {0x1110u, 0x100}, {0x40001210u, 0x7EDF0}},
       2,
       0x1110,
       {{0x1010u, 0x100}, {0x40001110u, 0x7EEF0}, {0x40001210u, 0x7EDF0}},
       1},
      {"a zero-sized block is emptied, sorted up and replaced by the tail",
       {{0x1010u, 0}, {0x1010u, 0x100}, {0x40001110u, 0x7EEF0}},
       2,
       0x9999,
       {{0x1010u, 0x100}, {0x40001110u, 0x7EEF0}, {0x40001110u, 0x7EEF0}},
       1},
      {"blocks out of order are sorted below the tail",
       {{0x2000u, 0x100}, {0x1010u, 0x100}, {0x40002100u, 0x7DF00}},
       2,
       0x9999,
       {{0x1010u, 0x100}, {0x2000u, 0x100}, {0x40002100u, 0x7DF00}},
       2},
      {"the tail absorbs a free block that does not touch it",
       {{0x1010u, 0x100}, {0x2000u, 0x100}, {0x40003000u, 0x7D000}},
       2,
       0x2000,
       {{0x1010u, 0x100}, {0x40002000u, 0x7D100}, {0x40003000u, 0x7D000}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    table(h, c.before, c.tail);
    const HwRun run = h.call(kSpuRamBlockFree, {c.release});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(read(h, static_cast<uint32_t>(c.after.size())), c.after);
    EXPECT_EQ(h.read32(kTailIndex), c.tail_after);
  }
  HwHarness h(all());
  table(h, {{0x80001010u, 0x100}, {0x80001110u, 0x200}, {kEmpty, 0x10}, {0x40001310u, 0x7ECF0}}, 3);
  const auto report = h.call_restarting(kSpuRamBlockFree, {0x9999});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace spu_ram_blocks_test
