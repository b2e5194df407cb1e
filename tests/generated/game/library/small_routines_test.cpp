// The game library's small routines: upper-case conversion and the B0 call
// 0x4E stub, the set-jump and long-jump pair, and the video-mode word.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace small_routines_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kVideoMode = 0x800A5738u;
constexpr uint32_t kJmpBuf = 0x800A4668u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> v;
  for (const char* topic : {"game/library/character_case", "game/library/nonlocal_jump", "game/library/video_mode"})
    for (const HwFunction* f : test_support::hw_part(topic)) v.push_back(f);
  return v;
}

TEST(GameLibSmallRoutines, UpperCaseUsesTheLowBytesClassAndKeepsTheLowByteSigned) {
  struct Case {
    uint32_t ch, result;
  } cases[] = {{0x61, 0x41}, {0x161, 0x41}, {0xE9, 0xFFFFFFE9u}, {0x141, 0x41}, {0x7A, 0x5A}, {0x20, 0x20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ch);
    HwHarness h(all());
    for (uint32_t i = 0; i < 256; i++) h.write8(kGameCharClass + i, i >= 'a' && i <= 'z' ? 0x02 : 0x01);
    const HwRun run = h.call(kToUpper, {c.ch});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
  }
}

TEST(GameLibSmallRoutines, TheB0Stub4EPassesItsArgumentsToTheKernel) {
  HwHarness h(all());
  h.stub(0xB0u, 7);
  const HwRun run = h.call(kB0Call4E, {1, 2, 3, 4});
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].gpr[t1], 0x4Eu);
  EXPECT_EQ(run.calls[0].a[3], 4u);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
  EXPECT_EQ(run.reg(v0), 7u);
}

TEST(GameLibSmallRoutines, SetJumpStoresTheTwelveWordsAndReturnsZero) {
  HwHarness h(all());
  for (uint32_t i = 0; i < 8; i++) h.cpu().gpr[s0 + i] = 0x1000u + i;
  h.cpu().gpr[gp] = 0x800A0000u;
  h.cpu().gpr[fp] = 0x801FFF00u;
  h.cpu().gpr[v0] = 9;
  const HwRun run = h.call(kSetJump, {kJmpBuf});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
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
    h.cpu().gpr[t0] = 0x7777u;  // not in the buffer: kept as it was at the jump
    const HwRun run = h.call(kLongJump, {kJmpBuf, c.result});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(run.reg(sp), c.stack);
    EXPECT_EQ(run.reg(fp), 0x801FFF00u);
    EXPECT_EQ(run.reg(gp), 0x800A0000u);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(run.reg(s0 + i), 0x2000u + i);
    EXPECT_EQ(run.reg(t0), 0x7777u);
  }
}

TEST(GameLibSmallRoutines, TheVideoModeSetterReturnsThePreviousValue) {
  HwHarness h(all());
  h.write32(kVideoMode, 0);
  HwRun run = h.call(kGetVideoMode);
  EXPECT_EQ(run.reg(v0), 0u);  // the image's value before any set
  struct Step {
    uint32_t value, previous;
  } steps[] = {{1, 0}, {0, 1}, {0xFFFFFFFFu, 0}};
  for (const Step& s : steps) {
    run = h.call(kSetVideoMode, {s.value});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), s.previous);
    EXPECT_EQ(h.read32(kVideoMode), s.value);
    EXPECT_EQ(h.call(kGetVideoMode).reg(v0), s.value);
  }
}

}  // namespace small_routines_test
