// The per-frame tick, one tick per case: the time-out's run-out that ends the
// tick, the countdowns, every sub-state's and start-up step's action with
// and without a command in flight, the moves to ready, notification slot 0
// and the polling that reads the drive state again after it.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace drive_supervision_tick_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_state;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kSlotRoutine = 0x80130000u;
constexpr uint32_t kNone = 0xFFFFFFFFu;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/drive_supervision_tick"); }

struct In {
  uint32_t timeout = 0, state = kReady, sub = kNothing, step = 0, flag = 0, bit7 = 0, bit5 = 0, motor = 1,
           countdown = 0, countdown2 = 0, ticks = 0, slot = kSlotRoutine, enabled = 1;
  uint32_t slot_sets_state = kNone;  // the slot's routine changes the drive state
};
// A command the tick issued: its code and the phase set before it.
struct Issue {
  uint32_t command, phase;
  bool operator==(const Issue&) const = default;
};
struct Out {
  std::vector<Issue> issued;
  bool retried = false, slot_called = false;
  uint32_t state = kNone, sub = kNone, flag = kNone, timeout = kNone, countdown = kNone, countdown2 = kNone,
           ticks = kNone;
};

struct Tick {
  HwHarness h{all()};
  uint32_t mode_block = 0, mode_byte = 0xFF;
  std::vector<Issue> issued;
  explicit Tick(const In& in) {
    h.write32(kTimeout, in.timeout);
    h.write32(kDriveState, in.state);
    h.write32(kSubState, in.sub);
    h.write32(kStep, in.step);
    h.write32(kAlternation, in.flag);
    h.write8(kBit7, in.bit7);
    h.write8(kBit5, in.bit5);
    h.write8(kMotor, in.motor);
    h.write32(kCountdown, in.countdown);
    h.write32(kCountdown2, in.countdown2);
    h.write32(kStartUpTicks, in.ticks);
    h.write32(kSlot0, in.slot);
    h.write32(kEnabled, in.enabled);
    h.write32(kPhase, kPhaseIdle);
    // The stack word the mode reset's block takes, not zero beforehand.
    h.write32(HwHarness::kStackTop - 24 + 16, 0xA5A5A5A5u);
    h.stub(kStreamRetryCommand, 0);
    h.stub(kStreamIssueCommand, [this](CPUState& cpu) {
      issued.push_back({cpu.gpr[a0], h.read32(kPhase)});
      if (cpu.gpr[a0] != kSetMode) {
        EXPECT_EQ(cpu.gpr[a1], 0u);
      }
      if (cpu.gpr[a0] == kSetMode) {
        mode_block = cpu.gpr[a1];
        mode_byte = h.read8(cpu.gpr[a1]);
      }
      cpu.gpr[v0] = 1;
    });
    const uint32_t sets = in.slot_sets_state;
    h.stub(kSlotRoutine, [this, sets](CPUState&) {
      if (sets != kNone) h.write32(kDriveState, sets);
    });
  }
  Out run() {
    const HwRun r = h.call(kStreamTick);
    EXPECT_TRUE(r.completed);
    EXPECT_TRUE(r.kept.empty()) << r.kept[0];
    Out o;
    for (const auto& c : r.calls) {
      if (c.target == kStreamRetryCommand) o.retried = true;
      if (c.target == kSlotRoutine) o.slot_called = true;
    }
    o.issued = issued;
    o.state = h.read32(kDriveState);
    o.sub = h.read32(kSubState);
    o.flag = h.read32(kAlternation);
    o.timeout = h.read32(kTimeout);
    o.countdown = h.read32(kCountdown);
    o.countdown2 = h.read32(kCountdown2);
    o.ticks = h.read32(kStartUpTicks);
    return o;
  }
};

