// A model object's primitive runs: the object selected into its handle,
// each run's length in its first header (type and flag byte both part of a
// run's identity, bit 1 of the type ignored for the size), the long sizes
// of flag bit 2, an empty list, and a type without a size reported on every
// remaining pass without a step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace primitive_runs_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kSizeTable = 0x800118D4u, kBadTypeFormat = 0x800118B4u;
constexpr uint32_t kObjects = 0x80110000u, kHandle = 0x80111000u, kList = 0x80120000u;
constexpr uint32_t kUntouched = 0xBEEF;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/graphics_library/primitive_runs"); }

// The size table as the record kinds need it (code with bit 1 clear -> target).
void size_table(HwHarness& h) {
  for (uint32_t k = 0; k < 30; k++) h.write32(kSizeTable + 4 * k, kRunStepUnknown);
  const struct {
    uint32_t code, target;
  } sizes[] = {{0x20, kRunStep16Or24}, {0x24, kRunStep24},     {0x30, kRunStep20Or28}, {0x34, kRunStep28},
               {0x28, kRunStep20Or32}, {0x2C, kRunStep32},     {0x38, kRunStep24Or36}, {0x3C, kRunStep36},
               {0x21, kRunStep16},     {0x29, kRunStep16},     {0x31, kRunStep24},     {0x25, kRunStep28},
               {0x35, kRunStep36},     {0x39, kRunStep28},     {0x2D, kRunStep32},     {0x3D, kRunStep44}};
  for (const auto& s : sizes) h.write32(kSizeTable + 4 * (s.code - 0x20), s.target);
}

struct Prim {
  uint32_t type, flags, size;
};

// The list at kList, each header's low half kUntouched; object 2 of the table
// names it. Returns the headers' addresses.
std::vector<uint32_t> list(HwHarness& h, const std::vector<Prim>& prims) {
  std::vector<uint32_t> at;
  uint32_t p = kList;
  for (const Prim& q : prims) {
    h.write32(p, (q.type << 24) | (q.flags << 16) | kUntouched);
    at.push_back(p);
    p += q.size;
  }
  h.write32(kObjects + 2 * 28 + 16, kList);
  h.write32(kObjects + 2 * 28 + 20, static_cast<uint32_t>(prims.size()));
  return at;
}

TEST(GfxPrimitiveRuns, EachRunsLengthLandsInItsFirstHeader) {
  struct Case {
    const char* what;
    std::vector<Prim> prims;
    std::vector<uint32_t> runs;  // low halves expected, in list order
  } const cases[] = {
      {"three then two", {{0x20, 0, 16}, {0x20, 0, 16}, {0x20, 0, 16}, {0x24, 0, 24}, {0x24, 0, 24}},
       {3, kUntouched, kUntouched, 2, kUntouched}},
      {"the flag byte splits a run and takes the long size", {{0x20, 0, 16}, {0x20, 4, 24}, {0x20, 4, 24}},
       {1, 2, kUntouched}},
      {"bit 1 of the type: the same size, another run", {{0x20, 0, 16}, {0x22, 0, 16}, {0x3D, 0, 44}},
       {1, 1, 1}},
      {"every size", {{0x30, 4, 28}, {0x34, 0, 28}, {0x28, 4, 32}, {0x2C, 0, 32}, {0x38, 4, 36}, {0x3C, 0, 36},
                      {0x31, 0, 24}, {0x25, 0, 28}, {0x35, 0, 36}, {0x39, 0, 28}, {0x2D, 0, 32}, {0x29, 0, 16},
                      {0x21, 0, 16}, {0x38, 0, 24}, {0x28, 0, 20}, {0x30, 0, 20}, {0x3F, 0, 44}},
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    size_table(h);
    const std::vector<uint32_t> at = list(h, c.prims);
    const HwRun run = h.call(kPrepareObjectRuns, {kObjects, kHandle, 2});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(h.read32(kHandle + 8), kObjects + 56);
    for (size_t i = 0; i < at.size(); i++) {
      EXPECT_EQ(h.read16(at[i]), c.runs[i]) << i;
      EXPECT_EQ(h.read16(at[i] + 2), c.prims[i].flags | (c.prims[i].type << 8)) << i;
    }
  }
}

TEST(GfxPrimitiveRuns, AnEmptyListGetsARunOfZero) {
  HwHarness h(all());
  size_table(h);
  list(h, {});
  h.write32(kList, 0x2000BEEFu);
  ASSERT_TRUE(h.call(kPrepareObjectRuns, {kObjects, kHandle, 2}).completed);
  EXPECT_EQ(h.read32(kHandle + 8), kObjects + 56);
  EXPECT_EQ(h.read32(kList), 0x20000000u);
}

// Five primitives, the third of type 0x10: the first two make a run of 2;
// the third is reported once per remaining pass and never stepped over.
TEST(GfxPrimitiveRuns, ATypeWithoutASizeIsReportedOnEveryRemainingPass) {
  HwHarness h(all());
  size_table(h);
  const std::vector<uint32_t> at = list(h, {{0x20, 0, 16}, {0x20, 0, 16}, {0x10, 0, 16}, {0x20, 0, 16}, {0x20, 0, 16}});
  h.stub(kGameFormattedPrint, 0);
  const HwRun run = h.call(kPrepareObjectRuns, {kObjects, kHandle, 2});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  ASSERT_EQ(run.calls.size(), 3u);
  for (const auto& c : run.calls) {
    EXPECT_EQ(c.target, kGameFormattedPrint);
    EXPECT_EQ(c.a[0], kBadTypeFormat);
    EXPECT_EQ(c.a[1], 0x10u);
  }
  EXPECT_EQ(h.read16(at[0]), 2u);
  EXPECT_EQ(h.read16(at[1]), kUntouched);
  EXPECT_EQ(h.read16(at[2]), 3u);
  EXPECT_EQ(h.read16(at[3]), kUntouched);
  EXPECT_EQ(h.read16(at[4]), kUntouched);
}

TEST(GfxPrimitiveRuns, RestartsEndTheSame) {
  HwHarness h(all());
  size_table(h);
  list(h, {{0x20, 0, 16}, {0x24, 0, 24}, {0x24, 0, 24}, {0x10, 0, 16}, {0x20, 0, 16}});
  h.stub(kGameFormattedPrint, 0);
  const auto report = h.call_restarting(kPrepareObjectRuns, {kObjects, kHandle, 2});
  EXPECT_GT(report.restarts, 2u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace primitive_runs_test
