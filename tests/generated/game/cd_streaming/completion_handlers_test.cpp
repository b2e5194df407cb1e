// The three completion handlers, one event per case: the drive state,
// sub-state and step they leave, what they record, and which notification
// slots they tell with which code (slots 1 and 2 only while the library is
// enabled, slot 3 always); the streaming path's table labels entered from
// the game's table.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace completion_handlers_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_state;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kResultBlock = kGameCdResults, kSwitch = 0x800120C4u;
constexpr uint32_t kSlotRoutines[4] = {0, 0x80131000u, 0x80132000u, 0x80133000u};
constexpr uint32_t kNone = 0xFFFFFFFFu;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/completion_handlers"); }

struct In {
  uint32_t event = kComplete, command = kGetStatus;
  uint8_t status = 0x02, new_mode = 0x00, mode = 0x00;
  uint32_t state = kBusy, sub = kNothing, step = 0, ticks = 0, countdown2 = 0, enabled = 1;
  bool slots = true;
};
// A notification: the slot and the code.
struct Told {
  uint32_t slot, code;
  bool operator==(const Told&) const = default;
};
struct Out {
  uint32_t state, sub, step, disc, countdown, countdown2, mode, recorded1, recorded2, last_params, ticks;
  std::vector<Told> told;
};

Out handle(uint32_t handler, const In& in) {
  HwHarness h(all());
  h.write8(kCommand, in.command);
  h.write_bytes(kParams, {in.new_mode, 0xB1, 0xB2, 0xB3});
  h.write8(kMode, in.mode);
  h.write8(kStatus, in.status);
  h.write32(kDriveState, in.state);
  h.write32(kSubState, in.sub);
  h.write32(kStep, in.step);
  h.write32(kStartUpTicks, in.ticks);
  h.write32(kCountdown2, in.countdown2);
  h.write32(kCountdown, 0x77);
  h.write32(kDiscCounter, 40);
  h.write32(kEnabled, in.enabled);
  h.write_bytes(kLastParams, {0xC0, 0xC1, 0xC2, 0xC3});
  h.write8(kRecorded1, 0xEE);
  h.write8(kRecorded2, 0xEE);
  // Commands 2 to 0x1B: 2 records the parameters, 9 the first code, 0x15 the
  // second, the rest nothing; those handled before the table would record.
  for (uint32_t k = 2; k <= 0x1B; k++) h.write32(kSwitch + 4 * (k - 2), kStreamPathReady);
  h.write32(kSwitch + 4 * (0x02 - 2), kStreamPathRecordPosition);
  h.write32(kSwitch + 4 * (0x09 - 2), kStreamPathRecordCommand1);
  h.write32(kSwitch + 4 * (0x15 - 2), kStreamPathRecordCommand2);
  for (uint32_t k : {kPlay, kRead, kSetMode, kReadStream}) h.write32(kSwitch + 4 * (k - 2), kStreamPathRecordPosition);
  for (uint32_t n = 1; n < 4; n++) {
    h.write32(kSlot0 + 4 * n, in.slots ? kSlotRoutines[n] : 0);
    h.stub(kSlotRoutines[n], [](CPUState& cpu) { EXPECT_EQ(cpu.gpr[a1], kResultBlock); });
  }
  const HwRun run = h.call(handler, {in.event, kResultBlock});
  EXPECT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  Out o{h.read32(kDriveState), h.read32(kSubState),   h.read32(kStep),   h.read32(kDiscCounter),
        h.read32(kCountdown),  h.read32(kCountdown2), h.read8(kMode),    h.read8(kRecorded1),
        h.read8(kRecorded2),   h.read32(kLastParams), h.read32(kStartUpTicks), {}};
  for (const auto& c : run.calls)
    for (uint32_t n = 1; n < 4; n++)
      if (c.target == kSlotRoutines[n]) o.told.push_back({n, c.a[0]});
  return o;
}

