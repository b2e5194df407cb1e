// The GPU command queue: when a command runs at once and on which block,
// what a queued slot holds, the runner's loop over queued commands, the
// channel 2 callback it removes, the draw-completion callback it calls once,
// the counts modulo 64, and a full ring that times out (with the driver's
// real time-out and recovery).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "generated/game/gpu_library/gpu_queue.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/gpu_fixture.h"
#include "tests/support/hw_harness.h"

namespace command_queue_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace gpu_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kMaskWord = 0x80160000u;  // the interrupt mask the stub keeps
constexpr uint32_t kRoutine = 0x80161000u, kStarter = 0x80161100u, kCallback = 0x80161200u;
constexpr uint32_t kBlock = 0x80162000u;

std::vector<const HwFunction*> all() { return parts({"command_queue"}); }

// The time-out routines are stubs unless the test runs the driver's own.
void setup(HwHarness& h, uint32_t mode, bool stub_timeout = true) {
  wire_driver(h);
  wire_fake_ports(h);
  h.write8(gpu_state::kQueueMode, mode);
  h.write32(gpu_state::kDrawPending, 0);
  h.write32(gpu_state::kDrawDoneCallback, 0);
  h.write32(gpu_queue::kWriteIndex, 0);
  h.write32(gpu_queue::kReadIndex, 0);
  h.write32(kMaskWord, 0x000D);
  h.stub(kIrqSetMask, [&h](CPUState& c) {
    c.gpr[v0] = h.read32(kMaskWord);
    h.write32(kMaskWord, c.gpr[a0] & 0xFFFFu);
  });
  h.stub(kIrqCallSetDmaCallback, 0);
  if (stub_timeout) {
    h.stub(kGpuTimeoutStart, 0);
    h.stub(kGpuTimeoutCheck, 0);
  }
  h.stub(kRoutine, 0);
  // A routine that starts a transfer: channel 2 busy until the test ends it.
  h.stub(kStarter, [&h](CPUState&) { h.write32(kFakeDma2Control, 0x01000401u); });
  h.stub(kCallback, 0);
  for (uint32_t i = 0; i < 21; i++) h.write32(kBlock + 4 * i, 0xB0000000u + i);
}

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

TEST(GpuLibraryCommandQueue, ACommandRunsAtOnceOnTheCallersBlockWhenNothingWaits) {
  struct Case {
    const char* what;
    uint32_t mode;
    bool ring_busy, channel_busy;
  } cases[] = {{"immediate mode", 0, false, false},
               {"immediate mode, even with the channel busy", 0, false, true},
               {"queue mode, nothing queued, the channel idle", 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    setup(h, c.mode);
    if (c.channel_busy) h.write32(kFakeDma2Control, 0x01000401u);
    const HwRun run = h.call(kGpuQueueCommand, {kRoutine, kBlock, 8, 0x99});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(targets(run), (std::vector<uint32_t>{kGpuTimeoutStart, kIrqSetMask, kRoutine, kIrqSetMask}));
    const auto routine = calls_to(run, kRoutine);
    EXPECT_EQ(routine[0].a[0], kBlock);
    EXPECT_EQ(routine[0].a[1], 0x99u);
    EXPECT_EQ(h.read32(kMaskWord), 0x000Du);  // restored
    EXPECT_EQ(h.read32(gpu_queue::kEnqueueMask), 0x000Du);
    EXPECT_EQ(h.read32(gpu_state::kDrawPending), 1u);
    EXPECT_EQ(h.read32(gpu_queue::kWriteIndex), 0u);
  }
}

TEST(GpuLibraryCommandQueue, AQueuedCommandHoldsACopyOfItsBlock) {
  struct Case {
    uint32_t size, words;
  } cases[] = {{8, 2}, {6, 1}, {84, 21}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    HwHarness h(all());
    setup(h, 1);
    h.write32(kFakeDma2Control, 0x01000401u);  // busy: the command waits
    h.write32(gpu_queue::kWriteIndex, 5);
    h.write32(gpu_queue::kReadIndex, 4);
    const uint32_t slot = gpu_queue::slot_address(5);
    for (uint32_t i = 0; i < 24; i++) h.write32(slot + 4 * i, 0xEEEEEEEEu);
    const HwRun run = h.call(kGpuQueueCommand, {kRoutine, kBlock, c.size, 0x99});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 2u);
    EXPECT_EQ(h.read32(gpu_queue::kWriteIndex), 6u);
    EXPECT_EQ(h.read32(slot + gpu_queue::kRoutine), kRoutine);
    EXPECT_EQ(h.read32(slot + gpu_queue::kArgument), c.size ? slot + gpu_queue::kData : kBlock);
    EXPECT_EQ(h.read32(slot + gpu_queue::kExtra), 0x99u);
    for (uint32_t i = 0; i < 21; i++)
      EXPECT_EQ(h.read32(slot + gpu_queue::kData + 4 * i), i < c.words ? 0xB0000000u + i : 0xEEEEEEEEu) << i;
    // The runner is channel 2's callback; it was kicked (and found the channel busy).
    const auto dma = calls_to(run, kIrqCallSetDmaCallback);
    ASSERT_EQ(dma.size(), 1u);
    EXPECT_EQ(dma[0].a[0], 2u);
    EXPECT_EQ(dma[0].a[1], kGpuQueueRunner);
    EXPECT_EQ(calls_to(run, kGpuQueueRunner).size(), 1u);
    EXPECT_TRUE(calls_to(run, kRoutine).empty());
    EXPECT_EQ(h.read32(kMaskWord), 0x000Du);
  }
}

