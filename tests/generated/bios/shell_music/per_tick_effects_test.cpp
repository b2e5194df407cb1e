// The shell's per-tick effect pass, run whole from its entry over a row of
// cells with the SPU routines as written: the channels without a command and
// an empty pass, each handler's result in the channel record and the voice
// registers (the worked examples of arpeggio, portamentos, slides, vibrato,
// tremolo, retrigger and note cut), the placement of the volume, and the
// pass's registers and frame left as it found them.
#include <gtest/gtest.h>

#include "tests/generated/bios/shell_music/shell_snd_fixture.h"

namespace per_tick_effects_test {

using namespace shell_snd_fixture;

std::vector<const HwFunction*> pass() { return player({"per_tick_effects", "spu_access"}); }

// A harness with the tables, `channels` channels whose cells say "no
// command", each record with period 400, note 10, volume 32, at tick `tick`.
struct Pass {
  HwHarness h{pass()};
  explicit Pass(uint32_t channels, uint32_t tick = 1) {
    write_tables(h);
    h.write32(kShellSndRowCells, kCells);
    h.write32(kShellSndChannelCountValue, channels);
    h.write32(kShellSndTickCount, tick);
    for (uint32_t c = 0; c < channels; c++) {
      write_cell(h, kCells + 4 * c, 0, 0, 0xF, 0x99);
      const uint32_t rec = ch::channel(c);
      for (uint32_t f = 0; f < ch::kSize; f++) h.write8(rec + f, 0);
      h.write16(rec + ch::kNote, 10);
      h.write16(rec + ch::kPeriod, 400);
      h.write8(rec + ch::kVolume, 32);
    }
  }
  void cell(uint32_t c, uint32_t effect, uint32_t param) { write_cell(h, kCells + 4 * c, 0, 0, effect, param); }
  HwRun run() {
    const HwRun r = h.call(kShellSndEffectPass);
    EXPECT_TRUE(r.completed) << r.missing;
    EXPECT_TRUE(r.kept.empty()) << r.kept.front();
    return r;
  }
  uint32_t field8(uint32_t c, uint32_t f) { return h.read8(ch::channel(c) + f); }
  uint32_t period(uint32_t c) { return h.read16(ch::channel(c) + ch::kPeriod); }
};

TEST(ShellTickEffects, PassesOverChannelsWithoutACommand) {
  for (uint32_t channels : {0u, 1u, 4u}) {
    Pass p(channels);
    const HwRun run = p.run();
    EXPECT_TRUE(run.io_writes.empty()) << channels;
    for (uint32_t c = 0; c < channels; c++) EXPECT_EQ(p.period(c), 400u);
  }
}

TEST(ShellTickEffects, PitchOutputFromThePeriodsOfThePortamentos) {
  struct Case {
    const char* what;
    uint32_t effect, param, period, want_period;
  } cases[] = {
      {"up by 0xFF from 300 stops at 108", 0x1, 0xFF, 300, 108},
      {"up by 20", 0x1, 20, 300, 280},
      {"down by 10 from 900 gives 907", 0x2, 10, 900, 907},
      {"down to 907", 0x2, 7, 900, 907},
      {"down by 1 from 428", 0x2, 1, 428, 429},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pass p(2);
    p.h.write16(ch::channel(1) + ch::kPeriod, c.period);
    p.cell(1, c.effect, c.param);
    const HwRun run = p.run();
    EXPECT_EQ(p.period(1), c.want_period);
    EXPECT_EQ(spu_writes(run), std::vector<Spu>{pitch_write(1, pitch(c.want_period))});
  }
  // The worked pitches.
  EXPECT_EQ(pitch(108), 3050u);
  EXPECT_EQ(pitch(428), 769u);
  EXPECT_EQ(pitch(856), 384u);
  EXPECT_EQ(pitch(907), 363u);
}

TEST(ShellTickEffects, ArpeggioCyclesThroughTheCurrentPeriodAndTheTwoNotes) {
  struct Case {
    uint32_t tick, param, want_period;
  } cases[] = {
      {1, 0x47, period_entry(14)}, {2, 0x47, period_entry(17)}, {3, 0x47, 400},
      {0x104, 0x47, period_entry(14)},  // the tick's low byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick);
    Pass p(1, c.tick);
    p.cell(0, 0x0, c.param);
    const HwRun run = p.run();
    EXPECT_EQ(spu_writes(run), std::vector<Spu>{pitch_write(0, pitch(c.want_period))});
    EXPECT_EQ(p.period(0), 400u);  // the period itself stays
  }
  Pass p(1);
  p.cell(0, 0x0, 0);  // parameter 0: nothing
  EXPECT_TRUE(p.run().io_writes.empty());
}

TEST(ShellTickEffects, TonePortamentoMovesTowardsTheTargetWithoutPassingIt) {
  struct Case {
    uint32_t period, target, speed, want;
  } cases[] = {{400, 300, 30, 370}, {400, 300, 200, 300}, {300, 400, 30, 330},
               {300, 400, 250, 400}, {350, 350, 9, 350},
               {0xFFFF, 20, 5, 4}};  // the period is signed: -1 lies below the target
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.period << " to " << c.target << " by " << c.speed);
    Pass p(1);
    p.h.write16(ch::channel(0) + ch::kPeriod, c.period);
    p.h.write16(ch::channel(0) + ch::kPortaTarget, c.target);
    p.h.write8(ch::channel(0) + ch::kPortaSpeed, c.speed);
    p.cell(0, 0x3, 0x77);  // the parameter is not used
    const HwRun run = p.run();
    EXPECT_EQ(p.period(0), c.want);
    EXPECT_EQ(spu_writes(run), std::vector<Spu>{pitch_write(0, pitch(static_cast<int16_t>(c.want)))});
  }
}

