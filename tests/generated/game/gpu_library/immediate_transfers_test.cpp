// The immediate transfers: the check, the in-line time-out start, the wait
// for an idle channel and a ready GPU, the completion routine installed, the
// driver routine called directly; the move's packet and its empty rectangle;
// the list trace; a wait that times out; the completion routine itself.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/gpu_library/gpu_queue.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/gpu_fixture.h"
#include "tests/support/hw_harness.h"

namespace immediate_transfers_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace gpu_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRect = 0x80130000u, kData = 0x80140000u;
constexpr uint32_t kChecks = 0x80160000u;  // how many checks the stub has seen

std::vector<const HwFunction*> all() { return parts({"immediate_transfers"}); }

// `busy_checks` checks with the channel busy, then `unready_checks` with the
// GPU not ready; a check after those reports expiry when `expire`.
void setup(HwHarness& h, uint32_t busy_checks = 0, uint32_t unready_checks = 0, bool expire = false) {
  wire_driver(h);
  wire_fake_ports(h);
  h.write32(kChecks, 0);
  if (busy_checks) h.write32(kFakeDma2Control, 0x01000401u);
  else if (unready_checks) h.write32(kFakeGp1, 0);
  h.stub(kGpuTimeoutCheck, [&h, busy_checks, unready_checks, expire](CPUState& c) {
    const uint32_t n = h.read32(kChecks) + 1;
    h.write32(kChecks, n);
    c.gpr[v0] = 0;
    if (expire) {
      c.gpr[v0] = n >= 3 ? 0xFFFFFFFFu : 0u;
      return;
    }
    if (n == busy_checks) {
      h.write32(kFakeDma2Control, 0);
      if (unready_checks) h.write32(kFakeGp1, 0);
    }
    if (n == busy_checks + unready_checks) h.write32(kFakeGp1, kReadyStatus);
  });
  h.stub(kCheckRect, 0);
  h.stub(kVblankWait, 700);
  h.stub(kIrqCallSetDmaCallback, 0);
  h.stub(kHook, 0);
  for (uint32_t slot : {gpu_driver::kSendList, gpu_driver::kStoreImage, gpu_driver::kLoadImage})
    h.stub(slot_stub(slot), 0x55u);
  h.write32(gpu_queue::kTimeoutPolls, 1234);
  h.write16(kRect + 0, 16);
  h.write16(kRect + 2, 32);
  h.write16(kRect + 4, 64);
  h.write16(kRect + 6, 8);
}

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

TEST(GpuLibraryImmediateTransfers, TheImageTransfersWaitThenCallTheDriverDirectly) {
  struct Case {
    uint32_t entry, name, slot, busy, unready;
  } cases[] = {{kLoadImageNow, 0x800117C8u, gpu_driver::kLoadImage, 0, 0},
               {kStoreImageNow, 0x800116ECu, gpu_driver::kStoreImage, 0, 0},
               {kLoadImageNow, 0x800117C8u, gpu_driver::kLoadImage, 2, 1},
               {kStoreImageNow, 0x800116ECu, gpu_driver::kStoreImage, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.entry << std::dec << " busy " << c.busy << " unready "
                                      << c.unready);
    HwHarness h(all());
    setup(h, c.busy, c.unready);
    const HwRun run = h.call(c.entry, {kRect, kData});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    std::vector<uint32_t> want = {kCheckRect, kVblankWait};
    for (uint32_t i = 0; i < c.busy + c.unready; i++) want.push_back(kGpuTimeoutCheck);
    want.insert(want.end(), {kIrqCallSetDmaCallback, slot_stub(c.slot)});
    EXPECT_EQ(targets(run), want);
    EXPECT_EQ(run.calls[0].a[0], c.name);
    EXPECT_EQ(run.calls[0].a[1], kRect);
    EXPECT_EQ(run.calls[1].a[0], 0xFFFFFFFFu);
    EXPECT_EQ(h.read32(gpu_queue::kTimeoutDeadline), 940u);
    EXPECT_EQ(h.read32(gpu_queue::kTimeoutPolls), 0u);
    const auto& install = run.calls[run.calls.size() - 2];
    EXPECT_EQ(install.a[0], 2u);
    EXPECT_EQ(install.a[1], kImmediateTransferDone);
    EXPECT_EQ(run.calls.back().a[0], kRect);
    EXPECT_EQ(run.calls.back().a[1], kData);
  }
}

