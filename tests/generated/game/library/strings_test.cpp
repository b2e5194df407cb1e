// The game library's string routines: null pointers, empty strings, signed
// byte comparison, the bounded compare's counts, append's shared-terminator
// refusal, and restarts at every safe point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace strings_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kS1 = 0x80100000u, kS2 = 0x80110000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/library/strings"); }

TEST(GameLibStrings, LengthCountsBytesBeforeTheTerminator) {
  struct Case {
    bool null;
    std::string s;
    uint32_t len;
  } cases[] = {{true, "", 0}, {false, "", 0}, {false, "a", 1}, {false, "hello\xE9", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    HwHarness h(all());
    h.write_string(kS1, c.s);
    const HwRun run = h.call(kStringLength, {c.null ? 0u : kS1});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.len);
    if (!c.null) {
      EXPECT_EQ(run.reg(a0), kS1 + c.len + 1);  // one past the terminator
    }
  }
}

TEST(GameLibStrings, CopyWritesTheTerminatorAndRefusesNullPointers) {
  struct Case {
    uint32_t dst, src;
    std::string text, expect;
    uint32_t result;
  } cases[] = {{kS1, kS2, "name.dat", "name.dat", kS1},
               {kS1, kS2, "", "", kS1},
               {kS1, 0, "", "XXXX", 0},
               {0, kS2, "abc", "XXXX", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HwHarness h(all());
    h.write_string(kS1, "XXXX");
    h.write_string(kS2, c.text);
    const HwRun run = h.call(kStringCopy, {c.dst, c.src});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read_string(kS1), c.expect);
  }
}

TEST(GameLibStrings, CompareOrdersBySignedBytesAndNullFirst) {
  struct Case {
    const char* a;  // nullptr: a null pointer
    const char* b;
    int32_t result;
  } cases[] = {{"abc", "abd", -1}, {"ab", "abc", -99}, {"\xE9", "a", -120}, {nullptr, "", -1},
               {"", nullptr, 1},   {nullptr, nullptr, 0}, {"same", "same", 0}, {"b", "a", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null"));
    HwHarness h(all());
    if (c.a) h.write_string(kS1, c.a);
    if (c.b) h.write_string(kS2, c.b);
    const HwRun run = h.call(kStringCompare, {c.a ? kS1 : 0u, c.b ? kS2 : 0u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(static_cast<int32_t>(run.reg(v0)), c.result);
  }
}

TEST(GameLibStrings, BoundedCompareStopsAfterTheCount) {
  struct Case {
    const char* a;
    const char* b;
    uint32_t count;
    int32_t result;
  } cases[] = {{"abc", "abd", 2, 0},         {"abc", "abd", 3, -1},         {"abc", "xyz", 0, 0},
               {"abc", "xyz", 0xFFFFFFFBu, 0}, {nullptr, "abc", 0, -1},       {"abc", nullptr, 0, 1},
               {nullptr, nullptr, 5, 0},      {"ab", "abc", 10, -99},        {"ab", "ab", 10, 0},
               {"\xE9", "a", 1, -120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null") << " n "
                                      << static_cast<int32_t>(c.count));
    HwHarness h(all());
    if (c.a) h.write_string(kS1, c.a);
    if (c.b) h.write_string(kS2, c.b);
    const HwRun run = h.call(kStringCompareBounded, {c.a ? kS1 : 0u, c.b ? kS2 : 0u, c.count});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(static_cast<int32_t>(run.reg(v0)), c.result);
  }
}

TEST(GameLibStrings, AppendRefusesNullPointersAndStringsSharingTheirTerminator) {
  struct Case {
    uint32_t dst, src;
    std::string expect;
    uint32_t result;
  } cases[] = {{kS1, kS2, "abcdef", kS1}, {0, kS2, "abc", 0},     {kS1, 0, "abc", 0},
               {kS1, kS1, "abc", 0},      {kS1, kS1 + 1, "abc", 0}, {kS1, kS2 + 3, "abc", kS1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.dst << " " << c.src);
    HwHarness h(all());
    h.write_string(kS1, "abc");
    h.write8(kS1 + 4, 0x7E);  // past the terminator: only an append writes here
    h.write_string(kS2, "def");
    const HwRun run = h.call(kStringAppend, {c.dst, c.src});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read_string(kS1), c.expect);
    if (c.result == 0) {
      EXPECT_EQ(h.read8(kS1 + 4), 0x7Eu);
    }
  }
}

TEST(GameLibStrings, AppendMeasuresBothStringsInOrderThenScansAgain) {
  HwHarness h({test_support::hw_function("func_80078700")});
  h.write_string(kS1, "ab");
  h.write_string(kS2, "cd");
  std::vector<uint32_t> measured;
  // A stub that answers a wrong length shows that the lengths only serve the
  // shared-terminator test: the end is found again by the scan.
  h.stub(kStringLength, [&](CPUState& cpu) {
    measured.push_back(cpu.gpr[a0]);
    cpu.gpr[v0] = measured.size() == 1 ? 7u : 1u;
  });
  const HwRun run = h.call(kStringAppend, {kS1, kS2});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(measured.size(), 2u);
  EXPECT_EQ(measured[0], kS1);
  EXPECT_EQ(measured[1], kS2);
  EXPECT_EQ(run.calls[0].ra, 0x80078730u);
  EXPECT_EQ(run.calls[1].ra, 0x8007873Cu);
  EXPECT_EQ(run.reg(v0), kS1);
  EXPECT_EQ(h.read_string(kS1), "abcd");
  // The frame: s0, s1, s2 and ra in their slots 32 bytes below the caller's sp.
  EXPECT_EQ(h.read32(HwHarness::kStackTop - 32 + 28), HwHarness::kSentinel);
}

TEST(GameLibStrings, EveryRoutineSurvivesARestartAtEverySafePoint) {
  struct Case {
    uint32_t entry;
    std::vector<uint32_t> args;
  } cases[] = {{kStringAppend, {kS1, kS2}}, {kStringCompare, {kS1, kS2}}, {kStringCopy, {0x80120000u, kS2}}, {kStringLength, {kS1}},
               {kStringCompareBounded, {kS1, kS2, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    HwHarness h(all());
    h.write_string(kS1, "alpha");
    h.write_string(kS2, "alpine");
    const auto report = c.args.size() == 1   ? h.call_restarting(c.entry, {c.args[0]})
                        : c.args.size() == 2 ? h.call_restarting(c.entry, {c.args[0], c.args[1]})
                                             : h.call_restarting(c.entry, {c.args[0], c.args[1], c.args[2]});
    EXPECT_GE(report.restarts, 3u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace strings_test
