// The card step-routine stack: reset, pushes up to four with cleared records
// and the refused fifth, the run and its pop, the empty test.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace step_routine_stack_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace card_record;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kLevel = 0x800A6244u, kRoutines = 0x800E85D0u, kMsgFull = 0x80011FF4u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/step_routine_stack"); }

TEST(CardStepRoutineStack, PushesFillFourLevelsWithClearedRecordsAndRefuseAFifth) {
  HwHarness h(all());
  h.stub(kGameFormattedPrint, 0x66);
  for (uint32_t a = kLevelRecords; a < kLevelRecords + 64; a += 4) h.write32(a, 0xCCCCCCCCu);
  h.write32(kLevel, 17);
  EXPECT_EQ(h.call(kMemCardStackReset).reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(h.read32(kLevel), 0xFFFFFFFFu);
  EXPECT_EQ(h.call(kMemCardStackEmpty).reg(v0), 1u);
  for (uint32_t level = 0; level < 4; level++) {
    const HwRun run = h.call(kMemCardStackPush, {0x80190000u + level});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(run.reg(v0), 4 * level);
    EXPECT_EQ(h.read32(kLevel), level);
    EXPECT_EQ(h.read32(kRoutines + 4 * level), 0x80190000u + level);
    for (uint32_t w = 0; w < 4; w++) EXPECT_EQ(h.read32(kLevelRecords + 16 * level + 4 * w), 0u);
    if (level < 3) {
      EXPECT_EQ(h.read32(kLevelRecords + 16 * (level + 1)), 0xCCCCCCCCu);
    }
    EXPECT_EQ(h.call(kMemCardStackEmpty).reg(v0), 0u);
  }
  h.write32(kLevelRecords + 48, 0x1234);
  const HwRun run = h.call(kMemCardStackPush, {0x801A0000u});
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], kMsgFull);
  EXPECT_EQ(run.calls[0].a[2], 4u);
  EXPECT_EQ(run.reg(v0), 0x66u);
  EXPECT_EQ(h.read32(kLevel), 3u);
  EXPECT_EQ(h.read32(kRoutines + 12), 0x80190003u);
  EXPECT_EQ(h.read32(kLevelRecords + 48), 0x1234u);
  for (uint32_t level : {0x80000000u, 0xFFFFFFFEu}) {
    h.write32(kLevel, level);
    EXPECT_EQ(h.call(kMemCardStackEmpty).reg(v0), 1u);
  }
}

TEST(CardStepRoutineStack, TheRunCallsTheTopAndPopsItWhenFinished) {
  struct Case {
    uint32_t level, returns, result, level_after;
  } cases[] = {{2, 0, 0, 2}, {2, 5, 1, 1}, {0, 1, 0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.returns);
    HwHarness h(all());
    h.write32(kLevel, c.level);
    h.write32(kRoutines + 4 * c.level, 0x80190000u);
    h.stub(0x80190000u, c.returns);
    const HwRun run = h.call(kMemCardStackRun);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], kLevelRecords + 16 * c.level);
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read32(kLevel), c.level_after);
    const auto report = h.call_restarting(kMemCardStackRun);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
  // A routine that pushes a sub-task and goes on: the index is one higher.
  HwHarness h(all());
  h.write32(kLevel, 0);
  h.write32(kRoutines, 0x80190000u);
  HwHarness* hp = &h;
  h.stub(0x80190000u, [hp](CPUState& c) {
    hp->write32(kLevel, 1);
    c.gpr[v0] = 0;
  });
  EXPECT_EQ(h.call(kMemCardStackRun).reg(v0), 0u);
  EXPECT_EQ(h.read32(kLevel), 1u);
  // Empty: nothing called, v0 as it was.
  h.write32(kLevel, 0xFFFFFFFFu);
  h.cpu().gpr[v0] = 0x4242;
  const HwRun run = h.call(kMemCardStackRun);
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(run.reg(v0), 0x4242u);
}

TEST(CardStepRoutineStack, ThePushSurvivesRestarts) {
  for (uint32_t level : {0xFFFFFFFFu, 3u}) {
    HwHarness h(all());
    h.stub(kGameFormattedPrint, 0);
    h.write32(kLevel, level);
    const auto report = h.call_restarting(kMemCardStackPush, {0x80190000u});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace step_routine_stack_test
