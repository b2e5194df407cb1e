// A channel's per-frame update (the vibrato's triangle and its clamps, the
// delay counter, the pitch offset, the fine pitch sent only to voices whose
// pitch changed), the volume refresh (velocity x channel x voice level) and
// the level setters (the byte stored before the refresh).
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace channel_vibrato_and_volume_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return parts({"channel_vibrato_and_volume"}); }

struct Rig {
  HwHarness h{all()};
  uint32_t ch = channel(4, 2);
  Rig() {
    set_work(h);
    h.write32(ch + kChPlayer, player(4));
    h.write16(ch + kChModPhase, 0x80);
    h.write16(ch + kChModLimit, 0x480);
    h.write16(ch + kChModStep, 0x180);
    h.write16(ch + kChModRate, 0x60);
    h.write8(ch + kChBendByte, 64);
    h.stub(kSpuPitchBendVoice, 0);
    h.stub(kSpuVoiceVolume, 0);
  }
};

TEST(SndChannelUpdate, TheVibratoWalksATriangleAndTheDelayHoldsIt) {
  struct Case {
    uint32_t delay;
    std::vector<uint32_t> phases, steps;
  } cases[] = {
      {0, {0x200, 0x380, 0x480, 0x300, 0x180}, {0x180, 0x180, 0xFE80, 0xFE80, 0xFE80}},
      {3, {0x80, 0x80, 0x80, 0x200, 0x380}, {0x180, 0x180, 0x180, 0x180, 0x180}},
      {0xFFFF, {0x80, 0x80, 0x80, 0x80, 0x80}, {0x180, 0x180, 0x180, 0x180, 0x180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    Rig g;
    g.h.write16(g.ch + kChModDelay, c.delay);
    for (size_t i = 0; i < c.phases.size(); i++) {
      ASSERT_TRUE(g.h.call(kSndChannelUpdate, {g.ch}).completed);
      EXPECT_EQ(g.h.read16(g.ch + kChModPhase), c.phases[i]) << i;
      EXPECT_EQ(g.h.read16(g.ch + kChModStep), c.steps[i]) << i;
      EXPECT_EQ(g.h.read16(g.ch + kChBend), 64u) << "depth 0 keeps the offset at the bend";
    }
  }
  // The low clamp: one step past -amplitude.
  Rig g;
  g.h.write16(g.ch + kChModPhase, 0xFC00);  // -0x400
  g.h.write16(g.ch + kChModStep, 0xFE80);   // -0x180
  ASSERT_TRUE(g.h.call(kSndChannelUpdate, {g.ch}).completed);
  EXPECT_EQ(g.h.read16(g.ch + kChModPhase), 0xFB80u);
  EXPECT_EQ(g.h.read16(g.ch + kChModStep), 0x180u);
}

TEST(SndChannelUpdate, ThePitchOffsetReachesOnlyVoicesWhosePitchChanged) {
  Rig g;
  g.h.write8(g.ch + kChModDepth, 0xF6);  // -10
  g.h.write8(g.ch + kChBendByte, 70);
  g.h.write8(g.ch + kChIsDrum, 1);
  g.h.write8(g.ch + kChDrumToneBank, 3);
  g.h.write8(g.ch + kChProgram, 12);
  g.h.write32(g.ch + kChVoiceMask, 0x30);
  link(g.h, g.ch + kChVoiceList, {voice(5), voice(4)});
  g.h.write8(voice(5) + kVoNumber, 5);
  g.h.write8(voice(5) + kVoNote, 60);
  g.h.write8(voice(4) + kVoNumber, 4);
  // The phase steps to 0x200: w = 2, m = -20, offset = (-20 >> 7) + 70 = 69.
  g.h.write16(voice(4) + kVoBend, 69);
  g.h.write16(voice(5) + kVoBend, 64);
  const HwRun run = g.h.call(kSndChannelUpdate, {g.ch});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(g.h.read16(g.ch + kChBend), 69u);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 5u);
  EXPECT_EQ(run.calls[0].a[1], 3u) << "the selected bank slot";
  EXPECT_EQ(run.calls[0].a[2], 12u);
  EXPECT_EQ(run.calls[0].a[3], 60u);
  EXPECT_EQ(run.calls[0].stack[0], 69u);
  EXPECT_EQ(g.h.read16(voice(5) + kVoBend), 69u);
  // With the mask 0 nothing is sent, though the vibrato still steps.
  g.h.write32(g.ch + kChVoiceMask, 0);
  g.h.write16(voice(5) + kVoBend, 0);
  EXPECT_TRUE(g.h.call(kSndChannelUpdate, {g.ch}).calls.empty());
  EXPECT_EQ(g.h.read16(g.ch + kChModPhase), 0x380u);
  g.h.write32(g.ch + kChVoiceMask, 0x30);
  const auto report = g.h.call_restarting(kSndChannelUpdate, {g.ch});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndVolumeRefresh, SendsVelocityTimesBothLevels) {
  Rig g;
  link(g.h, g.ch + kChVoiceList, {voice(7), voice(2)});
  for (uint32_t v : {7u, 2u}) {
    g.h.write8(voice(v) + kVoNumber, v);
    g.h.write8(voice(v) + kVoVelocity, v == 7 ? 127 : 64);
  }
  g.h.stub(kSndChannelLevels, [&](CPUState& c) {
    g.h.write16(c.gpr[a1], 4096);
    g.h.write16(c.gpr[a2], 2048);
  });
  g.h.stub(kSndToneLevels, [&](CPUState& c) {
    g.h.write16(c.gpr[a1], c.gpr[a0] == voice(7) ? 4096 : 8192);
    g.h.write16(c.gpr[a2], 4096);
  });
  const HwRun run = g.h.call(kSndChannelVolumeRefresh, {g.ch});
  ASSERT_TRUE(run.completed) << run.missing;
  std::vector<std::vector<uint32_t>> sent;
  for (const auto& c : run.calls)
    if (c.target == kSpuVoiceVolume) sent.push_back({c.a[0], c.a[1], c.a[2]});
  EXPECT_EQ(sent, (std::vector<std::vector<uint32_t>>{{7, 127, 63}, {2, 128, 32}}));
  EXPECT_EQ(g.h.read8(voice(7) + kVoVolLeft), 127u);
  EXPECT_EQ(g.h.read8(voice(2) + kVoVolRight), 32u);
  // An empty list: the channel's levels only.
  g.h.write32(g.ch + kChVoiceList, 0);
  const HwRun empty = g.h.call(kSndChannelVolumeRefresh, {g.ch});
  ASSERT_EQ(empty.calls.size(), 1u);
  EXPECT_EQ(empty.calls[0].target, kSndChannelLevels);
}

TEST(SndLevelSetters, StoreTheirByteBeforeTheRefresh) {
  struct Case {
    uint32_t setter, field;
  } cases[] = {{kSndSetChannelVolume, kChVolume}, {kSndSetChannelPan, kChPan}, {kSndSetChannelExpression, kChVolume2}};
  for (const Case& c : cases) {
    HwHarness h(without(all(), {"func_800750EC"}));
    const uint32_t ch = channel(0, 0);
    uint32_t seen = 0;
    h.stub(kSndChannelVolumeRefresh, [&](CPUState& cpu) { seen = h.read8(cpu.gpr[a0] + c.field); });
    const HwRun run = h.call(c.setter, {ch, 0x1234});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(seen, 0x34u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], ch);
  }
}

}  // namespace channel_vibrato_and_volume_test
