// The script interpreter's shared routines on the current object, from their
// registration in the build's topic-file list to their worked edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handwritten/registry.h"
#include "tests/support/hw_harness.h"

namespace object_record_test {

using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCurrentObject = 0x800A68E8u;
constexpr uint32_t kObject = 0x80100000u;
constexpr uint32_t kOperand = 0x80110000u;

const HwFunction* registered(const char* name) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  for (const HwFunction* f : hw_functions_of(parts, count))
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

struct ObjectRecordTest : ::testing::Test {
  const HwFunction* end_turn = registered("func_800213BC");
  const HwFunction* halfword_or_self = registered("func_800213DC");
  const HwFunction* empty = registered("func_80021404");
};

TEST_F(ObjectRecordTest, TheBuildRegistersThePartsThreeFunctions) {
  ASSERT_NE(end_turn, nullptr);
  ASSERT_NE(halfword_or_self, nullptr);
  ASSERT_NE(empty, nullptr);
  HwHarness h({end_turn, halfword_or_self, empty});
  for (const HwFunction* f : {end_turn, halfword_or_self, empty})
    EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
}

TEST_F(ObjectRecordTest, EndTurnClearsTheRunFlagAndCountsTheFrameCounterDown) {
  ASSERT_NE(end_turn, nullptr);
  struct Case {
    uint32_t counter, stored, result;
  } cases[] = {{0, 0xFFFFu, 0xFFFFFFFFu}, {0x8000u, 0x7FFFu, 0x7FFFu}, {1, 0, 0}, {0xFFFFu, 0xFFFEu, 0xFFFEu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    HwHarness h({end_turn});
    h.write32(kCurrentObject, kObject);
    h.write16(kObject + 184, 1);
    h.write16(kObject + 186, c.counter);
    h.write16(kObject + 188, 0x1234u);  // the threshold is left alone
    const HwRun run = h.call(0x800213BCu);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.cpu.gpr[2], c.result);
    EXPECT_EQ(h.read16(kObject + 186), c.stored);
    EXPECT_EQ(h.read16(kObject + 184), 0u);
    EXPECT_EQ(h.read16(kObject + 188), 0x1234u);
  }
}

TEST_F(ObjectRecordTest, HalfwordOrSelfGivesTheSelfValueForANegativeOperand) {
  ASSERT_NE(halfword_or_self, nullptr);
  struct Case {
    uint32_t operand, result;
  } cases[] = {{0, 0}, {0x7FFFu, 32767}, {0x8000u, 0xFFFFFFFBu}, {0xFFFFu, 0xFFFFFFFBu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operand);
    HwHarness h({halfword_or_self});
    h.write32(kCurrentObject, kObject);
    h.write16(kObject + 16, 0xFFFBu);  // self value -5
    h.write16(kOperand, c.operand);
    const HwRun run = h.call(0x800213DCu, {kOperand});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.cpu.gpr[2], c.result);
  }
}

TEST_F(ObjectRecordTest, TheEmptyRoutineChangesNothing) {
  ASSERT_NE(empty, nullptr);
  HwHarness h({empty});
  h.write32(kCurrentObject, kObject);
  std::vector<uint32_t> before;
  for (uint32_t a = kObject; a < kObject + 256; a += 4) before.push_back(h.read32(a));
  h.cpu().gpr[2] = 0x5A5A5A5Au;
  const HwRun run = h.call(0x80021404u, {1, 2, 3, 4});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.cpu.gpr[2], 0x5A5A5A5Au);
  for (uint32_t i = 0; i < before.size(); i++) EXPECT_EQ(h.read32(kObject + 4 * i), before[i]);
  EXPECT_TRUE(run.calls.empty());
}

}  // namespace object_record_test
