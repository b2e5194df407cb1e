// The driver's synchronisation (wait and query), its time-out (both limits,
// the report and the recovery), the low-level reset by mode and the GPU type
// detection; each wait pass's cost.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/gpu_library/gpu_queue.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/gpu_fixture.h"
#include "tests/support/hw_harness.h"

namespace driver_sync_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace gpu_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kMaskWord = 0x80160000u, kCount = 0x80160004u;
constexpr uint32_t kRoutine = 0x80161000u;

std::vector<const HwFunction*> sync_only() { return parts({"driver_sync"}); }
std::vector<const HwFunction*> with_queue() { return parts({"driver_sync", "command_queue"}); }

// `blanks`: how far the vertical-blank count moves per query.
void setup(HwHarness& h, uint32_t blanks = 1) {
  wire_driver(h);
  wire_fake_ports(h);
  h.write32(gpu_queue::kWriteIndex, 0);
  h.write32(gpu_queue::kReadIndex, 0);
  h.write32(kMaskWord, 0x000D);
  h.write32(kCount, 5000);
  h.stub(kIrqSetMask, [&h](CPUState& c) {
    c.gpr[v0] = h.read32(kMaskWord);
    h.write32(kMaskWord, c.gpr[a0] & 0xFFFFu);
  });
  h.stub(kVblankWait, [&h, blanks](CPUState& c) {
    h.write32(kCount, h.read32(kCount) + blanks);
    c.gpr[v0] = h.read32(kCount);
  });
  h.stub(kGameFormattedPrint, 0);
  h.stub(kIrqCallSetDmaCallback, 0);
  h.stub(kRoutine, 0);
  h.stub(kGpuByteFill, [&h](CPUState& c) {
    for (uint32_t i = 0; i < c.gpr[a2]; i++) h.write8(c.gpr[a0] + i, c.gpr[a1]);
  });
}

void queue_plain(HwHarness& h, uint32_t n) {
  for (uint32_t k = 0; k < n; k++) h.write32(gpu_queue::slot_address(k) + gpu_queue::kRoutine, kRoutine);
  h.write32(gpu_queue::kWriteIndex, n);
}

TEST(GpuLibraryDriverSync, TheTimeOutStartsFromTheBlankCount) {
  HwHarness h(sync_only());
  setup(h);
  h.write32(gpu_queue::kTimeoutPolls, 77);
  const HwRun run = h.call(kGpuTimeoutStart);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 5001u + 240u);
  EXPECT_EQ(h.read32(gpu_queue::kTimeoutDeadline), 5241u);
  EXPECT_EQ(h.read32(gpu_queue::kTimeoutPolls), 0u);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0xFFFFFFFFu);
}

TEST(GpuLibraryDriverSync, TheCheckExpiresOnEitherLimit) {
  struct Case {
    const char* what;
    uint32_t deadline, polls;
    bool expired;
  } cases[] = {
      {"time left", 5001, 0, false},
      {"the count past the deadline", 5000, 0, true},
      {"983,040 earlier checks", 0x7FFFFFFF, 0xF0000, false},
      {"983,041 earlier checks", 0x7FFFFFFF, 0xF0001, true},
      {"a negative deadline compares signed", 0x80000000u, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(sync_only());
    setup(h);
    h.write32(gpu_queue::kTimeoutDeadline, c.deadline);
    h.write32(gpu_queue::kTimeoutPolls, c.polls);
    h.write32(gpu_queue::kWriteIndex, 9);
    h.write32(gpu_queue::kReadIndex, 6);
    h.write32(kFakeGp1, 0x14802000u);
    h.write32(kFakeDma2Control, 0x01000401u);
    h.write32(kFakeDma2Address, 0x000E54A0u);
    h.write32(kFakeDmaEnable, 0x07654321u);
    const HwRun run = h.call(kGpuTimeoutCheck);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    if (!c.expired) {
      EXPECT_EQ(run.reg(v0), 0u);
      EXPECT_EQ(h.read32(gpu_queue::kTimeoutPolls), c.polls + 1);
      EXPECT_EQ(run.calls.size(), 1u);
      EXPECT_EQ(h.read32(gpu_queue::kWriteIndex), 9u);
      continue;
    }
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    // The report at any debug level, then the recovery with every interrupt masked.
    const auto report = calls_to(run, kGameFormattedPrint);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].a[0], 0x80011794u);
    EXPECT_EQ(report[0].a[1], 3u);
    EXPECT_EQ(report[0].a[2], 0x14802000u);
    EXPECT_EQ(report[0].a[3], 0x01000401u);
    EXPECT_EQ(report[0].stack[0], 0x000E54A0u);
    const auto masks = calls_to(run, kIrqSetMask);
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0].a[0], 0u);
    EXPECT_EQ(masks[1].a[0], 0x000Du);
    EXPECT_EQ(h.read32(gpu_queue::kResetMask), 0x000Du);
    EXPECT_EQ(h.read32(kMaskWord), 0x000Du);
    EXPECT_EQ(h.read32(gpu_queue::kWriteIndex), 0u);
    EXPECT_EQ(h.read32(gpu_queue::kReadIndex), 0u);
    EXPECT_EQ(h.read32(kFakeDma2Control), 0x00000401u);
    EXPECT_EQ(h.read32(kFakeDmaEnable), 0x07654B21u);
    EXPECT_EQ(h.read32(kFakeGp1), 0x01000000u);  // the last of its two GP1 words
  }
}

