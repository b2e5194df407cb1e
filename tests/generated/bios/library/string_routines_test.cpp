// The string and memory routines: the worked examples and edges of each
// (sign extension of string bytes against the whole 32-bit argument, counts
// of 0, terminators), the registers each leaves that callers may see, the
// substring search's calls into the length and bounded comparison (both
// under test), the tokenizer's position word across calls, and the guarded
// block routines' refusals and hand-overs to the block routines; restarts at
// every safe point of the looping ones end the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace string_routines_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;
using test_support::HwStubCall;

constexpr uint32_t kA = 0x80100000u, kB = 0x80100100u, kC = 0x80100200u;
constexpr uint32_t kPosition = 0x854Cu;  // the tokenizer's position word

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = test_support::hw_part("bios/library/string_routines");
  for (const HwFunction* g : test_support::hw_part("bios/library/block_memory")) f.push_back(g);
  return f;
}

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> t;
  for (const HwStubCall& c : run.calls) t.push_back(c.target);
  return t;
}

TEST(LibStringSearch, ByteSearchComparesZeroExtendedBytesWithTheWholeValue) {
  struct Case {
    uint32_t value, count;
    int found;  // offset, or -1
  } const cases[] = {{0x42, 3, 1}, {0x42, 1, -1}, {0x41, 0, -1}, {0xC2, 4, 3}, {0xFFFFFFC2u, 4, -1}, {0x142, 3, -1}};
  HwHarness h(all());
  h.write_bytes(kA, {'A', 'B', 'C', 0xC2});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.value << " " << c.count);
    const HwRun run = h.call(kLibByteSearch, {kA, c.value, c.count});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.found < 0 ? 0u : kA + uint32_t(c.found));
    EXPECT_EQ(run.reg(a2), kA + c.count) << "the end address";
    EXPECT_EQ(run.reg(a0), kA) << "the scan runs in v0";
  }
}

TEST(LibStringSearch, FirstAndLastOccurrenceSignExtendTheBytesAndNeverFindTheTerminator) {
  struct Case {
    uint32_t entry, value;
    int found;
  } const cases[] = {
      {kLibFirstOccurrence, 0xFFFFFFE9u, 1}, {kLibFirstOccurrence, 0xE9, -1}, {kLibFirstOccurrence, 0, -1},
      {kLibFirstOccurrence, 'x', 0},         {kLibFirstOccurrence, 'q', -1},
      {kLibLastOccurrence, 0xFFFFFFE9u, 1},  {kLibLastOccurrence, 0xE9, -1},  {kLibLastOccurrence, 0, -1},
      {kLibLastOccurrence, 'x', 3},  // the later of two
  };
  HwHarness h(all());
  h.write_bytes(kA, {'x', 0xE9, 'y', 'x', 0, 'x'});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << c.value);
    const HwRun run = h.call(c.entry, {kA, c.value});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.found < 0 ? 0u : kA + uint32_t(c.found));
    if (c.entry == kLibLastOccurrence) {
      EXPECT_EQ(run.reg(a0), kA + 4) << "the terminator's address";
    }
    if (c.entry == kLibFirstOccurrence) {
      EXPECT_EQ(run.reg(a0), kA);
    }
  }
}

TEST(LibStringCompare, DifferencesOfSignExtendedBytes) {
  struct Case {
    std::string first, second;
    uint32_t count;  // 0xFFFFFFFF: the unbounded comparison
    int32_t result;
  } const cases[] = {
      {"a", "b", ~0u, -1},          {"b", "a", ~0u, 1},          {"ab", "abc", ~0u, -99},
      {"x\x80", "x\x7F", ~0u, -255}, {"same", "same", ~0u, 0},    {"", "", ~0u, 0},
      {"abcX", "abcY", 3, 0},       {"abcX", "abcY", 4, -1},     {"abc", "xyz", 0, 0},
      {"ab", "ab", 5, 0},           {"ab", "abc", 5, -99},       {"\xFF", "\x01", 1, -2},
  };
  HwHarness h(all());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " / " + c.second + " " + std::to_string(c.count));
    h.write_string(kA, c.first);
    h.write_string(kB, c.second);
    const bool bounded = c.count != ~0u;
    const HwRun run = bounded ? h.call(kLibStringCompareCounted, {kA, kB, c.count}) : h.call(kLibStringCompare, {kA, kB});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(static_cast<int32_t>(run.reg(v0)), c.result);
    if (bounded) {
      EXPECT_EQ(run.reg(a0), kA);
      EXPECT_EQ(run.reg(a1), kB);
      EXPECT_EQ(run.reg(a2), c.count) << "the substring search relies on the three";
    }
  }
}

