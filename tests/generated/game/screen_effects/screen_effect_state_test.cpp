// The screen-effect state: the set-up's pixel block, upload and wait, the
// copy setters' defaults and truncation, the fade start, the fade query and
// the per-frame fade step through rising, held, falling and wrapped levels.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace screen_effect_state_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/screen_effects/screen_effect_state"); }

int32_t level(HwHarness& h) { return static_cast<int16_t>(h.read16(kColourFadeLevel)); }

uint32_t query(HwHarness& h) {
  const HwRun run = h.call(kColourFadeRunning);
  EXPECT_TRUE(run.completed);
  return run.reg(v0);
}

// The copy parameters the mode setter puts back: the default entry, the
// whole 320x240 screen, untinted.
void expect_default_copy(HwHarness& h) {
  EXPECT_EQ(h.read32(kScreenCopyEntry), 0u);
  EXPECT_EQ(h.read16(kScreenCopyX), 0u);
  EXPECT_EQ(h.read16(kScreenCopyY), 0u);
  EXPECT_EQ(h.read16(kScreenCopyWidth), 320u);
  EXPECT_EQ(h.read16(kScreenCopyHeight), 240u);
  EXPECT_EQ(h.read8(kScreenCopyRed), 128u);
  EXPECT_EQ(h.read8(kScreenCopyGreen), 128u);
  EXPECT_EQ(h.read8(kScreenCopyBlue), 128u);
}

void step(HwHarness& h) {
  const HwRun run = h.call(kStepColourFade);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.calls.empty());
}

TEST(ScreenEffectState, SetUpUploadsTheBlockWaitsAndResetsTheCopyAndTheFadeIndexOnly) {
  struct Case {
    uint32_t x, y;
  } cases[] = {{0, 240}, {0x10020, 0xFFFF01E0u}};  // only the low halves are stored
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    HwHarness h(all());
    std::vector<uint32_t> block, rect;
    std::vector<uint32_t> order;
    h.stub(kLoadImage, [&](CPUState& cpu) {
      order.push_back(kLoadImage);
      for (uint32_t i = 0; i < 4; i++) rect.push_back(h.read16(cpu.gpr[a0] + 2 * i));
      for (uint32_t i = 0; i < 256; i++) block.push_back(h.read16(cpu.gpr[a1] + 2 * i));
    });
    h.stub(kDrawSync, [&](CPUState& cpu) {
      order.push_back(kDrawSync);
      EXPECT_EQ(cpu.gpr[a0], 0u);
    });
    // Left behind by an earlier screen: copy parameters, a running fade.
    h.write16(kScreenCopyMode, 2);
    h.write32(kScreenCopyEntry, 0x80123456u);
    h.write16(kScreenCopyWidth, 77);
    h.write8(kScreenCopyGreen, 3);
    h.write16(kColourFadeEntry, 9);
    h.write16(kColourFadeStep, 0xFF00u);
    h.write16(kColourFadeLevel, 1234);
    h.write16(kColourFadeRed, 55);
    h.write16(kColourFadeGrey, 66);
    const HwRun run = h.call(kSetUpScreenEffects, {c.x, c.y});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
    ASSERT_EQ(order, (std::vector<uint32_t>{kLoadImage, kDrawSync}));
    // The upload, the wait, then the mode setter and its own call of the parameter setter.
    ASSERT_EQ(run.calls.size(), 4u);
    EXPECT_EQ(run.calls[0].a[0], HwHarness::kStackTop - 544 + 528);
    EXPECT_EQ(run.calls[0].a[1], HwHarness::kStackTop - 544 + 16);
    EXPECT_EQ(run.calls[2].target, kSetScreenCopyMode);
    EXPECT_EQ(run.calls[2].a[0], 0u);
    EXPECT_EQ(run.calls[3].target, kSetScreenCopyParameters);
    EXPECT_EQ(rect, (std::vector<uint32_t>{c.x & 0xFFFF, c.y & 0xFFFF, 16, 16}));
    ASSERT_EQ(block.size(), 256u);
    for (uint32_t i = 0; i < 256; i++) {
      const uint32_t want = i < 224 ? 0u : i == 224 ? 0u : i < 240 ? 0xFFFFu : 0x8000u;
      ASSERT_EQ(block[i], want) << "pixel " << i;
    }
    EXPECT_EQ(h.read16(kEffectBlockX), c.x & 0xFFFF);
    EXPECT_EQ(h.read16(kEffectBlockY), c.y & 0xFFFF);
    EXPECT_EQ(h.read16(kScreenCopyMode), 0u);
    expect_default_copy(h);
    EXPECT_EQ(h.read16(kColourFadeEntry), 0u);
    EXPECT_EQ(h.read16(kColourFadeStep), 0xFF00u);
    EXPECT_EQ(h.read16(kColourFadeLevel), 1234u);
    EXPECT_EQ(h.read16(kColourFadeRed), 55u);
    EXPECT_EQ(h.read16(kColourFadeGrey), 66u);
    // The last falling fade's state answers the query after the set-up.
    EXPECT_EQ(query(h), 1u);
  }
}

