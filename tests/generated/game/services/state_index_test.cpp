// The state index: every setter and advancer of every level (the level's
// 16-bit store, deeper levels and companions reset, shallower ones kept, v0
// and a0 on return), the store order down the chain, and the dispatch cores
// with the level-1 entry.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace state_index_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/services/state_index"); }

constexpr uint32_t kSetters[5] = {kSetStateLevel0, kSetStateLevel1, kSetStateLevel2, kSetStateLevel3, kSetStateLevel4};
constexpr uint32_t kAdvancers[5] = {kAdvanceStateLevel0, kAdvanceStateLevel1, kAdvanceStateLevel2, kAdvanceStateLevel3,
                                    kAdvanceStateLevel4};

void fill(HwHarness& h) {
  for (uint32_t k = 0; k < 5; k++) {
    h.write16(kStateLevel0 + 2 * k, 0x100 + k);
    h.write16(kStateCompanion0 + 2 * k, 0x200 + k);
  }
}

TEST(GameStateIndex, SettersAndAdvancersResetEveryDeeperLevel) {
  for (uint32_t level = 0; level < 5; level++) {
    for (bool advance : {false, true}) {
      for (uint32_t arg : {5u, 0x12345u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << "level " << level << (advance ? " advance " : " set ") << arg);
        HwHarness h(all());
        fill(h);
        h.cpu().gpr[v0] = 0xABCD;
        const HwRun run = h.call(advance ? kAdvancers[level] : kSetters[level], {arg});
        ASSERT_TRUE(run.completed) << run.missing;
        EXPECT_TRUE(run.kept.empty()) << run.kept[0];
        const uint32_t sum = 0x100 + level + arg;
        for (uint32_t k = 0; k < 5; k++) {
          const uint32_t want = k < level ? 0x100 + k : k == level ? ((advance ? sum : arg) & 0xFFFF) : 0;
          EXPECT_EQ(h.read16(kStateLevel0 + 2 * k), want) << "level " << k;
          EXPECT_EQ(h.read16(kStateCompanion0 + 2 * k), k < level ? 0x200 + k : 0u) << "companion " << k;
        }
        EXPECT_EQ(run.reg(v0), advance ? sum : 0xABCDu) << "setters leave v0 alone";
        EXPECT_EQ(run.reg(a0), level == 4 ? arg : 0u) << "levels 0-3 pass 0 down";
      }
    }
  }
  // Level 3 advanced by -1 from 0; level 4 advanced by 1 from 0xFFFF.
  HwHarness h(all());
  h.write16(kStateLevel3, 0);
  EXPECT_EQ(h.call(kAdvanceStateLevel3, {0xFFFFFFFFu}).reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(h.read16(kStateLevel3), 0xFFFFu);
  h.write16(kStateLevel4, 0xFFFF);
  EXPECT_EQ(h.call(kAdvanceStateLevel4, {1}).reg(v0), 0x10000u);
  EXPECT_EQ(h.read16(kStateLevel4), 0u);
}

TEST(GameStateIndex, TheChainStoresLevelThenCompanionDownwards) {
  HwHarness h(all());
  fill(h);
  std::vector<uint32_t> setters;
  const HwRun run = h.call(kSetStateLevel1, {9});
  for (const auto& c : run.calls) setters.push_back(c.target);
  EXPECT_EQ(setters, (std::vector<uint32_t>{kSetStateLevel2, kSetStateLevel3, kSetStateLevel4}));
  for (const auto& c : run.calls) EXPECT_EQ(c.a[0], 0u);
  EXPECT_EQ(h.read16(kStateLevel0), 0x100u);
  const auto report = h.call_restarting(kAdvanceStateLevel0, {2});
  EXPECT_GE(report.restarts, 4u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameStateIndex, DispatchCoresCallTheIndexedEntry) {
  constexpr uint32_t kTable = 0x80140000u, kHandler = 0x80141000u;
  const uint32_t cores[5] = {kStateDispatchCore0, kStateDispatchCore1, kStateDispatchCore2, kStateDispatchCore3,
                             kStateDispatchCore4};
  for (uint32_t core : cores) {
    HwHarness h(all());
    h.write32(kTable + 12, kHandler);
    h.stub(kHandler, 0x5151);
    h.cpu().gpr[v0] = 3;
    const HwRun run = h.call(core, {kTable, 0x11, 0x22, 0x33});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kHandler);
    EXPECT_EQ(run.calls[0].a[0], kTable);
    EXPECT_EQ(run.calls[0].a[1], 0x11u);
    EXPECT_EQ(run.calls[0].a[3], 0x33u);
    EXPECT_EQ(run.reg(v0), 0x5151u);
  }
  HwHarness h(all());
  h.write16(kStateLevel1, 3);
  h.write32(kTable + 12, kHandler);
  h.stub(kHandler, 0x6262);
  const HwRun run = h.call(kDispatchStateLevel1, {kTable});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0x6262u);
  EXPECT_EQ(run.calls.back().target, kHandler);
  const auto report = h.call_restarting(kDispatchStateLevel1, {kTable});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace state_index_test
