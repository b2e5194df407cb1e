// The script interpreter's shared routines on the current object, with their
// worked edge cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace object_record_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kObject = 0x80100000u;
constexpr uint32_t kOperand = 0x80110000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/script/object_record"); }

TEST(ObjectRecordTest, EndTurnClearsTheRunFlagAndCountsTheFrameCounterDown) {
  struct Case {
    uint32_t counter, stored, result;
  } cases[] = {{0, 0xFFFFu, 0xFFFFFFFFu}, {0x8000u, 0x7FFFu, 0x7FFFu}, {1, 0, 0}, {0xFFFFu, 0xFFFEu, 0xFFFEu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    HwHarness h(all());
    h.write32(kCurrentObject, kObject);
    h.write16(kObject + 184, 1);
    h.write16(kObject + 186, c.counter);
    h.write16(kObject + 188, 0x1234u);  // the threshold is left alone
    const HwRun run = h.call(kEndObjectTurn);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read16(kObject + 186), c.stored);
    EXPECT_EQ(h.read16(kObject + 184), 0u);
    EXPECT_EQ(h.read16(kObject + 188), 0x1234u);
  }
}

TEST(ObjectRecordTest, HalfwordOrSelfGivesTheSelfValueForANegativeOperand) {
  struct Case {
    uint32_t operand, result;
  } cases[] = {{0, 0}, {0x7FFFu, 32767}, {0x8000u, 0xFFFFFFFBu}, {0xFFFFu, 0xFFFFFFFBu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operand);
    HwHarness h(all());
    h.write32(kCurrentObject, kObject);
    h.write16(kObject + 16, 0xFFFBu);  // self value -5
    h.write16(kOperand, c.operand);
    const HwRun run = h.call(kHalfwordOrSelf, {kOperand});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
  }
}

TEST(ObjectRecordTest, TheEmptyRoutineChangesNothing) {
  HwHarness h(all());
  h.write32(kCurrentObject, kObject);
  std::vector<uint32_t> before;
  for (uint32_t a = kObject; a < kObject + 256; a += 4) before.push_back(h.read32(a));
  h.cpu().gpr[v0] = 0x5A5A5A5Au;
  const HwRun run = h.call(kEmptyScriptRoutine, {1, 2, 3, 4});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0x5A5A5A5Au);
  for (uint32_t i = 0; i < before.size(); i++) EXPECT_EQ(h.read32(kObject + 4 * i), before[i]);
  EXPECT_TRUE(run.calls.empty());
}

}  // namespace object_record_test
