// The audio monitor: the fade's steps and end (with the stop of a fade-out
// stop), the level applied to the drive or kept, the stall watch's 121st
// frame, the position and status polls.
#include <gtest/gtest.h>

#include "tests/generated/game/files_and_movies/loader_audio_fixture.h"

namespace audio_monitor_test {

using namespace loader_audio_fixture;

TEST(AudioMonitor, MonitorFadesWatchesAndPolls) {
  Audio a;
  a.h.write16(kAudioFadeActive, 1);
  a.h.write16(kAudioFadeTarget, 0);
  a.h.write16(kAudioFadeLevel, 128);
  a.h.write16(kAudioFadeStep, 16);
  a.h.write16(kLoaderAudioMode, 0x10);  // a fade-out stop
  std::vector<uint32_t> levels;
  for (int frame = 0; frame < 9; frame++) {
    const HwRun run = a.h.call(kAudioMonitor);
    ASSERT_TRUE(run.completed) << run.missing;
    levels.push_back(find(run, kAudioDriveVolume)->a[0] & 0xFFFF);
    EXPECT_EQ(find(run, kAudioStop) != nullptr, frame == 8);
  }
  EXPECT_EQ(levels, (std::vector<uint32_t>{112, 96, 80, 64, 48, 32, 16, 0, 0}));
  EXPECT_EQ(a.h.read16(kAudioFadeActive), 0u);
  // Up to a level, without a stop under way: the kept volume follows.
  a.h.write16(kAudioFadeActive, 1);
  a.h.write16(kAudioFadeTarget, 20);
  a.h.write16(kAudioFadeLevel, 10);
  a.h.write16(kLoaderAudioMode, 0);
  HwRun run = a.h.call(kAudioMonitor);
  EXPECT_EQ(find(run, kAudioSetVolume)->a[0], 20u);
  // The stall watch: 120 counted frames are not enough, the 121st ends the stream.
  Audio b;
  b.h.write16(kLoaderAudioMode, 3);
  b.h.write16(kAudioIsXa, 1);
  b.h.write16(kLoaderDriveStatus, 0x20);
  b.h.write16(kLoaderStallFrames, 119);
  run = b.h.call(kAudioMonitor);
  EXPECT_EQ(b.h.read16(kLoaderStallFrames), 120u);
  EXPECT_EQ(find(run, kXaEnd), nullptr);
  run = b.h.call(kAudioMonitor);
  EXPECT_EQ(b.h.read16(kLoaderStallFrames), 0u);
  EXPECT_NE(find(run, kXaEnd), nullptr);
  b.h.write16(kLoaderStallFrames, 50);
  b.h.write16(kLoaderDriveStatus, 0x80);  // playing
  b.h.call(kAudioMonitor);
  EXPECT_EQ(b.h.read16(kLoaderStallFrames), 0u);
  // The polls: the position, and the status once in 32.
  Audio c;
  c.h.write16(kXaPhase, 2);
  c.h.stub(kStreamQueueLength, 0);
  c.h.stub(kStreamReadiness, 1);
  c.h.write16(kXaPollCount, 30);
  run = c.h.call(kAudioMonitor);
  EXPECT_EQ(find(run, kStreamQueueCommand)->a[0], 0x11u);
  EXPECT_EQ(find(run, kStreamQueueCommand)->a[2], kXaPositionPollDone);
  run = c.h.call(kAudioMonitor);
  EXPECT_EQ(c.h.read16(kXaPollCount), 0u);
  EXPECT_EQ(find(run, kStreamQueueCommand)->a[0], 0x01u);
  EXPECT_EQ(find(run, kStreamQueueCommand)->a[2], kXaStatusPollDone);
  c.h.stub(kStreamReadiness, 2);
  EXPECT_EQ(find(c.h.call(kAudioMonitor), kStreamQueueCommand), nullptr);
  const auto report = c.h.call_restarting(kAudioMonitor);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace audio_monitor_test
