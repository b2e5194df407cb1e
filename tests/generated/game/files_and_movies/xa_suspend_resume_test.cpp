// The XA stream's snapshot (the resume sector near the end, a wrapping end),
// the suspends' order, the resume from the record and its refusal while
// busy, and the movie stream's start with its retries and modes.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace xa_suspend_resume_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t R = kAudioResumeRecord;

std::vector<const HwFunction*> part() { return test_support::hw_part("game/files_and_movies/xa_suspend_resume"); }

TEST(XaSuspendResume, SnapshotKeepsTheStreamAndItsResumeSector) {
  struct Case {
    uint32_t start, end, sector, want_resume;
  } cases[] = {{10000, 12000, 11650, 11650}, {10000, 12000, 11700, 11700}, {10000, 12000, 11701, 10000},
               {50, 200, 150, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sector);
    HwHarness h(part());
    h.write16(kXaPhase, 2);
    h.write32(kAudioStartSector, c.start);
    h.write32(kAudioEndSector, c.end);
    h.write32(kAudioSector, c.sector);
    h.write32(kAudioTarget, 0x11223344u);
    h.write16(kXaChannel, 0x0103);
    h.write16(kLoaderAudioMode, 7);
    h.write16(kAudioVolume, 100);
    const HwRun run = h.call(kXaSnapshot);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(h.read32(R), c.start);
    EXPECT_EQ(h.read32(R + 4), c.end);
    EXPECT_EQ(h.read32(R + 8), c.want_resume);
    EXPECT_EQ(h.read16(R + 12), 0x0103u);
    EXPECT_EQ(h.read16(R + 14), 7u);
    EXPECT_EQ(h.read16(R + 16), 100u);
    EXPECT_EQ(h.read32(kSavedAudioTarget), 0x11223344u);
  }
  HwHarness h(part());
  h.write16(kXaPhase, 0);
  h.write32(R, 0x5555);
  EXPECT_EQ(h.call(kXaSnapshot).reg(v0), 1u);
  EXPECT_EQ(h.read32(R), 0x5555u);
}

TEST(XaSuspendResume, SuspendsSnapshotBeforeTheFade) {
  HwHarness h(part());
  h.write16(kXaPhase, 1);
  h.write16(kLoaderAudioMode, 3);
  h.stub(kAudioFadeOutStopStep, [&](CPUState&) { h.write16(kLoaderAudioMode, 0x13); });
  HwRun run = h.call(kSuspendXaStream);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(run.calls.back().target, kAudioFadeOutStopStep);
  EXPECT_EQ(run.calls.back().a[0], 16u);
  EXPECT_EQ(h.read16(R + 14), 3u);  // the flags before the suspend
  h.write16(kXaPhase, 0);
  run = h.call(kXaSuspendStep, {0x10008});
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(run.calls.back().a[0], 8u);
}

TEST(XaSuspendResume, ResumeRestartsFromTheRecord) {
  HwHarness h(part());
  h.stub(kLoaderBusy, 0x800);
  EXPECT_EQ(h.call(kResumeXaStream).reg(v0), 1u);
  h.stub(kLoaderBusy, 0);
  h.stub(kStreamSectorToPosition, [&](CPUState& c) { h.write32(c.gpr[a1], 0xAA000000u | c.gpr[a0]); });
  h.stub(kAudioDriveVolume);
  h.stub(kStreamCommandSyncCopy, 1);
  uint32_t target_at_start = 0;
  h.stub(kXaStartByKind, [&](CPUState&) { target_at_start = h.read32(kAudioTarget); });
  h.write32(R, 1000);
  h.write32(R + 4, 1500);
  h.write32(R + 8, 1234);
  h.write16(R + 12, 0x0205);
  h.write16(R + 14, 7);
  h.write16(R + 16, 90);
  h.write32(kSavedAudioTarget, 0x00102030u);
  h.write16(kAudioVolume, 128);
  const HwRun run = h.call(kResumeXaStream);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read16(kAudioTrack), 1u);
  EXPECT_EQ(h.read32(kAudioStartSector), 1000u);
  EXPECT_EQ(h.read32(kAudioEndSector), 1500u);
  EXPECT_EQ(h.read32(kAudioSector), 1234u);
  EXPECT_EQ(target_at_start, 0xAA000000u | 1234u);
  EXPECT_EQ(h.read32(kAudioTarget), 0x00102030u);  // the stream's own start back
  EXPECT_EQ(h.read16(kXaChannel), 0x0205u);
  EXPECT_EQ(h.read16(kAudioIsXa), 1u);
  EXPECT_EQ(h.read8(kXaFilter), 1u);
  EXPECT_EQ(h.read8(kXaFilter + 1), 5u);
  EXPECT_EQ(h.read16(kLoaderAudioMode), 7u);
  EXPECT_EQ(h.read16(kAudioVolume), 128u);
  std::vector<uint32_t> got;
  for (const auto& c : run.calls) got.push_back(c.target);
  EXPECT_EQ(got, (std::vector<uint32_t>{kLoaderBusy, kStreamSectorToPosition, kAudioDriveVolume,
                                        kStreamCommandSyncCopy, kXaStartByKind}));
  EXPECT_EQ(run.calls[2].a[0], 90u);
  EXPECT_EQ(run.calls[3].a[0], 0x0Du);
  const auto report = h.call_restarting(kResumeXaStream);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(XaSuspendResume, MovieStreamStartsWithItsModeUntilAccepted) {
  for (uint32_t audio : {0u, 1u, 0x10000u}) {
    SCOPED_TRACE(audio);
    HwHarness h(part());
    h.stub(kLoaderBusy, 0);
    h.stub(kStreamSectorToPosition, [&](CPUState& c) { h.write32(c.gpr[a1], c.gpr[a0] + 0x1000000u); });
    uint32_t tries = 0;
    h.stub(kStreamStartStream, [&](CPUState& c) {
      EXPECT_EQ(h.read32(c.gpr[a0]), 5000u + 0x1000000u);
      c.gpr[v0] = ++tries == 3 ? 1u : 0u;
    });
    h.write32(0x80120000u, 5000);
    h.write16(kLoaderAudioMode, 0x07);
    const HwRun run = h.call(kLoaderStartMovie, {audio, 0x80120000u});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(tries, 3u);
    EXPECT_EQ(h.read16(kLoaderAudioMode), 0x20u);
    EXPECT_EQ(run.calls.back().a[1], (audio & 0xFFFF) == 0 ? 0x1C0u : 0x180u);
  }
  HwHarness h(part());
  h.stub(kLoaderBusy, 1);
  h.write16(kLoaderAudioMode, 0x07);
  EXPECT_EQ(h.call(kLoaderStartMovie, {0, 0x80120000u}).reg(v0), 1u);
  EXPECT_EQ(h.read16(kLoaderAudioMode), 0x07u);
}

}  // namespace xa_suspend_resume_test
