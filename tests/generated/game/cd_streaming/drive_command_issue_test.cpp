// The drive command path: the redundancy rules that turn a request into a
// status query, the time-out from the game's table, the command block, what
// an accepted and a refused issue leave; the guarded supervision entry; and
// the retry after a time-out.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/cd_streaming/streaming_test_support.h"
#include "tests/support/hw_harness.h"

namespace drive_command_issue_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_state;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kParamBytes = 0x80100001u;

std::vector<const HwFunction*> all() {
  return streaming_test_support::parts({"drive_command_issue", "library_stop_and_enable"});
}

struct Drive {
  HwHarness h{all()};
  uint32_t issue_result = 0;
  std::vector<uint32_t> order;  // reset (1) and issue (2) calls in order
  Drive() {
    for (uint32_t c = 0; c < 32; c++) h.write32(kTimeouts + 4 * c, c == kGetStatus ? 0 : c % 3);
    for (uint32_t a = kParams; a < kParams + 4; a++) h.write8(a, 0xEE);
    h.write_bytes(kParamBytes, {0x11, 0x22, 0x33, 0x44});
    h.write8(kAccepted, 0x77);
    h.write8(kCompleted, 1);
    h.write8(kLastCommand, 0x77);
    h.write32(kRetryCount, 9);
    h.stub(kCdResetController, [this](CPUState&) {
      order.push_back(1);
      // Before anything of the new command is stored.
      EXPECT_EQ(h.read8(kCommand), 0x66u);
    });
    h.stub(kCdIssueCommand, [this](CPUState& cpu) {
      order.push_back(2);
      cpu.gpr[v0] = issue_result;
    });
    h.write8(kCommand, 0x66);
  }
  // The table above: 0 for the query and every third command, which is 30 ticks.
  uint32_t timeout_for(uint32_t c) const { return c == kGetStatus || c % 3 == 0 ? 30 : 60 * (c % 3); }
};

