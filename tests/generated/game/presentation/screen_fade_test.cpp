// The screen fade: start values, the progress and colour over whole fades in
// both directions, the end phases, the style routines' rectangles and their
// turning off, the display flag over a fade, reset and the getters.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace screen_fade_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBufferRecord = 0x80110000u, kTable = 0x80120000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/presentation/screen_fade"); }

using Rect = std::array<uint32_t, 9>;  // entry, left, top, right, bottom, red, green, blue, flags

struct Rig {
  HwHarness h{all()};
  std::vector<Rect> rects;
  Rig() {
    h.write32(kScreenFadeStyles, kDrawBlackFade);
    h.write32(kScreenFadeStyles + 4, kDrawWhiteFade);
    h.write32(kCurrentBufferRecord, kBufferRecord);
    h.write32(kBufferRecord + 4, kTable);
    h.write16(kScreenHeight, 240);
    h.stub(kClearDisplayFlag, [this](CPUState&) { h.write16(kDisplayFlag, 0); });
    h.stub(kDrawTile, [this](CPUState& c) {
      Rect r{};
      for (int i = 0; i < 4; i++) r[i] = c.gpr[a0 + i];
      for (int i = 0; i < 5; i++) r[4 + i] = h.read32(c.gpr[sp] + 16 + 4 * i);
      rects.push_back(r);
    });
  }
  std::array<uint32_t, 3> colour() {
    return {h.read8(kScreenFadeRecord + 24), h.read8(kScreenFadeRecord + 25), h.read8(kScreenFadeRecord + 26)};
  }
  uint32_t field(uint32_t offset) { return h.read16(kScreenFadeRecord + offset); }
  uint32_t flag() { return h.read16(kDisplayFlag); }
};

TEST(GameScreenFade, StartSetsEveryFieldByDirection) {
  struct Case {
    uint32_t direction, style, speed;
    uint32_t want_speed, start, end, display;
  } cases[] = {
      {0, 0, 0, 4096, 255, 0, 0},      {0, 1, 512, 512, 255, 0, 1},          {1, 0, 0x10000, 4096, 0, 255, 1},
      {1, 1, 100, 100, 0, 255, 1},     {2, 0, 0x1234, 0x1234, 0, 255, 1},   {0x10000, 0x10001, 7, 7, 255, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction << "," << c.style << "," << c.speed);
    Rig g;
    g.h.write16(kScreenFadeRecord + 10, 2);
    g.h.write16(kScreenFadeRecord + 28, 999);
    g.h.write16(kScreenFadeRecord + 12, 0xABCD);
    const HwRun run = g.h.call(kStartScreenFade, {c.direction, c.style, c.speed});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(g.field(2), 1u);
    EXPECT_EQ(g.field(4), 1u);
    EXPECT_EQ(g.field(6), c.direction & 0xFFFFu);
    EXPECT_EQ(g.field(8), c.style & 0xFFFFu);
    EXPECT_EQ(g.field(10), 0u);
    EXPECT_EQ(g.field(12), 0xABCDu) << "an unused field";
    EXPECT_EQ(g.field(14), c.display);
    EXPECT_EQ(g.flag(), c.display);
    EXPECT_EQ(g.field(28), 0u);
    EXPECT_EQ(g.field(30), c.want_speed);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(g.h.read8(kScreenFadeRecord + 16 + i), c.start);
      EXPECT_EQ(g.h.read8(kScreenFadeRecord + 20 + i), c.end);
      EXPECT_EQ(g.h.read8(kScreenFadeRecord + 24 + i), c.start);
    }
  }
}

