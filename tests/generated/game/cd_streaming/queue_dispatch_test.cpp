// The queue's gate (refusals that change nothing; an issue marks the drive
// busy with the streaming phase, refused by the core or not) and the
// per-frame offer of the current entry.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace queue_dispatch_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_state;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kParamBytes = 0x80100000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/queue_dispatch"); }

TEST(CdQueueGate, IssuesOnlyWhenNothingIsInFlightTheLibraryIsOnAndTheDriveReady) {
  struct Case {
    const char* what;
    uint32_t timeout, enabled, state, issue_result;
    bool issued;
    uint32_t result;
  } cases[] = {
      {"accepted", 0, 1, kReady, 1, true, 1},
      {"a negative time-out is idle", 0xFFFFFFFFu, 1, kReady, 1, true, 1},
      {"refused by the core: busy all the same", 0, 1, kReady, 0, true, 0},
      {"in flight", 5, 1, kReady, 1, false, 0},
      {"disabled", 0, 0, kReady, 1, false, 0},
      {"busy", 0, 1, kBusy, 1, false, 0},
      {"polling", 0, 1, kPolling, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    h.write32(kTimeout, c.timeout);
    h.write32(kEnabled, c.enabled);
    h.write32(kDriveState, c.state);
    h.write32(kSubState, 0x77);
    h.write32(kPhase, 0x66);
    h.stub(kStreamIssueCommand, [&](CPUState& cpu) {
      // The drive is marked before the issue.
      EXPECT_EQ(h.read32(kPhase), kPhaseStreaming);
      EXPECT_EQ(h.read32(kDriveState), kBusy);
      EXPECT_EQ(h.read32(kSubState), kNothing);
      cpu.gpr[v0] = c.issue_result;
    });
    const HwRun run = h.call(kStreamQueueGate, {0x1F0, kParamBytes});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    ASSERT_EQ(run.calls.size(), c.issued ? 1u : 0u);
    if (c.issued) {
      EXPECT_EQ(run.calls[0].a[0], 0xF0u);
      EXPECT_EQ(run.calls[0].a[1], kParamBytes);
    } else {
      EXPECT_EQ(h.read32(kPhase), 0x66u);
      EXPECT_EQ(h.read32(kDriveState), c.state);
      EXPECT_EQ(h.read32(kSubState), 0x77u);
    }
  }
  HwHarness h(all());
  h.write32(kEnabled, 1);
  h.write32(kDriveState, kReady);
  h.stub(kStreamIssueCommand, 1);
  const auto report = h.call_restarting(kStreamQueueGate, {kPause, kParamBytes});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdQueueGate, ThePerFrameOfferSendsTheCurrentEntryWhileTheDriveStaysReady) {
  struct Case {
    const char* what;
    uint32_t first_state, second_state, count, key;
    bool offered;
  } cases[] = {
      {"ready, an entry", kReady, kReady, 1, 0x33, true},
      {"busy", kBusy, kBusy, 1, 0x33, false},
      {"empty queue", kReady, kReady, 0, 0x33, false},
      {"a negative count", kReady, kReady, 0xFFFFFFFFu, 0x33, false},
      {"an empty current entry", kReady, kReady, 1, 0, false},
      {"the state changed between the reads", kReady, kBusy, 1, 0x33, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    h.write32(cd_queue::kCount, c.count);
    h.write32(cd_queue::kCurrent, 7);
    const uint32_t e = cd_queue::entry(7);
    h.write32(e + cd_queue::kKey, c.key);
    h.write8(e + cd_queue::kCommand, 0xF1);
    h.write32(e + cd_queue::kParamPtr, e + cd_queue::kParams);
    uint32_t reads = 0;
    h.stub(kStreamDriveWord, [&](CPUState& cpu) {
      EXPECT_EQ(cpu.gpr[a0], 0u);
      cpu.gpr[v0] = reads++ == 0 ? c.first_state : c.second_state;
    });
    h.stub(kStreamQueueGate, 1);
    const HwRun run = h.call(kStreamQueueFrame);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    const bool gated = !run.calls.empty() && run.calls.back().target == kStreamQueueGate;
    EXPECT_EQ(gated, c.offered);
    if (gated) {
      EXPECT_EQ(run.calls.back().a[0], 0xF1u);  // zero-extended
      EXPECT_EQ(run.calls.back().a[1], e + cd_queue::kParams);
      EXPECT_EQ(reads, 2u);
    }
  }
  HwHarness h(all());
  h.write32(cd_queue::kCount, 2);
  h.write32(cd_queue::kCurrent, 1);
  h.write32(cd_queue::entry(1) + cd_queue::kKey, 9);
  h.stub(kStreamDriveWord, kReady);
  h.stub(kStreamQueueGate, 1);
  const auto report = h.call_restarting(kStreamQueueFrame);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace queue_dispatch_test