TEST(CdDriveCommandIssue, RedundantRequestsBecomeStatusQueries) {
  struct Case {
    uint32_t command, motor, completed, last;
    uint32_t issued;
  } cases[] = {
      {kStop, 0, 0, 0, kGetStatus},        {kStop, 1, 0, 0, kStop},          {kStop, 2, 0, 0, kGetStatus},
      {kMotorOn, 1, 0, 0, kGetStatus},     {kMotorOn, 0, 0, 0, kMotorOn},    {kPause, 0, 1, kPause, kGetStatus},
      {kPause, 0, 0, kPause, kPause},      {kPause, 0, 1, kSetMode, kPause}, {kSetMode, 1, 1, kSetMode, kSetMode},
      {0x10E, 1, 1, 0, kSetMode},          {kGetStatus, 0, 0, 0, kGetStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.command << " motor " << c.motor << " done " << c.completed
                                    << " last " << c.last);
    Drive d;
    d.h.write8(kMotor, c.motor);
    d.h.write8(kCompleted, c.completed);
    d.h.write8(kLastCommand, c.last);
    const HwRun run = d.h.call(kStreamIssueCommand, {c.command, kParamBytes});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(d.order, (std::vector<uint32_t>{1, 2}));
    const auto& issue = run.calls.back();
    EXPECT_EQ(issue.target, kCdIssueCommand);
    EXPECT_EQ(issue.a[0], c.issued);
    // A query goes without parameters; the copy is made all the same.
    EXPECT_EQ(issue.a[1], c.issued == kGetStatus ? 0u : kParams);
    EXPECT_EQ(issue.a[2], 0u);
    EXPECT_EQ(issue.a[3], 1u);
    EXPECT_EQ(d.h.read_bytes(kParams, 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(d.h.read32(kParamPtr), c.issued == kGetStatus ? 0u : kParams);
    EXPECT_EQ(d.h.read8(kCommand), c.issued);
    EXPECT_EQ(d.h.read32(kTimeout), d.timeout_for(c.issued));
    EXPECT_EQ(d.h.read32(kRetryCount), 0u);
    EXPECT_EQ(d.h.read8(kAccepted), c.issued);
    // A query leaves the last command and its completion mark alone.
    EXPECT_EQ(d.h.read8(kLastCommand), c.issued == kGetStatus ? c.last : c.issued);
    EXPECT_EQ(d.h.read8(kCompleted), c.issued == kGetStatus ? c.completed : 0u);
  }
}

TEST(CdDriveCommandIssue, TimeOutsComeFromTheGamesTable) {
  struct Case {
    uint32_t word, timeout;
  } cases[] = {{0, 30}, {2, 120}, {1, 60}, {0xFFFFFFFFu, 0xFFFFFFC4u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Drive d;
    d.h.write32(kTimeouts + 4 * kTrackCount, c.word);
    d.h.call(kStreamIssueCommand, {kTrackCount, 0});
    EXPECT_EQ(d.h.read32(kTimeout), c.timeout);
    EXPECT_EQ(d.h.read32(kParamPtr), 0u);
    EXPECT_EQ(d.h.read_bytes(kParams, 4), (std::vector<uint8_t>(4, 0xEE)));
  }
}

TEST(CdDriveCommandIssue, ARefusedCommandLeavesNothingInFlight) {
  Drive d;
  d.issue_result = 0xFFFFFFFEu;
  const HwRun run = d.h.call(kStreamIssueCommand, {kPause, 0});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(d.h.read32(kTimeout), 0u);
  EXPECT_EQ(d.h.read32(kRetryCount), 0u);
  EXPECT_EQ(d.h.read8(kCommand), kPause);
  EXPECT_EQ(d.h.read8(kAccepted), 0x77u);
  EXPECT_EQ(d.h.read8(kCompleted), 1u);
  EXPECT_EQ(d.h.read8(kLastCommand), 0x77u);
  d.h.write8(kCommand, 0x66);
  const auto report = d.h.call_restarting(kStreamIssueCommand, {kSetMode, kParamBytes});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdDriveCommandIssue, TheSupervisionEntryIssuesOnlyWhenNothingIsInFlight) {
  struct Case {
    uint32_t timeout;
    bool issued;
  } cases[] = {{0, true}, {0xFFFFFFFFu, true}, {1, false}, {300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout);
    HwHarness h(all());
    h.write32(kTimeout, c.timeout);
    h.write32(kPhase, kPhaseIdle);
    h.stub(kStreamIssueCommand, 0x5A);
    const HwRun run = h.call(kStreamIssueSupervision, {0x109, 0});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.issued ? 0x5Au : 0u);
    EXPECT_EQ(h.read32(kPhase), c.issued ? kPhaseSupervision : kPhaseIdle);
    ASSERT_EQ(run.calls.size(), c.issued ? 1u : 0u);
    if (c.issued) {
      EXPECT_EQ(run.calls[0].a[0], kPause);
      EXPECT_EQ(run.calls[0].a[1], 0u);
    }
  }
  HwHarness h(all());
  h.stub(kStreamIssueCommand, 1);
  const auto report = h.call_restarting(kStreamIssueSupervision, {kPause, 0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdDriveCommandIssue, TheRetryResendsTheCommandInFlightAsItStands) {
  Drive d;
  d.h.write8(kCommand, kGetStatus);  // a request replaced by a query is re-sent as the query
  d.h.write32(kParamPtr, kParams);
  d.h.write32(kRetryCount, 4);
  d.h.write32(kTimeouts + 4 * kGetStatus, 3);
  d.h.write32(kPhase, kPhaseStreaming);
  d.h.stub(kCdResetController, [&d](CPUState&) { d.order.push_back(1); });
  d.issue_result = 0xFFFFFFFFu;
  const HwRun run = d.h.call(kStreamRetryCommand, {0x1234});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(d.order, (std::vector<uint32_t>{1, 2}));
  const auto& issue = run.calls.back();
  EXPECT_EQ(issue.a[0], kGetStatus);
  EXPECT_EQ(issue.a[1], kParams);
  EXPECT_EQ(issue.a[2], 0u);
  EXPECT_EQ(issue.a[3], 1u);
  EXPECT_EQ(d.h.read32(kRetryCount), 5u);
  // Armed again before the send, so a refused one goes again next time.
  EXPECT_EQ(d.h.read32(kTimeout), 180u);
  EXPECT_EQ(d.h.read32(kPhase), kPhaseStreaming);
  EXPECT_EQ(d.h.read8(kAccepted), 0x77u);
  const auto report = d.h.call_restarting(kStreamRetryCommand);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace drive_command_issue_test
