// The read monitor: its start and stop, the data side's order checks in
// whole-sector and data-only mode, restarts until the count runs out, the
// opened lid in both mode-flag settings; then the command side, the restart's
// request, its callback and the detach.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/cd_streaming/read_monitor_layout.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/cd_streaming/streaming_test_support.h"
#include "tests/support/hw_harness.h"

namespace read_monitor_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_monitor;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kUser = 0x80130000u, kOldData = 0x80131000u, kOldCommand = 0x80132000u, kOldDma = 0x80133000u;
constexpr uint32_t kResult = 0x80100100u;
constexpr uint32_t kWhole = 0x20;

std::vector<const HwFunction*> all() {
  return streaming_test_support::parts({"read_monitor", "read_monitor_restart", "library_hooks"});
}

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

// An active monitor (user callback, restarts left), the drive's last target
// 00:02:10 (sector 10), the hooks as the monitor sets them.
struct Monitor {
  HwHarness h{all()};
  uint32_t mode = kWhole;
  uint32_t header_sector = 10;  // the sector each header move delivers
  uint32_t queued = 0;
  Monitor(int32_t restarts = -1) {
    h.write_bytes(cd_state::kLastParams, {0x00, 0x02, 0x10, 0x00});
    h.write8(cd_state::kRecorded2, 0x06);
    streaming_test_support::stub_position_to_sector(h);
    h.stub(kStreamLastParameters, cd_state::kLastParams);
    h.stub(kStreamDriveMode, [this](CPUState& c) { c.gpr[v0] = mode; });
    h.stub(kStreamRecordedCommand2, 0x06);
    h.stub(kStreamQueueLength, [this](CPUState& c) { c.gpr[v0] = queued; });
    h.stub(kStreamQueueAtPosition, 0x900);
    h.stub(kStreamQueueCommand, 0x901);
    h.stub(kIrqCallSetDmaCallback, kOldDma);
    h.stub(kStreamDmaSectorWait, [this](CPUState& c) {
      // The header of sector n: its BCD position first.
      const uint32_t n = header_sector + 150;
      auto bcd = [](uint32_t x) { return (x / 10) * 16 + x % 10; };
      h.write8(c.gpr[a0] + 0, bcd(n / 75 / 60));
      h.write8(c.gpr[a0] + 1, bcd(n / 75 % 60));
      h.write8(c.gpr[a0] + 2, bcd(n % 75));
      c.gpr[v0] = 1;
    });
    h.stub(kUser, 0);
    h.write32(cd_state::kDataHook, kOldData);
    h.write32(cd_state::kCommandHook, kOldCommand);
    h.write32(kActive, 0);
    h.write32(kModeFlag, 0);
    const HwRun run = h.call(kStreamStartMonitor, {kUser, static_cast<uint32_t>(restarts)});
    EXPECT_EQ(run.reg(v0), 1u);
  }
  std::vector<uint32_t> user_kinds(const HwRun& run) const {
    std::vector<uint32_t> out;
    for (const auto& c : run.calls)
      if (c.target == kUser) out.push_back(c.a[0]);
    return out;
  }
  HwRun event(uint32_t kind, uint32_t status = 0x22) {
    h.write8(kResult, status);
    return h.call(kStreamMonitorData, {kind, kResult});
  }
};

TEST(CdReadMonitor, TheStartTakesTheHooksOnceAndTheStopGivesThemBack) {
  Monitor m(3);
  EXPECT_EQ(m.h.read32(kExpected), 0xFFFFFFFFu);
  EXPECT_EQ(m.h.read32(kReported), 0u);
  EXPECT_EQ(m.h.read32(kCallback), kUser);
  EXPECT_EQ(m.h.read32(kRestartsLeft), 3u);
  EXPECT_EQ(m.h.read32(kSavedDataHook), kOldData);
  EXPECT_EQ(m.h.read32(kSavedCommandHook), kOldCommand);
  EXPECT_EQ(m.h.read32(cd_state::kDataHook), kStreamMonitorData);
  EXPECT_EQ(m.h.read32(cd_state::kCommandHook), kStreamMonitorCommand);
  EXPECT_EQ(m.h.call(kStreamMonitorActive).reg(v0), 1u);
  // A second start changes nothing.
  EXPECT_EQ(m.h.call(kStreamStartMonitor, {0x80140000u, 9}).reg(v0), 0u);
  EXPECT_EQ(m.h.read32(kCallback), kUser);
  EXPECT_EQ(m.h.read32(kSavedDataHook), kOldData);
  const HwRun stop = m.h.call(kStreamStopMonitor);
  EXPECT_EQ(stop.reg(v0), 0x901u);
  EXPECT_EQ(m.h.read32(cd_state::kDataHook), kOldData);
  EXPECT_EQ(m.h.read32(cd_state::kCommandHook), kOldCommand);
  EXPECT_EQ(m.h.read32(kActive), 0u);
  ASSERT_EQ(stop.calls.back().target, kStreamQueueCommand);
  EXPECT_EQ(stop.calls.back().a[0], 0x09u);
  EXPECT_EQ(stop.calls.back().a[3], 0xFFFFFFFFu);
  // Stopped again: 1, nothing queued.
  const HwRun again = m.h.call(kStreamStopMonitor);
  EXPECT_EQ(again.reg(v0), 1u);
  for (const auto& c : again.calls) EXPECT_NE(c.target, kStreamQueueCommand);
  EXPECT_EQ(m.h.call(kStreamSetMonitorMode, {1}).reg(v0), 0u);
  EXPECT_EQ(m.h.call(kStreamSetMonitorMode, {0}).reg(v0), 1u);
}

