// The voice layer: the lookups, the tempo and its worked examples, the end of
// a track, the channel's and a voice's levels (curve, pans, fades, mono), and
// the note-on over a program's tones (ranges, layering, the voice supply
// running dry, a held voice offered, a refused key-on).
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace note_on_and_levels_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

constexpr uint32_t kHeader = 0x80120000u;
constexpr uint32_t kProgramBase = 32, kToneBase = 2080;

std::vector<const HwFunction*> all() { return parts({"note_on_and_levels"}); }

uint32_t program(uint32_t p) { return kHeader + kProgramBase + 16 * p; }
uint32_t tone(uint32_t p, uint32_t t) { return kHeader + kToneBase + 32 * (16 * p + t); }

TEST(SndBankLookups, FindTheHeaderProgramAndToneEntries) {
  HwHarness h(all());
  set_work(h);
  h.write32(kWork + kToneBanks + 8 * 2, kHeader);
  EXPECT_EQ(h.call(kSndBankHeader, {0x10002u}).reg(v0), kHeader);
  EXPECT_EQ(h.call(kSndProgramEntry, {2, 5}).reg(v0), program(5));
  EXPECT_EQ(h.call(kSndToneEntry, {2, 5, 3}).reg(v0), tone(5, 3));
  EXPECT_EQ(h.call(kSndToneEntry, {2, 0, 0xFFFF}).reg(v0), tone(0, 0) - 32) << "indexes sign-extended";
}

TEST(SndTempo, GivesTicksPerVerticalBlankInSixteenPointSixteen) {
  struct Case {
    uint32_t tempo, division, rate;
  } cases[] = {{500000, 480, 0x100000}, {600000, 480, 0xD0000}, {100000, 480, 768955},
               {0, 480, 4441156},       {500000, 96, 0x33333},  {500000, 120, 0x40000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tempo);
    HwHarness h(all());
    h.write16(player(1) + kDivision, c.division);
    ASSERT_TRUE(h.call(kSndSetTempo, {player(1), c.tempo}).completed);
    EXPECT_EQ(h.read32(player(1) + kTickRate), c.rate);
  }
  HwHarness h(all());
  h.write16(player(1) + kDivision, 480);
  h.write_bytes(0x80115001u, {0x07, 0xA1, 0x20});
  const HwRun run = h.call(kSndTempoFromBytes, {player(1), 0x80115001u});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(h.read32(player(1) + kTickRate), 0x100000u);
  EXPECT_EQ(run.calls[0].a[1], 500000u);
  EXPECT_EQ(run.calls[0].ra, 0x80075A64u);
}

TEST(SndTrackEnd, HandsTheSlotBackWhenTheLastTrackEnds) {
  struct Case {
    uint32_t running, after;
    bool released;
  } cases[] = {{3, 2, false}, {1, 0, true}, {0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.running);
    HwHarness h(all());
    const uint32_t p = player(3), t = track(9);
    h.write32(t + kTrPlayer, p);
    h.write32(t + kTrReadPtr, 0x80115000u);
    h.write16(p + kRunningTracks, c.running);
    h.write32(p + kOwnerSlot, slot(4));
    h.stub(kSndSlotRelease, 0);
    const HwRun run = h.call(kSndTrackEnd, {t});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(t + kTrReadPtr), 0u);
    EXPECT_EQ(h.read16(p + kRunningTracks), c.after);
    ASSERT_EQ(run.calls.size(), c.released ? 1u : 0u);
    if (c.released) {
      EXPECT_EQ(run.calls[0].a[0], slot(4));
      EXPECT_EQ(run.calls[0].ra, 0x800754ACu);
    }
  }
}

struct LevelRig {
  HwHarness h{all()};
  uint32_t ch = channel(2, 0), p = player(2);
  LevelRig() {
    set_work(h);
    for (uint32_t i = 0; i < 128; i++) h.write16(kSndVolumeCurve + 2 * i, 2 * i);
    h.write16(kSndVolumeCurve + 2 * 100, 256);
    h.write16(kSndVolumeCurve + 2 * 127, 256);
    h.write32(ch + kChPlayer, p);
    h.write8(ch + kChVolume, 100);
    h.write8(ch + kChVolume2, 127);
    h.write16(kWork + kMasterFade + kFadeCurrent, 4096);
    h.write16(p + kPlayerFade + kFadeCurrent, 4096);
  }
};