// The unbounded comparison goes on with each pair from its entry again: a0
// one past the stop, a1 at the stop after a difference, past it at two
// terminators.
TEST(LibStringCompare, TheComparisonLeavesThePointersWhereItStopped) {
  HwHarness h(all());
  h.write_string(kA, "abd");
  h.write_string(kB, "abc");
  HwRun run = h.call(kLibStringCompare, {kA, kB});
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(run.reg(a0), kA + 3);
  EXPECT_EQ(run.reg(a1), kB + 2);
  EXPECT_EQ(run.reg(v1), uint32_t('c'));
  h.write_string(kB, "abd");
  run = h.call(kLibStringCompare, {kA, kB});
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(run.reg(a0), kA + 4);
  EXPECT_EQ(run.reg(a1), kB + 4);
}

TEST(LibStringCopy, CopiesAndAppendsWithTheirRegisters) {
  HwHarness h(all());
  // Copy: the terminator included; v1 one past it, a0 0, a1 past the source's.
  h.write_bytes(kA, std::vector<uint8_t>(8, 0xEE));
  h.write_string(kB, "abc");
  HwRun run = h.call(kLibStringCopy, {kA, kB});
  EXPECT_EQ(run.reg(v0), kA);
  EXPECT_EQ(h.read_bytes(kA, 5), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0xEE}));
  EXPECT_EQ(run.reg(v1), kA + 4);
  EXPECT_EQ(run.reg(a0), 0u);
  EXPECT_EQ(run.reg(a1), kB + 4);
  // Append: v1 at the new terminator.
  h.write_string(kA, "xy");
  run = h.call(kLibAppend, {kA, kB});
  EXPECT_EQ(run.reg(v0), kA);
  EXPECT_EQ(h.read_string(kA), "xyabc");
  EXPECT_EQ(run.reg(v1), kA + 5);
  EXPECT_EQ(run.reg(a0), 0u);
  EXPECT_EQ(run.reg(a1), kB + 4);
  // Length.
  run = h.call(kLibStringLength, {kA});
  EXPECT_EQ(run.reg(v0), 5u);
  EXPECT_EQ(run.reg(v1), 0u);
  EXPECT_EQ(h.call(kLibStringLength, {kC + 3}).reg(v0), 0u) << "an empty string";
}

