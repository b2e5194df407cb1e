// The loader's data transfer: the set-up's split of a range (the worked
// examples), the request's refusals and modes, the commands, a whole read
// sector by sector with a retried DMA, the error restart, the transfer
// step's handlers through the image's table (stall watch, finishing, tail
// copy), the abort and the pause's completion.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace data_transfer_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kEntry = 0x80120000u, kDest = 0x80150000u;

std::vector<const HwFunction*> part() { return test_support::hw_part("game/files_and_movies/data_transfer"); }

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

struct Transfer {
  HwHarness h{part()};
  uint32_t busy = 0;
  Transfer(uint32_t sector = 0x1000, uint32_t size = 5000) {
    h.write32(kEntry, sector);
    h.write32(kEntry + 4, size);
    h.stub(kLoaderBusy, [this](CPUState& c) { c.gpr[v0] = busy; });
    for (uint32_t t : {kStreamSectorToPosition, kCdStreamSetDataHook, kStreamQueueAtPosition, kStreamStartMonitor,
                       kStreamStopMonitor, kStreamQueueCommand, kByteCopy})
      h.stub(t);
    h.stub(kStreamDmaSectorWait, 1);
    h.stub(kStreamPollTransfer, 0);
    // The image's handler table: the stall watch for states 1-3, finishing, tail copy, the reset.
    const uint32_t table[7] = {kTransferStallReset, kTransferStallWatch, kTransferStallWatch, kTransferStallWatch,
                               kTransferFinish,     kTransferTailCopy,   kTransferStallReset};
    for (uint32_t i = 0; i < 7; i++) h.write32(kTransferHandlers + 4 * i, table[i]);
  }
  uint32_t w(uint32_t a) { return h.read32(a); }
};

TEST(DataTransfer, SetUpSplitsTheRange) {
  struct Case {
    uint32_t offset, count, size;
    uint32_t bytes, head, state, whole, tail, source, sector_dest, first;
  } cases[] = {
      {0, 0, 5000, 5000, 0, 2, 2, 904, kLoaderHeadBuffer, kDest, 0x1000},
      {100, 50, 5000, 50, 50, 1, 0, 0, kLoaderHeadBuffer + 100, kDest + 1948 - 0, 0x1000},
      {2048, 2048, 10000, 2048, 0, 2, 1, 0, kLoaderHeadBuffer, kDest, 0x1001},
      {4, 4096, 100000, 4096, 2044, 1, 1, 4, kLoaderHeadBuffer + 4, kDest + 2044, 0x1000},
      {0, 9999, 5000, 5000, 0, 2, 2, 904, kLoaderHeadBuffer, kDest, 0x1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count << " of " << c.size);
    Transfer t(0x1000, c.size);
    t.h.write16(kLoaderSettleFrames, 3);
    const HwRun run = t.h.call(kTransferSetup, {kEntry, c.offset, c.count, kDest});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(t.w(kLoaderByteCount), c.bytes);
    EXPECT_EQ(t.w(kLoaderHeadBytes), c.head);
    EXPECT_EQ(t.w(kLoaderDataState), c.state);
    EXPECT_EQ(t.w(kLoaderWholeSectors), c.whole);
    EXPECT_EQ(t.w(kLoaderTailBytes), c.tail);
    EXPECT_EQ(t.w(kLoaderHeadSource), c.source);
    EXPECT_EQ(t.w(kLoaderSectorDestStart), c.sector_dest & ~3u);
    EXPECT_EQ(t.w(kLoaderSectorDest), c.sector_dest & ~3u);
    EXPECT_EQ(t.w(kLoaderSectorsLeft), c.whole);
    EXPECT_EQ(t.h.read16(kLoaderSettleFrames), 0u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], c.first);
    EXPECT_EQ(run.calls[0].a[1], kLoaderDataTarget);
  }
  Transfer t(0x1000, 5000);  // an offset at the end: nothing but the count and the state
  t.h.write32(kLoaderHeadBytes, 77);
  const HwRun run = t.h.call(kTransferSetup, {kEntry, 5000, 10, kDest});
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(t.w(kLoaderByteCount), 0u);
  EXPECT_EQ(t.w(kLoaderHeadBytes), 77u);
}