// Whole fades: step results, colour and display value after each update.
TEST(GameScreenFade, FadesRunToTheirEndColourAndEndPhases) {
  struct Case {
    const char* what;
    uint32_t direction, style, speed;
    std::vector<int32_t> active;    // the step's result per update
    std::vector<uint32_t> colour;   // the colour's red (= green = blue) per update
    std::vector<uint32_t> display;  // display value per update
  } cases[] = {
      {"in, quarter steps", 0, 0, 1024, {1, 1, 1, 0}, {191, 127, 63, 0}, {0, 1, 1, 1}},
      {"in, style 1", 0, 1, 2048, {1, 0}, {127, 0}, {1, 1}},
      {"in, speed 0 ends at once", 0, 0, 0, {0}, {0}, {0}},
      {"out, quarter steps", 1, 0, 1024, {1, 1, 1, 1, 1, 0}, {63, 127, 191, 255, 255, 255}, {1, 1, 1, 1, 1, 1}},
      {"out, speed 0", 1, 0, 0, {1, 1, 0}, {255, 255, 255}, {1, 1, 1}},
      {"out, progress past 32767 reads negative", 1, 0, 0x9000, {1, 1, 1, 0}, {7, 255, 255, 255}, {1, 1, 1, 1}},
      {"direction 2 runs as a fade out", 2, 0, 3000, {1, 1, 1, 0}, {186, 255, 255, 255}, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    ASSERT_TRUE(g.h.call(kStartScreenFade, {c.direction, c.style, c.speed}).completed);
    for (size_t n = 0; n < c.active.size(); n++) {
      SCOPED_TRACE(n + 1);
      const HwRun run = g.h.call(kStepScreenFade);
      ASSERT_TRUE(run.completed);
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      EXPECT_EQ(static_cast<int32_t>(run.reg(v0)), c.active[n]);
      EXPECT_EQ(g.colour(), (std::array<uint32_t, 3>{c.colour[n], c.colour[n], c.colour[n]}));
      EXPECT_EQ(g.field(14), c.display[n]);
    }
    // Off: a further step updates nothing.
    const auto before = g.colour();
    const uint32_t phase = g.field(10);
    const HwRun run = g.h.call(kStepScreenFade);
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(g.colour(), before);
    EXPECT_EQ(g.field(10), phase);
  }
}

// The per-frame pair over a whole fade: the rectangles drawn and the display
// flag after each draw.
TEST(GameScreenFade, DrawingFollowsTheStyleAndTurnsOff) {
  struct Case {
    const char* what;
    uint32_t direction, style, speed;
    int height;
    uint32_t frames;
    uint32_t drawn;          // rectangles over the frames
    uint32_t flags, bottom;  // of the rectangles
    uint32_t last_red;       // colour of the last rectangle
    uint32_t final_flag;     // the display flag after the last frame
  } cases[] = {
      {"black in", 0, 0, 2048, 240, 5, 2, 0x2040, 240, 0, 1},
      {"black in, 480 lines", 0, 0, 2048, 480, 5, 2, 0x2040, 480, 0, 1},
      {"black out leaves it dark", 1, 0, 4096, 240, 6, 3, 0x2040, 240, 255, 0},
      {"black out, direction 2 stays visible", 2, 0, 4096, 240, 6, 3, 0x2040, 240, 255, 1},
      {"white in", 0, 1, 4096, 480, 4, 1, 0x2020, 240, 0, 1},
      {"white out is held", 1, 1, 4096, 240, 8, 8, 0x2020, 240, 255, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.h.write16(kScreenHeight, static_cast<uint32_t>(c.height));
    ASSERT_TRUE(g.h.call(kResetScreenFade, {0x10007u}).completed);
    ASSERT_TRUE(g.h.call(kStartScreenFade, {c.direction, c.style, c.speed}).completed);
    for (uint32_t n = 0; n < c.frames; n++) {
      ASSERT_TRUE(g.h.call(kStepScreenFade).completed);
      const HwRun run = g.h.call(kDrawScreenFade);
      ASSERT_TRUE(run.completed);
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    }
    ASSERT_EQ(g.rects.size(), c.drawn);
    for (const Rect& r : g.rects) {
      EXPECT_EQ(r[0], kTable + 4 * 7) << "the reset's depth, low 16 bits";
      EXPECT_EQ(r[1], 0u);
      EXPECT_EQ(r[2], 0u);
      EXPECT_EQ(r[3], 320u);
      EXPECT_EQ(r[4], c.bottom);
      EXPECT_EQ(r[8], c.flags);
      EXPECT_EQ(r[5], r[6]);
      EXPECT_EQ(r[5], r[7]);
    }
    EXPECT_EQ(g.rects.back()[5], c.last_red);
    EXPECT_EQ(g.flag(), c.final_flag);
  }
}

TEST(GameScreenFade, DrawPassesArgumentsThroughAndWritesTheFlagWhenOff) {
  Rig g;
  // Draw off: nothing called, the display value still goes to the flag.
  g.h.write16(kScreenFadeRecord + 4, 0);
  g.h.write16(kScreenFadeRecord + 14, 1);
  g.h.write16(kDisplayFlag, 0);
  HwRun run = g.h.call(kDrawScreenFade);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(g.flag(), 1u);
  // Draw on: the style's routine gets this function's argument registers, and
  // a display value it changes is the one written.
  g.h.write32(kScreenFadeStyles + 8, 0x80140000u);
  g.h.write16(kScreenFadeRecord + 4, 1);
  g.h.write16(kScreenFadeRecord + 8, 2);
  g.h.stub(0x80140000u, [&](CPUState&) { g.h.write16(kScreenFadeRecord + 14, 5); });
  run = g.h.call(kDrawScreenFade, {11, 22, 33, 44});
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, 0x80140000u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(run.calls[0].a[i], 11u * (i + 1));
  EXPECT_EQ(g.flag(), 5u);
  const auto report = g.h.call_restarting(kDrawScreenFade, {11, 22, 33, 44});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameScreenFade, ResetKeepsTheFadeSettingsAndDarkensTheDisplay) {
  Rig g;
  ASSERT_TRUE(g.h.call(kStartScreenFade, {1, 1, 1000}).completed);
  ASSERT_TRUE(g.h.call(kStepScreenFade).completed);
  const auto colour = g.colour();
  const HwRun run = g.h.call(kResetScreenFade, {0xFFFF0003u});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kClearDisplayFlag);
  EXPECT_EQ(g.field(0), 3u);
  EXPECT_EQ(g.field(2), 0u);
  EXPECT_EQ(g.field(4), 0u);
  EXPECT_EQ(g.field(14), 0u);
  EXPECT_EQ(g.flag(), 0u);
  EXPECT_EQ(g.field(6), 1u);
  EXPECT_EQ(g.field(8), 1u);
  EXPECT_EQ(g.field(28), 1000u);
  EXPECT_EQ(g.field(30), 1000u);
  EXPECT_EQ(g.colour(), colour);
  EXPECT_TRUE(g.h.call(kDrawScreenFade).calls.empty());
  const auto report = g.h.call_restarting(kResetScreenFade, {3});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  const auto step = g.h.call_restarting(kStepScreenFade);
  EXPECT_TRUE(step.differences.empty()) << step.differences[0];
}

TEST(GameScreenFade, GettersSignExtend) {
  struct Case {
    uint32_t entry, offset;
  } cases[] = {{kScreenFadeActive, 2}, {kScreenFadeStyle, 8}, {kScreenFadeDirection, 6}};
  for (const Case& c : cases) {
    for (uint32_t v : {0u, 1u, 0x7FFFu, 0xFFFFu, 0x8000u}) {
      SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << v);
      Rig g;
      g.h.write16(kScreenFadeRecord + c.offset, v);
      const HwRun run = g.h.call(c.entry);
      ASSERT_TRUE(run.completed);
      EXPECT_EQ(run.reg(v0), static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))));
    }
  }
  Rig g;
  g.h.write16(kScreenFadeRecord + 2, 0xFFFF);
  g.h.write16(kScreenFadeRecord + 10, 2);
  EXPECT_EQ(g.h.call(kStepScreenFade).reg(v0), 0u) << "the update of end phase 2 ends the fade";
}

}  // namespace screen_fade_test
