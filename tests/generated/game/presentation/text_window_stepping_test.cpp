// Text window stepping: typing by period and all at once, waits, finish-now,
// centring, full pages and scrolling, starting texts, stepping and drawing
// all windows with blinking, and the one-shot text.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace text_window_stepping_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::hw_function;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPool = 0x80100000u, kCellTable = 0x80101000u, kBank = 0x80110000u, kText = 0x80111000u;

// The step, start, continue and show-now routines with the real clear; the
// routines of the step and draw of all windows and the one-shot text are
// tested each on its own, their callees stubbed.
std::vector<const HwFunction*> stepping() {
  return {hw_function("func_80018A94"), hw_function("func_800192F4"), hw_function("func_800193C0"),
          hw_function("func_800194B4"), hw_function("func_80019190")};
}

uint32_t window(uint32_t n) { return kPool + 92 * n; }

struct Rig {
  HwHarness h;
  std::deque<uint32_t> typed;  // results the typing step gives, in turn (3 when none is left)
  uint32_t type_calls = 0;
  explicit Rig(std::vector<const HwFunction*> fns = stepping()) : h(std::move(fns)) {
    h.write32(kTextWindows, kPool);
    h.write32(kGlyphCells, kCellTable);
    h.write16(kTextWindowCount, 3);
    h.write16(kGlyphCellWidth, 10);
    for (uint32_t n = 0; n < 3; n++) {
      const uint32_t w = window(n);
      for (uint32_t i = 0; i < 92; i++) h.write8(w + i, 0);
      h.write8(w + 4, 4);
      h.write8(w + 5, 2);
      h.write16(w + 18, 8 * n);
      h.write16(w + 16, 8 * n);
      h.write32(w + 44, kText);
    }
    h.write8(kText, 0x41);
    h.stub(kTypeText, [this](CPUState& c) {
      type_calls++;
      uint32_t v = 3;
      if (!typed.empty()) {
        v = typed.front();
        typed.pop_front();
      }
      c.gpr[v0] = 0xABCD0000u | v;  // only the low byte is the state
    });
    h.stub(kScrollTextWindow, 0);
    h.stub(kDrawTextWindow, 0);
    h.stub(kBankTextAddress,
           [this](CPUState& c) { c.gpr[v0] = c.gpr[a1] + h.read16(c.gpr[a1] + 4 + 2 * (c.gpr[a0] & 0xFFFFu)); });
  }
  uint32_t state(uint32_t n) { return h.read8(window(n) + 7); }
  HwRun step(uint32_t n) {
    const HwRun run = h.call(kStepTextWindow, {n});
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    return run;
  }
};

TEST(GameTextWindowStepping, TypingFollowsThePeriod) {
  struct Case {
    uint32_t period, accumulator;
    std::vector<uint32_t> per_frame;  // typing steps in frames 1, 2, ...
    uint32_t final_accumulator;
  } cases[] = {
      {0, 0, {0, 1, 0, 1, 0, 1}, 0},      // 16: every second frame
      {8, 0, {1, 1, 1}, 0},
      {4, 0, {2, 2, 2}, 0},
      {12, 0, {0, 1, 1, 0, 1}, 4},        // the remainder carries over
      {16, 15, {1, 0, 1}, 7},
      {0x10000, 0, {0, 1}, 0},            // only the low 16 bits: 0 stands for 16
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    Rig g;
    g.h.write16(window(1) + 28, c.period);
    g.h.write16(window(1) + 30, c.accumulator);
    g.h.write8(window(1) + 7, 3);
    for (size_t f = 0; f < c.per_frame.size(); f++) {
      SCOPED_TRACE(f + 1);
      const uint32_t before = g.type_calls;
      const HwRun run = g.step(1);
      EXPECT_EQ(g.type_calls - before, c.per_frame[f]);
      for (const auto& call : run.calls)
        if (call.target == kTypeText) {
          EXPECT_EQ(call.a[0], window(1));
        }
    }
    EXPECT_EQ(g.h.read16(window(1) + 30), c.final_accumulator);
    EXPECT_EQ(g.state(1), 3u);
  }
}

