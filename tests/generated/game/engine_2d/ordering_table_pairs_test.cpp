// Ordering-table pairs: the fill, the three switches (which half a switch
// takes from any current-half word, which clear runs on which table, what
// each leaves in the new half), and the child links walked as the GPU would
// walk them, with real forward- and reverse-cleared tables.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace ordering_table_pairs_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPair = 0x80110000u, kTable0 = 0x80111000u, kTable1 = 0x80112000u;
constexpr uint32_t kChild = 0x80113000u, kChildTable0 = 0x80114000u, kChildTable1 = 0x80115000u;
constexpr uint32_t kPacketPair = 0x80116000u, kScreenPair = 0x80117000u;
constexpr uint32_t kLeaves = 0x009EF48u;  // where a cleared table's chain leaves it

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_2d/ordering_table_pairs"); }

// A pair record on half `half` (0 or 1) with n-entry tables.
void lay_pair(HwHarness& h, uint32_t pair, uint32_t t0, uint32_t t1, uint32_t n, uint32_t current) {
  h.write32(pair + 4, t0);
  h.write32(pair + 24, t1);
  h.write32(pair + 40, current);
  h.write32(pair + 44, n);
  for (uint32_t o : {8u, 12u, 16u, 28u, 32u, 36u}) h.write32(pair + o, 0x55555555u);
}
void clear_forward(HwHarness& h, uint32_t table, uint32_t n) {
  for (uint32_t i = 0; i + 1 < n; i++) h.write32(table + 4 * i, (table + 4 * i + 4) & 0xFFFFFFu);
  h.write32(table + 4 * (n - 1), kLeaves);
}
void clear_reverse(HwHarness& h, uint32_t table, uint32_t n) {
  for (uint32_t i = 1; i < n; i++) h.write32(table + 4 * i, (table + 4 * i - 4) & 0xFFFFFFu);
  h.write32(table, kLeaves);
}
// The chain from a word's link up to `stop` (low 24 bits), at most 40 links.
std::vector<uint32_t> walk(HwHarness& h, uint32_t from, uint32_t stop) {
  std::vector<uint32_t> out;
  uint32_t link = h.read32(from) & 0xFFFFFFu;
  while (link != stop && out.size() < 40) {
    out.push_back(link);
    link = h.read32(0x80000000u | link) & 0xFFFFFFu;
  }
  return out;
}

TEST(GameOtPairs, FillLeavesTablesAndCurrentHalfAlone) {
  struct Case {
    uint32_t exponent, stored, count;
  } cases[] = {{8, 8, 256}, {0x10008u, 8, 256}, {0, 0, 1}, {33, 33, 2}};
  for (const Case& c : cases) {
    HwHarness h(all());
    h.write32(kPair + 40, 0xDEADu);
    h.write32(kTable0, 0x77);
    ASSERT_TRUE(h.call(kFillOtPair, {kPair, kTable0, kTable1, c.exponent}).completed);
    const uint32_t want[12] = {c.stored, kTable0, 0, 0, kTable0 + 4 * c.count - 4, c.stored,
                               kTable1, 0, 0, kTable1 + 4 * c.count - 4, 0xDEADu, c.count};
    for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(h.read32(kPair + 4 * i), want[i]) << c.exponent << " +" << 4 * i;
    EXPECT_EQ(h.read32(kTable0), 0x77u);
  }
}

TEST(GameOtPairs, SwitchesTakeHalfOneOnlyFromHalfZero) {
  struct Case {
    uint32_t current, now;
  } cases[] = {{kPair, kPair + 20}, {kPair + 20, kPair}, {0, kPair}, {0x80990000u, kPair}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    const uint32_t table = c.now == kPair ? kTable0 : kTable1;
    {
      HwHarness h(all());
      h.stub(kClearOrderingTable);
      lay_pair(h, kPair, kTable0, kTable1, 16, c.current);
      const HwRun run = h.call(kSwitchOtPair, {kPair});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_EQ(h.read32(kPair + 40), c.now);
      ASSERT_EQ(run.calls.size(), 1u);
      EXPECT_EQ(run.calls[0].a[0], table);
      EXPECT_EQ(run.calls[0].a[1], 16u);
      EXPECT_EQ(h.read32(c.now + 8), 0u);
      EXPECT_EQ(h.read32(c.now + 12), 0u);
      EXPECT_EQ(h.read32(c.now + 16), 0x55555555u);
    }
    {
      HwHarness h(all());
      h.stub(kClearOrderingTableReverse);
      lay_pair(h, kPair, kTable0, kTable1, 16, c.current);
      const HwRun run = h.call(kSwitchOtPairReverse, {kPair});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_EQ(h.read32(kPair + 40), c.now);
      ASSERT_EQ(run.calls.size(), 1u);
      EXPECT_EQ(run.calls[0].a[0], table);
      for (uint32_t o : {8u, 12u, 16u}) EXPECT_EQ(h.read32(c.now + o), 0x55555555u);
    }
  }
}

