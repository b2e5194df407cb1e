// The driver's start-up, tick and shutdown: the work area the init leaves
// whatever it held before (free slots, numbered idle voices, indexed clear
// players, the free lists in index order, the master fade, the previous
// callback) and the calls in order; the tick's three calls; the shutdown
// putting the previous callback back and nothing else.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace driver_start_and_tick_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

constexpr uint32_t kPrevCallback = 0x80130000u;

std::vector<const HwFunction*> driver() {
  return parts({"driver_start_and_tick", "voice_release", "sound_slots", "player_setup", "player_and_track_pools",
                "player_stop_and_fade"});
}

// The free voice list as the sequencer's builder leaves it: 0 first.
void stub_voice_list(HwHarness& h) {
  h.stub(kSndBuildFreeVoices, [&h](CPUState& c) {
    std::vector<uint32_t> voices;
    for (uint32_t v = 0; v < kVoiceCount; v++) voices.push_back(voice(v));
    link(h, c.gpr[a0], voices);
  });
}

struct InitRig {
  HwHarness h{driver()};
  InitRig(uint8_t fill) {
    for (uint32_t i = 0; i < kSize + 64; i += 4) h.write32(kWork + i, fill * 0x01010101u);
    stub_byte_fill(h);
    stub_voice_list(h);
    h.stub(kIrqCallSetFrameCallback, kPrevCallback);
    h.stub(kSpuSetMasterVolume, 0);
  }
};

TEST(SndDriverInit, LaysOutTheWorkAreaWhateverItHeld) {
  for (uint8_t fill : {0x00, 0xA5, 0xFF}) {
    SCOPED_TRACE(fill);
    InitRig g(fill);
    const HwRun run = g.h.call(kSndDriverInit, {kWork});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    HwHarness& h = g.h;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(h.read32(kSndWorkPtr), kWork);
    for (uint32_t s = 0; s < kSlotCount; s++) EXPECT_TRUE(read_slot(h, s) == kFreeSlot) << s;
    for (uint32_t v = 0; v < kVoiceCount; v++) {
      EXPECT_EQ(h.read8(voice(v) + kVoNumber), v);
      EXPECT_EQ(h.read8(voice(v) + kVoNote), 0xFFu);
      EXPECT_EQ(h.read16(voice(v) + kVoBend), 64u);
      EXPECT_EQ(h.read8(voice(v) + kVoSrcTone), 0xFFu);
      EXPECT_EQ(h.read8(voice(v) + kVoPriority), 0u);
    }
    for (uint32_t p = 0; p < kPlayerCount; p++) {
      EXPECT_EQ(h.read8(player(p) + kIndex), p);
      EXPECT_EQ(h.read32(player(p) + kOwnerSlot), 0u);
      EXPECT_EQ(h.read16(player(p) + kRunningTracks), 0u);
    }
    std::vector<uint32_t> players, tracks, voices;
    for (uint32_t p = 0; p < kPlayerCount; p++) players.push_back(player(p));
    for (uint32_t k = 0; k < kTrackCount; k++) tracks.push_back(track(k));
    for (uint32_t v = 0; v < kVoiceCount; v++) voices.push_back(voice(v));
    EXPECT_EQ(list(h, kFreePlayers), players);
    EXPECT_EQ(list(h, kFreeTracks), tracks);
    EXPECT_EQ(list(h, kFreeVoices), voices);
    EXPECT_EQ(h.read32(kWork + kActivePlayers), 0u);
    EXPECT_EQ(h.read32(kWork + kReleasedVoices), 0u);
    EXPECT_EQ(h.read32(kWork + kSavedVblankCallback), kPrevCallback);
    EXPECT_EQ(h.read32(kWork + kLockCount), 0u);
    EXPECT_EQ(h.read32(kWork + kVoiceMask), 0u);
    EXPECT_EQ(h.read8(kWork + kMonoOutput), 0u);
    EXPECT_EQ(h.read16(kWork + kMasterFade + kFadeCurrent), 4096u);
    EXPECT_EQ(h.read16(kWork + kMasterFade + kFadeTarget), 4096u);
    EXPECT_EQ(h.read16(kWork + kMasterFade + kFadeStep), 0u);
    EXPECT_EQ(h.read16(kWork + kMasterFade + kFadeTicksLeft), 0u);
    for (uint32_t b = 0; b < kBankCount; b++) EXPECT_EQ(h.read32(bank_row(b)), 0u);
    // The game's own fields behind the driver's bytes are left alone.
    for (uint32_t i = kSize; i < kSize + 64; i += 4) EXPECT_EQ(h.read32(kWork + i), fill * 0x01010101u);
    // The fill first, the lists, then the tick registered and the volume set, last.
    std::vector<uint32_t> order;
    for (const auto& c : run.calls)
      if (c.target == kByteFill || c.target == kSndBuildFreePlayers || c.target == kSndBuildFreeTracks ||
          c.target == kSndBuildFreeVoices || c.target == kIrqCallSetFrameCallback || c.target == kSpuSetMasterVolume)
        order.push_back(c.target);
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(order[0], kByteFill);
    EXPECT_EQ(run.calls[0].a[0], kWork);
    EXPECT_EQ(run.calls[0].a[1], 0u);
    EXPECT_EQ(run.calls[0].a[2], kSize);
    const std::vector<uint32_t> tail(order.end() - 5, order.end());
    EXPECT_EQ(tail, (std::vector<uint32_t>{kSndBuildFreePlayers, kSndBuildFreeTracks, kSndBuildFreeVoices,
                                           kIrqCallSetFrameCallback, kSpuSetMasterVolume}));
    for (const auto& c : run.calls) {
      if (c.target == kIrqCallSetFrameCallback) {
        EXPECT_EQ(c.a[0], kSndTickEntry);
      }
      if (c.target == kSpuSetMasterVolume) {
        EXPECT_EQ(c.a[0], 127u);
        EXPECT_EQ(c.a[1], 127u);
      }
    }
  }
}