TEST(GpuLibraryCommandQueue, TheRunnerStartsCommandsUntilOneStartsATransfer) {
  HwHarness h(all());
  setup(h, 1);
  h.write32(kFakeDma2Control, 0x01000401u);
  for (uint32_t routine : {kRoutine, kRoutine, kStarter, kRoutine}) {
    const HwRun run = h.call(kGpuQueueCommand, {routine, kBlock, 4, routine});
    ASSERT_TRUE(run.completed) << run.missing;
  }
  EXPECT_EQ(h.read32(gpu_queue::kWriteIndex), 4u);
  // Busy: the runner returns 1 at once and touches nothing.
  HwRun run = h.call(kGpuQueueRunner);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_TRUE(run.calls.empty());
  // The transfer ends: the two plain routines run, then the one that starts a transfer.
  h.write32(kFakeDma2Control, 0);
  run = h.call(kGpuQueueRunner);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(calls_to(run, kRoutine).size(), 2u);
  EXPECT_EQ(calls_to(run, kStarter).size(), 1u);
  EXPECT_EQ(calls_to(run, kStarter)[0].a[0], gpu_queue::slot_address(2) + gpu_queue::kData);
  EXPECT_EQ(h.read32(gpu_queue::kReadIndex), 3u);
  EXPECT_EQ(h.read32(kMaskWord), 0x000Du);
  EXPECT_TRUE(calls_to(run, kIrqCallSetDmaCallback).empty());
  // Its completion: the last command runs, and with no draw-completion
  // callback the channel's callback is removed first; drawing stays pending.
  h.write32(kFakeDma2Control, 0);
  run = h.call(kGpuQueueRunner);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  const auto dma = calls_to(run, kIrqCallSetDmaCallback);
  ASSERT_EQ(dma.size(), 1u);
  EXPECT_EQ(dma[0].a[1], 0u);
  std::vector<uint32_t> order = targets(run);
  EXPECT_LT(std::find(order.begin(), order.end(), kIrqCallSetDmaCallback) - order.begin(),
            std::find(order.begin(), order.end(), kRoutine) - order.begin());
  EXPECT_EQ(h.read32(gpu_state::kDrawPending), 1u);
  EXPECT_TRUE(calls_to(run, kCallback).empty());
}