TEST(LibStringCopy, BoundedCopyWritesExactlyTheCount) {
  struct Case {
    std::string source;
    uint32_t count;
    std::vector<uint8_t> written;
    uint32_t a3_after;
  } const cases[] = {
      {"ab", 5, {'a', 'b', 0, 0, 0}, 1},
      {"abcdef", 3, {'a', 'b', 'c'}, 0},  // no terminator
      {"ab", 0, {}, 0},
      {"", 2, {0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " " + std::to_string(c.count));
    HwHarness h(all());
    h.write_bytes(kA, std::vector<uint8_t>(8, 0xEE));
    h.write_string(kB, c.source);
    const HwRun run = h.call(kLibStringCopyCounted, {kA, kB, c.count});
    ASSERT_TRUE(run.completed);
    std::vector<uint8_t> want = c.written;
    want.resize(8, 0xEE);
    EXPECT_EQ(h.read_bytes(kA, 8), want);
    EXPECT_EQ(run.reg(v0), kA);
    EXPECT_EQ(run.reg(a2), kA + c.count);
    EXPECT_EQ(run.reg(a3), c.a3_after);
  }
}

TEST(LibStringCopy, BoundedAppendAlwaysEndsWithOneZero) {
  struct Case {
    uint32_t count;
    std::string result;
  } const cases[] = {{2, "abxy"}, {0, "ab"}, {9, "abxyz"}, {3, "abxyz"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    HwHarness h(all());
    h.write_bytes(kA, std::vector<uint8_t>(12, 0xEE));
    h.write_string(kA, "ab");
    h.write_string(kB, "xyz");
    const HwRun run = h.call(kLibAppendCounted, {kA, kB, c.count});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read_string(kA), c.result);
    EXPECT_EQ(h.read8(kA + uint32_t(c.result.size()) + 1), 0xEEu) << "one zero and no more";
    EXPECT_EQ(run.reg(v1), kA + uint32_t(c.result.size())) << "the written terminator";
  }
}

TEST(LibStringSearch, SubstringSearchCallsTheLengthOnceAndTheComparisonPerPosition) {
  struct Case {
    std::string text, pattern;
    int found;
    uint32_t comparisons;
  } const cases[] = {{"hello", "lo", 3, 4}, {"hello", "", 0, 1}, {"", "", -1, 0}, {"hello", "lox", -1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.pattern);
    HwHarness h(all());
    h.write_string(kA, c.text);
    h.write_string(kB, c.pattern);
    const HwRun run = h.call(kLibSubstringSearch, {kA, kB});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    const uint32_t want = c.found < 0 ? 0u : kA + uint32_t(c.found);
    EXPECT_EQ(run.reg(v0), want);
    EXPECT_EQ(run.reg(a0), want) << "a0 ends as the result";
    EXPECT_EQ(run.reg(a2), uint32_t(c.pattern.size()));
    ASSERT_EQ(run.calls.size(), 1 + c.comparisons);
    EXPECT_EQ(run.calls[0].target, kLibStringLength);
    EXPECT_EQ(run.calls[0].a[0], kB);
    EXPECT_EQ(run.calls[0].ra, 0xBFC05AB8u);
    for (uint32_t i = 0; i < c.comparisons; i++) {
      const HwStubCall& k = run.calls[1 + i];
      EXPECT_EQ(k.target, kLibStringCompareCounted);
      EXPECT_EQ(k.a[0], kA + i);
      EXPECT_EQ(k.a[1], kB);
      EXPECT_EQ(k.a[2], uint32_t(c.pattern.size()));
      EXPECT_EQ(k.ra, 0xBFC05AECu);
    }
  }
}

TEST(LibStringSets, FirstByteInASetAndTheLongestRuns) {
  struct Case {
    uint32_t entry;
    std::string text, set;
    uint32_t result;  // an offset into the text for the first byte (0xFFFFFFFF: none), else a length
  } const cases[] = {
      {kLibFirstInSet, "hello, world", " ,", 5},  {kLibFirstInSet, "hello", "xyz", ~0u},
      {kLibFirstInSet, "", "a", ~0u},             {kLibFirstInSet, "a\xE9z", "\xE9", 1},
      {kLibLongestSetRun, "aab-aaab", "ab", 4},   {kLibLongestSetRun, "", "ab", 0},
      {kLibLongestSetRun, "xyz", "ab", 0},        {kLibLongestSetRun, "abab", "ab", 4},
      {kLibLongestOtherRun, "xx,yyy,z", ",", 3},  {kLibLongestOtherRun, "", ",", 0},
      {kLibLongestOtherRun, ",,,", ",", 0},       {kLibLongestOtherRun, "abcd", "", 4},
  };
  HwHarness h(all());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.set);
    h.write_string(kA, c.text);
    h.write_string(kB, c.set);
    const HwRun run = h.call(c.entry, {kA, kB});
    ASSERT_TRUE(run.completed);
    const uint32_t want = c.entry != kLibFirstInSet ? c.result : c.result == ~0u ? 0u : kA + c.result;
    EXPECT_EQ(run.reg(v0), want);
  }
}

// The run at the terminator stays in v1; the result is the longest anywhere.
TEST(LibStringSets, TheLongestRunIsNotTheRunAtTheEnd) {
  HwHarness h(all());
  h.write_string(kA, "aaa-a");
  h.write_string(kB, "a");
  const HwRun run = h.call(kLibLongestSetRun, {kA, kB});
  EXPECT_EQ(run.reg(v0), 3u);
  EXPECT_EQ(run.reg(v1), 1u);
}

TEST(LibTokenizer, KeepsItsPositionAtTheDelimiterItCleared) {
  HwHarness h(all());
  h.write_string(kA, "one,two");
  h.write_string(kB, ",");
  h.write32(kPosition, 0x12345678u);
  HwRun run = h.call(kLibTokenize, {kA, kB});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), kA);
  EXPECT_EQ(h.read_string(kA), "one");
  EXPECT_EQ(h.read32(kPosition), kA + 3) << "the former comma";
  EXPECT_EQ(run.reg(t0), 0x00010000u);
  EXPECT_EQ(run.reg(a3), kA);
  ASSERT_EQ(targets(run), std::vector<uint32_t>{kLibFirstInSet});
  EXPECT_EQ(run.calls[0].a[0], kA);
  EXPECT_EQ(run.calls[0].ra, 0xBFC06030u);
  // Going on: an empty token at the cleared comma, then the position word 0.
  run = h.call(kLibTokenize, {0, kB});
  EXPECT_EQ(run.reg(v0), kA + 3);
  EXPECT_EQ(h.read_string(kA + 3), "");
  EXPECT_EQ(h.read32(kPosition), 0u);
  EXPECT_EQ(run.calls[0].a[0], kA + 3);
  // Leading delimiters are not skipped.
  h.write_string(kC, ",one");
  run = h.call(kLibTokenize, {kC, kB});
  EXPECT_EQ(run.reg(v0), kC);
  EXPECT_EQ(h.read_string(kC), "");
  EXPECT_EQ(h.read32(kPosition), kC);
}

