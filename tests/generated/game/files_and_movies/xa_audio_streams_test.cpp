// XA streams: the start's range and filter and its refusals, the stream
// over a file, the channel change, the commands by start kind, the
// completions, the position polls against the range, the end handling.
#include <gtest/gtest.h>

#include "tests/generated/game/files_and_movies/loader_audio_fixture.h"

namespace xa_audio_streams_test {

using namespace loader_audio_fixture;

TEST(XaAudioStreams, StreamStartSetsTheRangeAndTheFilter) {
  Audio a;
  a.h.write32(kDescriptor, 0x10003);
  a.h.write32(kDescriptor + 4, 1000);
  a.h.write32(kDescriptor + 8, 500);
  const HwRun run = a.h.call(kStartXaStream, {7, kDescriptor});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(a.h.read32(kAudioTarget), 1000u);
  EXPECT_EQ(a.h.read32(kAudioStartSector), 1000u);
  EXPECT_EQ(a.h.read32(kAudioEndSector), 1500u);
  EXPECT_EQ(a.h.read16(kAudioTrack), 1u);
  EXPECT_EQ(a.h.read16(kAudioIsXa), 1u);
  EXPECT_EQ(a.h.read16(kLoaderAudioMode), 7u);
  EXPECT_EQ(a.h.read8(kXaFilter), 1u);
  EXPECT_EQ(a.h.read8(kXaFilter + 1), 3u);
  EXPECT_EQ(a.h.read16(kXaChannel), 3u);
  const auto* filter = find(run, kStreamCommandSyncCopy);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->a[0], 0x0Du);
  EXPECT_EQ(filter->a[1], kXaFilter);
  EXPECT_EQ(targets(run).back(), kStreamQueueAtPosition);
  struct Refusal {
    uint32_t flags, count, track, busy;
  } refusals[] = {{3, 0, 1, 0}, {2, 5, 0, 0}, {4, 5, 1, 0}, {3, 5, 1, 1}};
  for (const Refusal& r : refusals) {
    Audio b;
    b.busy = r.busy;
    b.h.write32(kDescriptor + 8, r.count);
    b.h.write16(kAudioTrack, r.track);
    b.h.write16(kLoaderAudioMode, 0);
    EXPECT_EQ(b.h.call(kStartXaStream, {r.flags, kDescriptor}).reg(v0), 1u);
    EXPECT_EQ(b.h.read16(kLoaderAudioMode), 0u);
  }
  // From a file: 5000 bytes stream 2 sectors; below a sector the start refuses.
  Audio c;
  c.h.write32(kDescriptor, 700);
  c.h.write32(kDescriptor + 4, 5000);
  c.h.call(kStartXaFromFile, {0x10003, kDescriptor});
  EXPECT_EQ(c.h.read32(kAudioEndSector), 702u);
  c.h.write32(kDescriptor + 4, 2000);
  EXPECT_EQ(c.h.call(kStartXaFromFile, {3, kDescriptor}).reg(v0), 1u);
  // The channel change.
  EXPECT_EQ(c.h.call(kXaSetChannel, {0x1205}).reg(v0), 1u);
  EXPECT_EQ(c.h.read16(kXaChannel), 0x1205u);
  EXPECT_EQ(c.h.read8(kXaFilter + 1), 5u);
  Audio r;
  r.h.write32(kDescriptor, 3);
  r.h.write32(kDescriptor + 4, 1000);
  r.h.write32(kDescriptor + 8, 500);
  const auto report = r.h.call_restarting(kStartXaStream, {7, kDescriptor});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(XaAudioStreams, CommandsByKind) {
  for (uint32_t kind : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(kind);
    Audio a;
    HwRun run;
    // Phase 1, mode byte 0xC8, seek 0x16 or read 0x1B.
    a.h.write16(kLoaderAudioMode, kind);
    run = a.h.call(kXaStartByKind);
    EXPECT_EQ(a.h.read16(kXaPhase), 1u);
    if (kind == 0) {
      EXPECT_EQ(targets(run), std::vector<uint32_t>{kAudioStop});
    }
    if (kind == 1 || kind == 3) {
      EXPECT_EQ(run.calls[0].a[0], 0xC8u);
      EXPECT_EQ(run.calls[0].a[2], kind == 1 ? 0x16u : 0x1Bu);
      EXPECT_EQ(run.calls[0].a[3], kXaCommandDone);
    }
    if (kind == 2) {
      EXPECT_EQ(run.calls[0].a[0], 0x1Bu);
    }
  }
}

TEST(XaAudioStreams, StreamCompletionsPollsAndEnd) {
  Audio a;
  a.h.write16(kLoaderAudioMode, 2);
  a.h.call(kXaCommandDone, {2, kResult});
  EXPECT_EQ(a.h.read16(kLoaderAudioMode), 3u);
  EXPECT_EQ(a.h.read16(kXaPhase), 2u);
  EXPECT_EQ(a.h.read16(kLoaderSettleFrames), 24u);
  HwRun run = a.h.call(kXaCommandDone, {5, kResult});  // not complete: the end handling
  EXPECT_NE(find(run, kAudioFadeOutSetup), nullptr);
  EXPECT_EQ(find(run, kAudioFadeOutSetup)->a[0], 16u);
  struct Case {
    uint32_t position, sector_after;
    bool ends;
  } cases[] = {{1200, 1200, false}, {1500, 1500, true}, {995, 995, false}, {994, 994, true}, {0, 1400, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Audio b;
    b.h.write32(kAudioStartSector, 1000);
    b.h.write32(kAudioEndSector, 1500);
    b.h.write32(kAudioSector, 1400);
    b.h.write16(kLoaderAudioMode, 3);
    b.h.write32(kResult + 5, c.position);
    run = b.h.call(kXaPositionPollDone, {2, kResult});
    EXPECT_EQ(b.h.read32(kAudioSector), c.sector_after);
    EXPECT_EQ(find(run, kAudioFadeOutSetup) != nullptr, c.ends);
  }
  Audio b;  // a fade-out stop already running: nothing
  b.h.write16(kLoaderAudioMode, 0x13);
  EXPECT_EQ(find(b.h.call(kXaEnd), kAudioFadeOutSetup), nullptr);
  EXPECT_NE(find(b.h.call(kXaStatusPollDone, {5, 0}), kXaEnd), nullptr);
  EXPECT_EQ(find(b.h.call(kXaStatusPollDone, {2, 0}), kXaEnd), nullptr);
}

}  // namespace xa_audio_streams_test