TEST(SndChannelLevels, SplitByPanAndScaledByTheFades) {
  struct Case {
    const char* what;
    uint32_t pan, mono, master, fade, left, right;
  } cases[] = {
      {"centre", 64, 0, 4096, 4096, 4096, 4096}, {"hard left", 0, 0, 4096, 4096, 4096, 0},
      {"hard right", 127, 0, 4096, 4096, 0, 4096}, {"63", 63, 0, 4096, 4096, 4096, 4032},
      {"mono ignores the pan", 0, 1, 4096, 4096, 4096, 4096}, {"a fade at 0", 64, 0, 4096, 0, 0, 0},
      {"half the master", 64, 0, 2048, 4096, 2048, 2048},
  };
  constexpr uint32_t kOut = 0x80118000u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LevelRig g;
    g.h.write8(g.ch + kChPan, c.pan);
    g.h.write8(kWork + kMonoOutput, c.mono);
    g.h.write16(kWork + kMasterFade + kFadeCurrent, c.master);
    g.h.write16(g.p + kPlayerFade + kFadeCurrent, c.fade);
    ASSERT_TRUE(g.h.call(kSndChannelLevels, {g.ch, kOut, kOut + 2}).completed);
    EXPECT_EQ(g.h.read16(kOut), c.left);
    EXPECT_EQ(g.h.read16(kOut + 2), c.right);
  }
}

TEST(SndToneLevels, ThreeVolumesAndThreePans) {
  struct Case {
    uint32_t tone_pan, program_pan, bank_pan, mono, left, right;
  } cases[] = {{64, 64, 64, 0, 4096, 4096}, {32, 64, 64, 0, 4096, 2048}, {32, 32, 96, 0, 1984, 1024},
               {0, 127, 0, 1, 4096, 4096}};
  constexpr uint32_t kOut = 0x80118000u;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tone_pan << " " << c.program_pan << " " << c.bank_pan);
    LevelRig g;
    g.h.write32(kWork + kToneBanks + 8 * 1, kHeader);
    g.h.write8(kHeader + 24, 100);
    g.h.write8(kHeader + 25, c.bank_pan);
    g.h.write8(program(6) + 1, 127);
    g.h.write8(program(6) + 4, c.program_pan);
    g.h.write8(tone(6, 2) + 2, 100);
    g.h.write8(tone(6, 2) + 3, c.tone_pan);
    g.h.write8(kWork + kMonoOutput, c.mono);
    const uint32_t vo = voice(3);
    g.h.write8(vo + kVoSrcBank, 1);
    g.h.write8(vo + kVoSrcProgram, 6);
    g.h.write8(vo + kVoSrcTone, 2);
    const HwRun run = g.h.call(kSndToneLevels, {vo, kOut, kOut + 2});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(g.h.read16(kOut), c.left);
    EXPECT_EQ(g.h.read16(kOut + 2), c.right);
  }
}

// The note-on over program 3 of bank slot 1: tones 0 (notes 40..60), 1
// (55..70) and 2 (80..90); the channel's levels 4096 and 2048.
struct NoteRig {
  HwHarness h{all()};
  uint32_t ch = channel(5, 1), p = player(5);
  std::vector<uint32_t> offered;  // the voices the choice offers, in turn
  uint32_t refuse_key_on = 99;    // a tone index whose key-on the library refuses
  explicit NoteRig(uint32_t tones = 3) {
    set_work(h);
    h.write32(ch + kChPlayer, p);
    h.write8(ch + kChToneBank, 1);
    h.write8(ch + kChProgram, 3);
    h.write32(kWork + kToneBanks + 8 * 1, kHeader);
    h.write8(program(3), tones);
    const uint32_t ranges[3][3] = {{40, 60, 7}, {55, 70, 8}, {80, 90, 9}};
    for (uint32_t t = 0; t < 3; t++) {
      h.write8(tone(3, t) + 6, ranges[t][0]);
      h.write8(tone(3, t) + 7, ranges[t][1]);
      h.write8(tone(3, t) + 0, ranges[t][2]);
    }
    for (uint32_t v = 0; v < kVoiceCount; v++) h.write8(voice(v) + kVoNumber, v);
    h.stub(kSndChannelLevels, [this](CPUState& c) {
      h.write16(c.gpr[a1], 4096);
      h.write16(c.gpr[a2], 2048);
    });
    h.stub(kSndTakeVoice, [this](CPUState& c) {
      c.gpr[v0] = offered.empty() ? 0 : offered.front();
      if (!offered.empty()) offered.erase(offered.begin());
    });
    h.stub(kSpuKeyOnVoice, [this](CPUState& c) {
      c.gpr[v0] = c.gpr[a3] == refuse_key_on ? 0xFFFFu : c.gpr[a0];
    });
    h.stub(kSndGiveVoice, 0);
  }
  std::vector<uint32_t> args(const HwRun& run, uint32_t target, int k) {
    std::vector<uint32_t> out;
    for (const auto& c : run.calls)
      if (c.target == target) out.push_back(c.a[k]);
    return out;
  }
};

