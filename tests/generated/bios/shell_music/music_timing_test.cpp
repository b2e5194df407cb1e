// The shell's music clock: the poll's signed 16-bit due test (wrap-around,
// lag caught up one tick a call, the limit of 32768), the due count moved on
// after the tick with the interval the tick left, the row hold and the
// copies; the idle routine's order; the start and stop around root counter
// 1; the four section requests.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace music_timing_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRc1Count = 0x1F801110u, kRc1Mode = 0x1F801114u;
constexpr uint32_t kSavedMode = 0x80044E84u, kNextTick = 0x80044E86u;
constexpr uint32_t kSeenPattern = 0x80043D30u, kSeenOrderPos = 0x80043D34u, kSeenRow = 0x80043D38u;

std::vector<const HwFunction*> part() { return test_support::hw_part("bios/shell_music/music_timing"); }

// Root counter 1 counting retraces (a tick per 2146 cycles, the fraction
// restarted by the mode write), at `now`.
void counter_at(HwHarness& h, uint32_t now) {
  h.write16(kRc1Mode, 0x0100u);
  h.write16(kRc1Count, now);
}

TEST(ShellMusicPoll, TicksWhenTheSignedDifferenceIsNotPositive) {
  struct Case {
    uint32_t due, now;
    bool ticks;
  } cases[] = {
      {0x1234, 0x1233, false}, {0x1234, 0x1234, true},  {0x1234, 0x1235, true},
      {0x0010, 0xFFF0, false},  // +32: wait for the wrap
      {0xFFF0, 0x0010, true},   // -32: past it, across the wrap
      {0x0000, 0x8000, true},   // a lag of exactly 32768 still ticks
      {0x0000, 0x8001, false},  // one more looks like a count in the future
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "due " << c.due << " now " << c.now);
    HwHarness h(part());
    h.stub(kShellSndTick);
    h.write16(kNextTick, c.due);
    h.write32(kShellSndTickLines, 300);
    counter_at(h, c.now);
    const HwRun run = h.call(kShellMusicPoll);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.calls.size(), c.ticks ? 1u : 0u);
    EXPECT_EQ(h.read16(kNextTick), c.ticks ? (c.due + 300) & 0xFFFFu : c.due);
  }
}

TEST(ShellMusicPoll, CatchesUpOneTickACallWithTheIntervalTheTickLeaves) {
  HwHarness h(part());
  uint32_t ticks = 0;
  h.stub(kShellSndTick, [&](CPUState&) { ticks++; });
  h.write16(kNextTick, 1000);
  h.write32(kShellSndTickLines, 300);
  for (int call = 0; call < 5; call++) {
    counter_at(h, 2000);
    ASSERT_TRUE(h.call(kShellMusicPoll).completed);
  }
  EXPECT_EQ(ticks, 4u);  // 1000, 1300, 1600, 1900; 2200 is not due
  EXPECT_EQ(h.read16(kNextTick), 2200u);

  // A tempo change in the tick sets the next interval at once.
  h.stub(kShellSndTick, [&](CPUState&) { h.write32(kShellSndTickLines, 154); });
  counter_at(h, 2200);
  ASSERT_TRUE(h.call(kShellMusicPoll).completed);
  EXPECT_EQ(h.read16(kNextTick), 2354u);
}

