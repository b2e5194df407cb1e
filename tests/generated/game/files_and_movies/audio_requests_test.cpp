// The loader's audio requests: the fade-out by the flags' masks (taken once),
// the fade to a level, the stop at once under the frame-step lock and its
// completion, the mix bytes in stereo and mono, the busy status and the
// status record.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace audio_requests_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRecord = 0x80120000u;

std::vector<const HwFunction*> part() { return test_support::hw_part("game/files_and_movies/audio_requests"); }

struct Requests {
  HwHarness h{part()};
  uint32_t lock_at_stop = 9;
  Requests() {
    h.stub(kCdStreamSetDataHook);
    h.stub(kStreamSetAudioMix, 1);
    h.stub(kStreamQueueCommand, [this](CPUState& c) {
      lock_at_stop = h.read16(kLoaderFrameStepLock);
      c.gpr[v0] = 0x33;
    });
    h.write16(kAudioVolume, 128);
    h.write16(kMonoMix, 0);
  }
  std::vector<uint32_t> mix() { return {h.read8(kMixVolumes), h.read8(kMixVolumes + 1), h.read8(kMixVolumes + 2), h.read8(kMixVolumes + 3)}; }
};

TEST(AudioRequests, FadeOutsAndStopsByTheFlags) {
  struct Case {
    uint32_t mode;
    uint32_t entry, arg;
    uint32_t want_v0, want_mode;
    bool fade, stop;
  } cases[] = {
      {0x01, kAudioFadeOutStopStep, 0x10010, 1, 0x11, true, false},
      {0x05, kAudioFadeOutSetup, 8, 1, 0x11, true, false},
      {0x19, kAudioFadeOutSetup, 4, 0x19, 0x19, false, false},
      {0x20, kAudioFadeOutStop, 0, 1, 0x30, true, false},
      {0x04, kAudioFadeOutStopStep, 16, 0, 0x04, false, false},
      {0x04, kAudioStopIfRunning, 0, 0x33, 0x0C, false, true},
      {0x20, kAudioStopNow, 0, 0x33, 0x28, false, true},
      {0x00, kAudioStopIfRunning, 0, 0, 0x00, false, false},
      {0x18, kAudioStopIfRunning, 0, 0, 0x18, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "mode " << c.mode << " entry " << c.entry);
    Requests q;
    q.h.write16(kLoaderAudioMode, c.mode);
    q.h.write16(kAudioFadeActive, 0);
    q.h.write16(kAudioFadeLevel, 7);
    const HwRun run = q.h.call(c.entry, {c.arg});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.want_v0);
    EXPECT_EQ(q.h.read16(kLoaderAudioMode), c.want_mode);
    EXPECT_EQ(q.h.read16(kAudioFadeActive), c.fade ? 1u : 0u);
    if (c.fade) {
      EXPECT_EQ(q.h.read16(kAudioFadeTarget), 0u);
      EXPECT_EQ(q.h.read16(kAudioFadeStep), c.entry == kAudioFadeOutStop ? 16u : c.arg & 0xFFFF);
      EXPECT_EQ(q.h.read16(kAudioFadeLevel), 128u);
    } else {
      EXPECT_EQ(q.h.read16(kAudioFadeLevel), 7u);
    }
    EXPECT_EQ(q.lock_at_stop, c.stop ? 1u : 9u);
    EXPECT_EQ(q.h.read16(kLoaderFrameStepLock), 0u);
    if (c.stop) {
      EXPECT_EQ(q.mix(), (std::vector<uint32_t>{0, 0, 0, 0}));  // muted, the kept volume not
      EXPECT_EQ(q.h.read16(kAudioVolume), 128u);
      const auto& pause = run.calls.back();
      EXPECT_EQ(pause.a[0], 9u);
      EXPECT_EQ(pause.a[2], kAudioStopDone);
      EXPECT_EQ(pause.a[3], 0xFFFFFFFFu);
    }
  }
  Requests q;  // the fade to a level leaves the flags
  q.h.write16(kLoaderAudioMode, 0x13);
  EXPECT_EQ(q.h.call(kAudioFadeVolume, {0x10050, 0x20003}).reg(v0), 1u);
  EXPECT_EQ(q.h.read16(kAudioFadeTarget), 0x50u);
  EXPECT_EQ(q.h.read16(kAudioFadeStep), 3u);
  EXPECT_EQ(q.h.read16(kLoaderAudioMode), 0x13u);
  EXPECT_EQ(q.h.call(kAudioFadeRunning).reg(v0), 1u);
  q.h.write16(kXaPhase, 2);
  EXPECT_EQ(q.h.call(kAudioStopDone, {2, 0}).reg(v0), 8u);
  EXPECT_EQ(q.h.read16(kLoaderAudioMode), 0u);
  EXPECT_EQ(q.h.read16(kXaPhase), 0u);
  EXPECT_EQ(q.h.read16(kLoaderSettleFrames), 8u);
  Requests r;
  r.h.write16(kLoaderAudioMode, 0x03);
  const auto report = r.h.call_restarting(kAudioStopIfRunning);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(AudioRequests, VolumeAndMonoMix) {
  Requests q;
  ASSERT_TRUE(q.h.call(kSetMonoMix, {0}).completed);
  EXPECT_EQ(q.mix(), (std::vector<uint32_t>{128, 0, 128, 0}));
  const HwRun mono = q.h.call(kSetMonoMix, {1});
  EXPECT_EQ(q.mix(), (std::vector<uint32_t>{64, 64, 64, 64}));
  EXPECT_EQ(mono.calls.back().a[0], kMixVolumes);
  q.h.write16(kMonoMix, 0);
  q.h.call(kAudioSetVolume, {0x1FF});
  EXPECT_EQ(q.mix(), (std::vector<uint32_t>{0xFF, 0, 0xFF, 0}));
  EXPECT_EQ(q.h.read16(kAudioVolume), 0x1FFu);
  q.h.write16(kMonoMix, 1);
  q.h.call(kAudioSetVolume, {0x1FF});
  EXPECT_EQ(q.mix(), (std::vector<uint32_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(q.h.call(kAudioDriveVolume, {40}).reg(v0), 1u);
  EXPECT_EQ(q.h.read16(kAudioVolume), 0x1FFu);  // applied, not kept
  EXPECT_EQ(q.h.call(kAudioVolumeQuery).reg(v0), 0x1FFu);
  EXPECT_EQ(q.h.call(kMonoMixQuery).reg(v0), 1u);
  q.h.cpu().gpr[v0] = 0x4444;
  const HwRun adjust = q.h.call(kSetTrackAdjusts, {0x10005, 0xFF6A});
  EXPECT_EQ(adjust.reg(v0), 0x4444u);  // v0 left as it was
  EXPECT_EQ(q.h.read16(kTrackStartAdjust), 5u);
  EXPECT_EQ(q.h.read16(kTrackEndAdjust), 0xFF6Au);
}

TEST(AudioRequests, BusyStatusAndStatusRecord) {
  struct Case {
    uint32_t state, mode, settle, want;
  } cases[] = {{2, 0x01, 0, 0x41}, {0, 0, 8, 0x800}, {0, 0, 0, 0}, {0x10006, 0x20, 0x1FF, 0xFFE0}};
  for (const Case& c : cases) {
    Requests q;
    q.h.write32(kLoaderDataState, c.state);
    q.h.write16(kLoaderAudioMode, c.mode);
    q.h.write16(kLoaderSettleFrames, c.settle);
    EXPECT_EQ(q.h.call(kLoaderBusy).reg(v0), c.want);
  }
  Requests q;
  q.h.write16(kLoaderDriveStatus, 0x22);
  q.h.write32(kLoaderDataState, 0x30002);
  q.h.write16(kLoaderAudioMode, 0x23);
  q.h.write16(kXaPhase, 2);
  q.h.write16(kXaChannel, 0x105);
  q.h.write16(kLoaderSettleFrames, 24);
  q.h.write16(kLoaderStallFrames, 99);
  q.h.write32(kLoaderSectorsLeft, 7);
  q.h.write32(kAudioSector, 1234);
  q.h.write32(kAudioStartSector, 1000);
  q.h.write32(kAudioEndSector, 1500);
  const HwRun run = q.h.call(kLoaderStatusFill, {kRecord});
  EXPECT_EQ(run.reg(v0), 0x22u);
  const uint32_t want16[6] = {0x22, 2, 0x23, 2, 0x105, 24};
  for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(q.h.read16(kRecord + 2 * i), want16[i]) << i;
  const uint32_t want32[5] = {99, 7, 1234, 1000, 1500};
  for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(q.h.read32(kRecord + 12 + 4 * i), want32[i]) << i;
  q.h.write16(kLoaderTrackCount, 0xFFFF);
  q.h.write16(kAudioTrack, 3);
  EXPECT_EQ(q.h.call(kLoaderTrackCountQuery).reg(v0), 0xFFFFu);
  EXPECT_EQ(q.h.call(kAudioTrackQuery).reg(v0), 3u);
  EXPECT_EQ(q.h.call(kDriveStatusQuery).reg(v0), 0x22u);
}

}  // namespace audio_requests_test