TEST(SndDriverInit, RestartsEndTheSame) {
  InitRig g(0x5A);
  const auto report = g.h.call_restarting(kSndDriverInit, {kWork});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

HwRun run_with_work(HwHarness& h, uint32_t entry, uint32_t a0v) {
  h.cpu().gpr[v0] = kWork;
  h.cpu().gpr[a0] = a0v;
  h.cpu().gpr[ra] = HwHarness::kSentinel;
  h.cpu().gpr[sp] = HwHarness::kStackTop;
  return h.run_from(entry);
}

TEST(SndDriverTick, CallsThePreviousCallbackTheStepAndTheVoiceUpdate) {
  for (uint32_t prev : {kPrevCallback, 0u}) {
    HwHarness h(parts({"driver_start_and_tick"}));
    set_work(h);
    h.write32(kWork + kSavedVblankCallback, prev);
    h.stub(kPrevCallback, 0);
    h.stub(kSndSequencerStep, 0);
    h.stub(kSpuVoiceUpdate, 0);
    const HwRun run = run_with_work(h, kSndTick, 0x1234u);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    std::vector<uint32_t> targets;
    for (const auto& c : run.calls) targets.push_back(c.target);
    std::vector<uint32_t> want{kSndSequencerStep, kSpuVoiceUpdate};
    if (prev) want.insert(want.begin(), prev);
    EXPECT_EQ(targets, want);
    if (prev) {
      EXPECT_EQ(run.calls[0].a[0], 0x1234u) << "the callback gets the tick's own a0";
    }
  }
}

TEST(SndDriverShutdown, PutsThePreviousCallbackBackAndNothingElse) {
  HwHarness h(parts({"driver_start_and_tick"}));
  set_work(h);
  h.write32(kWork + kSavedVblankCallback, kPrevCallback);
  h.write32(kWork + kLockCount, 2);
  h.stub(kIrqCallSetFrameCallback, kSndTickEntry);
  const HwRun run = run_with_work(h, kSndShutdown, 0);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kIrqCallSetFrameCallback);
  EXPECT_EQ(run.calls[0].a[0], kPrevCallback);
  EXPECT_EQ(h.read32(kWork + kSavedVblankCallback), kPrevCallback);
  EXPECT_EQ(h.read32(kWork + kLockCount), 2u);
}

}  // namespace driver_start_and_tick_test