TEST(GameOtPairs, SwitchAllPairsWithoutWaiting) {
  HwHarness h(all());
  h.stub(kClearOrderingTable);
  h.stub(kSetPacketPointer);
  lay_pair(h, kPair, kTable0, kTable1, 16, kPair);
  h.write32(kPacketPair + 0, 0x80130000u);
  h.write32(kPacketPair + 4, 0x80140000u);
  h.write32(kPacketPair + 8, 0x80130000u);
  h.write32(kScreenPair + 64, kScreenPair + 32);
  h.write32(kSwapRequest, 0x1234);
  const HwRun run = h.call(kSwitchAllPairs, {kPair, kPacketPair, kScreenPair});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(h.read32(kPair + 40), kPair + 20);
  EXPECT_EQ(h.read32(kPacketPair + 8), 0x80140000u);
  EXPECT_EQ(h.read32(kScreenPair + 64), kScreenPair);
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kClearOrderingTable);
  EXPECT_EQ(run.calls[0].a[0], kTable1);
  EXPECT_EQ(run.calls[0].a[1], 16u);
  EXPECT_EQ(run.calls[1].target, kSetPacketPointer);
  EXPECT_EQ(run.calls[1].a[0], 0x80140000u);
  EXPECT_EQ(h.read32(kPair + 36), kTable1) << "entry 0 as the end entry";
  EXPECT_EQ(h.read32(kPair + 28), 0u);
  EXPECT_EQ(h.read32(kPair + 32), 0u);
  EXPECT_EQ(h.read32(kSwapRequest), 0x1234u);
  lay_pair(h, kPair, kTable0, kTable1, 16, kPair);
  const auto report = h.call_restarting(kSwitchAllPairs, {kPair, kPacketPair, kScreenPair});
  EXPECT_GT(report.restarts, 1u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// Parent on half 1 (table 1), child with 4 entries; entry index 3 given with
// garbage above its low 16 bits.
struct ChildRig {
  HwHarness h{all()};
  uint32_t old_link = 0;
  ChildRig() {
    lay_pair(h, kPair, kTable0, kTable1, 8, kPair + 20);
    clear_forward(h, kTable1, 8);
    h.write8(kTable1 + 12 + 3, 0x77);  // the parent entry's top byte
    old_link = h.read32(kTable1 + 12) & 0xFFFFFFu;
  }
  std::vector<uint32_t> child(uint32_t table, std::vector<uint32_t> order) {
    std::vector<uint32_t> out;
    for (uint32_t i : order) out.push_back((table + 4 * i) & 0xFFFFFFu);
    return out;
  }
};

TEST(GameOtPairs, ChildTablesLinkWholeIntoTheParentsEntry) {
  {
    ChildRig g;
    lay_pair(g.h, kChild, kChildTable0, kChildTable1, 4, kChild);
    clear_forward(g.h, kChildTable0, 4);
    g.h.write8(kChildTable0 + 12 + 3, 0x66);
    ASSERT_TRUE(g.h.call(kLinkChildTable, {kPair, 0x10003u, kChild}).completed);
    EXPECT_EQ(walk(g.h, kTable1 + 12, g.old_link), g.child(kChildTable0, {0, 1, 2, 3}));
    EXPECT_EQ(g.h.read8(kTable1 + 15), 0x77u);
    EXPECT_EQ(g.h.read8(kChildTable0 + 15), 0x66u);
  }
  {
    ChildRig g;
    lay_pair(g.h, kChild, kChildTable0, kChildTable1, 4, kChild + 20);
    clear_reverse(g.h, kChildTable1, 4);
    g.h.write32(kChild + 36, kChildTable1 + 12);  // the end entry, as the fill leaves it
    ASSERT_TRUE(g.h.call(kLinkChildTableReverse, {kPair, 3, kChild}).completed);
    EXPECT_EQ(walk(g.h, kTable1 + 12, g.old_link), g.child(kChildTable1, {3, 2, 1, 0}));
    // With entry 0 as the end entry (after the no-wait switch) the link starts there.
    g.h.write32(kChild + 36, kChildTable1);
    clear_reverse(g.h, kChildTable1, 4);
    clear_forward(g.h, kTable1, 8);
    ASSERT_TRUE(g.h.call(kLinkChildTableReverse, {kPair, 3, kChild}).completed);
    EXPECT_EQ(walk(g.h, kTable1 + 12, g.old_link), g.child(kChildTable1, {0}));
  }
  {
    ChildRig g;
    lay_pair(g.h, kChild, kChildTable0, kChildTable1, 4, kChild + 20);
    g.h.stub(kClearOrderingTable, [&](CPUState& c) {
      clear_forward(g.h, c.gpr[a0], c.gpr[a1]);
      c.gpr[v0] = c.gpr[a0] + 4 * c.gpr[a1] - 4;
    });
    const HwRun run = g.h.call(kSwitchAndLinkChildTable, {kPair, 3, kChild});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(g.h.read32(kChild + 40), kChild);
    EXPECT_EQ(g.h.read32(kChild + 16), kChildTable0 + 12);
    EXPECT_EQ(walk(g.h, kTable1 + 12, g.old_link), g.child(kChildTable0, {0, 1, 2, 3}));
    EXPECT_EQ(g.h.read8(kTable1 + 15), 0x77u);
    lay_pair(g.h, kChild, kChildTable0, kChildTable1, 4, kChild + 20);
    clear_forward(g.h, kTable1, 8);
    const auto report = g.h.call_restarting(kSwitchAndLinkChildTable, {kPair, 3, kChild});
    EXPECT_GT(report.restarts, 0u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(GameOtPairs, SwitchesSurviveRestarts) {
  for (uint32_t entry : {kSwitchOtPair, kSwitchOtPairReverse}) {
    HwHarness h(all());
    h.stub(kClearOrderingTable);
    h.stub(kClearOrderingTableReverse);
    lay_pair(h, kPair, kTable0, kTable1, 16, kPair);
    const auto report = h.call_restarting(entry, {kPair});
    EXPECT_GT(report.restarts, 0u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace ordering_table_pairs_test
