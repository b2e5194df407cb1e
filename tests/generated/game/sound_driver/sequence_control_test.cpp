// The sequence operations: pause (the flag before the release, 5 the second
// time), resume (6 when not paused), the release of a player's voices from
// its mask and of every active player's, stop (tracks ended, flags kept) and
// rewind (tracks at their starts with their first delta times, channel
// levels reset, every track playing).
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace sequence_control_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return parts({"sequence_control"}); }

std::vector<uint32_t> args_of(const HwRun& run, uint32_t target) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls)
    if (c.target == target) out.push_back(c.a[0]);
  return out;
}

TEST(SndSequenceControl, PauseSetsTheFlagBeforeReleasingAndResumeClearsIt) {
  HwHarness h(all());
  set_work(h);
  const uint32_t p = player(4);
  h.write32(p + kPlayerFlags, 3);
  uint32_t flags_at_release = 0;
  h.stub(kSndReleasePlayerVoicesLocked, [&](CPUState&) { flags_at_release = h.read32(p + kPlayerFlags); });
  HwRun run = h.call(kSndPlayerPauseInner, {4});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(flags_at_release, 7u);
  EXPECT_EQ(args_of(run, kSndReleasePlayerVoicesLocked), (std::vector<uint32_t>{p}));
  run = h.call(kSndPlayerPauseInner, {4});
  EXPECT_EQ(run.reg(v0), 5u);
  EXPECT_TRUE(run.calls.empty());
  run = h.call(kSndPlayerResumeInner, {4});
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read32(p + kPlayerFlags), 3u);
  run = h.call(kSndPlayerResumeInner, {4});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 6u) << "through the not-paused return";
  EXPECT_EQ(h.read32(p + kPlayerFlags), 3u);
}

TEST(SndSequenceControl, ReleasesThePlayersVoicesFromACopyOfItsMask) {
  HwHarness h(all());
  set_work(h);
  h.write32(player(2) + kPlayerVoiceMask, 0x00800001u);
  h.stub(kSndVoiceRelease, [&](CPUState&) { h.write32(player(2) + kPlayerVoiceMask, 0); });
  const HwRun run = h.call(kSndReleasePlayerVoices, {player(2)});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(args_of(run, kSndVoiceRelease), (std::vector<uint32_t>{voice(0), voice(23)}));
  h.write32(player(2) + kPlayerVoiceMask, 0x00800001u);
  const auto report = h.call_restarting(kSndReleasePlayerVoices, {player(2)});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndSequenceControl, ReleaseAllWalksTheActivePlayersThenResetsTheFreeVoices) {
  for (bool any : {true, false}) {
    HwHarness h(all());
    set_work(h);
    if (any) link(h, kWork + kActivePlayers, {player(7), player(1)});
    h.write32(kWork + kVoiceMask, 0x30);
    h.stub(kSndReleasePlayerVoicesLocked, 0);
    h.stub(kSpuReleaseVoices, 0);
    const HwRun run = h.call(kSndReleaseAllVoicesInner);
    ASSERT_TRUE(run.completed) << run.missing;
    const std::vector<uint32_t> want = any ? std::vector<uint32_t>{player(7), player(1)} : std::vector<uint32_t>{};
    EXPECT_EQ(args_of(run, kSndReleasePlayerVoicesLocked), want);
    EXPECT_EQ(args_of(run, kSpuReleaseVoices), (std::vector<uint32_t>{0}));
    EXPECT_EQ(h.read32(kWork + kVoiceMask), 0u);
  }
}

struct Rig {
  HwHarness h{all()};
  uint32_t p = player(5);
  Rig() {
    set_work(h);
    link(h, p + kTrackList, {track(3), track(1)});
    for (uint32_t k : {1u, 3u}) {
      h.write32(track(k) + kTrStart, 0x80115000u + k);
      for (uint32_t w : {kTrReadPtr, kTrReturn, kTrLoopStart, kTrWait, kTrWord48, kTrWord52}) h.write32(track(k) + w, 0x99);
    }
    h.write16(p + kTrackCountField, 2);
    h.write16(p + kRunningTracks, 1);
    h.write32(p + kPlayerFlags, 5);
    for (uint32_t c = 0; c < kChannelCount; c++) {
      for (uint32_t b : {kChVolume2, kChModDepth, kChBendByte, kChByte36, kChByte37, kChVolume, kChPan}) h.write8(channel(5, c) + b, 9);
    }
    h.stub(kSndReleasePlayerVoicesLocked, 0);
    h.stub(kSndPlayerSilence, 0);
    h.stub(kSndReadDelta, [this](CPUState& c) { h.write32(c.gpr[a0] + kTrWait, 40); });
  }
};

TEST(SndSequenceControl, StopEndsEveryTrackAndKeepsTheFlags) {
  Rig g;
  const HwRun run = g.h.call(kSndPlayerSilenceInner, {5});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  for (uint32_t k : {1u, 3u}) {
    EXPECT_EQ(g.h.read32(track(k) + kTrReadPtr), 0u);
    EXPECT_EQ(g.h.read32(track(k) + kTrReturn), 0u);
    EXPECT_EQ(g.h.read32(track(k) + kTrWait), 0u);
    EXPECT_EQ(g.h.read32(track(k) + kTrLoopStart), 0x99u);
  }
  EXPECT_EQ(g.h.read16(g.p + kRunningTracks), 0u);
  EXPECT_EQ(g.h.read32(g.p + kPlayerFlags), 5u);
  EXPECT_EQ(args_of(run, kSndReleasePlayerVoicesLocked), (std::vector<uint32_t>{g.p}));
}

TEST(SndSequenceControl, RewindPutsEveryTrackAtItsStartAndResetsTheChannels) {
  Rig g;
  const HwRun run = g.h.call(kSndPlayerStartInner, {5});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(run.calls[0].target, kSndPlayerSilence);
  EXPECT_EQ(run.calls[0].a[0], 5u);
  EXPECT_EQ(args_of(run, kSndReadDelta), (std::vector<uint32_t>{track(3), track(1)}));
  for (uint32_t k : {1u, 3u}) {
    EXPECT_EQ(g.h.read32(track(k) + kTrReadPtr), 0x80115000u + k);
    EXPECT_EQ(g.h.read32(track(k) + kTrReturn), 0u);
    EXPECT_EQ(g.h.read32(track(k) + kTrWait), 40u);
    EXPECT_EQ(g.h.read32(track(k) + kTrWord48), 0u);
    EXPECT_EQ(g.h.read32(track(k) + kTrWord52), 0u);
    EXPECT_EQ(g.h.read32(track(k) + kTrLoopStart), 0x99u);
  }
  for (uint32_t c = 0; c < kChannelCount; c++) {
    const uint32_t ch = channel(5, c);
    EXPECT_EQ(g.h.read8(ch + kChBendByte), 64u);
    EXPECT_EQ(g.h.read8(ch + kChModDepth), 0u);
    EXPECT_EQ(g.h.read8(ch + kChVolume2), 127u);
    EXPECT_EQ(g.h.read8(ch + kChByte36), 127u);
    EXPECT_EQ(g.h.read8(ch + kChByte37), 127u);
    EXPECT_EQ(g.h.read8(ch + kChVolume), 9u);
    EXPECT_EQ(g.h.read8(ch + kChPan), 9u);
  }
  EXPECT_EQ(g.h.read16(g.p + kRunningTracks), 2u);
  Rig r;
  const auto report = r.h.call_restarting(kSndPlayerStartInner, {5});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace sequence_control_test
