// The sector read: the start's refusals and its request, the copy and
// transfer modes sector by sector, the time limit found in an event, a
// transfer completion or a poll, the end's two stop paths and the setters.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/cd_streaming/streaming_test_support.h"
#include "tests/support/hw_harness.h"

namespace sector_read_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kWords = 0x800A6444u, kDestination = 0x800A6448u, kLeft = 0x800A644Cu, kMode = 0x800A6450u,
                   kLastResult = 0x800A6454u, kSavedDma = 0x800A6458u, kStartTime = 0x800A645Cu,
                   kEventTime = 0x800A6460u, kReading = 0x800A6464u, kUser = 0x800A6468u;
constexpr uint32_t kBuffer = 0x80120000u, kPosition = 0x80100003u, kUserRoutine = 0x80130000u,
                   kResultBytes = 0x80100100u, kOldDma = 0x80131000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/sector_read"); }

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

// The machine around a read: the vertical-blank count in `now`, every callee
// of another file stubbed.
struct Reader {
  HwHarness h{all()};
  uint32_t now = 1000;
  Reader() {
    h.stub(kVblankWait, [this](CPUState& c) { c.gpr[v0] = now; });
    h.stub(kStreamMonitorActive, 0);
    h.stub(kStreamLastTargetCopy, 0x800A631Au);
    h.stub(kStreamQueueAtPosition, 0x777);
    h.stub(kCdStreamSetDmaCallback, kOldDma);
    h.stub(kStreamStartMonitor, 1);
    h.stub(kStreamDmaSectorWait, 1);
    h.stub(kStreamDmaSectorStart, 1);
    h.stub(kStreamFetchDataEvent, 1);
    for (uint32_t t : {kStreamHalt, kStreamQueueEmpty, kStreamDetachMonitor, kStreamEnable, kStreamIssueSupervision,
                       kStreamCleanRestart})
      h.stub(t, 0);
    h.stub(kUserRoutine, 0);
    h.write32(kReading, 0);
    h.write32(kMode, 0);
    h.write32(kUser, kUserRoutine);
  }
  // A started read of `count` sectors at vertical blank `start`.
  void started(uint32_t count, uint32_t start, uint32_t mode = 0) {
    h.write32(kWords, 512);
    h.write32(kDestination, kBuffer);
    h.write32(kLeft, count);
    h.write32(kStartTime, start);
    h.write32(kReading, 1);
    h.write32(kMode, mode);
    h.write32(kSavedDma, kOldDma);
  }
};