TEST(CdCompletionHandlers, TheStreamingPathsHandler) {
  struct Case {
    const char* what;
    In in;
    uint32_t state, sub, countdown, countdown2, mode, recorded1, recorded2, last_params;
    std::vector<Told> told;
  } cases[] = {
      {"set mode 0x00 to 0x80: a three-tick wait", {.command = kSetMode, .new_mode = 0x80, .mode = 0x00},
       kBusy, kCountdownWait, 3, 0, 0x80, 0xEE, 0xEE, 0xC3C2C1C0u, {{1, 2}}},
      {"set mode 0x80 to 0xA0: ready", {.command = kSetMode, .new_mode = 0xA0, .mode = 0x80},
       kReady, kNothing, 0x77, 0, 0xA0, 0xEE, 0xEE, 0xC3C2C1C0u, {{1, 2}}},
      {"playback: wait for bit 7", {.command = kPlay}, kBusy, kWaitPlayback, 0x77, 1200, 0, 0xEE, kPlay, 0xC3C2C1C0u, {{1, 2}}},
      {"a read: wait for bit 5", {.command = kRead}, kBusy, kWaitReading, 0x77, 1200, 0, 0xEE, kRead, 0xC3C2C1C0u, {{1, 2}}},
      {"the stream read: wait for bit 5", {.command = kReadStream}, kBusy, kWaitReading, 0x77, 1200, 0, 0xEE, kReadStream, 0xC3C2C1C0u, {{1, 2}}},
      {"the table: the parameters", {.command = kSetTarget, .new_mode = 0xB0}, kReady, kNothing, 0x77, 0, 0, 0xEE, 0xEE, 0xB3B2B1B0u, {{1, 2}}},
      {"the table: the first code", {.command = kPause}, kReady, kNothing, 0x77, 0, 0, kPause, 0xEE, 0xC3C2C1C0u, {{1, 2}}},
      {"the table: the second code", {.command = 0x15}, kReady, kNothing, 0x77, 0, 0, 0xEE, 0x15, 0xC3C2C1C0u, {{1, 2}}},
      {"the table: nothing", {.command = kStop}, kReady, kNothing, 0x77, 0, 0, 0xEE, 0xEE, 0xC3C2C1C0u, {{1, 2}}},
      {"a query: below the table", {.command = kGetStatus}, kReady, kNothing, 0x77, 0, 0, 0xEE, 0xEE, 0xC3C2C1C0u, {{1, 2}}},
      {"command 0x1C: above the table", {.command = 0x1C}, kReady, kNothing, 0x77, 0, 0, 0xEE, 0xEE, 0xC3C2C1C0u, {{1, 2}}},
      {"an error, lid closed: ready", {.event = kError, .command = kPlay}, kReady, kNothing, 0x77, 0, 0, 0xEE, 0xEE, 0xC3C2C1C0u, {{1, 5}}},
      {"an error, lid open: recovery", {.event = kError, .status = 0x12}, kBusy, kRecovery, 0x77, 0, 0, 0xEE, 0xEE, 0xC3C2C1C0u, {{1, 5}}},
      {"an acknowledge: ready", {.event = 3, .command = kPlay}, kReady, kNothing, 0x77, 0, 0, 0xEE, 0xEE, 0xC3C2C1C0u, {{1, 3}}},
      {"disabled: slot 1 not told", {.command = kStop, .enabled = 0}, kReady, kNothing, 0x77, 0, 0, 0xEE, 0xEE, 0xC3C2C1C0u, {}},
      {"slot 1 empty", {.command = kStop, .slots = false}, kReady, kNothing, 0x77, 0, 0, 0xEE, 0xEE, 0xC3C2C1C0u, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Out o = handle(kStreamPathHandler, c.in);
    EXPECT_EQ(o.state, c.state);
    EXPECT_EQ(o.sub, c.sub);
    EXPECT_EQ(o.countdown, c.countdown);
    EXPECT_EQ(o.countdown2, c.countdown2);
    EXPECT_EQ(o.mode, c.mode);
    EXPECT_EQ(o.recorded1, c.recorded1);
    EXPECT_EQ(o.recorded2, c.recorded2);
    EXPECT_EQ(o.last_params, c.last_params);
    EXPECT_EQ(o.told, c.told);
  }
}

TEST(CdCompletionHandlers, TheSupervisionHandler) {
  struct Case {
    const char* what;
    In in;
    uint32_t state, sub, step, disc, ticks;
    std::vector<Told> told;
  } cases[] = {
      {"recovery, error, lid open: through 13 back to 12", {.event = kError, .status = 0x12, .sub = kRecovery},
       kBusy, kRecovery, 0, 40, 0, {}},
      {"recovery, error, lid closed: 13", {.event = kError, .sub = kRecovery}, kBusy, kRecoveryFollowUp, 0, 40, 0, {}},
      {"recovery, complete: the start-up begins", {.sub = kRecovery}, kBusy, kStartUp, kStepQuery, 41, 0, {}},
      {"follow-up, complete, lid open: nothing", {.status = 0x10, .sub = kRecoveryFollowUp}, kBusy, kRecoveryFollowUp, 0, 40, 0, {}},
      {"an error while waiting for playback: ready", {.event = kError, .sub = kWaitPlayback}, kReady, kNothing, 0, 40, 0, {}},
      {"an error in the start-up: nothing", {.event = kError, .sub = kStartUp, .step = kStepMotor}, kBusy, kStartUp, kStepMotor, 40, 0, {}},
      {"step 21: step 22, ticks from 0", {.sub = kStartUp, .step = kStepQuery, .ticks = 9}, kBusy, kStartUp, kStepMotor, 40, 0, {}},
      {"step 21, lid open: nothing", {.status = 0x12, .sub = kStartUp, .step = kStepQuery, .ticks = 9}, kBusy, kStartUp, kStepQuery, 40, 9, {}},
      {"step 22, motor running: step 23", {.sub = kStartUp, .step = kStepMotor, .ticks = 400}, kBusy, kStartUp, kStepTracks, 40, 400, {}},
      {"step 22, motor stopped, 300 ticks: nothing", {.status = 0x00, .sub = kStartUp, .step = kStepMotor, .ticks = 300}, kBusy, kStartUp, kStepMotor, 40, 300, {}},
      {"step 22, motor stopped, 301 ticks: polling", {.status = 0x00, .sub = kStartUp, .step = kStepMotor, .ticks = 301}, kPolling, kStartUp, kStepMotor, 40, 301, {{3, 5}}},
      {"slot 3 is told while disabled", {.status = 0x00, .sub = kStartUp, .step = kStepMotor, .ticks = 301, .enabled = 0}, kPolling, kStartUp, kStepMotor, 40, 301, {{3, 5}}},
      {"slot 3 empty: only the state", {.status = 0x00, .sub = kStartUp, .step = kStepMotor, .ticks = 301, .slots = false}, kPolling, kStartUp, kStepMotor, 40, 301, {}},
      {"step 23: step 24", {.sub = kStartUp, .step = kStepTracks}, kBusy, kStartUp, kStepLast, 40, 0, {}},
      {"step 24, status 0x02: ready", {.sub = kStartUp, .step = kStepLast}, kReady, kNothing, 0, 40, 0, {{3, 2}}},
      {"step 24, status 0x22: nothing", {.status = 0x22, .sub = kStartUp, .step = kStepLast}, kBusy, kStartUp, kStepLast, 40, 0, {}},
      {"step 25: nothing", {.sub = kStartUp, .step = 25}, kBusy, kStartUp, 25, 40, 0, {}},
      {"waiting, countdown left: nothing", {.status = 0x00, .sub = kWaitReading, .countdown2 = 4}, kBusy, kWaitReading, 0, 40, 0, {}},
      {"waiting, motor running: nothing", {.sub = kWaitReading}, kBusy, kWaitReading, 0, 40, 0, {}},
      {"waiting ran out, motor stopped: failed", {.status = 0x00, .sub = kWaitPlayback}, kReady, kNothing, 0, 40, 0, {{2, 5}, {1, 5}}},
      {"failed while disabled: no slot told", {.status = 0x00, .sub = kWaitReading, .enabled = 0}, kReady, kNothing, 0, 40, 0, {}},
      {"sub-state 11: nothing", {.state = kReady}, kReady, kNothing, 0, 40, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Out o = handle(kStreamSupervisionHandler, c.in);
    EXPECT_EQ(o.state, c.state);
    EXPECT_EQ(o.sub, c.sub);
    EXPECT_EQ(o.step, c.step);
    EXPECT_EQ(o.disc, c.disc);
    EXPECT_EQ(o.told, c.told);
    EXPECT_EQ(o.ticks, c.ticks);
  }
}

TEST(CdCompletionHandlers, TheIdleHandler) {
  struct Case {
    const char* what;
    In in;
    uint32_t state, sub, countdown, mode;
    std::vector<Told> told;
  } cases[] = {
      {"set mode, bit 7 changed: the wait", {.command = kSetMode, .new_mode = 0x80, .state = kReady}, kBusy, kCountdownWait, 3, 0x80, {}},
      {"set mode, bit 7 kept: only the mode", {.command = kSetMode, .new_mode = 0x20, .state = kPolling, .sub = 14}, kPolling, 14, 0x77, 0x20, {}},
      {"another completion: nothing", {.command = kPlay, .state = kPolling, .sub = 14}, kPolling, 14, 0x77, 0, {}},
      {"an error, lid closed: ready", {.event = kError, .state = kPolling}, kReady, kNothing, 0x77, 0, {}},
      {"an error, lid open: recovery, slot 1 told", {.event = kError, .status = 0x10}, kBusy, kRecovery, 0x77, 0, {{1, 5}}},
      {"the same with slot 1 empty", {.event = kError, .status = 0x10, .slots = false}, kBusy, kRecovery, 0x77, 0, {}},
      {"an acknowledge: nothing", {.event = 3, .command = kSetMode, .new_mode = 0x80, .state = kPolling}, kPolling, kNothing, 0x77, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Out o = handle(kStreamIdleHandler, c.in);
    EXPECT_EQ(o.state, c.state);
    EXPECT_EQ(o.sub, c.sub);
    EXPECT_EQ(o.countdown, c.countdown);
    EXPECT_EQ(o.mode, c.mode);
    EXPECT_EQ(o.told, c.told);
  }
}

TEST(CdCompletionHandlers, RestartsEndAsTheFirstRunDid) {
  for (uint32_t handler : {kStreamPathHandler, kStreamSupervisionHandler, kStreamIdleHandler}) {
    HwHarness h(all());
    h.write8(kCommand, 0x09);
    h.write32(kSwitch + 4 * (0x09 - 2), kStreamPathRecordCommand1);
    h.write32(kSubState, kWaitReading);
    h.write8(kStatus, 0x10);
    h.write32(kEnabled, 1);
    for (uint32_t n = 1; n < 4; n++) {
      h.write32(kSlot0 + 4 * n, kSlotRoutines[n]);
      h.stub(kSlotRoutines[n], 0);
    }
    const uint32_t event = handler == kStreamSupervisionHandler ? kComplete : kError;
    const auto report = h.call_restarting(handler, {event, kResultBlock});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace completion_handlers_test