TEST(GpuLibraryDriverSync, TheRecoveryWritesTheConsolesRegistersInOrder) {
  HwHarness h(sync_only());
  setup(h);
  wire_real_ports(h);
  h.write32(gpu_queue::kTimeoutDeadline, 0);
  const HwRun run = h.call(kGpuTimeoutCheck);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  std::vector<uint32_t> order;
  for (const auto& w : run.io_writes) order.push_back(w.addr & 0x1FFFFFFFu);
  EXPECT_EQ(order, (std::vector<uint32_t>{kDma2Control, kDmaEnable, kGp1, kGp1}));
  EXPECT_EQ(writes_to(run, kGp1), (std::vector<uint32_t>{0x02000000u, 0x01000000u}));
}

TEST(GpuLibraryDriverSync, TheWaitKicksTheRunnerUntilTheRingIsEmptyAndTheGpuIdle) {
  struct Case {
    const char* what;
    uint32_t queued, status;
    bool busy;
    uint32_t result;
  } cases[] = {
      {"nothing left", 0, kReadyStatus, false, 0},
      {"three plain commands", 3, kReadyStatus, false, 0},
      {"a channel that never ends", 0, kReadyStatus, true, 0xFFFFFFFFu},
      {"a GPU that is never ready", 0, 0, false, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(with_queue());
    setup(h);
    queue_plain(h, c.queued);
    h.write32(kFakeGp1, c.status);
    if (c.busy) h.write32(kFakeDma2Control, 0x01000401u);
    const HwRun run = h.call(kGpuDriverSync, {0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(run.calls[0].target, kGpuTimeoutStart);  // restarted in every case
    EXPECT_EQ(calls_to(run, kRoutine).size(), c.queued);
    EXPECT_EQ(h.read32(gpu_queue::kWriteIndex), h.read32(gpu_queue::kReadIndex));
    if (c.result == 0) continue;
    // The count passed the deadline: 240 blanks after the start, the report printed once.
    EXPECT_EQ(calls_to(run, kGpuTimeoutCheck).size(), 241u);
    EXPECT_EQ(calls_to(run, kGameFormattedPrint).size(), 1u);
  }
}

TEST(GpuLibraryDriverSync, AQueryReturnsTheCountItFoundOrTheGpusState) {
  struct Case {
    const char* what;
    uint32_t queued, status;
    bool busy;
    uint32_t result;
  } cases[] = {
      {"three queued, all started by the kick", 3, kReadyStatus, false, 3},
      {"three queued, the channel busy", 3, kReadyStatus, true, 3},
      {"empty, the channel busy", 0, kReadyStatus, true, 1},
      {"empty, the GPU not ready", 0, 0, false, 1},
      {"empty and idle", 0, kReadyStatus, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(with_queue());
    setup(h);
    queue_plain(h, c.queued);
    h.write32(kFakeGp1, c.status);
    if (c.busy) h.write32(kFakeDma2Control, 0x01000401u);
    const HwRun run = h.call(kGpuDriverSync, {1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(calls_to(run, kGpuQueueRunner).size(), c.queued ? 1u : 0u);
    EXPECT_EQ(calls_to(run, kRoutine).size(), c.busy ? 0u : c.queued);
    EXPECT_TRUE(calls_to(run, kGpuTimeoutStart).empty());
  }
}

TEST(GpuLibraryDriverSync, EachWaitPassCostsAtLeastItsGuestInstructions) {
  // A channel that stays busy; the check gives up after n passes.
  uint64_t spent[2] = {};
  const uint32_t passes[2] = {100, 300};
  for (int k = 0; k < 2; k++) {
    HwHarness h({test_support::hw_function("func_8007D8D4")});
    setup(h);
    h.write32(kFakeDma2Control, 0x01000401u);
    h.stub(kGpuTimeoutStart, 0);
    h.write32(0x80163000u, 0);
    h.stub(kGpuTimeoutCheck, [&h, n = passes[k]](CPUState& c) {
      const uint32_t m = h.read32(0x80163000u) + 1;
      h.write32(0x80163000u, m);
      c.gpr[v0] = m < n ? 0u : 0xFFFFFFFFu;
    });
    const HwRun run = h.call(kGpuDriverSync, {0});
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(run.reg(v0), 0xFFFFFFFFu);
    spent[k] = run.cycles;
  }
  // A pass: the port word, the register, the bit test and branch, the call
  // and its slot, the result's test and its slot: at least 10 instructions.
  EXPECT_GE((spent[1] - spent[0]) / (passes[1] - passes[0]), 10u);
}

TEST(GpuLibraryDriverSync, TheLowLevelResetEmptiesTheRingAndResetsByMode) {
  struct Case {
    uint32_t mode;
    std::vector<uint32_t> gp1;
    bool stops_channel, clears_ring;
    uint32_t result;
  } cases[] = {
      {0, {0x00000000u, 0x10000007u}, true, true, 1},
      {5, {0x00000000u}, true, true, 0},
      {1, {0x02000000u, 0x01000000u}, true, false, 0},
      {3, {0x02000000u, 0x01000000u}, true, false, 0},
      {2, {}, false, false, 0},
      {6, {}, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HwHarness h(sync_only());
    setup(h);
    wire_real_ports(h);
    h.write32(gpu_queue::kWriteIndex, 7);
    h.write32(gpu_queue::kReadIndex, 3);
    for (uint32_t i = 0; i < gpu_queue::kRingSize; i += 4) h.write32(gpu_queue::kRing + i, 0xC0C0C0C0u);
    const HwRun run = h.call(kGpuLowLevelReset, {c.mode});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read32(gpu_queue::kWriteIndex), 0u);
    EXPECT_EQ(h.read32(gpu_queue::kReadIndex), 0u);
    EXPECT_EQ(writes_to(run, kGp1), c.gp1);
    EXPECT_EQ(writes_to(run, kDma2Control), c.stops_channel ? std::vector<uint32_t>{0x401u} : std::vector<uint32_t>{});
    const uint32_t first = h.read32(gpu_queue::kRing), last = h.read32(gpu_queue::kRing + gpu_queue::kRingSize - 4);
    EXPECT_EQ(first, c.clears_ring ? 0u : 0xC0C0C0C0u);
    EXPECT_EQ(last, c.clears_ring ? 0u : 0xC0C0C0C0u);
    EXPECT_EQ(h.read32(kMaskWord), 0x000Du);
    EXPECT_EQ(h.read32(gpu_queue::kResetMask), 0x000Du);
    if (c.clears_ring) {
      // The GPU reset comes before the ring's fill.
      const auto fill = calls_to(run, kGpuByteFill);
      ASSERT_EQ(fill.size(), 1u);
      EXPECT_EQ(fill[0].a[0], gpu_queue::kRing);
      EXPECT_EQ(fill[0].a[2], 6144u);
    }
  }
}

TEST(GpuLibraryDriverSync, TheTypeComesFromTheVersionAnswer) {
  struct Case {
    uint32_t mode, version, result, gp0, gp1;
  } cases[] = {{0, 0xAB000002u, 1, 0, 0x10000007u},
               {8, 2, 2, 0, 0x09000001u},
               {0, 1, 0, 0xE1001007u, 0x10000007u}};  // GPUSTAT reads back the query word here
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << c.version);
    HwHarness h(sync_only());
    setup(h);
    h.write32(kFakeGp0, c.version);
    const HwRun run = h.call(kGpuTypeDetect, {c.mode});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read32(kFakeGp1), c.gp1);
    if (c.gp0) {
      EXPECT_EQ(h.read32(kFakeGp0), c.gp0);
    }
  }
  // The console's GPU answers version 2.
  HwHarness h(sync_only());
  setup(h);
  wire_real_ports(h);
  const HwRun run = h.call(kGpuTypeDetect, {0});
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(writes_to(run, kGp1), (std::vector<uint32_t>{0x10000007u}));
}

TEST(GpuLibraryDriverSync, EveryRoutineThatCallsEndsAlikeWhenRestarted) {
  struct Case {
    uint32_t entry, arg;
  } cases[] = {{kGpuDriverSync, 0}, {kGpuDriverSync, 1}, {kGpuTimeoutStart, 0}, {kGpuTimeoutCheck, 0},
               {kGpuLowLevelReset, 0}, {kGpuLowLevelReset, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.entry << " " << c.arg);
    HwHarness h(with_queue());
    setup(h, 300);  // the check after the first query expires
    queue_plain(h, 2);
    h.write32(gpu_queue::kTimeoutDeadline, 5100);
    h.write32(kFakeGp0, 2);
    const auto rep = h.call_restarting(c.entry, {c.arg});
    EXPECT_GT(rep.restarts, 0u);
    for (const auto& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace driver_sync_test
