// The game library's string routines: null pointers, empty strings, signed
// byte comparison, the bounded compare's counts, append's shared-terminator
// refusal, and restarts at every safe point.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handwritten/registry.h"
#include "tests/support/hw_harness.h"

namespace strings_test {

using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kAppend = 0x80078700u, kCompare = 0x800787B0u, kCopy = 0x80078820u, kLength = 0x80078870u,
                   kBounded = 0x800788B0u;
constexpr uint32_t kS1 = 0x80100000u, kS2 = 0x80110000u;

const HwFunction* registered(const char* name) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  for (const HwFunction* f : hw_functions_of(parts, count))
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> v;
  for (const char* n : {"func_80078700", "func_800787B0", "func_80078820", "func_80078870", "func_800788B0"})
    v.push_back(registered(n));
  return v;
}

void put(HwHarness& h, uint32_t addr, const std::string& s) {
  for (size_t i = 0; i < s.size(); i++) h.write8(addr + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
  h.write8(addr + static_cast<uint32_t>(s.size()), 0);
}
std::string get(HwHarness& h, uint32_t addr) {
  std::string s;
  for (uint32_t i = 0; i < 256; i++) {
    const uint32_t b = h.read8(addr + i);
    if (!b) break;
    s.push_back(static_cast<char>(b));
  }
  return s;
}

TEST(GameLibStrings, EveryFunctionIsRegisteredAndAccepted) {
  const auto fns = all();
  for (const HwFunction* f : fns) ASSERT_NE(f, nullptr);
  HwHarness h(fns);
  for (const HwFunction* f : fns) EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
}

TEST(GameLibStrings, LengthCountsBytesBeforeTheTerminator) {
  struct Case {
    bool null;
    std::string s;
    uint32_t len;
  } cases[] = {{true, "", 0}, {false, "", 0}, {false, "a", 1}, {false, "hello\xE9", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    HwHarness h(all());
    put(h, kS1, c.s);
    const HwRun run = h.call(kLength, {c.null ? 0u : kS1});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.cpu.gpr[2], c.len);
    if (!c.null) {
      EXPECT_EQ(run.cpu.gpr[4], kS1 + c.len + 1);  // one past the terminator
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
    put(h, kS1, "XXXX");
    put(h, kS2, c.text);
    const HwRun run = h.call(kCopy, {c.dst, c.src});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.cpu.gpr[2], c.result);
    EXPECT_EQ(get(h, kS1), c.expect);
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
    if (c.a) put(h, kS1, c.a);
    if (c.b) put(h, kS2, c.b);
    const HwRun run = h.call(kCompare, {c.a ? kS1 : 0u, c.b ? kS2 : 0u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(static_cast<int32_t>(run.cpu.gpr[2]), c.result);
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
    if (c.a) put(h, kS1, c.a);
    if (c.b) put(h, kS2, c.b);
    const HwRun run = h.call(kBounded, {c.a ? kS1 : 0u, c.b ? kS2 : 0u, c.count});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(static_cast<int32_t>(run.cpu.gpr[2]), c.result);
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
    put(h, kS1, "abc");
    h.write8(kS1 + 4, 0x7E);  // past the terminator: only an append writes here
    put(h, kS2, "def");
    const HwRun run = h.call(kAppend, {c.dst, c.src});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.cpu.gpr[2], c.result);
    EXPECT_EQ(get(h, kS1), c.expect);
    if (c.result == 0) {
      EXPECT_EQ(h.read8(kS1 + 4), 0x7Eu);
    }
  }
}

TEST(GameLibStrings, AppendMeasuresBothStringsInOrderThenScansAgain) {
  HwHarness h({registered("func_80078700")});
  put(h, kS1, "ab");
  put(h, kS2, "cd");
  std::vector<uint32_t> measured;
  // A stub that answers a wrong length shows that the lengths only serve the
  // shared-terminator test: the end is found again by the scan.
  h.stub(kLength, [&](CPUState& cpu) {
    measured.push_back(cpu.gpr[4]);
    cpu.gpr[2] = measured.size() == 1 ? 7u : 1u;
  });
  const HwRun run = h.call(kAppend, {kS1, kS2});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(measured.size(), 2u);
  EXPECT_EQ(measured[0], kS1);
  EXPECT_EQ(measured[1], kS2);
  EXPECT_EQ(run.calls[0].ra, 0x80078730u);
  EXPECT_EQ(run.calls[1].ra, 0x8007873Cu);
  EXPECT_EQ(run.cpu.gpr[2], kS1);
  EXPECT_EQ(get(h, kS1), "abcd");
  // The frame: s0, s1, s2 and ra in their slots 32 bytes below the caller's sp.
  EXPECT_EQ(h.read32(HwHarness::kStackTop - 32 + 28), HwHarness::kSentinel);
}

TEST(GameLibStrings, EveryRoutineSurvivesARestartAtEverySafePoint) {
  struct Case {
    uint32_t entry;
    std::vector<uint32_t> args;
  } cases[] = {{kAppend, {kS1, kS2}}, {kCompare, {kS1, kS2}}, {kCopy, {0x80120000u, kS2}}, {kLength, {kS1}},
               {kBounded, {kS1, kS2, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    HwHarness h(all());
    put(h, kS1, "alpha");
    put(h, kS2, "alpine");
    const auto report = c.args.size() == 1   ? h.call_restarting(c.entry, {c.args[0]})
                        : c.args.size() == 2 ? h.call_restarting(c.entry, {c.args[0], c.args[1]})
                                             : h.call_restarting(c.entry, {c.args[0], c.args[1], c.args[2]});
    EXPECT_GE(report.restarts, 3u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace strings_test
