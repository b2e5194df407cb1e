// The synchronous command (both copies): completion, failure, a gone record,
// a full queue; the readiness answer; the last target's copy; the clean
// restart's calls in order.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace synchronous_entries_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kParams = 0x80100001u, kBlock = 0x80100101u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/synchronous_entries"); }

TEST(CdSyncCommand, WaitsForTheRequestAndReportsItsCode) {
  struct Case {
    const char* what;
    uint32_t key;
    std::vector<uint32_t> answers;  // the lookup's answers, one per poll
    uint32_t result;
  } cases[] = {
      {"completes after three polls", 0x44, {0, 0, 0x302}, 1},
      {"an error", 0x44, {0, 5}, 0},
      {"an abort", 0x44, {6}, 0},
      {"the record overwritten", 0x44, {0x100, 6}, 0},
      {"the queue full", 0, {}, 0},
  };
  for (uint32_t entry : {kStreamCommandSync, kStreamCommandSyncCopy}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      HwHarness h(all());
      size_t polls = 0;
      h.stub(kStreamQueueCommand, c.key);
      h.stub(kStreamRequestResult, [&](CPUState& cpu) {
        EXPECT_EQ(cpu.gpr[a0], c.key);
        EXPECT_EQ(cpu.gpr[a1], kBlock);
        cpu.gpr[v0] = c.answers[polls++];
      });
      const HwRun run = h.call(entry, {0x30D, kParams, kBlock});
      ASSERT_TRUE(run.completed);
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      EXPECT_EQ(run.reg(v0), c.result);
      EXPECT_EQ(polls, c.answers.size());
      ASSERT_GE(run.calls.size(), 1u);
      EXPECT_EQ(run.calls[0].a[0], 0x0Du);
      EXPECT_EQ(run.calls[0].a[1], kParams);
      EXPECT_EQ(run.calls[0].a[2], 0u);
      EXPECT_EQ(run.calls[0].a[3], 0u);
    }
  }
  HwHarness h(all());
  int polls = 0;
  h.stub(kStreamQueueCommand, 0x44);
  h.stub(kStreamRequestResult, [&polls](CPUState& cpu) { cpu.gpr[v0] = ++polls % 3 == 0 ? 2 : 0; });
  const auto report = h.call_restarting(kStreamCommandSyncCopy, {0x13, kParams, kBlock});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdSyncCommand, Readiness) {
  struct Case {
    uint32_t state, queued, result;
  } cases[] = {{1, 0, 1}, {1, 1, 2}, {1, 0x80000000u, 1}, {3, 5, 3}, {0, 0, 0}, {2, 0, 2}};
  for (const Case& c : cases) {
    HwHarness h(all());
    h.stub(kStreamDriveWord, [&c](CPUState& cpu) {
      EXPECT_EQ(cpu.gpr[a0], 0u);
      cpu.gpr[v0] = c.state;
    });
    h.stub(kStreamQueueLength, c.queued);
    EXPECT_EQ(h.call(kStreamReadiness).reg(v0), c.result) << c.state << " " << c.queued;
  }
}

TEST(CdSyncCommand, TheLastTargetCopyAndTheCleanRestart) {
  HwHarness h(all());
  h.write_bytes(cd_state::kLastParams, {0x00, 0x02, 0x16, 0x01});
  h.stub(kStreamLastParameters, cd_state::kLastParams);
  EXPECT_EQ(h.call(kStreamLastTargetCopy, {0}).reg(v0), cd_state::kLastParams);
  h.write_bytes(0x80100003u, std::vector<uint8_t>(6, 0xEE));
  EXPECT_EQ(h.call(kStreamLastTargetCopy, {0x80100004u}).reg(v0), 0x80100004u);
  EXPECT_EQ(h.read_bytes(0x80100003u, 6), (std::vector<uint8_t>{0xEE, 0x00, 0x02, 0x16, 0x01, 0xEE}));

  for (uint32_t t : {kStreamHalt, kStreamQueueEmpty, kStreamStopMonitor}) h.stub(t, 0x99);
  h.stub(kStreamEnable, 1);
  const HwRun run = h.call(kStreamCleanRestart);
  EXPECT_EQ(run.reg(v0), 1u);
  std::vector<uint32_t> order;
  for (const auto& c : run.calls) order.push_back(c.target);
  EXPECT_EQ(order, (std::vector<uint32_t>{kStreamHalt, kStreamQueueEmpty, kStreamStopMonitor, kStreamEnable}));
  const auto report = h.call_restarting(kStreamCleanRestart);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace synchronous_entries_test