TEST(ShellTickEffects, VolumeSlidesClampAtZeroAndSixtyThree) {
  struct Case {
    uint32_t param, volume, want;
  } cases[] = {{0x05, 3, 0}, {0x10, 63, 63}, {0x20, 60, 62}, {0x30, 62, 63}, {0x03, 10, 7}, {0xF0, 0, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.param << " from " << std::dec << c.volume);
    Pass p(2);
    p.h.write8(ch::channel(1) + ch::kVolume, c.volume);
    p.cell(1, 0xA, c.param);
    const HwRun run = p.run();
    EXPECT_EQ(p.field8(1, ch::kVolume), c.want);
    EXPECT_EQ(spu_writes(run), volume_writes(1, c.want << 8, c.want << 8));
  }
}

TEST(ShellTickEffects, PlacementSendsChannelsZeroAndThreeLeft) {
  Pass p(6);
  p.h.write32(kShellSndPanEnable, 1);
  for (uint32_t c = 0; c < 6; c++) p.cell(c, 0xA, 0x10);
  const HwRun run = p.run();
  std::vector<Spu> want;
  for (uint32_t c = 0; c < 6; c++) {
    const bool left = c == 0 || c == 3;
    for (const Spu& s : volume_writes(c, left ? 33u << 8 : 0, left ? 0 : 33u << 8)) want.push_back(s);
  }
  EXPECT_EQ(spu_writes(run), want);
}

TEST(ShellTickEffects, VibratoMovesThePitchForTheTickAndStepsThePosition) {
  struct Case {
    uint32_t cmd, wave, pos, want_pos;
    int32_t offset;
  } cases[] = {
      {0x48, 0, 28, static_cast<uint32_t>(-28), (4 * static_cast<int32_t>(wave_entry(28))) >> 7},
      {0x48, 1, 5, 13, (4 * 40) >> 7},
      {0xF1, 1, static_cast<uint32_t>(-5), static_cast<uint32_t>(-4), -((15 * (255 - 27 * 8)) >> 7)},
      {0x82, 2, static_cast<uint32_t>(-32), static_cast<uint32_t>(-30), -((8 * 255) >> 7)},
      {0x33, 3, 31, static_cast<uint32_t>(-30), (3 * static_cast<int32_t>(wave_entry(31))) >> 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.cmd << " wave " << c.wave);
    Pass p(1);
    p.h.write8(ch::channel(0) + ch::kVibratoCmd, c.cmd);
    p.h.write8(ch::channel(0) + ch::kWaveControl, 0xF0 | c.wave);
    p.h.write8(ch::channel(0) + ch::kVibratoPos, c.pos);
    p.cell(0, 0x4, 0);
    const HwRun run = p.run();
    EXPECT_EQ(p.field8(0, ch::kVibratoPos), c.want_pos & 0xFFu);
    EXPECT_EQ(p.period(0), 400u);
    EXPECT_EQ(spu_writes(run), std::vector<Spu>{pitch_write(0, pitch(400 + c.offset))});
  }
}