TEST(GpuLibraryImmediateTransfers, TheMoveFillsThePacketOrRefusesAnEmptyRectangleAfterTheWait) {
  struct Case {
    int w;
    uint32_t x, y;
  } cases[] = {{64, 0xFFFFFFFFu, 2}, {0, 5, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    HwHarness h(all());
    setup(h);
    h.write16(kRect + 4, static_cast<uint32_t>(c.w));
    for (uint32_t k = 0; k < 5; k++) h.write32(gpu_state::kMovePacket + 4 * k, 0xA0A0A0A0u + k);
    const HwRun run = h.call(kMoveImageNow, {kRect, c.x, c.y});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.calls[0].a[0], 0x800116F8u);
    EXPECT_EQ(calls_to(run, kIrqCallSetDmaCallback).size(), 1u);  // installed in both cases
    if (c.w == 0) {
      EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
      EXPECT_TRUE(calls_to(run, slot_stub(gpu_driver::kSendList)).empty());
      for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(h.read32(gpu_state::kMovePacket + 4 * k), 0xA0A0A0A0u + k);
      continue;
    }
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(h.read32(gpu_state::kMovePacket + 8), 0x00200010u);
    EXPECT_EQ(h.read32(gpu_state::kMovePacket + 12), 0x0002FFFFu);
    EXPECT_EQ(h.read32(gpu_state::kMovePacket + 16), 0x00080040u);
    EXPECT_EQ(h.read32(gpu_state::kMovePacket + 0), 0xA0A0A0A0u);
    EXPECT_EQ(run.calls.back().target, slot_stub(gpu_driver::kSendList));
    EXPECT_EQ(run.calls.back().a[0], 0x8009EF20u);
  }
}

TEST(GpuLibraryImmediateTransfers, TheListIsTracedBeforeTheWaitAtLevelTwo) {
  for (uint32_t level : {1u, 2u}) {
    SCOPED_TRACE(level);
    HwHarness h(all());
    setup(h);
    h.write8(gpu_state::kDebugLevel, level);
    const HwRun run = h.call(kDrawListNow, {kData});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    std::vector<uint32_t> want;
    if (level == 2) want.push_back(kHook);
    want.insert(want.end(), {kVblankWait, kIrqCallSetDmaCallback, slot_stub(gpu_driver::kSendList)});
    EXPECT_EQ(targets(run), want);
    if (level == 2) {
      EXPECT_EQ(run.calls[0].a[0], 0x80011734u);
      EXPECT_EQ(run.calls[0].a[1], kData);
    }
    EXPECT_EQ(run.calls.back().a[0], kData);
  }
}

TEST(GpuLibraryImmediateTransfers, AChannelThatStaysBusyEndsInTheTimeOut) {
  for (uint32_t entry : {kLoadImageNow, kStoreImageNow, kMoveImageNow, kDrawListNow}) {
    SCOPED_TRACE(::testing::Message() << std::hex << entry);
    HwHarness h(all());
    setup(h, 1, 0, true);
    const HwRun run = h.call(entry, {kRect, kData, 0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(calls_to(run, kGpuTimeoutCheck).size(), 3u);
    EXPECT_TRUE(calls_to(run, kIrqCallSetDmaCallback).empty());
    EXPECT_EQ(run.calls.back().target, kGpuTimeoutCheck);
  }
}

TEST(GpuLibraryImmediateTransfers, TheCompletionRoutinePutsTheRunnerBack) {
  HwHarness h(all());
  setup(h);
  const HwRun run = h.call(kImmediateTransferDone);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 2u);
  EXPECT_EQ(run.calls[0].a[1], kGpuQueueRunner);
}

TEST(GpuLibraryImmediateTransfers, EveryRoutineEndsAlikeWhenRestarted) {
  for (uint32_t entry : {kLoadImageNow, kStoreImageNow, kMoveImageNow, kDrawListNow, kImmediateTransferDone}) {
    SCOPED_TRACE(::testing::Message() << std::hex << entry);
    HwHarness h(all());
    setup(h, 2, 1);
    h.write8(gpu_state::kDebugLevel, 2);
    const auto rep = h.call_restarting(entry, {kRect, kData, 3});
    EXPECT_GT(rep.restarts, 0u);
    for (const auto& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace immediate_transfers_test