TEST(GameTextWindowStepping, PeriodTypingStopsAtTheEndOfTextAndOnANewState) {
  Rig g;
  g.h.write16(window(0) + 28, 4);
  g.h.write8(window(0) + 7, 3);
  g.typed = {4};
  g.step(0);
  EXPECT_EQ(g.type_calls, 1u) << "a full page ends the frame's typing";
  EXPECT_EQ(g.state(0), 4u);
  EXPECT_EQ(g.h.read16(window(0) + 30), 0u) << "the accumulator is spent all the same";
  g.h.write8(window(0) + 7, 3);
  g.h.write8(kText, 0xFF);
  g.step(0);
  EXPECT_EQ(g.type_calls, 1u) << "nothing typed at the end mark";
  EXPECT_EQ(g.state(0), 3u);
}

TEST(GameTextWindowStepping, WaitsCountDownBeforeAnything) {
  Rig g;
  g.h.write16(window(2) + 26, 3);
  g.h.write16(window(2) + 28, 8);
  g.h.write8(window(2) + 7, 3);
  for (uint32_t i = 0; i < 3; i++) {
    g.step(2);
    EXPECT_EQ(g.h.read16(window(2) + 26), 2 - i);
    EXPECT_EQ(g.h.read16(window(2) + 30), 0u);
  }
  EXPECT_EQ(g.type_calls, 0u);
  g.step(2);
  EXPECT_EQ(g.type_calls, 1u);
}

TEST(GameTextWindowStepping, AllAtOnceFinishNowAndCentring) {
  struct Case {
    const char* what;
    uint32_t finish, attributes;
    std::vector<uint32_t> results;
    uint32_t want_state, want_finish, want_x;
  } cases[] = {
      {"finish-now fills the page", 2, 0, {3, 3, 4}, 4, 0, 0x1234},
      {"a scroll keeps the request", 1, 0, {3, 5}, 5, 1, 0x1234},
      {"the attribute, text ends", 0, 0x2, {1}, 1, 0, 0x1234},
      {"centred", 1, 0x10, {4}, 4, 0, 7 + 100},
      {"centred, glyphs apart", 1, 0x90, {4}, 4, 0, 7 + 94},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    const uint32_t w = window(1);
    g.h.write8(w + 7, 3);
    g.h.write8(w + 24, c.finish);
    g.h.write16(w + 50, c.attributes);
    g.h.write16(w + 10, 12);
    g.h.write16(w + 54, 7);
    g.h.write16(w + 0, 0x1234);
    g.h.write16(w + 28, 16);
    g.typed.assign(c.results.begin(), c.results.end());
    g.step(1);
    EXPECT_EQ(g.type_calls, c.results.size());
    EXPECT_EQ(g.state(1), c.want_state);
    EXPECT_EQ(g.h.read8(w + 24), c.want_finish);
    EXPECT_EQ(g.h.read16(w + 0), c.want_x);
    EXPECT_EQ(g.h.read16(w + 30), 0u) << "the all-at-once path leaves the accumulator";
  }
  // A line wider than the screen centres to the left of the base.
  Rig g;
  const uint32_t w = window(0);
  g.h.write8(w + 7, 3);
  g.h.write16(w + 50, 0x12);
  g.h.write16(w + 10, 33);
  g.h.write16(w + 54, 100);
  g.typed = {1};
  g.step(0);
  EXPECT_EQ(g.h.read16(w + 0), 100u - 5u) << "(320 - 330) / 2 toward zero";
}