TEST(DataTransfer, RequestRefusesAndIssuesByMode) {
  struct Case {
    uint32_t mode, busy, want_mode, command;  // command 0: none
    bool refused;
  } cases[] = {{3, 0, 3, 0x06, false}, {2, 0, 3, 0x06, false}, {1, 0, 1, 0x15, false}, {5, 0, 5, 0, false},
               {0x10000, 0, 0, 0, true},  {3, 0x100, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " busy " << c.busy);
    Transfer t;
    t.busy = c.busy;
    t.h.write16(kLoaderDataMode, 0);
    const HwRun run = t.h.call(kLoaderDataRequest, {c.mode, kEntry, 0, 0}, {kDest});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept.front();
    EXPECT_EQ(run.reg(v0), c.refused ? 0u : 5000u);
    EXPECT_EQ(t.h.read16(kLoaderDataMode), c.want_mode);
    const test_support::HwStubCall* queue = nullptr;
    for (const auto& k : run.calls)
      if (k.target == kStreamQueueAtPosition) queue = &k;
    ASSERT_EQ(queue != nullptr, c.command != 0);
    if (queue) {
      EXPECT_EQ(queue->a[0], 0xA0u);
      EXPECT_EQ(queue->a[1], kLoaderDataTarget);
      EXPECT_EQ(queue->a[2], c.command);
      EXPECT_EQ(queue->a[3], kTransferCommandDone);
      EXPECT_EQ(queue->stack[0], 0xFFFFFFFFu);
      EXPECT_EQ(t.w(kLoaderDataDest), kDest);
    }
  }
}

TEST(DataTransfer, AReadTakesItsSectorsThenCopiesTheTail) {
  Transfer t(0x1000, 5000);
  ASSERT_TRUE(t.h.call(kLoaderDataRequest, {3, kEntry, 0, 0}, {kDest}).completed);
  HwRun done = t.h.call(kTransferCommandDone, {0x102, 0x80120100u});  // complete, mode 3
  EXPECT_EQ(targets(done), std::vector<uint32_t>{kStreamStartMonitor});
  EXPECT_EQ(done.calls[0].a[0], kSectorCallback);
  EXPECT_EQ(done.calls[0].a[1], 0xFFFFFFFFu);
  t.h.write8(0x80120100u, 0x22);  // reading, no error bits
  uint32_t dma = 0;
  std::vector<uint32_t> dests;
  t.h.stub(kStreamDmaSectorWait, [&](CPUState& c) {
    dests.push_back(c.gpr[a0]);
    c.gpr[v0] = (++dma % 2) == 0 ? 1u : 0u;  // every sector taken at the second try
  });
  for (int s = 0; s < 3; s++) ASSERT_TRUE(t.h.call(kSectorCallback, {1, 0x80120100u}).completed);
  EXPECT_EQ(dests, (std::vector<uint32_t>{kDest, kDest, kDest + 2048, kDest + 2048, kLoaderTailBuffer,
                                          kLoaderTailBuffer}));
  EXPECT_EQ(t.w(kLoaderDataState), 4u);
  EXPECT_EQ(t.w(kLoaderSectorDest), kDest + 4096);
  // The step: the drive's transfer still running, then idle: no head, the tail copied.
  t.h.stub(kStreamPollTransfer, 1);
  t.h.cpu().gpr[v1] = 0;
  EXPECT_TRUE(t.h.call(kLoaderTransferStep).calls.size() >= 1);
  EXPECT_EQ(t.w(kLoaderDataState), 4u);
  t.h.stub(kStreamPollTransfer, 0);
  const HwRun finish = t.h.call(kLoaderTransferStep);
  ASSERT_TRUE(finish.completed) << finish.missing;
  EXPECT_EQ(t.w(kLoaderDataState), 5u);
  for (const auto& k : finish.calls) EXPECT_NE(k.target, kByteCopy);  // no head
  const HwRun tail = t.h.call(kLoaderTransferStep);
  ASSERT_TRUE(tail.completed) << tail.missing;
  EXPECT_EQ(t.w(kLoaderDataState), 6u);
  const auto& copy = tail.calls.back();
  EXPECT_EQ(copy.target, kByteCopy);
  EXPECT_EQ(copy.a[0], kDest + 4096);
  EXPECT_EQ(copy.a[1], kLoaderTailBuffer);
  EXPECT_EQ(copy.a[2], 904u);
  const HwRun pause = t.h.call(kPauseDone, {2, 0});
  EXPECT_EQ(pause.reg(v0), 8u);
  EXPECT_EQ(t.w(kLoaderDataState), 0u);
  EXPECT_EQ(t.h.read16(kLoaderDataMode), 0u);
  EXPECT_EQ(t.h.read16(kLoaderSettleFrames), 8u);
  Transfer r(0x1000, 5000);
  const auto report = r.h.call_restarting(kLoaderDataRequest, {3, kEntry, 100, 4000}, {kDest});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(DataTransfer, HeadCopyAndErrorRestart) {
  Transfer t(0x1000, 5000);
  ASSERT_TRUE(t.h.call(kLoaderDataRequest, {3, kEntry, 100, 50}, {kDest}).completed);
  t.h.write8(0x80120100u, 0x01);  // an error bit: the read starts again
  t.h.write32(kLoaderSectorDest, 0x12345678u);
  HwRun run = t.h.call(kSectorCallback, {0x101, 0x80120100u});
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kRestartRead, kEndSectorDelivery, kStreamStopMonitor,
                                                 kIssueTransferCommand, kCdStreamSetDataHook,
                                                 kStreamQueueAtPosition}));
  EXPECT_EQ(t.w(kLoaderSectorDest), t.w(kLoaderSectorDestStart));
  EXPECT_EQ(t.w(kLoaderDataState), 1u);
  run = t.h.call(kSectorCallback, {5, 0x80120100u});  // an error status too
  EXPECT_EQ(run.calls[0].target, kRestartRead);
  t.h.write8(0x80120100u, 0x20);
  ASSERT_TRUE(t.h.call(kSectorCallback, {1, 0x80120100u}).completed);
  EXPECT_EQ(t.w(kLoaderDataState), 4u);  // the one sector into the head buffer
  const HwRun finish = t.h.call(kLoaderTransferStep);
  EXPECT_EQ(t.w(kLoaderDataState), 6u);
  const auto& copy = finish.calls.back();
  EXPECT_EQ(copy.target, kByteCopy);
  EXPECT_EQ(copy.a[0], kDest);
  EXPECT_EQ(copy.a[1], kLoaderHeadBuffer + 100);
  EXPECT_EQ(copy.a[2], 50u);
}

