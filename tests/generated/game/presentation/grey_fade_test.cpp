// The grey-level fade: the set-up's stores, whole fades in and out with the
// display flag and the level after each step (signed level tests included),
// the draw and the getter.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace grey_fade_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRecord = 0x80115000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/presentation/grey_fade"); }

struct Rig {
  HwHarness h{all()};
  Rig() {
    h.write32(kGreyFadeRecordPtr, kRecord);
    h.write16(kDisplayFlag, 0x55);
  }
  uint32_t field(uint32_t offset) { return h.read16(kRecord + offset); }
};

TEST(GameGreyFade, SetUpStoresItsArgumentsAndLeavesTheLevel) {
  Rig g;
  for (uint32_t i = 0; i < 20; i += 2) g.h.write16(kRecord + i, 0x7777);
  const HwRun run = g.h.call(kSetUpGreyFade, {0x10001u, 0x20010u, kDisplayContext, 0x30005u}, {0x12342040u});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(g.field(0), 1u);
  EXPECT_EQ(g.field(2), 0u);
  EXPECT_EQ(g.field(4), 0x10u);
  EXPECT_EQ(g.field(6), 0x7777u) << "the level waits for the first step";
  EXPECT_EQ(g.field(8), 5u);
  EXPECT_EQ(g.field(10), 0x7777u);
  EXPECT_EQ(g.h.read32(kRecord + 12), 0x12342040u);
  EXPECT_EQ(g.h.read32(kRecord + 16), kDisplayContext);
}

