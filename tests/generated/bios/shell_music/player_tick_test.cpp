// The shell module player's tick, run with the whole player (the effect
// pass, the row handlers, the SPU routines and the tempo as written): effect
// ticks and row ticks by the speed, a row's notes (sample, volume, start
// address, key-on, period, pitch) and what effects 3, 5 and 7 leave out, the
// jump and break applied at the next row, the pattern delay, the end of a
// pattern and of the song, and a restarted row tick.
#include <gtest/gtest.h>

#include "tests/generated/bios/shell_music/shell_snd_fixture.h"

namespace player_tick_test {

using namespace shell_snd_fixture;

TEST(ShellPlayerTick, EffectTicksThenARowTickBySpeed) {
  Player p;
  p.h.write32(kShellSndTickCount, 1);
  p.h.write8(kShellSndPatternDelay, 0);
  const HwRun effect = p.tick();
  EXPECT_EQ(p.g(kShellSndTickCount), 2u);
  ASSERT_FALSE(effect.calls.empty());
  EXPECT_EQ(effect.calls[0].target, kShellSndEffectPass);
  EXPECT_EQ(p.g(kShellSndRow), 0u);

  for (uint32_t speed : {6u, 1u}) {
    SCOPED_TRACE(speed);
    Player q;
    q.h.write32(kShellSndSpeed, speed);
    q.h.write32(kShellSndTickCount, speed - 1);
    const HwRun row = q.tick();
    EXPECT_FALSE(made_call(row, kShellSndEffectPass));
    EXPECT_EQ(q.g(kShellSndTickCount), 0u);
    EXPECT_EQ(q.g(kShellSndRow), 1u);
    EXPECT_EQ(q.g(kShellSndRowCells), Player::cell_at(0, 0, 0));
    if (speed == 1) {
      const HwRun again = q.tick();  // speed 1: every call is a row tick
      EXPECT_FALSE(made_call(again, kShellSndEffectPass));
      EXPECT_EQ(q.g(kShellSndRow), 2u);
    }
  }
}

TEST(ShellPlayerTick, ARowStartsTheNotesOfItsCells) {
  Player p;
  const uint32_t period = period_entry(10);  // position 10 of finetune row 0
  p.cell(0, 0, 0, 3, period, 0x0, 0);        // sample 3 (index 2: finetune 2, volume 42)
  p.cell(0, 0, 1, 0, 0, 0x1, 0x20);          // nothing but the offset cleared
  p.cell(0, 0, 2, 25, 0, 0x7, 0);            // tremolo: no volume output; volume 64 plays at 63
  p.cell(0, 0, 3, 1, period_entry(12), 0x3, 0x10);  // tone portamento: no key-on
  p.h.write16(ch::channel(1) + ch::kSampleOffset, 0x800);
  p.h.write16(ch::channel(3) + ch::kPeriod, 700);
  p.h.write16(ch::channel(3) + ch::kSampleOffset, 0x100);
  p.h.write8(kShellSndSamples + 4 * 24 + md::kSampleVolume, 64);
  const HwRun run = p.tick();
  // Channel 0: sample index 2, volume 42, start 0x120 * 16 / 8, key-on, the period of finetune 2's note.
  EXPECT_EQ(p.f8(0, ch::kSample), 2u);
  EXPECT_EQ(p.f8(0, ch::kVolume), 42u);
  EXPECT_EQ(p.f16(0, ch::kNote), 2 * 36 + 10u);
  EXPECT_EQ(p.f16(0, ch::kPeriod), period_entry(82));
  EXPECT_EQ(p.f16(1, ch::kSampleOffset), 0u);
  EXPECT_EQ(p.f8(2, ch::kVolume), 63u);
  EXPECT_EQ(p.f8(2, ch::kSample), 24u);
  EXPECT_EQ(p.f16(3, ch::kNote), 0 * 36 + 12u);
  EXPECT_EQ(p.f16(3, ch::kPeriod), 700u);  // unchanged
  EXPECT_EQ(p.f8(3, ch::kPortaSpeed), 0x10u);
  EXPECT_EQ(p.f16(3, ch::kPortaTarget), period_entry(12));
  std::vector<Spu> want = volume_writes(0, 42 << 8, 42 << 8);
  want.push_back({ch::voice(0) + ch::kVoiceStart, (0x120 * 16) / 8});
  want.push_back({kKeyOnLow, 1});
  want.push_back({kKeyOnHigh, 0});
  want.push_back(pitch_write(0, pitch(static_cast<int32_t>(period_entry(82)))));
  want.push_back({ch::voice(2) + ch::kVoiceStart, ((0x100 + 0x10 * 24) * 16) / 8});
  for (const Spu& s : volume_writes(3, 40 << 8, 40 << 8)) want.push_back(s);
  want.push_back({ch::voice(3) + ch::kVoiceStart, (0x100 * 16) / 8});  // the offset cleared first
  want.push_back(pitch_write(3, pitch(700)));
  EXPECT_EQ(spu_writes(run), want);
}

TEST(ShellPlayerTick, JumpAndBreakApplyAtTheNextRowTick) {
  struct Case {
    const char* what;
    uint32_t jump_pending, jump_target, break_pending, break_row;
    uint32_t want_pos, want_row_played;
  } cases[] = {
      {"jump to 2", 1, 2, 0, 0, 2, 0},
      {"jump past the song's end", 1, 3, 0, 0, 0, 0},
      {"break 0x12", 0, 0, 1, 0x12, 0, 12},
      {"break 0x64", 0, 0, 1, 0x64, 0, 0},
      {"break 0x1A", 0, 0, 1, 0x1A, 0, 20},
      {"jump to 1 and break 0x05", 1, 1, 1, 0x05, 2, 5},
      {"jump to 2 and break: wraps", 1, 2, 1, 0x03, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player p;
    p.h.write32(kShellSndRow, 40);
    p.h.write32(kShellSndJumpPending, c.jump_pending);
    p.h.write32(kShellSndJumpTarget, c.jump_target);
    p.h.write32(kShellSndBreakPending, c.break_pending);
    p.h.write32(kShellSndBreakRow, c.break_row);
    p.tick();
    EXPECT_EQ(p.g(kShellSndOrderPos), c.want_pos);
    EXPECT_EQ(p.g(kShellSndPattern), c.want_pos);
    EXPECT_EQ(p.g(kShellSndRowCells), Player::cell_at(c.want_pos, c.want_row_played, 0));
    EXPECT_EQ(p.g(kShellSndRow), c.want_row_played + 1);
    EXPECT_EQ(p.g(kShellSndJumpPending), 0u);
    EXPECT_EQ(p.g(kShellSndBreakPending), 0u);
  }
}

TEST(ShellPlayerTick, RowEndAdvancesTheOrderAtAPatternsEndOrABreak) {
  struct Case {
    uint32_t pos, row;
    bool break_in_row;
    uint32_t want_pos, want_row;
  } cases[] = {{0, 62, false, 0, 63}, {0, 63, false, 1, 0}, {2, 63, false, 0, 0}, {1, 10, true, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pos << "/" << c.row);
    Player p;
    p.h.write32(kShellSndOrderPos, c.pos);
    p.h.write32(kShellSndPattern, c.pos);
    p.h.write32(kShellSndRow, c.row);
    if (c.break_in_row) p.cell(c.pos, c.row, 2, 0, 0, 0xD, 0x07);
    p.tick();
    EXPECT_EQ(p.g(kShellSndOrderPos), c.want_pos);
    EXPECT_EQ(p.g(kShellSndPattern), c.want_pos);
    EXPECT_EQ(p.g(kShellSndRow), c.want_row);
    EXPECT_EQ(p.g(kShellSndBreakPending), c.break_in_row ? 1u : 0u);
  }
  // The break row is applied at the next row tick.
  Player p;
  p.h.write32(kShellSndRow, 10);
  p.cell(0, 10, 1, 0, 0, 0xD, 0x21);
  p.tick();
  p.h.write32(kShellSndTickCount, 5);
  p.tick();
  EXPECT_EQ(p.g(kShellSndOrderPos), 1u);
  EXPECT_EQ(p.g(kShellSndRowCells), Player::cell_at(1, 21, 0));
  EXPECT_EQ(p.g(kShellSndRow), 22u);
}

TEST(ShellPlayerTick, PatternDelayRepeatsTheRowsEffectTicks) {
  Player p;
  p.h.write32(kShellSndSpeed, 2);
  p.h.write32(kShellSndTickCount, 1);
  p.cell(0, 0, 0, 0, 0, 0xE, 0xE2);  // delay of two row ticks
  p.tick();                            // row 0 played
  EXPECT_EQ(p.h.read8(kShellSndPatternDelay), 2u);
  EXPECT_EQ(p.g(kShellSndRow), 1u);
  int rows = 0, passes = 0;
  for (int i = 0; i < 6; i++) {
    const uint32_t before = p.g(kShellSndRowCells);
    const HwRun run = p.tick();
    passes += made_call(run, kShellSndEffectPass);
    rows += p.g(kShellSndRowCells) != before;
  }
  // Ticks: effect, delay, effect, delay, effect, row 1.
  EXPECT_EQ(passes, 5);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(p.h.read8(kShellSndPatternDelay), 0u);
  EXPECT_EQ(p.g(kShellSndRow), 2u);
}

TEST(ShellPlayerTick, ARowTickEndsTheSameWhenRestarted) {
  Player p;
  p.h.write32(kShellSndPanEnable, 1);
  p.cell(0, 0, 0, 2, period_entry(5), 0xC, 0x30);
  p.cell(0, 0, 1, 4, period_entry(7), 0x0, 0x37);
  p.cell(0, 0, 2, 0, period_entry(9), 0x5, 0x02);
  p.cell(0, 0, 3, 7, 0, 0xF, 0x80);
  p.h.write16(ch::channel(2) + ch::kPeriod, 500);
  const auto report = p.h.call_restarting(kShellSndTick);
  EXPECT_GT(report.restarts, 50u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace player_tick_test