TEST(DataTransfer, StallWatchRestartsAfter121IdleFrames) {
  Transfer t;
  t.h.write32(kLoaderDataState, 2);
  t.h.write16(kLoaderDataMode, 3);
  t.h.write16(kLoaderStallFrames, 0);
  t.h.write16(kLoaderDriveStatus, 0x02);
  uint32_t restarts = 0;
  for (int frame = 1; frame <= 121; frame++) {
    const HwRun run = t.h.call(kLoaderTransferStep);
    ASSERT_TRUE(run.completed) << run.missing;
    for (const auto& k : run.calls) restarts += k.target == kRestartRead;
    if (frame < 121) {
      ASSERT_EQ(t.h.read16(kLoaderStallFrames), static_cast<uint32_t>(frame));
    }
  }
  EXPECT_EQ(restarts, 1u);
  EXPECT_EQ(t.h.read16(kLoaderStallFrames), 0u);
  t.h.write16(kLoaderStallFrames, 50);
  t.h.write16(kLoaderDriveStatus, 0x40);  // seeking: the count is cleared
  ASSERT_TRUE(t.h.call(kLoaderTransferStep).completed);
  EXPECT_EQ(t.h.read16(kLoaderStallFrames), 0u);
  t.h.write32(kLoaderDataState, 7);  // past the table: nothing
  t.h.write16(kLoaderStallFrames, 9);
  ASSERT_TRUE(t.h.call(kLoaderTransferStep).completed);
  EXPECT_EQ(t.h.read16(kLoaderStallFrames), 9u);
  const auto report = t.h.call_restarting(kLoaderTransferStep);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(DataTransfer, AbortOnlyInTheActiveStates) {
  for (uint32_t state : {0u, 1u, 3u, 5u, 6u, 9u}) {
    SCOPED_TRACE(state);
    Transfer t;
    t.h.write32(kLoaderDataState, state);
    uint32_t lock_at_pause = 9;
    t.h.stub(kStreamQueueCommand, [&](CPUState&) { lock_at_pause = t.h.read16(kLoaderFrameStepLock); });
    const HwRun run = t.h.call(kAbortDataTransfer);
    ASSERT_TRUE(run.completed) << run.missing;
    const bool active = state >= 1 && state <= 5;
    EXPECT_EQ(run.reg(v0), active ? 6u : 0u);
    EXPECT_EQ(t.w(kLoaderDataState), active ? 6u : state);
    EXPECT_EQ(t.h.read16(kLoaderFrameStepLock), 0u);
    if (active) {
      EXPECT_EQ(lock_at_pause, 1u);
      const test_support::HwStubCall* pause = nullptr;
      for (const auto& k : run.calls)
        if (k.target == kStreamQueueCommand) pause = &k;
      ASSERT_NE(pause, nullptr);
      EXPECT_EQ(pause->a[0], 9u);
      EXPECT_EQ(pause->a[2], kPauseDone);
    }
  }
  // A finished seek (mode 1) ends the transfer through the abort.
  Transfer t;
  t.h.write16(kLoaderDataMode, 1);
  t.h.write32(kLoaderDataState, 2);
  const HwRun run = t.h.call(kTransferCommandDone, {2, 0});
  EXPECT_EQ(t.w(kLoaderDataState), 6u);
  EXPECT_EQ(run.calls[0].target, kAbortDataTransfer);
  EXPECT_TRUE(t.h.call(kTransferCommandDone, {1, 0}).calls.empty());
}

}  // namespace data_transfer_test
