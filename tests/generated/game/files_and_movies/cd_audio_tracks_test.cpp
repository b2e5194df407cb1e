// CD audio tracks: the start's refusals and range from the track table, the
// commands and completions by start kind, the reports against the range
// (its edges), the end handling's repeat and stop.
#include <gtest/gtest.h>

#include "tests/generated/game/files_and_movies/loader_audio_fixture.h"

namespace cd_audio_tracks_test {

using namespace loader_audio_fixture;

TEST(CdAudioTracks, TrackStartTakesItsRangeFromTheTable) {
  struct Case {
    uint32_t flags, track, count, busy;
    bool started;
  } cases[] = {{7, 3, 5, 0, true},    {3, 2, 2, 0, true},     {1, 1, 5, 0, false},  {1, 6, 5, 0, false},
               {1, 4, 0xFFFF, 0, true}, {1, 3, 5, 0x20, false}, {2, 3, 5, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " track " << c.track);
    Audio a;
    a.busy = c.busy;
    a.h.write16(kLoaderTrackCount, c.count);
    a.h.write16(kAudioTrack, 0);
    a.h.write16(kTrackStartAdjust, 2);
    a.h.write16(kTrackEndAdjust, 0xFF6A);  // -150
    for (uint32_t i = 0; i < 8; i++) a.h.write32(kTrackTable + 4 * i, 1000 * (i + 1));
    a.h.write16(kLoaderAudioMode, 0);
    const HwRun run = a.h.call(kStartCdTrack, {c.flags, 0x10000u | c.track});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(find(run, kAudioDriveVolume) != nullptr, c.started);
    if (!c.started) continue;
    EXPECT_EQ(find(run, kAudioDriveVolume)->a[0], 100u);
    EXPECT_EQ(a.h.read16(kAudioTrack), c.track);
    EXPECT_EQ(a.h.read32(kAudioStartSector), 1000 * (c.track + 1) + 2);
    EXPECT_EQ(a.h.read32(kAudioEndSector), 1000 * (c.track + 2) - 150);
    EXPECT_EQ(a.h.read32(kAudioSector), 1000 * (c.track + 1) + 2);
    EXPECT_EQ(a.h.read32(kAudioTarget), 1000 * (c.track + 1) + 2);
    EXPECT_EQ(a.h.read16(kLoaderAudioMode), c.flags & 7);
    EXPECT_EQ(a.h.read16(kAudioIsXa), 0u);
    const auto* play = find(run, kStreamQueueAtPosition);
    ASSERT_NE(play, nullptr);  // pause, mode 0x05, target, then the kind's command
    EXPECT_EQ(play->a[0], 0x05u);
    EXPECT_EQ(play->a[1], kAudioTarget);
    EXPECT_EQ(play->a[2], (c.flags & 3) == 1 ? 0x16u : 0x03u);  // kind 1 seeks, kind 3 plays
    EXPECT_EQ(play->a[3], kCdTrackCommandDone);
  }
  Audio r;
  r.h.write16(kLoaderTrackCount, 5);
  for (uint32_t i = 0; i < 8; i++) r.h.write32(kTrackTable + 4 * i, 1000 * (i + 1));
  const auto report = r.h.call_restarting(kStartCdTrack, {7, 3});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdAudioTracks, CommandsAndCompletionsByKind) {
  for (uint32_t kind : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(kind);
    Audio a;
    a.h.write16(kLoaderAudioMode, 4 | kind);
    HwRun run = a.h.call(kCdTrackStartByKind);
    std::vector<uint32_t> want;
    if (kind == 0) want = {kAudioStop};
    if (kind == 1 || kind == 3) want = {kCdStreamSetDataHook, kStreamQueueAtPosition};
    if (kind == 2) want = {kCdStreamSetDataHook, kStreamQueueCommand};
    EXPECT_EQ(targets(run), want);
    if (kind == 1) {
      EXPECT_EQ(run.calls[1].a[2], 0x16u);
    }
    if (kind == 2) {
      EXPECT_EQ(run.calls[1].a[0], 0x03u);
    }
    run = a.h.call(kCdTrackCommandDone, {0x102, kResult});
    EXPECT_EQ(a.h.read16(kLoaderAudioMode), kind == 2 ? 4u | 3u : 4u | kind);
    if (kind == 1) {
      EXPECT_EQ(targets(run), std::vector<uint32_t>{kAudioStop});
    }
    if (kind >= 2) {
      ASSERT_EQ(run.calls.size(), 1u);
      EXPECT_EQ(run.calls[0].a[0], kCdTrackReport);
    }
    EXPECT_TRUE(a.h.call(kCdTrackCommandDone, {1, kResult}).calls.empty());
  }
}

TEST(CdAudioTracks, ReportsEndATrackOutsideItsRange) {
  struct Case {
    uint32_t status, relative, position;
    bool ends;
  } cases[] = {{1, 0, 2000, false}, {1, 0, 1995, false}, {1, 0, 1994, true}, {1, 0, 3000, false},
               {1, 0, 3001, true},  {1, 0x80, 9999, false}, {4, 0, 2500, true}, {5, 0, 2500, true},
               {2, 0, 9999, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << " at " << c.position);
    Audio a;
    a.h.write32(kAudioStartSector, 2000);
    a.h.write32(kAudioEndSector, 3000);
    a.h.write32(kAudioSector, 1);
    a.h.write16(kLoaderAudioMode, 3);  // no repeat: the end stops
    a.h.write32(kResult + 3, c.position);
    a.h.write8(kResult + 4, (a.h.read8(kResult + 4) & 0x7F) | c.relative);
    const HwRun run = a.h.call(kCdTrackReport, {c.status, kResult});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(find(run, kAudioStop) != nullptr, c.ends);
  }
  Audio a;  // the repeat flag starts the track again
  a.h.write16(kLoaderAudioMode, 7);
  const HwRun run = a.h.call(kCdTrackEnd);
  EXPECT_NE(find(run, kStreamQueueAtPosition), nullptr);
  EXPECT_EQ(find(run, kAudioStop), nullptr);
}

}  // namespace cd_audio_tracks_test
