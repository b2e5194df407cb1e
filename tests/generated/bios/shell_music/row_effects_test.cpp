// The shell module player's row effects, each reached as the tick reaches it
// (a row tick over cells carrying the effect, the whole player as written):
// volumes and their caps, speed and tempo, the sample offset, the first
// jump or break of a row winning, the vibrato and tremolo nibbles, the
// waveforms, the fine slides and fine volumes, the finetune, the pattern
// loop and delay, and the extended effects that do nothing.
#include <gtest/gtest.h>

#include "tests/generated/bios/shell_music/shell_snd_fixture.h"

namespace row_effects_test {

using namespace shell_snd_fixture;

TEST(ShellRowEffects, SetVolumeCapsAtSixtyThreeAndOutputsTheLevel) {
  struct Case {
    uint32_t param, want;
  } cases[] = {{0x40, 63}, {0xFF, 63}, {0x3F, 63}, {0x20, 32}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    Player p;
    p.h.write8(ch::channel(1) + ch::kVolume, 17);
    p.cell(0, 0, 1, 0, 0, 0xC, c.param);
    const HwRun run = p.tick();
    EXPECT_EQ(p.f8(1, ch::kVolume), c.want);
    EXPECT_EQ(spu_writes(run), volume_writes(1, c.want << 8, c.want << 8));
  }
  // With the placement on, channel 1 plays right only, channel 3 left only.
  Player p;
  p.h.write32(kShellSndPanEnable, 1);
  p.cell(0, 0, 1, 0, 0, 0xC, 0x10);
  p.cell(0, 0, 3, 0, 0, 0xC, 0x11);
  const HwRun run = p.tick();
  std::vector<Spu> want = volume_writes(1, 0, 0x1000);
  for (const Spu& s : volume_writes(3, 0x1100, 0)) want.push_back(s);
  EXPECT_EQ(spu_writes(run), want);
}

TEST(ShellRowEffects, SpeedTempoOffsetJumpAndBreak) {
  {
    Player p;
    p.h.write32(kShellSndTickLines, 0x1234);
    p.cell(0, 0, 0, 0, 0, 0xF, 0x00);
    p.tick();
    EXPECT_EQ(p.g(kShellSndSpeed), 6u);
    EXPECT_EQ(p.g(kShellSndTickLines), 0x1234u);
    p.cell(0, 1, 0, 0, 0, 0xF, 0x1F);
    p.h.write32(kShellSndTickCount, 5);
    p.tick();
    EXPECT_EQ(p.g(kShellSndSpeed), 31u);
    p.cell(0, 2, 0, 0, 0, 0xF, 0x20);
    p.h.write32(kShellSndTickCount, 40);
    const HwRun run = p.tick();
    EXPECT_TRUE(made_call(run, kShellSndTempo));
    EXPECT_EQ(p.g(kShellSndSpeed), 31u);
    EXPECT_EQ(p.g(kShellSndTempoValue), 32u);
  }
  {
    // The offset takes effect at the channel's next cell with a sample and effect 9.
    Player p;
    p.cell(0, 0, 2, 1, 0, 0x9, 0x10);
    p.tick();
    EXPECT_EQ(p.f16(2, ch::kSampleOffset), 2048u);
    p.cell(0, 1, 2, 1, 0, 0x9, 0x00);  // parameter 0 keeps it
    p.h.write32(kShellSndTickCount, 5);
    const HwRun run = p.tick();
    EXPECT_EQ(p.f16(2, ch::kSampleOffset), 2048u);
    bool start = false;
    for (const Spu& s : spu_writes(run))
      if (s.reg == ch::voice(2) + ch::kVoiceStart) start = s.value == (0x100 * 16 + 2048) / 8;
    EXPECT_TRUE(start);
  }
  {
    // Two jumps and two breaks in a row: the lower channel's win.
    Player p;
    p.cell(0, 0, 1, 0, 0, 0xB, 2);
    p.cell(0, 0, 2, 0, 0, 0xB, 1);
    p.cell(0, 0, 0, 0, 0, 0xD, 0x10);
    p.cell(0, 0, 3, 0, 0, 0xD, 0x20);
    p.tick();
    EXPECT_EQ(p.g(kShellSndJumpPending), 1u);
    EXPECT_EQ(p.g(kShellSndJumpTarget), 2u);
    EXPECT_EQ(p.g(kShellSndBreakPending), 1u);
    EXPECT_EQ(p.g(kShellSndBreakRow), 0x10u);
  }
}

TEST(ShellRowEffects, NibblesKeepTheirOtherHalf) {
  struct Case {
    uint32_t effect, param, before, after;
  } cases[] = {
      {0x4, 0x05, 0x37, 0x57}, {0x4, 0x50, 0x37, 0x35}, {0x4, 0x00, 0x37, 0x37}, {0x4, 0x9A, 0x00, 0xA9},
      {0x7, 0x05, 0x37, 0x57}, {0x7, 0x50, 0x37, 0x35}, {0x7, 0x00, 0x37, 0x37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.effect << " " << c.param);
    Player p;
    const uint32_t field = c.effect == 0x4 ? ch::kVibratoCmd : ch::kTremoloCmd;
    p.h.write8(ch::channel(0) + field, c.before);
    p.cell(0, 0, 0, 0, 0, c.effect, c.param);
    p.tick();
    EXPECT_EQ(p.f8(0, field), c.after);
  }
  Player p;
  p.h.write8(ch::channel(0) + ch::kWaveControl, 0x5A);
  p.cell(0, 0, 0, 0, 0, 0xE, 0x43);  // vibrato waveform: low nibble
  p.tick();
  EXPECT_EQ(p.f8(0, ch::kWaveControl), 0x53u);
  p.cell(0, 1, 0, 0, 0, 0xE, 0x76);  // tremolo waveform: high nibble
  p.h.write32(kShellSndTickCount, 5);
  p.tick();
  EXPECT_EQ(p.f8(0, ch::kWaveControl), 0x63u);
}

TEST(ShellRowEffects, FineSlidesAndFineVolumes) {
  struct Case {
    const char* what;
    uint32_t param, period, volume;
    uint32_t want_period, want_volume;
    bool pitch, level;
  } cases[] = {
      {"fine down 3", 0x13, 400, 20, 397, 20, true, false},
      {"fine up 5", 0x25, 400, 20, 405, 20, true, false},
      {"fine volume up 5 from 60", 0xA5, 400, 60, 400, 63, false, true},
      {"fine volume up 2 from 10", 0xA2, 400, 10, 400, 12, false, true},
      {"fine volume down 5 from 3", 0xB5, 400, 3, 400, 0, false, true},
      {"fine volume down 1 from 9", 0xB1, 400, 9, 400, 8, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player p;
    p.h.write16(ch::channel(2) + ch::kPeriod, c.period);
    p.h.write8(ch::channel(2) + ch::kVolume, c.volume);
    p.cell(0, 0, 2, 0, 0, 0xE, c.param);
    const HwRun run = p.tick();
    EXPECT_EQ(p.f16(2, ch::kPeriod), c.want_period);
    EXPECT_EQ(p.f8(2, ch::kVolume), c.want_volume);
    std::vector<Spu> want;
    if (c.pitch) want.push_back(pitch_write(2, pitch(static_cast<int32_t>(c.want_period))));
    if (c.level) want = volume_writes(2, c.want_volume << 8, c.want_volume << 8);
    EXPECT_EQ(spu_writes(run), want);
  }
}

TEST(ShellRowEffects, FinetuneLoopDelayAndTheEmptyExtendedEffects) {
  {
    Player p;
    p.cell(0, 0, 1, 0, 0, 0xE, 0x57);  // no sample: the first sample's finetune
    p.cell(0, 0, 2, 5, 0, 0xE, 0x5C);  // sample 5
    p.tick();
    EXPECT_EQ(p.h.read8(kShellSndSamples + md::kSampleFinetune), 7u);
    EXPECT_EQ(p.h.read8(kShellSndSamples + 4 * 4 + md::kSampleFinetune), 12u);
  }
  {
    // A loop of two more passes over rows 1-3 (the loop row is 0, the next row 1).
    Player p;
    p.cell(0, 3, 0, 0, 0, 0xE, 0x62);
    std::vector<uint32_t> rows;
    for (int i = 0; i < 12; i++) {
      p.h.write32(kShellSndTickCount, 5);
      rows.push_back(p.g(kShellSndRow));
      p.tick();
    }
    EXPECT_EQ(rows, (std::vector<uint32_t>{0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5}));
    EXPECT_EQ(p.g(kShellSndLoopCount), 0u);
  }
  {
    Player p;
    p.cell(0, 0, 0, 0, 0, 0xE, 0x60);  // y = 0 with no loop: nothing
    p.cell(0, 0, 1, 0, 0, 0xE, 0x03);  // x = 0
    p.cell(0, 0, 2, 0, 0, 0xE, 0xF9);  // x = 15
    p.cell(0, 0, 3, 0, 0, 0xE, 0xE5);  // pattern delay 5
    const HwRun run = p.tick();
    EXPECT_TRUE(spu_writes(run).empty());
    EXPECT_EQ(p.g(kShellSndLoopCount), 0u);
    EXPECT_EQ(p.g(kShellSndRow), 1u);
    EXPECT_EQ(p.h.read8(kShellSndPatternDelay), 5u);
  }
  Player p;
  p.cell(0, 0, 0, 0, 0, 0xE, 0x12);
  p.cell(0, 0, 1, 0, 0, 0xE, 0xA3);
  p.cell(0, 0, 2, 0, 0, 0x4, 0x21);
  p.cell(0, 0, 3, 0, 0, 0xE, 0x63);
  p.h.write16(ch::channel(0) + ch::kPeriod, 300);
  const auto report = p.h.call_restarting(kShellSndTick);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace row_effects_test
