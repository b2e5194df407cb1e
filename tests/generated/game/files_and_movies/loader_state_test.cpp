// The loader's start-up (calls in order, the callback registered last), the
// audio start-up values, the shutdown's wait, the per-frame callback (the
// chained callback first, the status, the countdown stopping at 0, the
// lock), the name resolution's cache form, and the track table's retries.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace loader_state_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kEntry = 0x80120000u, kChained = 0x80130000u;

std::vector<const HwFunction*> part() { return test_support::hw_part("game/files_and_movies/loader_state"); }

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

TEST(LoaderState, StartUpSetsTheValuesThenRegistersTheCallback) {
  HwHarness h(part());
  h.write16(kLoaderSettleFrames, 5);
  h.write16(kLoaderFrameStepLock, 1);
  h.write16(kLoaderAudioMode, 7);
  for (uint32_t t : {kStreamStart, kStreamSetDebugLevel, kAudioSetVolume}) h.stub(t);
  uint32_t settle_at_register = 9;
  h.stub(kIrqCallSetFrameCallback, [&](CPUState& c) {
    settle_at_register = h.read16(kLoaderSettleFrames);
    c.gpr[v0] = kChained;
  });
  const HwRun run = h.call(kLoaderInit);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kStreamStart, kStreamSetDebugLevel, kLoaderAudioInit,
                                                 kAudioSetVolume, kIrqCallSetFrameCallback}));
  EXPECT_EQ(run.calls[1].a[0], 0u);
  EXPECT_EQ(run.calls[3].a[0], 128u);
  EXPECT_EQ(run.calls[4].a[0], kLoaderFrameCallbackEntry);
  EXPECT_EQ(settle_at_register, 0u);
  EXPECT_EQ(h.read32(kLoaderChained), kChained);
  EXPECT_EQ(h.read16(kLoaderFrameStepLock), 0u);
  EXPECT_EQ(h.read16(kTrackEndAdjust), 0xFF6Au);
  EXPECT_EQ(h.read16(kTrackStartAdjust), 0u);
  EXPECT_EQ(h.read16(kLoaderAudioMode), 0u);
  EXPECT_EQ(h.read16(kMonoMix), 0u);
  EXPECT_EQ(h.read16(kLoaderTrackCount), 0xFFFFu);
}

TEST(LoaderState, ShutdownWaitsForIdleAndRestoresTheEarlierCallback) {
  HwHarness h(part());
  h.write32(kLoaderChained, kChained);
  uint32_t busy = 2;
  for (uint32_t t : {kAudioStopIfRunning, kIrqCallSetFrameCallback, kStreamStopWrapper}) h.stub(t);
  h.stub(kAbortDataTransfer, 6);
  h.stub(kLoaderBusy, [&](CPUState& c) { c.gpr[v0] = busy > 0 ? busy-- : 0x30000u; });
  const HwRun run = h.call(kLoaderShutdown);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kLoaderStopAll, kAudioStopIfRunning, kAbortDataTransfer, kLoaderBusy,
                                                 kLoaderBusy, kLoaderBusy, kIrqCallSetFrameCallback,
                                                 kStreamStopWrapper}));
  EXPECT_EQ(run.calls[6].a[0], kChained);
  EXPECT_EQ(h.call(kLoaderStopAll).reg(v0), 6u);
}

TEST(LoaderState, FrameCallbackChainsCountsDownAndHonoursTheLock) {
  struct Case {
    uint32_t chained, settle, lock, status;
    uint32_t want_settle;
    bool steps;
  } cases[] = {{kChained, 3, 0, 0x1A0, 2, true}, {0, 0, 0, 0x20, 0, true}, {kChained, 1, 1, 0x80, 0, false},
               {0, 0, 2, 0x40, 0, false}};
  for (const Case& c : cases) {
    HwHarness h(part());
    h.write16(kLoaderSettleFrames, c.settle);
    h.write16(kLoaderFrameStepLock, c.lock);
    h.stub(kChained);
    h.stub(kStreamLastStatusByte, c.status);
    h.stub(kLoaderTransferStep);
    h.stub(kAudioMonitor);
    h.cpu().gpr[v0] = c.chained;
    const HwRun run = h.call(kLoaderFrameCallback);
    ASSERT_TRUE(run.completed) << run.missing;
    std::vector<uint32_t> want;
    if (c.chained) want.push_back(kChained);
    want.push_back(kStreamLastStatusByte);
    if (c.steps) want.insert(want.end(), {kLoaderTransferStep, kAudioMonitor});
    EXPECT_EQ(targets(run), want);
    EXPECT_EQ(h.read16(kLoaderDriveStatus), c.status & 0xFFu);
    EXPECT_EQ(h.read16(kLoaderSettleFrames), c.want_settle);
  }
}

TEST(LoaderState, ResolvesTheCacheFormOfAName) {
  struct Case {
    std::string name, looked_up;
  } cases[] = {
      {"data.bin", "\\DATA.BIN;1"},
      {"\\SND\\A B\tC.VB;2", "\\SND\\ABC.VB;1"},
      {"", "\\;1"},
      {std::string(40, 'x'), "\\" + std::string(36, 'X') + ";1"},  // cut where the buffer ends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(part());
    std::vector<uint8_t> field(c.name.begin(), c.name.end());
    if (field.size() < 32) field.push_back(0);
    h.write_bytes(kEntry + 8, field);
    h.write_bytes(kEntry + 8 + static_cast<uint32_t>(field.size()), {0x77, 0x77});
    h.stub(kToUpper, [](CPUState& cpu) { cpu.gpr[v0] = static_cast<uint32_t>(std::toupper(static_cast<int>(cpu.gpr[a0]))); });
    std::string looked_up;
    h.stub(kDirectoryLookup, [&](CPUState& cpu) {
      looked_up = h.read_string(cpu.gpr[a1]);
      cpu.gpr[v0] = 0xABCD0001u;
    });
    const HwRun run = h.call(kResolveFileEntry, {kEntry});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept.front();
    EXPECT_EQ(looked_up, c.looked_up);
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(run.calls.back().a[0], kEntry);
  }
  HwHarness h(part());
  h.write_string(kEntry + 8, "snd\\a b.vb");
  h.stub(kToUpper, [](CPUState& cpu) { cpu.gpr[v0] = static_cast<uint32_t>(std::toupper(static_cast<int>(cpu.gpr[a0]))); });
  h.stub(kDirectoryLookup, 0);
  const auto report = h.call_restarting(kResolveFileEntry, {kEntry});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(LoaderState, TrackTableReadRepeatsWhileTheCountIsNegative) {
  HwHarness h(part());
  uint32_t reads = 0;
  h.stub(kStreamReadTrackTable, [&](CPUState& c) { c.gpr[v0] = ++reads < 3 ? 0xFFFFu : 0x30007u; });
  const HwRun run = h.call(kReadTrackTable);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(reads, 3u);
  EXPECT_EQ(run.calls[0].a[0], kTrackTable);
  EXPECT_EQ(h.read16(kLoaderTrackCount), 7u);
}

}  // namespace loader_state_test