TEST(GpuLibraryCommandQueue, TheDrawCompletionCallbackRunsOnceWhenAllIsDrawn) {
  HwHarness h(all());
  setup(h, 1);
  h.write32(gpu_state::kDrawDoneCallback, kCallback);
  // With a callback installed every command is queued.
  HwRun run = h.call(kGpuQueueCommand, {kStarter, kBlock, 8, 0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);  // the runner started it at once
  EXPECT_EQ(calls_to(run, kStarter).size(), 1u);
  EXPECT_TRUE(calls_to(run, kCallback).empty());  // its transfer still runs
  EXPECT_EQ(h.read32(gpu_state::kDrawPending), 1u);
  // Its completion calls the runner: the callback, once, with its own address in a0.
  h.write32(kFakeDma2Control, 0);
  run = h.call(kGpuQueueRunner);
  ASSERT_TRUE(run.completed) << run.missing;
  const auto callback = calls_to(run, kCallback);
  ASSERT_EQ(callback.size(), 1u);
  EXPECT_EQ(callback[0].a[0], kCallback);
  EXPECT_EQ(h.read32(gpu_state::kDrawPending), 0u);
  EXPECT_TRUE(calls_to(run, kIrqCallSetDmaCallback).empty());
  run = h.call(kGpuQueueRunner);
  EXPECT_TRUE(calls_to(run, kCallback).empty());
}

TEST(GpuLibraryCommandQueue, CountsAreModuloSixtyFour) {
  HwHarness h(all());
  setup(h, 1);
  h.write32(kFakeDma2Control, 0x01000401u);
  h.write32(gpu_queue::kWriteIndex, 63);
  h.write32(gpu_queue::kReadIndex, 59);
  const HwRun run = h.call(kGpuQueueCommand, {kRoutine, kBlock, 0, 0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(h.read32(gpu_queue::kWriteIndex), 0u);
  EXPECT_EQ(run.reg(v0), 5u);
  EXPECT_EQ(h.read32(gpu_queue::slot_address(63) + gpu_queue::kRoutine), kRoutine);
}

TEST(GpuLibraryCommandQueue, AFullRingWaitsKickingTheRunnerUntilTheTimeOut) {
  std::vector<const HwFunction*> fns = all();
  for (const HwFunction* f : parts({"driver_sync"})) fns.push_back(f);
  HwHarness h(fns);
  setup(h, 1, false);
  // The driver's own time-out: the count moves on one blank per query.
  h.write32(0x80163000u, 1000);
  h.stub(kVblankWait, [&h](CPUState& c) {
    const uint32_t n = h.read32(0x80163000u) + 1;
    h.write32(0x80163000u, n);
    c.gpr[v0] = n;
  });
  h.stub(kGameFormattedPrint, 0);
  h.write32(kFakeDma2Control, 0x01000401u);
  for (uint32_t i = 0; i < 63; i++) ASSERT_EQ(h.call(kGpuQueueCommand, {kRoutine, kBlock, 8, i}).reg(v0), i + 1);
  const HwRun run = h.call(kGpuQueueCommand, {kRoutine, kBlock, 8, 99});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  const size_t checks = calls_to(run, kGpuTimeoutCheck).size();
  EXPECT_GE(checks, 240u);
  EXPECT_EQ(calls_to(run, kGpuQueueRunner).size(), checks - 1);  // one per pass that went on
  EXPECT_EQ(calls_to(run, kGameFormattedPrint).size(), 1u);
  EXPECT_EQ(h.read32(gpu_queue::kWriteIndex), 0u);
  EXPECT_EQ(h.read32(gpu_queue::kReadIndex), 0u);
  EXPECT_TRUE(calls_to(run, kRoutine).empty());
}

TEST(GpuLibraryCommandQueue, TheQueueAndTheRunnerEndAlikeWhenRestarted) {
  struct Case {
    uint32_t entry, callback;
  } cases[] = {{kGpuQueueCommand, 0}, {kGpuQueueCommand, kCallback}, {kGpuQueueRunner, kCallback}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.entry << " " << c.callback);
    HwHarness h(all());
    setup(h, 1);
    h.write32(gpu_state::kDrawDoneCallback, c.callback);
    h.write32(gpu_state::kDrawPending, 1);
    // Two plain commands waiting in the ring.
    for (uint32_t k = 0; k < 2; k++) {
      h.write32(gpu_queue::slot_address(k) + gpu_queue::kRoutine, kRoutine);
      h.write32(gpu_queue::slot_address(k) + gpu_queue::kArgument, kBlock);
    }
    h.write32(gpu_queue::kWriteIndex, 2);
    const auto rep = h.call_restarting(c.entry, {kRoutine, kBlock, 8, 7});
    EXPECT_GT(rep.restarts, 0u);
    for (const auto& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace command_queue_test
