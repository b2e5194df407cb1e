// Player set-up and release, with the pools, the header reader and the stop
// running for real: the clear keeping links and index, a whole stop-then-
// set-up (header, tracks, channel start values, event routine, tempo, the
// cursor left in the caller's word), the refusals (wrong magic, 1 not 2),
// and the release giving every track back.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace player_setup_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

constexpr uint32_t kData = 0x80112000u, kFormatTwoEvents = 0x80074834u;

std::vector<const HwFunction*> all() {
  return parts({"player_setup", "player_and_track_pools", "sequence_header", "player_stop_and_fade"});
}

struct Rig {
  HwHarness h{all()};
  explicit Rig(uint32_t tracks = 2, bool good_magic = true) {
    set_work(h);
    stub_byte_fill(h);
    stub_player_silence(h);
    std::vector<uint32_t> players, free;
    for (uint32_t p = 0; p < kPlayerCount; p++) {
      players.push_back(player(p));
      h.write8(player(p) + kIndex, p);
    }
    for (uint32_t k = 0; k < kTrackCount; k++) free.push_back(track(k));
    link(h, kWork + kFreePlayers, players);
    link(h, kWork + kFreeTracks, free);
    // The sequencer's routines as far as the set-up relies on them.
    h.stub(kSndChannelVibratoStep, [this](CPUState& c) {
      const uint32_t ch = c.gpr[a0];
      const int32_t limit = static_cast<int16_t>(h.read16(ch + kChModLimit));
      const int32_t rate = static_cast<int16_t>(h.read16(ch + kChModRate));
      h.write16(ch + kChModStep, static_cast<uint32_t>(limit / ((127 - rate) >> 3)));
    });
    h.stub(kSndSetEventRoutine, [this](CPUState& c) {
      h.write32(c.gpr[a0] + sound_work::kEventRoutine, h.read32(c.gpr[a0] + kFormat) == 2 ? kFormatTwoEvents : 0);
    });
    h.stub(kSndSetTempo, 0);
    std::vector<uint8_t> data = good_magic ? std::vector<uint8_t>{0x44, 0x4D, 0x46, 0}
                                           : std::vector<uint8_t>{0x44, 0x4D, 0x46, 1};
    for (uint8_t b : {0, 0, 0, 1, 9, static_cast<int>(tracks), 0x01, 0xE0}) data.push_back(b);
    for (uint32_t t = 0; t < tracks; t++)
      for (uint8_t b : {0, 0, 0, static_cast<int>(0x20 + t)}) data.push_back(b);
    h.write_bytes(kData, data);
  }
  HwRun set_up(uint32_t index) {
    return h.call(kSndPlayerStopAndSetUp, {index, kData, 0xAB03u, 0xCD04u}, {0x12345677u});
  }
};

TEST(SndPlayerSetUp, TheClearKeepsLinksAndIndex) {
  Rig g;
  const uint32_t p = player(5);
  for (uint32_t i = 8; i < kPlayerSize; i++) g.h.write8(p + i, 0xAB);
  g.h.write8(p + kIndex, 5);
  ASSERT_TRUE(g.h.call(kSndPlayerClear, {p}).completed);
  EXPECT_EQ(g.h.read32(p + kPrev), player(4));
  EXPECT_EQ(g.h.read32(p + kNext), player(6));
  EXPECT_EQ(g.h.read8(p + kIndex), 5u);
  for (uint32_t i = 8; i < kPlayerSize; i++)
    if (i != kIndex) {
      ASSERT_EQ(g.h.read8(p + i), 0u) << i;
    }
}