TEST(CdSupervisionTick, OneTickPerCase) {
  const Issue query{kGetStatus, kPhaseSupervision}, poll{kGetStatus, kPhaseIdle};
  struct Case {
    const char* what;
    In in;
    std::vector<Issue> issued;
    bool retried, slot_called;
    uint32_t state, sub;
  } cases[] = {
      {"time-out 1: re-sent, nothing else", {.timeout = 1, .state = kBusy, .sub = kWaitPlayback, .countdown = 5}, {}, true, false, kBusy, kWaitPlayback},
      {"time-out 3: counted, no command", {.timeout = 3, .state = kBusy, .sub = kStartUp, .step = kStepQuery}, {}, false, true, kBusy, kStartUp},
      {"negative time-out: not counted", {.timeout = 0xFFFFFFF0u}, {}, false, true, kReady, kNothing},
      {"recovery, flag 0: a query", {.state = kBusy, .sub = kRecovery}, {query}, false, true, kBusy, kRecovery},
      {"recovery, flag 1: the mode reset", {.state = kBusy, .sub = kRecovery, .flag = 1}, {{kSetMode, kPhaseSupervision}}, false, true, kBusy, kRecovery},
      {"recovery, flag 1, in flight: nothing", {.timeout = 5, .state = kBusy, .sub = kRecovery, .flag = 1}, {}, false, true, kBusy, kRecovery},
      {"recovery follow-up: a query", {.state = kBusy, .sub = kRecoveryFollowUp, .flag = 1}, {query}, false, true, kBusy, kRecoveryFollowUp},
      {"start-up step 21: a query", {.state = kBusy, .sub = kStartUp, .step = kStepQuery}, {query}, false, true, kBusy, kStartUp},
      {"start-up step 22: a query", {.state = kBusy, .sub = kStartUp, .step = kStepMotor, .ticks = 7}, {query}, false, true, kBusy, kStartUp},
      {"start-up step 22 in flight: counted only", {.timeout = 4, .state = kBusy, .sub = kStartUp, .step = kStepMotor, .ticks = 7}, {}, false, true, kBusy, kStartUp},
      {"start-up step 23: the track numbers", {.state = kBusy, .sub = kStartUp, .step = kStepTracks}, {{kTrackCount, kPhaseSupervision}}, false, true, kBusy, kStartUp},
      {"start-up step 24: a query", {.state = kBusy, .sub = kStartUp, .step = kStepLast}, {query}, false, true, kBusy, kStartUp},
      {"start-up step 0: nothing", {.state = kBusy, .sub = kStartUp, .step = 0}, {}, false, true, kBusy, kStartUp},
      {"countdown 1 runs out this tick: ready", {.state = kBusy, .sub = kCountdownWait, .countdown = 1}, {}, false, true, kReady, kNothing},
      {"countdown 2: still waiting", {.state = kBusy, .sub = kCountdownWait, .countdown = 2}, {}, false, true, kBusy, kCountdownWait},
      {"playback started: ready, then a poll for the motor", {.state = kBusy, .sub = kWaitPlayback, .bit7 = 1, .motor = 0}, {poll}, false, true, kReady, kNothing},
      {"playback not yet: a query", {.state = kBusy, .sub = kWaitPlayback}, {query}, false, true, kBusy, kWaitPlayback},
      {"reading started: ready", {.state = kBusy, .sub = kWaitReading, .bit5 = 1}, {}, false, true, kReady, kNothing},
      {"reading not yet: a query", {.state = kBusy, .sub = kWaitReading, .bit7 = 1}, {query}, false, true, kBusy, kWaitReading},
      {"sub-state 11: nothing", {.state = kBusy, .sub = kNothing, .motor = 0}, {}, false, true, kBusy, kNothing},
      {"sub-state 18: nothing", {.state = kBusy, .sub = 18}, {}, false, true, kBusy, 18},
      {"ready with the motor running: nothing", {}, {}, false, true, kReady, kNothing},
      {"ready, motor stopped: a poll", {.motor = 0}, {poll}, false, true, kReady, kNothing},
      {"polling state: a poll", {.state = kPolling}, {poll}, false, true, kPolling, kNothing},
      {"polling state, in flight: no poll", {.timeout = 2, .state = kPolling}, {}, false, true, kPolling, kNothing},
      {"state 4: nothing", {.state = 4, .motor = 0}, {}, false, true, 4, kNothing},
      {"slot 0 with the library disabled", {.enabled = 0}, {}, false, false, kReady, kNothing},
      {"slot 0 empty", {.motor = 0, .slot = 0}, {poll}, false, false, kReady, kNothing},
      {"the slot's routine starts polling: read again", {.slot_sets_state = kPolling}, {poll}, false, true, kPolling, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tick t(c.in);
    const Out o = t.run();
    EXPECT_EQ(o.issued, c.issued);
    EXPECT_EQ(o.retried, c.retried);
    EXPECT_EQ(o.slot_called, c.slot_called);
    EXPECT_EQ(o.state, c.state);
    EXPECT_EQ(o.sub, c.sub);
  }
}

TEST(CdSupervisionTick, CountersAndTheRecoveryAlternation) {
  {
    // The time-out's run-out leaves the countdowns alone.
    Tick t({.timeout = 1, .countdown = 5, .countdown2 = 5});
    const Out o = t.run();
    EXPECT_EQ(o.timeout, 0u);
    EXPECT_EQ(o.countdown, 5u);
    EXPECT_EQ(o.countdown2, 5u);
  }
  {
    Tick t({.timeout = 9, .countdown = 3, .countdown2 = 0xFFFFFFFBu});
    const Out o = t.run();
    EXPECT_EQ(o.timeout, 8u);
    EXPECT_EQ(o.countdown, 2u);
    EXPECT_EQ(o.countdown2, 0xFFFFFFFBu);
  }
  {
    // Step 22 counts its ticks whether or not a command is in flight.
    Tick t({.timeout = 4, .state = kBusy, .sub = kStartUp, .step = kStepMotor, .ticks = 7});
    EXPECT_EQ(t.run().ticks, 8u);
    Tick u({.state = kBusy, .sub = kStartUp, .step = kStepMotor, .ticks = 300});
    EXPECT_EQ(u.run().ticks, 301u);
  }
  // Recovery alternates every tick, command or not; the mode reset's block
  // holds mode 0 in its first byte, on the tick's stack.
  const uint32_t flags[][2] = {{0, 1}, {1, 0}};
  for (const auto& f : flags) {
    for (uint32_t timeout : {0u, 6u}) {
      SCOPED_TRACE(testing::Message() << "flag " << f[0] << " time-out " << timeout);
      Tick t({.timeout = timeout, .state = kBusy, .sub = kRecovery, .flag = f[0]});
      EXPECT_EQ(t.run().flag, f[1]);
      if (f[0] == 1 && timeout == 0) {
        EXPECT_EQ(t.mode_block, HwHarness::kStackTop - 24 + 16);
        EXPECT_EQ(t.mode_byte, 0u);
        EXPECT_EQ(t.h.read8(t.mode_block + 1), 0xA5u);  // the rest of the block is not set
      }
    }
  }
  Tick t({.state = kBusy, .sub = kRecoveryFollowUp, .flag = 1});
  EXPECT_EQ(t.run().flag, 0u);
}

TEST(CdSupervisionTick, RestartsEndAsTheFirstRunDid) {
  const In ins[] = {{.state = kBusy, .sub = kRecovery, .flag = 1},
                    {.state = kBusy, .sub = kWaitPlayback, .bit7 = 1, .motor = 0},
                    {.timeout = 1}};
  for (const In& in : ins) {
    Tick t(in);
    const auto report = t.h.call_restarting(kStreamTick);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace drive_supervision_tick_test
