// The Shell sort: the counts that sort nothing, the gaps of each pass as the
// distances of the pairs handed to the comparison (a stub comparing the
// elements' first words), the exchange of elements of any size byte by
// byte, equal elements left in place within a pass, a comparison that never
// answers above 0, and restarts at every safe point.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace array_sort_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;
using test_support::HwStubCall;

constexpr uint32_t kArray = 0x80100000u;
constexpr uint32_t kCompare = 0x80120000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/library/array_sort"); }

// The comparison: the elements' first words as signed numbers (first minus
// second), or always `fixed` when given.
void compare_words(HwHarness& h, int fixed = 0, bool use_fixed = false) {
  h.stub(kCompare, [fixed, use_fixed](CPUState& c) {
    const int32_t x = static_cast<int32_t>(c.read_word(c.gpr[a0]));
    const int32_t y = static_cast<int32_t>(c.read_word(c.gpr[a1]));
    c.gpr[v0] = static_cast<uint32_t>(use_fixed ? fixed : (x > y) - (x < y));
  });
}

std::vector<uint32_t> words(HwHarness& h, uint32_t count, uint32_t size = 4) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < count; i++) out.push_back(h.read32(kArray + size * i));
  return out;
}

TEST(LibArraySort, SmallCountsAndSizeZeroSortNothing) {
  struct Case {
    uint32_t count, size, result;
  } const cases[] = {{0, 4, 1}, {1, 4, 1}, {2, 4, 0}, {3, 4, 0}, {10, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    HwHarness h(all());
    compare_words(h);
    for (uint32_t i = 0; i < 10; i++) h.write32(kArray + 4 * i, 10 - i);
    const HwRun run = h.call(kArraySort, {kArray, c.count, c.size, kCompare});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(words(h, 3), (std::vector<uint32_t>{10, 9, 8})) << "unchanged";
  }
}

TEST(LibArraySort, EachPassComparesPairsOneGapApart) {
  struct Case {
    uint32_t count;
    std::vector<uint32_t> gaps;  // in elements, in pass order
  } const cases[] = {{4, {1}}, {6, {1}}, {7, {4, 1}}, {10, {4, 1}}, {16, {13, 4, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    HwHarness h(all());
    compare_words(h);
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < c.count; i++) values.push_back((i * 7 + 3) % 11);
    for (uint32_t i = 0; i < c.count; i++) h.write32(kArray + 4 * i, values[i]);
    const HwRun run = h.call(kArraySort, {kArray, c.count, 4, kCompare});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), 0u);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(words(h, c.count), values);
    // The distances in the order of the passes, each pass's pairs lower first.
    std::vector<uint32_t> seen;
    for (const HwStubCall& k : run.calls) {
      EXPECT_EQ(k.ra, 0xBFC08550u);
      EXPECT_LT(k.a[0], k.a[1]);
      const uint32_t gap = (k.a[1] - k.a[0]) / 4;
      if (seen.empty() || seen.back() != gap) seen.push_back(gap);
    }
    EXPECT_EQ(seen, c.gaps);
  }
}

TEST(LibArraySort, ElementsOfAnySizeAreExchangedWhole) {
  HwHarness h(all());
  compare_words(h);  // compares each element's first word
  // Five 8-byte elements: a key and a tag; equal keys keep their order in the
  // single pass of gap 1.
  const uint32_t keys[] = {2, 1, 2, 1, 2}, tags[] = {0xA, 0xB, 0xC, 0xD, 0xE};
  for (uint32_t i = 0; i < 5; i++) {
    h.write32(kArray + 8 * i, keys[i]);
    h.write32(kArray + 8 * i + 4, tags[i]);
  }
  const HwRun run = h.call(kArraySort, {kArray, 5, 8, kCompare});
  ASSERT_TRUE(run.completed);
  const uint32_t want_keys[] = {1, 1, 2, 2, 2}, want_tags[] = {0xB, 0xD, 0xA, 0xC, 0xE};
  for (uint32_t i = 0; i < 5; i++) {
    EXPECT_EQ(h.read32(kArray + 8 * i), want_keys[i]) << i;
    EXPECT_EQ(h.read32(kArray + 8 * i + 4), want_tags[i]) << i;
  }
}

TEST(LibArraySort, AComparisonNeverAboveZeroChangesNothing) {
  for (int answer : {-1, 0}) {
    HwHarness h(all());
    compare_words(h, answer, true);
    for (uint32_t i = 0; i < 9; i++) h.write32(kArray + 4 * i, 9 - i);
    const HwRun run = h.call(kArraySort, {kArray, 9, 4, kCompare});
    ASSERT_TRUE(run.completed);
    EXPECT_FALSE(run.calls.empty());
    EXPECT_EQ(words(h, 3), (std::vector<uint32_t>{9, 8, 7}));
  }
}

TEST(LibArraySort, RestartsEndTheSame) {
  HwHarness h(all());
  compare_words(h);
  for (uint32_t i = 0; i < 7; i++) h.write32(kArray + 4 * i, (i * 5) % 7);
  const auto rep = h.call_restarting(kArraySort, {kArray, 7, 4, kCompare});
  EXPECT_GT(rep.restarts, 10u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

}  // namespace array_sort_test
