// The streaming library's per-frame tick (per-frame callback 0): the time-out
// of the command in flight counted down (a run-out re-sends it and ends the
// tick), two further countdowns, the drive supervision's state machine while
// the drive is busy (status queries and the few commands its sub-state asks
// for, and the move to ready once the awaited condition holds), notification
// slot 0, and status polling while the drive is ready with its motor stopped
// or in the polling state.
//
// Sub-state 12 alternates a status query and a mode reset on every tick,
// whether or not a command could go out, so a tick with a command in flight
// uses up that tick's action.
//
// Frame (24 bytes): the mode reset's four parameter bytes at +16 (only the
// first is set), ra at +20.
//
// Timing basis: the described steps and the routine's length (720 bytes),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_drive_supervision_tick)

namespace {
using namespace cd_state;
constexpr uint32_t kModeBlock = 16;
constexpr hw::Frame kFrame{24, {{ra, 20}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// Whether nothing is in flight (the time-out counter is 0 or less).
bool idle(CPUState* ctx) {
  const uint32_t t = hw_lw(ctx, kTimeout, hw::regs::v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  return s32(t) <= 0;
}
// The phase and the arguments of a command the tick issues.
void prepare(CPUState* ctx, uint32_t phase, uint32_t command, uint32_t params) {
  uint32_t* const r = ctx->gpr;
  r[hw::regs::v0] = phase;
  hw_sw(ctx, kPhase, r[hw::regs::v0]);
  r[hw::regs::a0] = command;
  r[hw::regs::a1] = params;
  hw_cycles(ctx, 6);  // est: the constant, the address half, the store, the arguments, the call
}
// A countdown word less one while above 0.
void count_down(CPUState* ctx, uint32_t word) {
  uint32_t* const r = ctx->gpr;
  r[hw::regs::v0] = hw_lw(ctx, word, hw::regs::v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (s32(r[hw::regs::v0]) > 0) {
    hw_sw(ctx, word, r[hw::regs::v0] - 1);
    hw_cycles(ctx, 2);  // est: the decrement and the store
  }
}
}  // namespace

// A status query when nothing is in flight, as a supervision command.
#define QUERY_IF_IDLE(k)                                   \
  if (idle(ctx)) {                                         \
    prepare(ctx, kPhaseSupervision, kGetStatus, 0);        \
    HW_CALL(k, kStreamIssueCommand);                       \
  }

HW_GAME(800927FC, kStreamRetryCommand, HW_NO_RESULT, hw_call(kStreamRetryCommand).with_args(0),
        hw_call(kStreamIssueCommand).with_args(2), hw_call(kStreamIssueCommand).with_args(2),
        hw_call(kStreamIssueCommand).with_args(2), hw_call(kStreamIssueCommand).with_args(2),
        hw_call(kStreamIssueCommand).with_args(2), hw_call(kStreamIssueCommand).with_args(2),
        hw_call(kStreamIssueCommand).with_args(2), hw_call(kStreamIssueCommand).with_args(2),
        hw_call(kStreamIssueCommand).with_args(2), hw_call_reg().with_args(0),
        hw_call(kStreamIssueCommand).with_args(2))
HW_BODY(func_800927FC) {
  HW_BEGIN(func_800927FC);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kTimeout, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (s32(r[v0]) > 0) {
    r[v0] -= 1;
    hw_sw(ctx, kTimeout, r[v0]);
    hw_cycles(ctx, 4);  // est: the decrement, the store, the test and its delay slot
    if (r[v0] == 0) {
      // Run out: the command goes again, and nothing else happens this frame.
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(0, kStreamRetryCommand);
      goto out;
    }
  }
  count_down(ctx, kCountdown);
  count_down(ctx, kCountdown2);

  r[v1] = hw_lw(ctx, kDriveState, v1);
  hw_cycles(ctx, 3);  // est: the address half, the compare and its delay slot
  if (r[v1] == kBusy) {
    r[v1] = hw_lw(ctx, kSubState, v1);
    hw_cycles(ctx, 3);  // est: the address half, the first compare and its delay slot
    if (r[v1] == kRecovery) {
      r[v0] = hw_lw(ctx, kAlternation, v0);
      hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
      if (r[v0] == 0) {
        QUERY_IF_IDLE(1)
        hw_sw(ctx, kAlternation, 1);
        hw_cycles(ctx, 3);  // est: the constant, the address half, the store
      } else {
        if (idle(ctx)) {
          // The mode reset: mode byte 0; the block's other bytes are not set.
          hw_sb(ctx, r[sp] + kModeBlock, 0);
          prepare(ctx, kPhaseSupervision, kSetMode, r[sp] + kModeBlock);
          HW_CALL(2, kStreamIssueCommand);
        }
        hw_sw(ctx, kAlternation, 0);
        hw_cycles(ctx, 2);  // est: the address half, the store
      }
    } else if (r[v1] == kRecoveryFollowUp) {
      hw_sw(ctx, kAlternation, 0);
      hw_cycles(ctx, 3);  // est: the compare, the address half, the store
      QUERY_IF_IDLE(3)
    } else if (r[v1] == kStartUp) {
      r[v1] = hw_lw(ctx, kStep, v1);
      hw_cycles(ctx, 4);  // est: the compares, the address half, the first step compare
      if (r[v1] == kStepQuery) {
        QUERY_IF_IDLE(4)
      } else if (r[v1] == kStepMotor) {
        r[v0] = hw_lw(ctx, kStartUpTicks, v0);
        hw_sw(ctx, kStartUpTicks, r[v0] + 1);
        hw_cycles(ctx, 4);  // est: the compare, the address half, the increment, the store
        QUERY_IF_IDLE(5)
      } else if (r[v1] == kStepTracks) {
        hw_cycles(ctx, 2);  // est: two compares
        if (idle(ctx)) {
          prepare(ctx, kPhaseSupervision, kTrackCount, 0);
          HW_CALL(6, kStreamIssueCommand);
        }
      } else if (r[v1] == kStepLast) {
        hw_cycles(ctx, 3);  // est: three compares
        QUERY_IF_IDLE(7)
      }
    } else if (r[v1] == kCountdownWait) {
      r[v0] = hw_lw(ctx, kCountdown, v0);
      hw_cycles(ctx, 4);  // est: the compares, the address half, the test
      if (r[v0] == 0) set_ready(ctx);
    } else if (r[v1] == kWaitPlayback) {
      r[v0] = hw_lbu(ctx, kBit7, v0);
      hw_cycles(ctx, 5);  // est: the compares, the address half, the test and its delay slot
      if (r[v0] != 0) {
        set_ready(ctx);
      } else {
        QUERY_IF_IDLE(8)
      }
    } else if (r[v1] == kWaitReading) {
      r[v0] = hw_lbu(ctx, kBit5, v0);
      hw_cycles(ctx, 6);  // est: the compares, the address half, the test and its delay slot
      if (r[v0] != 0) {
        set_ready(ctx);
      } else {
        QUERY_IF_IDLE(9)
      }
    }
  }

  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kSlot0, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v1] = hw_lw(ctx, kEnabled, v1);
    hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
    if (r[v1] != 0) {
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL_REG(10, r[v0]);
    }
  }

  // Polling: the drive state read again, as the slot's routine may change it.
  r[v1] = hw_lw(ctx, kDriveState, v1);
  hw_cycles(ctx, 3);  // est: the address half, the compare and its delay slot
  {
    bool poll = r[v1] == kPolling;
    if (r[v1] == kReady) {
      r[v0] = hw_lbu(ctx, kMotor, v0);
      hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
      poll = r[v0] == 0;
    } else {
      hw_cycles(ctx, 2);  // est: the second compare and its delay slot
    }
    if (!poll) goto out;
  }
  if (idle(ctx)) {
    prepare(ctx, kPhaseIdle, kGetStatus, 0);
    HW_CALL(11, kStreamIssueCommand);
  }
out:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

#undef QUERY_IF_IDLE

HW_PART_END(game_cd_streaming_drive_supervision_tick)