TEST(SndPlayerSetUp, StopThenSetUpPreparesThePlayerWithoutStartingIt) {
  Rig g(2);
  const HwRun run = g.set_up(3);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  HwHarness& h = g.h;
  const uint32_t p = player(3);
  EXPECT_EQ(h.read32(HwHarness::kStackTop + 4), kData + 12 + 8) << "the cursor in the caller's word";
  EXPECT_EQ(list(h, kActivePlayers), (std::vector<uint32_t>{p}));
  EXPECT_EQ(h.read32(p + kDataStart), kData);
  EXPECT_EQ(h.read32(p + kPlayerFlags), 1u);
  EXPECT_EQ(h.read32(p + kFormat), 2u);
  EXPECT_EQ(h.read32(p + sound_work::kEventRoutine), kFormatTwoEvents);
  EXPECT_EQ(h.read16(p + kPlayerFade + kFadeCurrent), 4096u);
  EXPECT_EQ(h.read16(p + kPlayerFade + kFadeTarget), 4096u);
  EXPECT_EQ(h.read16(p + kRunningTracks), 0u) << "set up, not started";
  EXPECT_EQ(chain(h, h.read32(p + kTrackList)).size(), 2u);
  EXPECT_EQ(h.read32(track(0) + kTrStart), kData + 0x20);
  EXPECT_EQ(h.read32(track(1) + kTrStart), kData + 0x21);
  for (uint32_t c = 0; c < kChannelCount; c++) {
    SCOPED_TRACE(c);
    const uint32_t ch = channel(3, c);
    EXPECT_EQ(h.read32(ch + kChPlayer), p);
    EXPECT_EQ(h.read8(ch + kChIndex), c);
    EXPECT_EQ(h.read8(ch + kChIsDrum), c == 9 ? 1u : 0u);
    EXPECT_EQ(h.read8(ch + kChToneBank), 3u);
    EXPECT_EQ(h.read8(ch + kChDrumToneBank), 4u);
    EXPECT_EQ(h.read8(ch + kChByte27), 0x77u);
    EXPECT_EQ(h.read16(ch + 16), 1u);
    EXPECT_EQ(h.read8(ch + kChPan), 64u);
    EXPECT_EQ(h.read8(ch + kChVolume), 127u);
    EXPECT_EQ(h.read8(ch + kChBendByte), 64u);
    EXPECT_EQ(h.read8(ch + kChByte35), 2u);
    EXPECT_EQ(h.read16(ch + kChBend), 64u);
    EXPECT_EQ(h.read16(ch + kChModPhase), 128u);
    EXPECT_EQ(h.read16(ch + kChModLimit), 1152u);
    EXPECT_EQ(h.read16(ch + kChModStep), 384u);
    EXPECT_EQ(h.read16(ch + kChModRate), 96u);
    EXPECT_EQ(h.read32(ch + kChVoiceList), 0u);
  }
  for (const auto& c : run.calls)
    if (c.target == kSndSetTempo) {
      EXPECT_EQ(c.a[0], p);
      EXPECT_EQ(c.a[1], 500000u);
    }
  // Setting the same index up again releases the old tracks first.
  ASSERT_EQ(g.set_up(3).reg(v0), 0u);
  EXPECT_EQ(list(h, kFreeTracks).size(), 30u);
  EXPECT_EQ(list(h, kActivePlayers), (std::vector<uint32_t>{p}));
  Rig r(2);
  const auto report = r.h.call_restarting(kSndPlayerStopAndSetUp, {3, kData, 0xAB03u, 0xCD04u}, {0x77u});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndPlayerSetUp, RefusalsReportOneNotTwo) {
  {
    Rig g(2, false);
    const HwRun run = g.set_up(4);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 1u);
    const uint32_t p = player(4);
    EXPECT_EQ(list(g.h, kActivePlayers), (std::vector<uint32_t>{p})) << "left in use";
    EXPECT_EQ(g.h.read32(p + kDataStart), kData);
    EXPECT_EQ(g.h.read32(p + kPlayerFlags), 1u);
    EXPECT_EQ(g.h.read32(p + kTrackList), 0u);
    EXPECT_EQ(g.h.read32(channel(4, 0) + kChPlayer), 0u);
  }
  {
    Rig g(33);
    const HwRun run = g.set_up(4);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(g.h.read32(kWork + kActivePlayers), 0u);
    EXPECT_EQ(list(g.h, kFreeTracks).size(), 32u);
  }
}

TEST(SndPlayerRelease, GivesEveryTrackBackOnlyWhenThePlayerHasACount) {
  Rig g(3);
  ASSERT_EQ(g.set_up(6).reg(v0), 0u);
  const uint32_t p = player(6);
  // A count of 0 skips the track loop even with tracks on the list.
  g.h.write16(p + kTrackCountField, 0);
  const uint32_t first = g.h.read32(p + kTrackList);
  ASSERT_TRUE(g.h.call(kSndPlayerRelease, {p}).completed);
  EXPECT_EQ(list(g.h, kFreeTracks).size(), 29u);
  EXPECT_EQ(g.h.read32(first + kTrPlayer), p);
  Rig r(3);
  ASSERT_EQ(r.set_up(6).reg(v0), 0u);
  const HwRun run = r.h.call(kSndPlayerRelease, {p});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(list(r.h, kFreeTracks).size(), 32u);
  EXPECT_EQ(r.h.read32(kWork + kActivePlayers), 0u);
  EXPECT_EQ(r.h.read32(kWork + kFreePlayers), p);
  EXPECT_EQ(r.h.read8(p + kIndex), 6u);
  EXPECT_EQ(r.h.read32(p + kTrackList), 0u);
}

}  // namespace player_setup_test