TEST(CdSectorRead, TheStartQueuesOneReadOrRefuses) {
  {
    SCOPED_TRACE("a position given, copy mode");
    Reader r;
    r.h.write_bytes(kPosition, {0x00, 0x02, 0x16, 0x99});
    r.h.stub(kStreamQueueAtPosition, [&r](CPUState& c) {
      // The request sees the position copy in the caller's frame.
      EXPECT_EQ(r.h.read_bytes(c.gpr[a1], 4), (std::vector<uint8_t>{0x00, 0x02, 0x16, 0x99}));
      c.gpr[v0] = 0x777;
    });
    const HwRun run = r.h.call(kStreamReadSectors, {kPosition, 8, kBuffer, 0x80});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0x777u);
    EXPECT_EQ(targets(run), (std::vector<uint32_t>{kStreamMonitorActive, kStreamQueueAtPosition, kVblankWait}));
    const auto& q = run.calls[1];
    EXPECT_EQ(q.a[0], 0xA0u);  // whole sectors added
    EXPECT_EQ(q.a[2], 0x06u);
    EXPECT_EQ(q.a[3], kStreamReadRequestDone);
    EXPECT_EQ(q.stack[0], 0xFFFFFFFFu);
    EXPECT_EQ(r.h.read32(kWords), 512u);
    EXPECT_EQ(r.h.read32(kDestination), kBuffer);
    EXPECT_EQ(r.h.read32(kLeft), 8u);
    EXPECT_EQ(r.h.read32(kStartTime), 1000u);
    EXPECT_EQ(r.h.read32(kReading), 1u);
  }
  {
    SCOPED_TRACE("no position: the last completed target; transfer mode");
    Reader r;
    r.h.write_bytes(0x800A631Au, {0x12, 0x34, 0x56, 0x78});
    r.h.write32(kMode, 1);
    r.h.stub(kStreamQueueAtPosition, [&r](CPUState& c) {
      EXPECT_EQ(r.h.read_bytes(c.gpr[a1], 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
      c.gpr[v0] = 0x778;
    });
    const HwRun run = r.h.call(kStreamReadSectors, {0, 2, kBuffer, 0x00});
    EXPECT_EQ(run.reg(v0), 0x778u);
    EXPECT_EQ(targets(run), (std::vector<uint32_t>{kStreamMonitorActive, kStreamLastTargetCopy,
                                                   kStreamQueueAtPosition, kVblankWait, kCdStreamSetDmaCallback}));
    EXPECT_EQ(run.calls[1].a[0], 0u);
    EXPECT_EQ(run.calls[2].a[0], 0x20u);
    EXPECT_EQ(run.calls[4].a[0], kStreamReadTransferDone);
    EXPECT_EQ(r.h.read32(kSavedDma), kOldDma);
  }
  struct Refusal {
    const char* what;
    uint32_t reading, monitor, key;
    bool words_written;
  } refusals[] = {{"a read in progress", 1, 0, 0x777, false},
                  {"the monitor active", 0, 1, 0x777, false},
                  {"the queue full", 0, 0, 0, true}};
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.what);
    Reader r;
    r.h.write32(kReading, c.reading);
    r.h.write32(kLeft, 0x55);
    r.h.write32(kStartTime, 0x66);
    r.h.stub(kStreamMonitorActive, c.monitor);
    r.h.stub(kStreamQueueAtPosition, c.key);
    const HwRun run = r.h.call(kStreamReadSectors, {kPosition, 8, kBuffer, 0x80});
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(r.h.read32(kReading), c.reading);
    EXPECT_EQ(r.h.read32(kLeft), c.words_written ? 8u : 0x55u);
    EXPECT_EQ(r.h.read32(kStartTime), 0x66u);
  }
  Reader r;
  r.h.write_bytes(kPosition, {0x00, 0x02, 0x16, 0x99});
  const auto report = r.h.call_restarting(kStreamReadSectors, {kPosition, 8, kBuffer, 0x80});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdSectorRead, TheRequestCallbackStartsTheMonitorOnlyOnCompletion) {
  for (uint32_t code : {0x102u, 2u, 5u, 0u}) {
    Reader r;
    const HwRun run = r.h.call(kStreamReadRequestDone, {code, kResultBytes});
    if ((code & 0xFF) == 2) {
      ASSERT_EQ(run.calls.size(), 1u);
      EXPECT_EQ(run.calls[0].target, kStreamStartMonitor);
      EXPECT_EQ(run.calls[0].a[0], kStreamReadSectorArrived);
      EXPECT_EQ(run.calls[0].a[1], 0xFFFFFFFFu);
    } else {
      EXPECT_TRUE(run.calls.empty()) << code;
    }
  }
}

