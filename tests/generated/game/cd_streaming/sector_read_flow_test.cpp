// A sector read from its start to its end through the read monitor, with the
// monitor, the hooks and the position conversion running as written: the
// request's completion starts the monitor, each data event goes through the
// data hook word to the monitor and on to the reader, a sector out of order
// restarts the read, and the last sector ends the read, detaches the monitor
// and tells the user. Only the queue, the drive getters and the DMA are
// stood in for.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/cd_streaming/read_monitor_layout.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/cd_streaming/streaming_test_support.h"
#include "tests/support/hw_harness.h"

namespace sector_read_flow_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kReading = 0x800A6464u, kUserWord = 0x800A6468u;
constexpr uint32_t kPosition = 0x80100001u, kBuffer = 0x80120000u, kResult = 0x80100100u;
constexpr uint32_t kUser = 0x80130000u, kEngineData = 0x80131000u, kEngineCommand = 0x80132000u;

std::vector<const HwFunction*> all() {
  return streaming_test_support::parts(
      {"sector_read", "read_monitor", "read_monitor_restart", "library_hooks", "disc_position"});
}

uint32_t bcd(uint32_t x) { return (x / 10) * 16 + x % 10; }

struct Flow {
  HwHarness h{all()};
  uint32_t arriving = 0;             // the sector whose header the next header move delivers
  std::vector<uint32_t> moved;       // destinations of the 512-word moves
  std::vector<uint32_t> queued;      // commands of the requests queued
  std::vector<uint32_t> user;        // statuses the user routine got
  Flow() {
    h.stub(kVblankWait, 500);
    h.stub(kStreamLastTargetCopy, cd_state::kLastParams);
    h.stub(kStreamQueueAtPosition, [this](CPUState& c) {
      queued.push_back(c.gpr[a2]);
      // The drive's last target becomes the request's position.
      h.write_bytes(cd_state::kLastParams, h.read_bytes(c.gpr[a1], 4));
      c.gpr[v0] = 0x40 + static_cast<uint32_t>(queued.size());
    });
    h.stub(kStreamQueueCommand, 0x99);
    h.stub(kStreamLastParameters, cd_state::kLastParams);
    h.stub(kStreamDriveMode, 0xA0);
    h.stub(kStreamRecordedCommand2, 0x06);
    h.stub(kStreamQueueLength, 0);
    h.stub(kIrqCallSetDmaCallback, 0);
    h.stub(kStreamDmaSectorWait, [this](CPUState& c) {
      if (c.gpr[a1] == 3) {
        const uint32_t n = arriving + 150;
        h.write_bytes(c.gpr[a0], {static_cast<uint8_t>(bcd(n / 75 / 60)), static_cast<uint8_t>(bcd(n / 75 % 60)),
                                  static_cast<uint8_t>(bcd(n % 75)), 0x02});
      } else {
        EXPECT_EQ(c.gpr[a1], 512u);
        moved.push_back(c.gpr[a0]);
      }
      c.gpr[v0] = 1;
    });
    for (uint32_t t : {kStreamHalt, kStreamQueueEmpty, kStreamEnable, kStreamIssueSupervision}) h.stub(t, 0);
    h.stub(kUser, [this](CPUState& c) { user.push_back(c.gpr[a0]); });
    h.stub(kStreamFetchDataEvent, 0);
    h.write32(cd_state::kDataHook, kEngineData);
    h.write32(cd_state::kCommandHook, kEngineCommand);
    h.write32(cd_monitor::kActive, 0);
    h.write32(0x800A6450u, 0);  // copy mode
    h.write32(kReading, 0);
    h.write32(kUserWord, kUser);
  }
  // One data-ready event for `sector`, through whatever the data hook holds.
  void data_ready(uint32_t sector) {
    arriving = sector;
    const uint32_t hook = h.read32(cd_state::kDataHook);
    if (hook == 0) return;
    ASSERT_EQ(hook, kStreamMonitorData);
    h.call(hook, {1, kResult});
  }
};

TEST(CdSectorReadFlow, ThreeSectorsWithARestartInBetween) {
  Flow f;
  // 00:02:16 is sector 16.
  f.h.write_bytes(kPosition, {0x00, 0x02, 0x16, 0x00});
  const HwRun start = f.h.call(kStreamReadSectors, {kPosition, 3, kBuffer, 0x80});
  EXPECT_EQ(start.reg(v0), 0x41u);
  EXPECT_EQ(f.queued, std::vector<uint32_t>{0x06});
  f.h.call(kStreamReadRequestDone, {2, kResult});
  EXPECT_EQ(f.h.read32(cd_state::kDataHook), kStreamMonitorData);
  EXPECT_EQ(f.h.read32(cd_state::kCommandHook), kStreamMonitorCommand);

  f.data_ready(16);
  f.data_ready(18);  // 17 was lost: the read is queued again from the last target
  EXPECT_EQ(f.queued, (std::vector<uint32_t>{0x06, 0x06}));
  EXPECT_EQ(f.h.read32(cd_state::kDataHook), 0u);
  f.data_ready(19);  // nothing listens until the restart request completes
  f.h.call(kStreamRestartDone, {2, kResult});
  f.data_ready(16);  // already delivered: not again
  f.data_ready(17);
  EXPECT_EQ(f.h.call(kStreamReadProgress, {0}).reg(v0), 1u);
  f.data_ready(18);

  EXPECT_EQ(f.moved, (std::vector<uint32_t>{kBuffer, kBuffer + 2048, kBuffer + 4096}));
  EXPECT_EQ(f.user, std::vector<uint32_t>{2});
  EXPECT_EQ(f.h.read32(kReading), 0u);
  EXPECT_EQ(f.h.call(kStreamReadProgress, {0}).reg(v0), 0u);
  // The monitor detached: the engine's routines are back, the monitor inactive.
  EXPECT_EQ(f.h.read32(cd_state::kDataHook), kEngineData);
  EXPECT_EQ(f.h.read32(cd_state::kCommandHook), kEngineCommand);
  EXPECT_EQ(f.h.read32(cd_monitor::kActive), 0u);
  // A new read is accepted.
  EXPECT_NE(f.h.call(kStreamReadSectors, {kPosition, 1, kBuffer, 0x80}).reg(v0), 0u);
}

}  // namespace sector_read_flow_test