// Whole fades: per step the result, the level and the display flag.
TEST(GameGreyFade, FadesStepByStep) {
  struct Case {
    const char* what;
    uint32_t mode, step;
    std::vector<uint32_t> result, level, flag;
  } cases[] = {
      {"in", 1, 100, {1, 1, 1, 1, 0}, {255, 255, 155, 55, 0}, {0, 1, 1, 1, 1}},
      {"in, exactly to 0", 1, 255, {1, 1, 0}, {255, 255, 0}, {0, 1, 1}},
      {"in, step 0 holds", 1, 0, {1, 1, 1, 1}, {255, 255, 255, 255}, {0, 1, 1, 1}},
      {"in, a step past the sign", 1, 0x8000, {1, 1, 0}, {255, 255, 0}, {0, 1, 1}},
      {"out", 2, 100, {2, 2, 2, 0}, {0, 100, 200, 255}, {0x55, 0x55, 0x55, 0}},
      {"out, exactly to 255", 2, 255, {2, 0}, {0, 255}, {0x55, 0}},
      {"out, step 0 holds", 2, 0, {2, 2, 2}, {0, 0, 0}, {0x55, 0x55, 0x55}},
      {"out, a negative step falls", 2, 0xFF00, {2, 2, 2}, {0, 0xFF00, 0xFE00}, {0x55, 0x55, 0x55}},
      {"out, a large step", 2, 0x7F00, {2, 0}, {0, 255}, {0x55, 0}},
      {"other modes clear", 7, 100, {0}, {0}, {0x55}},
      {"off", 0, 100, {0}, {0}, {0x55}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.h.write16(kRecord + 6, 0x1234);
    g.h.write16(kRecord + 2, 0);
    ASSERT_TRUE(g.h.call(kSetUpGreyFade, {c.mode, c.step, 0, 0}, {0}).completed);
    for (size_t n = 0; n < c.result.size(); n++) {
      SCOPED_TRACE(n + 1);
      const HwRun run = g.h.call(kStepGreyFade);
      ASSERT_TRUE(run.completed);
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      EXPECT_EQ(run.reg(v0), c.result[n]);
      EXPECT_EQ(g.field(6), c.level[n]);
      EXPECT_EQ(g.h.read16(kDisplayFlag), c.flag[n]);
      EXPECT_EQ(g.field(0), c.result[n]);
    }
    EXPECT_EQ(g.h.call(kGreyFadeMode).reg(v0), c.result.back());
  }
}

TEST(GameGreyFade, StepsSurviveRestarts) {
  for (uint32_t mode : {1u, 2u}) {
    for (uint32_t phase : {0u, 1u, 2u}) {
      SCOPED_TRACE(testing::Message() << mode << "/" << phase);
      Rig g;
      ASSERT_TRUE(g.h.call(kSetUpGreyFade, {mode, 40, 0, 0}, {0}).completed);
      g.h.write16(kRecord + 2, phase);
      g.h.write16(kRecord + 6, 230);
      const auto report = g.h.call_restarting(kStepGreyFade);
      EXPECT_GT(report.restarts, 0u);
      EXPECT_TRUE(report.differences.empty()) << report.differences[0];
    }
  }
}

// The phase pieces the mode steps jump into, each entered on its own with the
// record in a0 as the steps leave it there.
TEST(GameGreyFade, PhasePiecesWorkOnTheRecordInA0) {
  struct Case {
    const char* what;
    uint32_t entry, level, step;
    uint32_t mode, phase, want_level, flag;
  } cases[] = {
      {"fade in shown", kGreyFadeInShown, 255, 10, 1, 2, 255, 1},
      {"fade in falls", kGreyFadeInFall, 100, 30, 1, 0, 70, 0x55},
      {"fade in falls to its end", kGreyFadeInFall, 20, 30, 0, 0, 0, 0x55},
      {"fade out begins", kGreyFadeOutBegin, 77, 10, 2, 1, 0, 0x55},
      {"fade out rises", kGreyFadeOutRise, 100, 30, 2, 0, 130, 0x55},
      {"fade out rises to its end", kGreyFadeOutRise, 240, 30, 0, 0, 255, 0},
      {"fade out's exit", kGreyFadeOutExit, 100, 30, 2, 0, 100, 0x55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.h.write16(kRecord + 0, c.entry == kGreyFadeInShown || c.entry == kGreyFadeInFall ? 1 : 2);
    g.h.write16(kRecord + 2, 0);
    g.h.write16(kRecord + 4, c.step);
    g.h.write16(kRecord + 6, c.level);
    const HwRun run = g.h.call(c.entry, {kRecord});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(g.field(0), c.mode);
    EXPECT_EQ(g.field(2), c.phase);
    EXPECT_EQ(g.field(6), c.want_level);
    EXPECT_EQ(g.h.read16(kDisplayFlag), c.flag);
  }
}

TEST(GameGreyFade, DrawIsAGreyTileAtTheRecordsDepth) {
  constexpr uint32_t kContext = 0x80116000u, kBuffer = 0x80117000u, kTable = 0x80118000u;
  struct Case {
    uint32_t mode, level, flags;
    bool drawn;
  } cases[] = {{0, 100, 0x2040, false}, {1, 0x1C8, 0x12342040u, true}, {2, 0, 0x2020, true}, {9, 255, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Rig g;
    g.h.write32(kContext + 40, kBuffer);
    g.h.write32(kBuffer + 4, kTable);
    g.h.write16(kRecord + 0, c.mode);
    g.h.write16(kRecord + 6, c.level);
    g.h.write16(kRecord + 8, 9);
    g.h.write32(kRecord + 12, c.flags);
    g.h.write32(kRecord + 16, kContext);
    uint32_t flags_arg = 0;
    g.h.stub(kDrawTile, [&](CPUState& cpu) { flags_arg = g.h.read32(cpu.gpr[sp] + 32); });
    const HwRun run = g.h.call(kDrawGreyFade, {0xDEAD, kRecord});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    const auto& call = run.calls[0];
    EXPECT_EQ(call.a[0], kTable + 4 * 9);
    EXPECT_EQ(call.a[1], 0u);
    EXPECT_EQ(call.a[2], 0u);
    EXPECT_EQ(call.a[3], 320u);
    EXPECT_EQ(call.stack[0], 240u);
    for (int i = 1; i < 4; i++) EXPECT_EQ(call.stack[i], c.level & 0xFFu) << "the level's low byte";
    EXPECT_EQ(flags_arg, c.flags & 0xFFFFu);
  }
}

}  // namespace grey_fade_test
