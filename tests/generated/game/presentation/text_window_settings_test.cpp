// The text windows' setters and queries: each setter's field and width, the
// fade bits' replacement, the finish-now count by state and the state query
// that tells an idle window still showing text.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace text_window_settings_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPool = 0x80100000u;
constexpr uint32_t kWindow1 = kPool + 92;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/presentation/text_window_settings"); }

struct Rig {
  HwHarness h{all()};
  Rig() {
    h.write32(kTextWindows, kPool);
    for (uint32_t i = 0; i < 3 * 92; i++) h.write8(kPool + i, 0x5A);
  }
  // Every byte of windows 0 to 2 other than [offset, offset + width) of window 1 still 0x5A.
  void untouched_but(uint32_t offset, uint32_t width) {
    for (uint32_t i = 0; i < 3 * 92; i++) {
      if (i >= 92 + offset && i < 92 + offset + width) continue;
      ASSERT_EQ(h.read8(kPool + i), 0x5Au) << "byte " << i;
    }
  }
};

// Window 1 named as 0x10001: only the low 16 bits count.
TEST(GameTextWindowSettings, SettersWriteTheirFieldOnly) {
  struct Case {
    const char* what;
    uint32_t entry;
    uint32_t a1, a2;
    uint32_t offset, width;
    uint64_t value;  // little-endian bytes of the field
  } cases[] = {
      {"free", kFreeTextWindow, 0, 0, 7, 1, 0},
      {"idle", kIdleTextWindow, 0, 0, 7, 1, 1},
      {"origin", kSetTextWindowOrigin, 0x12345, 0x6789A, 0, 4, 0x789A2345u},
      {"period", kSetTextWindowPeriod, 0x10020, 0, 28, 2, 0x20},
      {"attributes", kSetTextWindowAttributes, 0xF0309, 0, 50, 2, 0x309},
      {"centre base", kSetTextWindowCentreBase, 0x10040, 0, 54, 2, 0x40},
      {"blink", kSetTextWindowBlink, 0x103, 0x205, 35, 2, 0x0503},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    const HwRun run = g.h.call(c.entry, {0x10001u, c.a1, c.a2});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    uint64_t got = 0;
    for (uint32_t i = 0; i < c.width; i++) got |= uint64_t{g.h.read8(kWindow1 + c.offset + i)} << (8 * i);
    EXPECT_EQ(got, c.value);
    g.untouched_but(c.offset, c.width);
  }
  // The layer: a word and a byte apart.
  Rig g;
  ASSERT_TRUE(g.h.call(kSetTextWindowLayer, {1, kDisplayContext, 0x1234}).completed);
  EXPECT_EQ(g.h.read32(kWindow1 + 40), kDisplayContext);
  EXPECT_EQ(g.h.read8(kWindow1 + 48), 0x34u);
  EXPECT_EQ(g.h.read8(kWindow1 + 49), 0x5Au);
}

TEST(GameTextWindowSettings, FadeBitsReplaceBitsNineAndTen) {
  struct Case {
    uint32_t before, bits, step, after;
  } cases[] = {{0x709, 0x200, 32, 0x309}, {0x309, 0x400, 8, 0x509}, {0x609, 0, 0, 0x009}, {0x001, 0x1002, 1, 0x1003}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    Rig g;
    g.h.write16(kWindow1 + 50, c.before);
    ASSERT_TRUE(g.h.call(kSetTextWindowFades, {1, c.bits, 0x10000u | c.step}).completed);
    EXPECT_EQ(g.h.read16(kWindow1 + 50), c.after);
    EXPECT_EQ(g.h.read16(kWindow1 + 88), c.step);
  }
}

TEST(GameTextWindowSettings, FinishNowCountsOnlyWhileTyping) {
  struct Case {
    uint32_t state, calls, want;
  } cases[] = {{0, 2, 0}, {1, 2, 0}, {3, 2, 2}, {4, 1, 0}, {5, 1, 1}, {3, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Rig g;
    g.h.write8(kWindow1 + 7, c.state);
    g.h.write8(kWindow1 + 24, 0);
    for (uint32_t i = 0; i < c.calls; i++) ASSERT_TRUE(g.h.call(kFinishTextNow, {1}).completed);
    EXPECT_EQ(g.h.read8(kWindow1 + 24), c.want);
    EXPECT_EQ(g.h.read8(kWindow1 + 7), c.state);
  }
}

TEST(GameTextWindowSettings, StateQueries) {
  struct Case {
    uint32_t state, line_y, plain, shown;
  } cases[] = {{1, 0, 1, 1}, {1, 13, 1, 2}, {1, 0xFFF3, 1, 2}, {3, 13, 3, 3}, {0, 13, 0, 0}, {0x85, 0, 0x85, 0x85}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << "/" << c.line_y);
    Rig g;
    g.h.write8(kWindow1 + 7, c.state);
    g.h.write16(kWindow1 + 14, c.line_y);
    HwRun run = g.h.call(kTextWindowState, {0x10001u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.plain);
    run = g.h.call(kTextWindowShownState, {0x10001u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.shown);
  }
  // The tail alone: the window number in v0.
  Rig g;
  g.h.write8(kWindow1 + 7, 4);
  g.h.cpu().gpr[v0] = 1;
  g.h.cpu().gpr[ra] = HwHarness::kSentinel;
  const HwRun run = g.h.run_from(kTextWindowStateTail);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 4u);
  // The empty routine writes nothing.
  ASSERT_TRUE(g.h.call(kEmptyTextRoutine, {1, 2, 3}).completed);
  g.h.write8(kWindow1 + 7, 0x5A);
  g.untouched_but(0, 0);
}

}  // namespace text_window_settings_test