TEST(CdSectorRead, CopyModeMovesEachSectorAndEndsOnTheLast) {
  Reader r;
  r.started(8, 1000);
  std::vector<uint32_t> moved;
  r.h.stub(kStreamDmaSectorWait, [&moved](CPUState& c) {
    EXPECT_EQ(c.gpr[a1], 512u);
    moved.push_back(c.gpr[a0]);
    c.gpr[v0] = 1;
  });
  for (uint32_t n = 1; n <= 8; n++) {
    SCOPED_TRACE(n);
    r.now = 1000 + n;
    const HwRun run = r.h.call(kStreamReadSectorArrived, {n == 8 ? 4u : 1u, kResultBytes, 0x801FF000u});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(r.h.read32(kEventTime), 1000 + n);
    EXPECT_EQ(r.h.read32(kLeft), 8 - n);
    std::vector<uint32_t> user;
    for (const auto& c : run.calls)
      if (c.target == kUserRoutine) user.push_back(c.a[0]);
    if (n < 8) {
      EXPECT_TRUE(user.empty());
      EXPECT_EQ(r.h.read32(kReading), 1u);
    } else {
      // Ended from the callbacks: detached, then the user told status 2.
      EXPECT_EQ(user, std::vector<uint32_t>{2});
      EXPECT_EQ(run.calls.back().a[1], kResultBytes);
      EXPECT_EQ(r.h.read32(kReading), 0u);
      bool detached = false;
      for (const auto& c : run.calls) detached |= c.target == kStreamDetachMonitor;
      EXPECT_TRUE(detached);
    }
  }
  ASSERT_EQ(moved.size(), 8u);
  for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(moved[i], kBuffer + 2048 * i);
  EXPECT_EQ(r.h.read32(kDestination), kBuffer + 8 * 2048);

  Reader again;
  again.started(3, 1000);
  const auto report = again.h.call_restarting(kStreamReadSectorArrived, {1, kResultBytes, 0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdSectorRead, TheTimeLimitAndTheCountsThatNeverMove) {
  struct Case {
    const char* what;
    uint32_t mode, left, now;
    int32_t left_after;
    std::vector<uint32_t> user;  // statuses given to the user routine
    bool moved;
  } cases[] = {
      {"copy: in time", 0, 5, 2200, 4, {}, true},
      {"copy: 1201 blanks late", 0, 5, 2201, -1, {5}, true},
      {"copy: count 0 ends at once", 0, 0, 1001, 0, {2}, false},
      {"copy: a negative count waits for the limit", 0, 0xFFFFFFFEu, 1500, -2, {}, false},
      {"copy: a negative count past the limit", 0, 0xFFFFFFFEu, 2500, -1, {5}, false},
      {"transfer: count 0 passes the event's kind", 1, 0, 1001, 0, {4}, false},
      {"transfer: a negative count gives 5", 1, 0xFFFFFFFEu, 1001, -2, {5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reader r;
    r.started(c.left, 1000, c.mode);
    r.now = c.now;
    const HwRun run = r.h.call(kStreamReadSectorArrived, {0x304, kResultBytes, 0});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(static_cast<int32_t>(r.h.read32(kLeft)), c.left_after);
    std::vector<uint32_t> user;
    bool moved = false;
    for (const auto& call : run.calls) {
      if (call.target == kUserRoutine) user.push_back(call.a[0]);
      moved |= call.target == kStreamDmaSectorWait;
    }
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(moved, c.moved);
    EXPECT_EQ(r.h.read32(kReading), c.user.empty() ? 1u : 0u);
  }
}

TEST(CdSectorRead, TransferModeStartsTheMoveAndCountsItOnCompletion) {
  Reader r;
  r.started(2, 1000, 1);
  HwRun run = r.h.call(kStreamReadSectorArrived, {1, kResultBytes, 0});
  ASSERT_EQ(targets(run), (std::vector<uint32_t>{kVblankWait, kStreamDmaSectorStart}));
  EXPECT_EQ(run.calls[1].a[0], kBuffer);
  EXPECT_EQ(run.calls[1].a[1], 512u);
  EXPECT_EQ(r.h.read32(kLastResult), kResultBytes);
  EXPECT_EQ(r.h.read32(kLeft), 2u);  // counted only when the move ends
  run = r.h.call(kStreamReadTransferDone, {0x11, 0x22});
  EXPECT_EQ(r.h.read32(kLeft), 1u);
  EXPECT_EQ(r.h.read32(kDestination), kBuffer + 2048);
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kVblankWait, kVblankWait}));
  run = r.h.call(kStreamReadTransferDone, {0x11, 0x22});
  EXPECT_EQ(r.h.read32(kLeft), 0u);
  EXPECT_EQ(r.h.read32(kReading), 0u);
  ASSERT_EQ(run.calls.back().target, kUserRoutine);
  EXPECT_EQ(run.calls.back().a[0], 2u);
  EXPECT_EQ(run.calls.back().a[1], kResultBytes);
  // The DMA routine put back as the read ends.
  bool restored = false;
  for (const auto& c : run.calls) restored |= c.target == kCdStreamSetDmaCallback && c.a[0] == kOldDma;
  EXPECT_TRUE(restored);

  Reader late;
  late.started(3, 1000, 1);
  late.now = 2201;
  run = late.h.call(kStreamReadTransferDone, {0, 0});
  EXPECT_EQ(static_cast<int32_t>(late.h.read32(kLeft)), -1);
  EXPECT_EQ(run.calls.back().a[0], 5u);
  Reader again;
  again.started(3, 1000, 1);
  const auto report = again.h.call_restarting(kStreamReadTransferDone, {0, 0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdSectorRead, TheProgressPoll) {
  struct Case {
    uint32_t now, buffer;
    int32_t result;
    bool ended;
  } cases[] = {{2200, 0x80100200u, 5, false}, {2201, 0, -1, true}, {900, 0, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    Reader r;
    r.started(5, 1000);
    r.now = c.now;
    const HwRun run = r.h.call(kStreamReadProgress, {c.buffer});
    EXPECT_EQ(static_cast<int32_t>(run.reg(v0)), c.result);
    EXPECT_EQ(run.calls.back().target, kStreamFetchDataEvent);
    EXPECT_EQ(run.calls.back().a[0], c.buffer);
    EXPECT_EQ(r.h.read32(kReading), c.ended ? 0u : 1u);
    EXPECT_EQ(r.h.read32(kLeft), 5u);  // the poll never changes the count
    for (const auto& call : run.calls) EXPECT_NE(call.target, kUserRoutine);
  }
}

TEST(CdSectorRead, TheEndStopsTheDriveSideOnlyWhileReading) {
  struct Case {
    const char* what;
    uint32_t reading, mode, a0;
    std::vector<uint32_t> calls;
  } cases[] = {
      {"from the callbacks", 1, 0, 1,
       {kStreamHalt, kStreamQueueEmpty, kStreamDetachMonitor, kStreamEnable, kStreamIssueSupervision}},
      {"from the main line, transfer mode", 1, 1, 0, {kStreamCleanRestart, kCdStreamSetDmaCallback}},
      {"not reading", 0, 1, 1, {}},
      {"flag 2 counts as not reading", 2, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reader r;
    r.started(3, 1000, c.mode);
    r.h.write32(kReading, c.reading);
    const HwRun run = r.h.call(c.a0 ? kStreamEndRead : kStreamCancelRead, {c.a0});
    std::vector<uint32_t> got = targets(run);
    if (!c.a0 && !got.empty() && got[0] == kStreamEndRead) got.erase(got.begin());
    EXPECT_EQ(got, c.calls);
    EXPECT_EQ(r.h.read32(kReading), 0u);
    for (const auto& call : run.calls) {
      if (call.target == kStreamIssueSupervision) {
        EXPECT_EQ(call.a[0], 0x09u);
        EXPECT_EQ(call.a[1], 0u);
      }
      if (call.target == kCdStreamSetDmaCallback) {
        EXPECT_EQ(call.a[0], kOldDma);
      }
    }
  }
  Reader r;
  r.started(3, 1000, 1);
  const auto report = r.h.call_restarting(kStreamEndRead, {1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdSectorRead, TheSetters) {
  Reader r;
  EXPECT_EQ(r.h.call(kStreamSetReadCallback, {0x80140000u}).reg(v0), kUserRoutine);
  EXPECT_EQ(r.h.call(kStreamSetReadCallback, {0}).reg(v0), 0x80140000u);
  EXPECT_EQ(r.h.read32(kUser), 0u);
  struct Case {
    uint32_t mode, result, stored;
  } cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 0, 7}, {0xFFFFFFFFu, 0, 7}};
  for (const Case& c : cases) {
    r.h.write32(kMode, 7);
    EXPECT_EQ(r.h.call(kStreamSetTransferMode, {c.mode}).reg(v0), c.result) << c.mode;
    EXPECT_EQ(r.h.read32(kMode), c.stored) << c.mode;
  }
}

}  // namespace sector_read_test