TEST(CdReadMonitor, WholeSectorsInOrderGoToTheUserOnce) {
  Monitor m;
  HwRun run = m.event(1);  // sector 10, expected from the last target
  EXPECT_EQ(m.user_kinds(run), std::vector<uint32_t>{1});
  EXPECT_EQ(run.calls.back().a[1], kResult);
  EXPECT_EQ(m.h.read32(kExpected), 11u);
  EXPECT_EQ(m.h.read32(kReported), 10u);
  // The DMA completion routine is taken away around the header move.
  std::vector<uint32_t> dma;
  for (const auto& c : run.calls)
    if (c.target == kIrqCallSetDmaCallback) dma.push_back(c.a[1]);
  EXPECT_EQ(dma, (std::vector<uint32_t>{0, kOldDma}));
  // Out of order: a restart at the last target, nothing reported.
  m.header_sector = 13;
  run = m.event(1);
  EXPECT_TRUE(m.user_kinds(run).empty());
  EXPECT_EQ(targets(run).back(), kStreamQueueAtPosition);
  EXPECT_EQ(m.h.read32(kExpected), 10u);  // the restart's target
  EXPECT_EQ(m.h.read32(cd_state::kDataHook), 0u);
  EXPECT_EQ(m.h.read32(kRestartAsked), 0u);
  // After the restart sector 10 again matches but is not reported twice.
  m.header_sector = 10;
  run = m.event(1);
  EXPECT_TRUE(m.user_kinds(run).empty());
  EXPECT_EQ(m.h.read32(kExpected), 11u);
  m.header_sector = 11;
  run = m.event(1);
  EXPECT_EQ(m.user_kinds(run), std::vector<uint32_t>{1});
  // Data end: told, nothing advanced.
  run = m.event(4);
  EXPECT_EQ(m.user_kinds(run), std::vector<uint32_t>{4});
  EXPECT_EQ(m.h.read32(kExpected), 12u);
  EXPECT_EQ(m.h.read32(kActive), 1u);
  const auto report = m.h.call_restarting(kStreamMonitorData, {1, kResult});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdReadMonitor, DataOnlyModeCountsWithoutHeaders) {
  Monitor m;
  m.mode = 0;
  HwRun run = m.event(1);
  EXPECT_EQ(m.user_kinds(run), std::vector<uint32_t>{1});
  for (const auto& c : run.calls) EXPECT_NE(c.target, kStreamDmaSectorWait);
  EXPECT_EQ(m.h.read32(kReported), 10u);
  run = m.event(1);
  EXPECT_EQ(m.h.read32(kReported), 11u);
  EXPECT_EQ(m.h.read32(kExpected), 12u);
}

TEST(CdReadMonitor, AStoppedDriveRestartsUntilTheCountRunsOut) {
  struct Case {
    int32_t restarts;
    uint32_t stops, restarted;
    bool ended;
  } cases[] = {{2, 3, 2, true}, {0, 1, 0, true}, {-1, 4, 4, false}, {-2, 1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restarts);
    Monitor m(c.restarts);
    uint32_t restarted = 0;
    std::vector<uint32_t> kinds;
    for (uint32_t i = 0; i < c.stops; i++) {
      m.h.write32(cd_state::kDataHook, kStreamMonitorData);
      const HwRun run = m.event(5, 0x02);  // error, the motor on, neither reading nor playing
      for (const auto& call : run.calls) restarted += call.target == kStreamQueueAtPosition;
      for (uint32_t k : m.user_kinds(run)) kinds.push_back(k);
    }
    EXPECT_EQ(restarted, c.restarted);
    EXPECT_EQ(m.h.read32(kActive), c.ended ? 0u : 1u);
    EXPECT_EQ(kinds, c.ended ? std::vector<uint32_t>{5} : std::vector<uint32_t>{});
    if (c.ended) {
      EXPECT_EQ(m.h.read32(cd_state::kDataHook), kOldData);
      EXPECT_EQ(m.h.read32(cd_state::kCommandHook), kOldCommand);
    }
    if (c.restarts == -1) {
      EXPECT_EQ(m.h.read32(kRestartsLeft), 0xFFFFFFFFu);
    }
  }
  // An error while commands are queued or the drive still reads: no restart.
  for (uint32_t status : {0x22u, 0x82u}) {
    Monitor m(0);
    m.queued = status == 0x22u ? 1 : 0;
    const HwRun run = m.event(5, status);
    EXPECT_EQ(m.h.read32(kActive), 1u) << status;
    EXPECT_TRUE(m.user_kinds(run).empty());
  }
}