TEST(SndNoteOn, KeysEveryToneWhoseRangeHoldsTheNote) {
  NoteRig g;
  g.offered = {voice(6), voice(9)};
  const HwRun run = g.h.call(kSndNoteOn, {g.ch, 58, 100, 0x12345678u});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(g.args(run, kSndTakeVoice, 0), (std::vector<uint32_t>{7, 8})) << "each tone's priority";
  EXPECT_EQ(g.args(run, kSpuKeyOnVoice, 3), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(g.args(run, kSndGiveVoice, 1), (std::vector<uint32_t>{voice(6), voice(9)}));
  for (const auto& c : run.calls)
    if (c.target == kSpuKeyOnVoice) {
      EXPECT_EQ(c.a[1], 1u);
      EXPECT_EQ(c.a[2], 3u);
      EXPECT_EQ(c.stack[0], 58u);
      EXPECT_EQ(c.stack[1], 0u);
      EXPECT_EQ(c.stack[2], 100u) << "(4096 x 100) >> 12";
      EXPECT_EQ(c.stack[3], 50u);
    }
  const uint32_t vo = voice(9);
  EXPECT_EQ(g.h.read32(vo + kVoChannel), g.ch);
  EXPECT_EQ(g.h.read32(vo + kVoDuration), 0x12345678u);
  EXPECT_EQ(g.h.read16(vo + kVoBend), 64u);
  EXPECT_EQ(g.h.read8(vo + kVoNote), 58u);
  EXPECT_EQ(g.h.read8(vo + kVoVelocity), 100u);
  EXPECT_EQ(g.h.read8(vo + kVoVolLeft), 100u);
  EXPECT_EQ(g.h.read8(vo + kVoVolRight), 50u);
  EXPECT_EQ(g.h.read8(vo + kVoPriority), 8u);
  EXPECT_EQ(g.h.read8(vo + kVoSrcBank), 1u);
  EXPECT_EQ(g.h.read8(vo + kVoSrcProgram), 3u);
  EXPECT_EQ(g.h.read8(vo + kVoSrcTone), 1u);
  // Restarted runs: the choice answers from the tone's priority alone.
  NoteRig r;
  r.h.stub(kSndTakeVoice, [](CPUState& c) { c.gpr[v0] = c.gpr[a0] == 7 ? voice(6) : voice(9); });
  const auto report = r.h.call_restarting(kSndNoteOn, {r.ch, 58, 100, 96});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndNoteOn, StopsWhereTheSupplyRunsDryAndSkipsRefusedTones) {
  struct Case {
    const char* what;
    uint32_t tones, note;
    std::vector<uint32_t> offered;
    bool held, refuse_first;
    uint32_t result;
    std::vector<uint32_t> given;
  } cases[] = {
      {"no tones", 0, 58, {voice(1)}, false, false, 0, {}},
      {"the range's ends play", 3, 40, {voice(1)}, false, false, 0, {voice(1)}},
      {"outside every range", 3, 75, {voice(1)}, false, false, 0, {}},
      {"no voice for the second tone", 3, 58, {voice(1)}, false, false, 0, {voice(1)}},
      {"a held voice offered", 3, 58, {voice(1), voice(2)}, true, false, 0xFFFFFFFFu, {voice(1)}},
      {"a refused key-on skips its tone", 3, 58, {voice(1), voice(2)}, false, true, 0, {voice(2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoteRig g(c.tones);
    g.offered = c.offered;
    if (c.held) g.h.write32(voice(2) + kVoChannel, channel(0, 0));
    if (c.refuse_first) g.refuse_key_on = 0;
    const HwRun run = g.h.call(kSndNoteOn, {g.ch, c.note, 90, 10});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(g.args(run, kSndGiveVoice, 1), c.given);
  }
}

}  // namespace note_on_and_levels_test
