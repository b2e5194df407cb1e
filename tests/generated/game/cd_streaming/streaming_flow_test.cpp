// The library's routines together, with only the CD-ROM core and the other
// half of the library stood in for: the start, the drive's start-up sequence
// worked off by ticks and completions, then one positioned read from its
// queuing to its callback and its history record, the commands reaching the
// controller in order.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/cd_streaming/streaming_test_support.h"
#include "tests/support/hw_harness.h"

namespace streaming_flow_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_state;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kResultBlock = kGameCdResults, kPathSwitch = 0x800120C4u, kSequenceSwitch = 0x80012054u;
constexpr uint32_t kPosition = 0x80100000u, kBuffer = 0x80100100u, kReadDone = 0x80130000u;

std::vector<const HwFunction*> all() {
  return streaming_test_support::parts({"cd_command_queue", "command_submission", "command_completion_and_abort",
                                        "library_start", "positioned_requests", "request_lookup",
                                        "data_event_notifications", "queue_dispatch", "library_hookup",
                                        "drive_command_issue", "drive_supervision_tick", "completion_hook",
                                        "notification_slots", "completion_handlers", "drive_status_decoder",
                                        "library_stop_and_enable"});
}

struct Library {
  HwHarness h{all()};
  std::vector<uint32_t> sent;  // the commands the controller received
  std::vector<uint32_t> callbacks;
  Library() {
    h.write32(kEnabled, 0);
    for (uint32_t c = 0; c < 32; c++) {
      h.write32(kTimeouts + 4 * c, 0);
      h.write32(kStatusPositions + 4 * c, 0);
      h.write32(cd_queue::kPositionalCommands + 4 * c, 0);
    }
    for (uint32_t k = 2; k <= 0x1B; k++) h.write32(kPathSwitch + 4 * (k - 2), kStreamPathReady);
    for (uint32_t c = 3; c <= 27; c++) h.write32(kSequenceSwitch + 4 * (c - 3), kStreamSequenceQueue);
    h.write32(cd_queue::kKeyCounter, 0x20);
    for (uint32_t t : {kCdInit, kCdAudioSetUp, kStreamSetTransferMode, kIrqCallSetVblankCallback,
                       kStreamDetachMonitor, kStreamSetMonitorMode, kCdResetController, kIrqSetMask,
                       kStreamPollCompletion})
      h.stub(t, 0);
    h.stub(kClearQueueEntry, [this](CPUState& cpu) {
      for (uint32_t b = 0; b < cd_queue::kEntrySize; b++) h.write8(cpu.gpr[a0] + b, 0);
    });
    h.stub(kStreamSectorToPosition, [this](CPUState& cpu) { h.write_bytes(cpu.gpr[a1], {0x00, 0x02, 0x00}); });
    streaming_test_support::stub_copy_result(h);
    streaming_test_support::stub_position_to_sector(h);
    h.stub(kCdIssueCommand, [this](CPUState& cpu) {
      EXPECT_EQ(cpu.gpr[a3], 1u);  // never waits
      sent.push_back(cpu.gpr[a0]);
      cpu.gpr[v0] = 0;
    });
    h.stub(kReadDone, [this](CPUState& cpu) { callbacks.push_back(cpu.gpr[a0]); });
  }
  void tick() { ASSERT_TRUE(h.call(kStreamTick).completed); }
  // The controller ends the command in flight with the status byte given.
  void complete(uint8_t status, uint32_t state = kComplete) {
    h.write8(kResultBlock, status);
    ASSERT_TRUE(h.call(kStreamCompletionHook, {state, kResultBlock}).completed);
  }
};

TEST(CdStreamingFlow, StartUpThenOnePositionedRead) {
  Library l;
  ASSERT_EQ(l.h.call(kStreamStart).reg(v0), 1u);
  EXPECT_EQ(l.h.read32(kSlot0), kStreamQueueFrame);
  EXPECT_EQ(l.h.read32(kSlot1), kStreamQueueCompletion);
  EXPECT_EQ(l.h.read32(kDriveState), kBusy);

  // The start-up: query, query with the motor running, the track numbers, a last query.
  l.tick();
  l.complete(0x02);
  EXPECT_EQ(l.h.read32(kStep), kStepMotor);
  l.tick();
  l.complete(0x02);
  EXPECT_EQ(l.h.read32(kStep), kStepTracks);
  l.tick();
  l.complete(0x02);
  l.tick();
  l.complete(0x02);
  EXPECT_EQ(l.h.read32(kDriveState), kReady);
  EXPECT_EQ(l.h.read32(kPhase), kPhaseIdle);
  EXPECT_EQ(l.sent, (std::vector<uint32_t>{kGetStatus, kGetStatus, kTrackCount, kGetStatus}));
  l.sent.clear();

  // A read at 00:02:16 in mode 0x80: pause, set mode, seek target, read.
  l.h.write_bytes(kPosition, {0x00, 0x02, 0x16, 0x00});
  const HwRun queued = l.h.call(kStreamQueueAtPosition, {0x80, kPosition, kRead, kReadDone}, {0xFFFFFFFFu});
  ASSERT_TRUE(queued.completed);
  const uint32_t key = queued.reg(v0);
  EXPECT_EQ(key, 0x21u);
  EXPECT_EQ(l.sent, std::vector<uint32_t>{kPause});
  l.complete(0x02);  // the pause
  EXPECT_EQ(l.sent.back(), kSetMode);
  l.complete(0x02);  // set mode: bit 7 changed, the drive waits three ticks
  EXPECT_EQ(l.h.read32(kSubState), kCountdownWait);
  EXPECT_EQ(l.h.read8(kMode), 0x80u);
  EXPECT_EQ(l.sent.size(), 2u);
  l.tick();
  l.tick();
  EXPECT_EQ(l.sent.size(), 2u);
  l.tick();  // ready: the per-frame offer sends the seek target
  EXPECT_EQ(l.sent.back(), kSetTarget);
  l.complete(0x02);
  EXPECT_EQ(l.sent.back(), kRead);
  EXPECT_TRUE(l.callbacks.empty());
  l.complete(0x22);  // the read: the request ends
  EXPECT_EQ(l.callbacks, std::vector<uint32_t>{kComplete});
  EXPECT_EQ(l.h.read32(cd_queue::kCount), 0u);
  EXPECT_EQ(l.h.read32(kSubState), kWaitReading);
  EXPECT_EQ(l.sent, (std::vector<uint32_t>{kPause, kSetMode, kSetTarget, kRead}));
  EXPECT_EQ(l.h.read_bytes(kLastParams, 4), (std::vector<uint8_t>{0x00, 0x02, 0x00, 0x00}));  // no table label records

  const HwRun lookup = l.h.call(kStreamRequestResult, {key, kBuffer});
  EXPECT_EQ(lookup.reg(v0), kComplete);
  EXPECT_EQ(l.h.read8(kBuffer), 0x22u);
  // Reading has begun (status bit 5): the next tick declares the drive ready.
  l.tick();
  EXPECT_EQ(l.h.read32(kDriveState), kReady);
}

}  // namespace streaming_flow_test