TEST(ShellMusicPoll, HoldsRowSixtyPastPositionZeroAndRefreshesTheCopies) {
  struct Case {
    uint32_t order_pos, row_after_tick, want_row;
  } cases[] = {{2, 60, 59}, {0, 60, 60}, {1, 59, 59}, {3, 61, 61}, {1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.order_pos << " row " << c.row_after_tick);
    HwHarness h(part());
    h.stub(kShellSndTick, [&](CPUState&) {
      h.write32(kShellSndRow, c.row_after_tick);
      h.write32(kShellSndOrderPos, c.order_pos);
      h.write32(kShellSndPattern, 7);
    });
    h.write16(kNextTick, 5);
    h.write32(kSeenRow, 0xAAAA);
    h.write32(kSeenOrderPos, 0xBBBB);
    h.write32(kSeenPattern, 0xCCCC);
    counter_at(h, 5);
    ASSERT_TRUE(h.call(kShellMusicPoll).completed);
    EXPECT_EQ(h.read32(kShellSndRow), c.want_row);
    EXPECT_EQ(h.read32(kSeenRow), c.want_row);
    EXPECT_EQ(h.read32(kSeenOrderPos), c.order_pos);
    EXPECT_EQ(h.read32(kSeenPattern), 7u);
  }
  // Unchanged song: nothing written to the copies.
  HwHarness h(part());
  h.stub(kShellSndTick);
  for (uint32_t a : {kShellSndRow, kSeenRow}) h.write32(a, 12);
  for (uint32_t a : {kShellSndOrderPos, kSeenOrderPos}) h.write32(a, 0);
  for (uint32_t a : {kShellSndPattern, kSeenPattern}) h.write32(a, 3);
  h.write16(kNextTick, 5);
  counter_at(h, 9);
  const HwRun run = h.call(kShellMusicPoll);
  ASSERT_TRUE(run.completed);
  for (const auto& w : run.io_writes) EXPECT_NE(w.addr & 0x1FFFFFFFu, kSeenRow & 0x1FFFFFFFu);
  const auto report = h.call_restarting(kShellMusicPoll);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(ShellMusicIdle, PollsTheDriveThenTheMusicAndReturnsToItsCaller) {
  HwHarness h(part());
  h.stub(kShellCdPoll);
  h.stub(kShellSndTick);
  h.write16(kNextTick, 40);
  h.write32(kShellSndTickLines, 10);
  counter_at(h, 41);
  const HwRun run = h.call(kShellIdle, {0x77});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kShellCdPoll);
  EXPECT_EQ(run.calls[0].a[0], 0u);
  EXPECT_EQ(run.calls[1].target, kShellSndTick);
  EXPECT_EQ(h.read16(kNextTick), 50u);
  counter_at(h, 50);
  const auto report = h.call_restarting(kShellIdle);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(ShellMusicStartStop, ProgramsTheCounterAndRestoresItsMode) {
  HwHarness h(part());
  h.write16(kRc1Mode, 0x0058u);
  h.stub(kShellSndSetupOwn, [&](CPUState&) { h.write32(kShellSndTickLines, 314); });
  const HwRun start = h.call(kShellMusicStart);
  ASSERT_TRUE(start.completed) << start.missing;
  EXPECT_TRUE(start.kept.empty());
  ASSERT_EQ(start.calls.size(), 1u);
  EXPECT_EQ(start.calls[0].a[0], kShellSndIntroModule);
  EXPECT_EQ(h.read16(kSavedMode) & 0x3FFu, 0x0058u);
  ASSERT_EQ(start.io_writes.size(), 1u);
  EXPECT_EQ(start.io_writes[0].addr & 0x1FFFFFFFu, kRc1Mode);
  EXPECT_EQ(start.io_writes[0].value, 0x0100u);
  // The mode write restarted the count from 0; the set-up took less than a retrace.
  EXPECT_EQ(start.reg(v0), 314u);
  EXPECT_EQ(h.read16(kNextTick), 314u);

  h.stub(kShellSndSilence);
  h.write16(kSavedMode, 0x0058u);
  const HwRun stop = h.call(kShellMusicStop);
  ASSERT_TRUE(stop.completed);
  ASSERT_EQ(stop.calls.size(), 1u);  // reached by a jump with the caller's return address
  EXPECT_EQ(stop.calls[0].target, kShellSndSilence);
  EXPECT_EQ(stop.calls[0].ra, HwHarness::kSentinel);
  ASSERT_EQ(stop.io_writes.size(), 1u);
  EXPECT_EQ(stop.io_writes[0].addr & 0x1FFFFFFFu, kRc1Mode);
  EXPECT_EQ(stop.io_writes[0].value, 0x0058u);
}

TEST(ShellMusicSections, PostJumpsByTheFlagAndTheSongPosition) {
  constexpr uint32_t kNone = 0xFFu;
  struct Case {
    const char* what;
    uint32_t entry, flag, order_pos, row;
    uint32_t want_flag, want_target;  // kNone: nothing posted
  } cases[] = {
      {"repeat: flag set, position 1 row 31", kShellSection2Repeat, 1, 1, 31, 1, 2},
      {"repeat: flag set, position 1 row 30", kShellSection2Repeat, 1, 1, 30, 1, kNone},
      {"repeat: flag set, position 0", kShellSection2Repeat, 1, 0, 50, 1, kNone},
      {"repeat: flag set, position 3 row 0", kShellSection2Repeat, 1, 3, 0, 1, 2},
      {"repeat: flag clear", kShellSection2Repeat, 0, 1, 40, 0, kNone},
      {"section 2: first time", kShellSection2, 0, 0, 0, 1, 2},
      {"section 2: again", kShellSection2, 1, 0, 0, 1, kNone},
      {"section 3: position 1 row 30", kShellSection3, 1, 1, 30, 0, kNone},
      {"section 3: position 1 row 31", kShellSection3, 1, 1, 31, 0, 3},
      {"section 3: position 2", kShellSection3, 0, 2, 0, 0, 3},
      {"section 3: position 0", kShellSection3, 1, 0, 63, 0, kNone},
      {"section 4", kShellSection4, 1, 0, 0, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(part());
    h.write32(kShellSndSection2Flag, c.flag);
    h.write32(kShellSndOrderPos, c.order_pos);
    h.write32(kShellSndRow, c.row);
    h.write32(kShellSndJumpPending, 0);
    h.write32(kShellSndJumpTarget, 9);
    const HwRun run = h.call(c.entry);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read32(kShellSndSection2Flag), c.want_flag);
    EXPECT_EQ(h.read32(kShellSndJumpPending), c.want_target == kNone ? 0u : 1u);
    EXPECT_EQ(h.read32(kShellSndJumpTarget), c.want_target == kNone ? 9u : c.want_target);
    EXPECT_EQ(h.read32(kShellSndOrderPos), c.order_pos);  // the song moves only at the player's next row
  }
  // A request overwrites the target of one the player has not taken.
  HwHarness h(part());
  h.write32(kShellSndJumpPending, 1);
  h.write32(kShellSndJumpTarget, 2);
  ASSERT_TRUE(h.call(kShellSection4).completed);
  EXPECT_EQ(h.read32(kShellSndJumpTarget), 4u);
}

}  // namespace music_timing_test