TEST(LibGuardedBlocks, CopyRefusesANullSourceAndANegativeCount) {
  struct Case {
    uint32_t source, count, result, a0_after;
    bool copies;
  } const cases[] = {
      {0, 3, 0, 0, false},            // a null source: nothing
      {kB, 0xFFFFFFFFu, kB, kA, false},  // a negative count: the source, a0 := the destination
      {kB, 0, kB, kB, true},          // count 0: the copy runs over nothing
      {kB, 3, kB, kB + 3, true},      // a0 as the block copy leaves it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    HwHarness h(all());
    h.write_bytes(kA, {0xEE, 0xEE, 0xEE, 0xEE});
    h.write_bytes(kB, {1, 2, 3, 4});
    const HwRun run = h.call(kLibGuardedCopy, {c.source, kA, c.count});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    if (c.source) {
      EXPECT_EQ(run.reg(a0), c.a0_after);
    }
    const uint32_t n = c.copies ? c.count : 0;
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(h.read8(kA + i), i < n ? i + 1 : 0xEEu) << i;
    ASSERT_EQ(run.calls.size(), c.copies ? 1u : 0u);
    if (c.copies) {
      EXPECT_EQ(run.calls[0].target, kBlockCopy);
      EXPECT_EQ(run.calls[0].a[0], kA) << "the destination first";
      EXPECT_EQ(run.calls[0].a[1], kB);
      EXPECT_EQ(run.calls[0].a[2], c.count);
      EXPECT_EQ(run.calls[0].ra, 0xBFC06070u);
    }
  }
}

TEST(LibGuardedBlocks, ZeroFillAndComparison) {
  struct Case {
    uint32_t addr, count, result, cleared;
  } const fills[] = {{kA, 3, kA, 3}, {kA, 0, 0, 0}, {kA, 0xFFFFFFFBu, 0, 0}, {0, 3, 0, 0}};
  for (const Case& c : fills) {
    SCOPED_TRACE(c.count);
    HwHarness h(all());
    h.write_bytes(kA, {1, 2, 3, 4});
    const HwRun run = h.call(kGuardedZeroFill, {c.addr, c.count});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(h.read8(kA + i), i < c.cleared ? 0u : i + 1) << i;
    if (c.cleared) {
      ASSERT_EQ(run.calls.size(), 1u);
      EXPECT_EQ(run.calls[0].target, kBlockFill);
      EXPECT_EQ(run.calls[0].a[1], 0u);
      EXPECT_EQ(run.calls[0].ra, 0xBFC060A8u);
    } else {
      EXPECT_TRUE(run.calls.empty());
      if (c.addr) {
        EXPECT_EQ(run.reg(a2), c.count) << "the count in a2 on the refusal";
      }
    }
  }
  HwHarness h(all());
  h.write_bytes(kA, {7, 0x01});
  h.write_bytes(kB, {7, 0xFF});
  EXPECT_EQ(h.call(kLibGuardedCompare, {0, kB, 2}).reg(v0), 0u);
  EXPECT_EQ(h.call(kLibGuardedCompare, {kA, 0, 2}).reg(v0), 0u);
  // A jump into the block comparison, which returns straight to the caller
  // and leaves its registers: the second block's byte, and which was greater.
  const HwRun run = h.call(kLibGuardedCompare, {kA, kB, 2});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu) << "unsigned order";
  EXPECT_EQ(run.reg(a3), 0xFFu);
  EXPECT_EQ(run.reg(t0), 1u);
  EXPECT_EQ(run.reg(a2), 2u);
}

TEST(LibStringRestarts, EveryLoopEndsTheSameFromEverySafePoint) {
  struct Case {
    uint32_t entry, a0, a1, a2;
  } const cases[] = {
      {kLibSubstringSearch, kA, kB, 0}, {kLibTokenize, kC, kB + 16, 0}, {kLibLongestOtherRun, kA, kB, 0},
      {kLibAppendCounted, kC + 64, kA, 3}, {kLibStringCompare, kA, kA, 0}, {kLibGuardedCopy, kA, kC + 128, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry);
    HwHarness h(all());
    h.write_string(kA, "abcab");
    h.write_string(kB, "ca");
    h.write_string(kB + 16, "b");
    h.write_string(kC, "xbyb");
    h.write_string(kC + 64, "q");
    const auto rep = h.call_restarting(c.entry, {c.a0, c.a1, c.a2});
    EXPECT_GT(rep.restarts, 2u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace string_routines_test
