// The game library's small routines: upper-case conversion and the B0 call
// 0x4E stub, the set-jump and long-jump pair, and the video-mode word.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handwritten/registry.h"
#include "tests/support/hw_harness.h"

namespace small_routines_test {

using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCharClass = 0x8009D289u;
constexpr uint32_t kVideoMode = 0x800A5738u;
constexpr uint32_t kJmpBuf = 0x800A4668u;

const HwFunction* registered(const char* name) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  for (const HwFunction* f : hw_functions_of(parts, count))
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> v;
  for (const char* n : {"func_80079BB0", "func_80079BF0", "func_80085120", "func_8008515C", "func_80085560",
                        "func_80085574"})
    v.push_back(registered(n));
  return v;
}

TEST(GameLibSmallRoutines, EveryFunctionIsRegisteredAndAccepted) {
  const auto fns = all();
  for (const HwFunction* f : fns) ASSERT_NE(f, nullptr);
  HwHarness h(fns);
  for (const HwFunction* f : fns) EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
}

TEST(GameLibSmallRoutines, UpperCaseUsesTheLowBytesClassAndKeepsTheLowByteSigned) {
  struct Case {
    uint32_t ch, result;
  } cases[] = {{0x61, 0x41}, {0x161, 0x41}, {0xE9, 0xFFFFFFE9u}, {0x141, 0x41}, {0x7A, 0x5A}, {0x20, 0x20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ch);
    HwHarness h(all());
    for (uint32_t i = 0; i < 256; i++) h.write8(kCharClass + i, i >= 'a' && i <= 'z' ? 0x02 : 0x01);
    const HwRun run = h.call(0x80079BB0u, {c.ch});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.cpu.gpr[2], c.result);
  }
}

TEST(GameLibSmallRoutines, TheB0Stub4EPassesItsArgumentsToTheKernel) {
  HwHarness h(all());
  h.stub(0xB0u, 7);
  const HwRun run = h.call(0x80079BF0u, {1, 2, 3, 4});
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].gpr[9], 0x4Eu);
  EXPECT_EQ(run.calls[0].a[3], 4u);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
  EXPECT_EQ(run.cpu.gpr[2], 7u);
}

TEST(GameLibSmallRoutines, SetJumpStoresTheTwelveWordsAndReturnsZero) {
  HwHarness h(all());
  for (uint32_t i = 0; i < 8; i++) h.cpu().gpr[16 + i] = 0x1000u + i;
  h.cpu().gpr[28] = 0x800A0000u;
  h.cpu().gpr[30] = 0x801FFF00u;
  h.cpu().gpr[2] = 9;
  const HwRun run = h.call(0x80085120u, {kJmpBuf});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.cpu.gpr[2], 0u);
  EXPECT_EQ(h.read32(kJmpBuf + 0), HwHarness::kSentinel);
  EXPECT_EQ(h.read32(kJmpBuf + 4), HwHarness::kStackTop);
  EXPECT_EQ(h.read32(kJmpBuf + 8), 0x801FFF00u);
  for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(h.read32(kJmpBuf + 12 + 4 * i), 0x1000u + i);
  EXPECT_EQ(h.read32(kJmpBuf + 44), 0x800A0000u);
}

TEST(GameLibSmallRoutines, LongJumpResumesTheBufferWithTheChosenResult) {
  struct Case {
    uint32_t result;
    uint32_t stack;  // the buffer's sp word, which a user may replace
  } cases[] = {{5, HwHarness::kStackTop}, {0, HwHarness::kStackTop}, {1, 0x801F0000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    HwHarness h(all());
    h.write32(kJmpBuf + 0, HwHarness::kSentinel);  // the resumption address
    h.write32(kJmpBuf + 4, c.stack);
    h.write32(kJmpBuf + 8, 0x801FFF00u);
    for (uint32_t i = 0; i < 8; i++) h.write32(kJmpBuf + 12 + 4 * i, 0x2000u + i);
    h.write32(kJmpBuf + 44, 0x800A0000u);
    h.cpu().gpr[8] = 0x7777u;  // t0: not in the buffer, kept as it was at the jump
    const HwRun run = h.call(0x8008515Cu, {kJmpBuf, c.result});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.cpu.gpr[2], c.result);
    EXPECT_EQ(run.cpu.gpr[29], c.stack);
    EXPECT_EQ(run.cpu.gpr[30], 0x801FFF00u);
    EXPECT_EQ(run.cpu.gpr[28], 0x800A0000u);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(run.cpu.gpr[16 + i], 0x2000u + i);
    EXPECT_EQ(run.cpu.gpr[8], 0x7777u);
  }
}

TEST(GameLibSmallRoutines, TheVideoModeSetterReturnsThePreviousValue) {
  HwHarness h(all());
  h.write32(kVideoMode, 0);
  HwRun run = h.call(0x80085574u);
  EXPECT_EQ(run.cpu.gpr[2], 0u);  // the image's value before any set
  struct Step {
    uint32_t value, previous;
  } steps[] = {{1, 0}, {0, 1}, {0xFFFFFFFFu, 0}};
  for (const Step& s : steps) {
    run = h.call(0x80085560u, {s.value});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.cpu.gpr[2], s.previous);
    EXPECT_EQ(h.read32(kVideoMode), s.value);
    EXPECT_EQ(h.call(0x80085574u).cpu.gpr[2], s.value);
  }
}

}  // namespace small_routines_test