TEST(CdReadMonitor, AnOpenedLid) {
  {
    Monitor m;
    const HwRun run = m.event(5, 0x12);
    EXPECT_EQ(m.user_kinds(run), std::vector<uint32_t>{5});
    EXPECT_EQ(m.h.read32(kActive), 0u);
    EXPECT_EQ(m.h.read32(cd_state::kDataHook), kOldData);
    for (const auto& c : run.calls) EXPECT_NE(c.target, kStreamQueueCommand);
  }
  {
    Monitor m;
    m.h.write32(kModeFlag, 1);
    const HwRun run = m.event(5, 0x12);
    EXPECT_TRUE(m.user_kinds(run).empty());
    EXPECT_EQ(m.h.read32(kActive), 1u);
    EXPECT_EQ(m.h.read32(cd_state::kDataHook), 0u);
    EXPECT_EQ(m.h.read32(cd_state::kCommandHook), kStreamMonitorCommand);
  }
}

TEST(CdReadMonitor, TheCommandSide) {
  struct Case {
    const char* what;
    uint32_t mode_flag, active, kind, queued;
    bool restart, ended;
  } cases[] = {
      {"mode flag 0 ignores everything", 0, 1, 5, 0, false, false},
      {"inactive", 1, 0, 5, 0, false, false},
      {"completion with commands queued", 1, 1, 0x102, 2, false, false},
      {"completion with nothing queued restarts", 1, 1, 2, 0, true, false},
      {"an error ends it", 1, 1, 0x305, 0, false, true},
      {"another active value acts too", 1, 7, 5, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Monitor m;
    m.queued = c.queued;
    m.h.write32(kModeFlag, c.mode_flag);
    m.h.write32(kActive, c.active);
    const HwRun run = m.h.call(kStreamMonitorCommand, {c.kind, kResult});
    bool restarted = false;
    for (const auto& call : run.calls) restarted |= call.target == kStreamQueueAtPosition;
    EXPECT_EQ(restarted, c.restart);
    EXPECT_EQ(m.h.read32(kActive), c.ended ? 0u : c.active);
    if (c.ended) {
      ASSERT_EQ(run.calls.back().target, kUser);
      EXPECT_EQ(run.calls.back().a[0], 5u);
      EXPECT_EQ(run.calls.back().a[1], kResult);
      EXPECT_EQ(run.calls.back().a[2], 0u);
      EXPECT_EQ(m.h.read32(cd_state::kDataHook), kOldData);
      EXPECT_EQ(m.h.read32(cd_state::kCommandHook), kOldCommand);
    } else {
      EXPECT_EQ(m.user_kinds(run).size(), 0u);
    }
  }
}

TEST(CdReadMonitor, TheRestartRequestAndItsCallback) {
  Monitor m;
  m.h.write32(kExpected, 99);
  const HwRun run = m.h.call(kStreamRestartRead);
  EXPECT_EQ(run.reg(v0), 0x900u);
  EXPECT_EQ(m.h.read32(cd_state::kDataHook), 0u);
  EXPECT_EQ(m.h.read32(kExpected), 10u);
  const auto& q = run.calls.back();
  ASSERT_EQ(q.target, kStreamQueueAtPosition);
  EXPECT_EQ(q.a[0], kWhole);
  EXPECT_EQ(q.a[1], cd_state::kLastParams);
  EXPECT_EQ(q.a[2], 0x06u);
  EXPECT_EQ(q.a[3], kStreamRestartDone);
  EXPECT_EQ(q.stack[0], 0xFFFFFFFFu);
  m.h.call(kStreamRestartDone, {5, kResult});
  EXPECT_EQ(m.h.read32(cd_state::kDataHook), 0u);
  m.h.call(kStreamRestartDone, {0x102, kResult});
  EXPECT_EQ(m.h.read32(cd_state::kDataHook), kStreamMonitorData);
  EXPECT_EQ(m.h.call(kStreamMonitorActive).reg(v0), 1u);
  const auto report = m.h.call_restarting(kStreamRestartRead);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdReadMonitor, TheDetachRestoresOnlyForExactlyOne) {
  for (uint32_t active : {1u, 0u, 7u}) {
    Monitor m;
    m.h.write32(kActive, active);
    const HwRun run = m.h.call(kStreamDetachMonitor);
    EXPECT_EQ(m.h.read32(kActive), 0u);
    EXPECT_EQ(m.h.read32(cd_state::kDataHook), active == 1 ? kOldData : kStreamMonitorData) << active;
    for (const auto& c : run.calls) EXPECT_NE(c.target, kStreamQueueCommand);
  }
}

}  // namespace read_monitor_test