TEST(GameTextWindowStepping, FullPagesScrollingAndOtherStates) {
  struct Case {
    const char* what;
    uint32_t state, attributes, line_y;
    uint32_t want_state;
    bool cleared, scrolled;
  } cases[] = {
      {"full page waits", 4, 0x0, 13, 4, false, false},
      {"full page continues cleared", 4, 0x8, 13, 3, true, false},
      {"full page continues scrolling", 4, 0x9, 13, 5, false, false},
      {"scrolling", 5, 0x0, 13, 5, false, true},
      {"idle", 1, 0xB, 13, 1, false, false},
      {"free", 0, 0xB, 13, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    const uint32_t w = window(2);
    g.h.write8(w + 7, c.state);
    g.h.write16(w + 50, c.attributes);
    g.h.write16(w + 14, c.line_y);
    g.h.write8(w + 21, 6);
    g.h.write16(w + 16, 20);
    g.h.write8(w + 24, 1);
    const HwRun run = g.step(2);
    EXPECT_EQ(g.type_calls, 0u);
    EXPECT_EQ(g.state(2), c.want_state);
    EXPECT_EQ(g.h.read16(w + 16), c.cleared ? 16u : 20u);
    EXPECT_EQ(g.h.read8(w + 21), c.want_state == 5 && !c.scrolled ? 0u : c.cleared ? 0u : 6u);
    size_t scrolls = 0;
    for (const auto& call : run.calls) scrolls += call.target == kScrollTextWindow && call.a[0] == w;
    EXPECT_EQ(scrolls, c.scrolled ? 1u : 0u);
  }
  Rig g;
  g.h.write8(window(1) + 7, 3);
  g.h.write16(window(1) + 28, 8);
  const auto report = g.h.call_restarting(kStepTextWindow, {1});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameTextWindowStepping, StartingATextOnAnIdleWindow) {
  struct Case {
    const char* what;
    uint32_t state, attributes, line_y, number;
    uint32_t want_state;
    bool started, cleared;
  } cases[] = {
      {"plain", 1, 0, 13, 2, 3, true, true},
      {"number equal to the count", 1, 0, 0, 5, 3, true, true},
      {"number past the count", 1, 0, 0, 6, 1, false, false},
      {"kept text scrolls up", 1, 1, 13, 0, 5, true, false},
      {"kept, nothing shown", 1, 1, 0, 0, 3, true, false},
      {"typing window", 3, 0, 0, 0, 3, false, false},
      {"free window", 0, 0, 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.h.write16(kBank + 2, 5);
    for (uint32_t i = 0; i < 7; i++) g.h.write16(kBank + 4 + 2 * i, 0x100 + 0x10 * i);
    const uint32_t w = window(1);
    g.h.write8(w + 7, c.state);
    g.h.write16(w + 50, c.attributes);
    g.h.write16(w + 14, c.line_y);
    g.h.write8(w + 21, 4);
    g.h.write8(w + 22, 9);
    g.h.write16(w + 16, 12);
    const HwRun run = g.h.call(kStartBankText, {0x10001u, kBank, 0x10000u | c.number});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(g.state(1), c.want_state);
    EXPECT_EQ(g.h.read32(w + 44), c.started ? kBank + 0x100 + 0x10 * c.number : kText);
    EXPECT_EQ(g.h.read8(w + 22), c.started ? 0u : 9u);
    EXPECT_EQ(g.h.read16(w + 16), c.cleared ? 8u : 12u);
    EXPECT_EQ(g.h.read8(w + 21), c.want_state == 5 || c.cleared ? 0u : 4u);
  }
  Rig g;
  g.h.write16(kBank + 2, 5);
  g.h.write8(window(0) + 7, 1);
  const auto report = g.h.call_restarting(kStartBankText, {0, kBank, 2});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  const auto shown = g.h.call_restarting(kShowTextWindowNow, {0, kBank, 2});
  EXPECT_TRUE(shown.differences.empty()) << shown.differences[0];
}

TEST(GameTextWindowStepping, ShowNowClearsStepsAndDraws) {
  for (uint32_t number : {4u, 5u}) {
    SCOPED_TRACE(number);
    Rig g;
    g.h.write16(kBank + 2, 5);
    const uint32_t w = window(2);
    g.h.write8(w + 7, 1);
    g.h.write16(w + 50, 0x2);
    g.h.write16(w + 16, 21);
    g.typed = {1};
    const HwRun run = g.h.call(kShowTextWindowNow, {2, kBank, number});
    ASSERT_TRUE(run.completed);
    const bool shown = number < 5;
    EXPECT_EQ(g.type_calls, shown ? 1u : 0u);
    EXPECT_EQ(g.state(2), 1u) << "typed to its end, or never started";
    EXPECT_EQ(g.h.read16(w + 16), shown ? 16u : 21u);
    EXPECT_EQ(g.h.read32(w + 44), kText) << "the text pointer is not changed";
    size_t draws = 0;
    for (const auto& call : run.calls) draws += call.target == kDrawTextWindow && call.a[0] == w;
    EXPECT_EQ(draws, shown ? 1u : 0u);
  }
}

TEST(GameTextWindowStepping, StepAllStepsEveryWindowInUse) {
  Rig g({hw_function("func_80018B30"), hw_function("func_80018B34")});
  const uint32_t states[] = {3, 0, 1};
  for (uint32_t n = 0; n < 3; n++) g.h.write8(window(n) + 7, states[n]);
  g.h.stub(kStepTextWindow, 0);
  const HwRun run = g.h.call(kStepTextWindows);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  std::vector<uint32_t> stepped;
  for (const auto& call : run.calls) stepped.push_back(call.a[0]);
  EXPECT_EQ(stepped, (std::vector<uint32_t>{0, 2}));
  g.h.write16(kTextWindowCount, 0);
  EXPECT_TRUE(g.h.call(kStepTextWindows).calls.empty());
  g.h.write16(kTextWindowCount, 3);
  const auto report = g.h.call_restarting(kStepTextWindows);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameTextWindowStepping, DrawAllBlinks) {
  struct Case {
    uint32_t shown, hidden;
    std::vector<int> drawn;  // per frame
  } cases[] = {
      {0, 0, {1, 1, 1, 1}},
      {2, 1, {1, 0, 0, 1, 1, 0, 0, 1}},  // counter 1, 2, 3 -> 0, 1, ...: 2 of every 4 frames
      {1, 0, {0, 1, 0, 1}},
      {0, 2, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shown << "/" << c.hidden);
    Rig g({hw_function("func_80018BA8"), hw_function("func_80018BAC")});
    g.h.write8(window(0) + 7, 0);
    g.h.write8(window(2) + 7, 0);
    g.h.write8(window(1) + 7, 3);
    g.h.write8(window(1) + 35, c.shown);
    g.h.write8(window(1) + 36, c.hidden);
    g.h.stub(kDrawTextWindow, 0);
    for (size_t f = 0; f < c.drawn.size(); f++) {
      const HwRun run = g.h.call(kDrawTextWindows);
      ASSERT_TRUE(run.completed);
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      ASSERT_EQ(run.calls.size(), static_cast<size_t>(c.drawn[f])) << "frame " << f + 1;
      if (c.drawn[f]) {
        EXPECT_EQ(run.calls[0].a[0], window(1));
      }
    }
    const auto report = g.h.call_restarting(kDrawTextWindows);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(GameTextWindowStepping, OneShotTextInWindowZero) {
  Rig g({hw_function("func_8001A2BC")});
  for (uint32_t t : {kResetTextWindows, kOpenTextWindow, kStartBankText, kStepTextWindow, kDrawTextWindow})
    g.h.stub(t, 0);
  std::vector<uint32_t> open_stack;
  g.h.stub(kOpenTextWindow, [&](CPUState& c) {
    for (uint32_t i = 0; i < 5; i++) open_stack.push_back(g.h.read32(c.gpr[sp] + 16 + 4 * i));
  });
  const HwRun run = g.h.call(kShowOneShotText, {kBank, 0x10007, 0x10010, 0x200A8},
                             {0x10020, 0x10003, 0x10001, kDisplayContext, 0x10009});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  std::vector<uint32_t> order;
  for (const auto& call : run.calls) order.push_back(call.target);
  EXPECT_EQ(order, (std::vector<uint32_t>{kResetTextWindows, kOpenTextWindow, kStartBankText, kStepTextWindow,
                                          kDrawTextWindow, kResetTextWindows}));
  ASSERT_EQ(run.calls.size(), 6u);
  EXPECT_EQ(run.calls[1].a[0], 0u);
  EXPECT_EQ(run.calls[1].a[1], 0x10u);
  EXPECT_EQ(run.calls[1].a[2], 0xA8u);
  EXPECT_EQ(run.calls[1].a[3], 0x20u);
  EXPECT_EQ(open_stack, (std::vector<uint32_t>{3, 1, 2, kDisplayContext, 9}));
  EXPECT_EQ(run.calls[2].a[0], 0u);
  EXPECT_EQ(run.calls[2].a[1], kBank);
  EXPECT_EQ(run.calls[2].a[2], 7u);
  EXPECT_EQ(run.calls[3].a[0], 0u);
  EXPECT_EQ(run.calls[4].a[0], kPool);
  const auto report = g.h.call_restarting(kShowOneShotText, {kBank, 7, 16, 168}, {32, 3, 1, kDisplayContext, 9});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace text_window_stepping_test