TEST(ShellTickEffects, TremoloMovesTheVolumeForTheTickOnly) {
  struct Case {
    uint32_t cmd, wave, pos, volume;
    int32_t level;
  } cases[] = {
      {0x44, 0x10, 3, 32, 32 + ((4 * 24) >> 6)},
      {0xF4, 0x20, 3, 60, 63},                                   // 64 or more plays at 63
      {0xF4, 0x20, static_cast<uint32_t>(-3), 20, 20 - ((15 * 255) >> 6)},  // a negative level passes
      {0x84, 0x00, 2, 10, 10 + ((8 * static_cast<int32_t>(wave_entry(2))) >> 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.cmd);
    Pass p(1);
    p.h.write8(ch::channel(0) + ch::kTremoloCmd, c.cmd);
    p.h.write8(ch::channel(0) + ch::kWaveControl, c.wave);
    p.h.write8(ch::channel(0) + ch::kTremoloPos, c.pos);
    p.h.write8(ch::channel(0) + ch::kVolume, c.volume);
    p.cell(0, 0x7, 0);
    const HwRun run = p.run();
    const uint32_t level = static_cast<uint32_t>(static_cast<int16_t>(c.level << 8));
    EXPECT_EQ(spu_writes(run), volume_writes(0, level, level));
    EXPECT_EQ(p.field8(0, ch::kVolume), c.volume);
    EXPECT_EQ(p.field8(0, ch::kTremoloPos), (c.pos + 4) & 0xFFu);
  }
}

TEST(ShellTickEffects, RetriggerAndNoteCutByTheTick) {
  struct Case {
    const char* what;
    uint32_t channel, tick, param;
    std::vector<Spu> want;
    uint32_t want_volume;
  } cases[] = {
      {"retrigger every 2nd tick, tick 4", 2, 4, 0x92, {{kKeyOnLow, 4}, {kKeyOnHigh, 0}}, 32},
      {"retrigger every 2nd tick, tick 3", 2, 3, 0x92, {}, 32},
      {"cut at tick 3", 1, 3, 0xC3, volume_writes(1, 0, 0), 0},
      {"cut at tick 3, tick 2", 1, 2, 0xC3, {}, 32},
      {"cut at tick 0 never fires", 1, 1, 0xC0, {}, 32},
      {"another x does nothing", 1, 1, 0x51, {}, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pass p(3, c.tick);
    p.h.write32(kShellSndPanEnable, 1);  // the cut ignores the placement
    p.cell(c.channel, 0xE, c.param);
    const HwRun run = p.run();
    EXPECT_EQ(spu_writes(run), c.want);
    EXPECT_EQ(p.field8(c.channel, ch::kVolume), c.want_volume);
  }
}

TEST(ShellTickEffects, SlidesWithPortamentoAndVibratoThenARestartedRow) {
  Pass p(4, 2);
  p.h.write16(ch::channel(0) + ch::kPortaTarget, 380);
  p.h.write8(ch::channel(0) + ch::kPortaSpeed, 8);
  p.cell(0, 0x5, 0x20);  // volume 34, period 392
  p.h.write8(ch::channel(2) + ch::kVibratoCmd, 0x12);
  p.h.write8(ch::channel(2) + ch::kWaveControl, 2);
  p.cell(2, 0x6, 0x01);  // volume 31, square vibrato
  p.cell(3, 0x8, 0x55);  // no per-tick work
  const HwRun run = p.run();
  std::vector<Spu> want = volume_writes(0, 34 << 8, 34 << 8);
  want.push_back(pitch_write(0, pitch(392)));
  for (const Spu& s : volume_writes(2, 31 << 8, 31 << 8)) want.push_back(s);
  want.push_back(pitch_write(2, pitch(400 + ((1 * 255) >> 7))));
  EXPECT_EQ(spu_writes(run), want);
  EXPECT_EQ(p.period(0), 392u);
  EXPECT_EQ(p.field8(2, ch::kVibratoPos), 2u);

  Pass q(5, 3);
  q.cell(0, 0xF, 0);
  q.cell(1, 0x0, 0x21);
  q.cell(2, 0xA, 0x02);
  q.cell(3, 0x7, 0);
  q.cell(4, 0xE, 0xC3);
  q.h.write8(ch::channel(3) + ch::kTremoloCmd, 0x31);
  const auto report = q.h.call_restarting(kShellSndEffectPass);
  EXPECT_GT(report.restarts, 20u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace per_tick_effects_test