TEST(ScreenEffectState, SetUpSurvivesRestarts) {
  HwHarness h(all());
  h.stub(kLoadImage, 0);
  h.stub(kDrawSync, 0);
  const auto report = h.call_restarting(kSetUpScreenEffects, {0, 240});
  EXPECT_GE(report.restarts, 4u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(ScreenEffectState, ModeSetterRestoresTheDefaultsAndParameterSetterStoresTruncatedValues) {
  HwHarness h(all());
  const HwRun params = h.call(kSetScreenCopyParameters, {0x800B1000u, 0x12345u, 0xFFFFFFF0u, 160},
                              {0x10078u, 0x1FFu, 0x40u, 0x180u});
  ASSERT_TRUE(params.completed);
  EXPECT_TRUE(params.calls.empty());
  EXPECT_EQ(h.read32(kScreenCopyEntry), 0x800B1000u);
  EXPECT_EQ(h.read16(kScreenCopyX), 0x2345u);
  EXPECT_EQ(h.read16(kScreenCopyY), 0xFFF0u);
  EXPECT_EQ(h.read16(kScreenCopyWidth), 160u);
  EXPECT_EQ(h.read16(kScreenCopyHeight), 0x78u);
  EXPECT_EQ(h.read8(kScreenCopyRed), 0xFFu);
  EXPECT_EQ(h.read8(kScreenCopyGreen), 0x40u);
  EXPECT_EQ(h.read8(kScreenCopyBlue), 0x80u);

  const HwRun mode = h.call(kSetScreenCopyMode, {0x30001u});
  ASSERT_TRUE(mode.completed);
  EXPECT_TRUE(mode.kept.empty()) << mode.kept[0];
  // Its one call: the parameter setter with the defaults.
  ASSERT_EQ(mode.calls.size(), 1u);
  EXPECT_EQ(mode.calls[0].target, kSetScreenCopyParameters);
  EXPECT_EQ(mode.calls[0].a[0], 0u);
  EXPECT_EQ(mode.calls[0].a[3], 320u);
  EXPECT_EQ(mode.calls[0].stack[0], 240u);
  EXPECT_EQ(mode.calls[0].stack[3], 128u);
  EXPECT_EQ(h.read16(kScreenCopyMode), 1u);
  expect_default_copy(h);
  const auto report = h.call_restarting(kSetScreenCopyMode, {2});
  EXPECT_GE(report.restarts, 1u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(ScreenEffectState, FadeStartStoresTheFadeAndStartsFallingFadesAtFullStrength) {
  struct Case {
    uint32_t step;
    int32_t start_level;
  } cases[] = {{256, 0}, {0, 0}, {0xFFFFFF00u, 4096}, {0x8000u, 4096}, {0x10005u, 0}, {0xFFFF7FFFu, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    HwHarness h(all());
    h.write16(kColourFadeLevel, 777);
    const HwRun run = h.call(kStartColourFade, {0x1000Cu, c.step, 0xFFFF00FFu, 0x20010u}, {0x12340056u, 0xABCD0011u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read16(kColourFadeEntry), 0xCu);
    EXPECT_EQ(h.read16(kColourFadeStep), c.step & 0xFFFF);
    EXPECT_EQ(level(h), c.start_level);
    EXPECT_EQ(h.read16(kColourFadeRed), 0xFFu);
    EXPECT_EQ(h.read16(kColourFadeGreen), 0x10u);
    EXPECT_EQ(h.read16(kColourFadeBlue), 0x56u);
    EXPECT_EQ(h.read16(kColourFadeGrey), 0x11u);
  }
}

TEST(ScreenEffectState, QueryAnswersByTheStepsDirectionAndIgnoresTheEntryIndex) {
  struct Case {
    uint32_t step, level, entry, result;
  } cases[] = {
      {256, 0, 5, 1},     {256, 4095, 5, 1},  {256, 4096, 5, 0},   {256, 0x8530, 5, 1},  // wrapped: negative
      {0, 0, 0, 1},       {0xFF00, 1, 5, 1},  {0xFF00, 0, 5, 0},   {0xFF00, 0xFF00, 0, 0},
      {0x8000, 4096, 0, 1}, {0x7FFF, 5000, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.step << " " << c.level);
    HwHarness h(all());
    h.write16(kColourFadeStep, c.step);
    h.write16(kColourFadeLevel, c.level);
    h.write16(kColourFadeEntry, c.entry);
    EXPECT_EQ(query(h), c.result);
    EXPECT_EQ(h.read16(kColourFadeLevel), c.level);
  }
}

TEST(ScreenEffectState, FadeStepRunsRisingHeldAndFallingFades) {
  struct Case {
    const char* name;
    uint32_t step;
    std::vector<int32_t> levels;   // after each step
    std::vector<uint32_t> queries;  // after each step
    std::vector<uint32_t> entries;  // the fade index after each step
  };
  std::vector<Case> cases;
  {
    Case c{"rising by 256", 256, {}, {}, {}};
    for (int i = 1; i <= 18; i++) {
      c.levels.push_back(i < 16 ? 256 * i : 4096);
      c.queries.push_back(i < 16 ? 1 : 0);
      c.entries.push_back(7);
    }
    cases.push_back(c);
  }
  {
    Case c{"falling by 256", 0xFF00u, {}, {}, {}};
    for (int i = 1; i <= 18; i++) {
      c.levels.push_back(i <= 16 ? 4096 - 256 * i : 0);
      c.queries.push_back(i < 16 ? 1 : 0);
      c.entries.push_back(i <= 16 ? 7 : 0);
    }
    cases.push_back(c);
  }
  cases.push_back({"step 0", 0, {0, 0, 0}, {1, 1, 1}, {7, 7, 7}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    ASSERT_TRUE(h.call(kStartColourFade, {7, c.step, 1, 2}, {3, 4}).completed);
    for (size_t i = 0; i < c.levels.size(); i++) {
      SCOPED_TRACE(i + 1);
      step(h);
      EXPECT_EQ(level(h), c.levels[i]);
      EXPECT_EQ(query(h), c.queries[i]);
      EXPECT_EQ(h.read16(kColourFadeEntry), c.entries[i]);
    }
  }
}

TEST(ScreenEffectState, FadeStepClampsOnlyAboveFullStrengthAndWrapsAtSixteenBits) {
  struct Case {
    uint32_t step, level_before;
    uint32_t level_after, entry_after;
  } cases[] = {
      {300, 3900, 4096, 7},        // 4200 held at full strength
      {300, 3796, 4096, 7},        // lands exactly on 4096
      {30000, 4096, 0x8530, 7},    // 34096 reads back as -31440: below the limit, not clamped
      {0xFF00, 0x8530, 0, 0},      // a falling fade from a wrapped (negative) level ends
      {0xFF00, 100, 0, 0},         // below 0: level and index cleared
      {0xFF00, 256, 0, 7},         // exactly 0: still on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.step << " from " << c.level_before);
    HwHarness h(all());
    h.write16(kColourFadeStep, c.step);
    h.write16(kColourFadeLevel, c.level_before);
    h.write16(kColourFadeEntry, 7);
    step(h);
    EXPECT_EQ(h.read16(kColourFadeLevel), c.level_after);
    EXPECT_EQ(h.read16(kColourFadeEntry), c.entry_after);
  }
}

TEST(ScreenEffectState, TheRisingTailTakesTheLevelFromTheUpperHalfOfV0) {
  struct Case {
    uint32_t v0, level_after;
  } cases[] = {{4097u << 16, 4096}, {4096u << 16, 1111}, {0x80000000u, 1111}, {0x7FFF0000u, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v0);
    HwHarness h(all());
    h.write16(kColourFadeLevel, 1111);
    h.cpu().gpr[v0] = c.v0;
    h.cpu().gpr[ra] = HwHarness::kSentinel;
    const HwRun run = h.run_from(kStepRisingColourFade);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read16(kColourFadeLevel), c.level_after);
  }
}

}  // namespace screen_effect_state_test
