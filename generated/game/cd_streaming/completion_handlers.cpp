// The three completion handlers the completion hook chooses by phase: the
// streaming path's (phase 31), the drive supervision's (phase 32) and the
// idle one's. They move the drive state, sub-state and start-up step that the
// tick reads, record what a completed command changed (the drive mode, its
// parameter bytes, command codes), and tell the rest of the library through
// notification slots 1 to 3 (slots 1 and 2 only while the library is
// enabled).
//
// What the streaming path's handler records for commands 0x02 to 0x1B other
// than those it knows is the game's: a table of its read-only data sends each
// to one of four labels of the handler. The jump leaves for the dispatcher,
// which comes back through the label's entry function with the event code in
// a0, the result block in a1 and the command code in v1.
//
// Timing basis: the described steps and the routines' lengths (484, 648 and
// 236 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_completion_handlers)

namespace {
using namespace cd_state;
constexpr uint32_t kSwitch = 0x800120C4u;  // 26 label words, commands 0x02 to 0x1B
constexpr uint32_t kFirstSwitched = 0x02, kSwitchSize = 26;
constexpr uint32_t kModeChangeTicks = 3, kWaitTicks = 1200, kStartUpGiveUp = 301;
constexpr hw::Frame kFrame{24, {{ra, 16}}};
// s0 the result block, across the notifications.
constexpr hw::Frame kSupervisionFrame{24, {{s0, 16}, {ra, 20}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// The drive busy in sub-state u: the state first, or the sub-state first.
void set_busy(CPUState* ctx, uint32_t u) {
  hw_sw(ctx, kDriveState, kBusy);
  hw_sw(ctx, kSubState, u);
  hw_cycles(ctx, 5);  // est: two constants, the address half, two stores
}
void set_sub_busy(CPUState* ctx, uint32_t u) {
  hw_sw(ctx, kSubState, u);
  hw_sw(ctx, kDriveState, kBusy);
  hw_cycles(ctx, 5);  // est: two constants, the address half, two stores
}
// Whether the status byte of this event shows the lid open.
bool lid_open(CPUState* ctx) {
  const uint32_t status = hw_lbu(ctx, kStatus, hw::regs::v0);
  hw_cycles(ctx, 4);  // est: the address half, the bit, the test and its delay slot
  return (status & kLidOpen) != 0;
}
// Whether the library is enabled (slots 1 and 2 are told only then).
bool enabled(CPUState* ctx) {
  const uint32_t word = hw_lw(ctx, kEnabled, hw::regs::v1);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  return word != 0;
}
// A completed set mode: a change of the new mode's bit 7 makes the drive wait
// three ticks (sub-state 15); otherwise the streaming path's handler declares
// it ready. The new mode is recorded last.
void mode_set(CPUState* ctx, bool ready_otherwise) {
  const uint32_t mode = hw_lbu(ctx, kParams, hw::regs::v1);
  const uint32_t last = hw_lbu(ctx, kMode, hw::regs::v0);
  hw_cycles(ctx, 5);  // est: the address halves, the exclusive or, the bit, the test
  if ((mode ^ last) & 0x80u) {
    set_sub_busy(ctx, kCountdownWait);
    hw_sw(ctx, kCountdown, kModeChangeTicks);
    hw_cycles(ctx, 2);  // est: the constant, the store
  } else if (ready_otherwise) {
    set_ready(ctx);
  }
  hw_sb(ctx, kMode, mode);
  hw_cycles(ctx, 2);  // est: the address half, the store
}
// A completed command that starts playback or reading: the drive waits for
// its status bit (sub-state 16 or 17), the command code recorded.
void wait_for(CPUState* ctx, uint32_t u, uint32_t k) {
  set_sub_busy(ctx, u);
  hw_sb(ctx, kRecorded2, k);
  hw_sw(ctx, kCountdown2, kWaitTicks);
  hw_cycles(ctx, 4);  // est: the constant's halves, two stores
}
}  // namespace

// The streaming path's handler: a0 the event code, a1 the result block.
HW_ALIAS_BODY(80092C64, kStreamSupervisionHandler, HW_NO_RESULT, hw_entry(kStreamPathRecordPosition),
              hw_entry(kStreamPathRecordCommand1), hw_entry(kStreamPathRecordCommand2),
              hw_entry(kStreamPathReady), hw_call_reg().with_args(2))
HW_ALIAS_BODY_HEAD(psx_alias_body_80092C64) {
  HW_ALIAS_BEGIN(psx_alias_body_80092C64);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[a0] != kComplete) {
    if (lid_open(ctx)) {
      set_busy(ctx, kRecovery);
    } else {
      set_ready(ctx);
    }
    goto notify;
  }
  r[v1] = hw_lbu(ctx, kCommand, v1);
  hw_cycles(ctx, 3);  // est: the address half, the first compare and its delay slot
  if (r[v1] == kSetMode) {
    mode_set(ctx, true);
    goto notify;
  }
  hw_cycles(ctx, 2);  // est: the second compare and its delay slot
  if (r[v1] == kPlay) {
    wait_for(ctx, kWaitPlayback, r[v1]);
    goto notify;
  }
  hw_cycles(ctx, 4);  // est: two compares and their delay slots
  if (r[v1] == kRead || r[v1] == kReadStream) {
    wait_for(ctx, kWaitReading, r[v1]);
    goto notify;
  }
  r[v0] = r[v1] - kFirstSwitched;
  hw_cycles(ctx, 3);  // est: the index, the bound and its branch
  if (r[v0] >= kSwitchSize) {
    set_ready(ctx);
    goto notify;
  }
  r[v0] = hw_lw(ctx, kSwitch + 4 * r[v0], v0);
  hw_cycles(ctx, 4);  // est: the index, the table's halves, the jump
  HW_EXIT_TO(r[v0]);

  HW_ENTRY_AT(kStreamPathRecordPosition);
  // The four parameter bytes, as an unaligned word.
  for (uint32_t i = 0; i < 4; i++) hw_sb(ctx, kLastParams + i, hw_lbu(ctx, kParams + i));
  hw_cycles(ctx, 4);  // est: the address halves, the stores' second halves
  set_ready(ctx);
  goto notify;
  HW_ENTRY_AT(kStreamPathRecordCommand1);
  hw_sb(ctx, kRecorded1, r[v1]);
  hw_cycles(ctx, 2);  // est: the address half, the store
  set_ready(ctx);
  goto notify;
  HW_ENTRY_AT(kStreamPathRecordCommand2);
  hw_sb(ctx, kRecorded2, r[v1]);
  hw_cycles(ctx, 2);  // est: the address half, the store
  set_ready(ctx);
  goto notify;
  HW_ENTRY_AT(kStreamPathReady);
  set_ready(ctx);

notify:
  // Slot 1 with the event code.
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kSlot1, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0 && enabled(ctx)) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL_REG(4, r[v0]);
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The entry and the table's four labels; the entry takes every resume point
// of the body.
HW_ALIAS_THUNK(80092C64, 80092C64)
HW_ALIAS_THUNK(80092D5C, 80092C64)
HW_ALIAS_THUNK(80092D84, 80092C64)
HW_ALIAS_THUNK(80092D98, 80092C64)
HW_ALIAS_THUNK(80092DAC, 80092C64)

// Notifies the slot (whose word is at SLOT) with code CODE and the result
// block in s0, through call point K; ENABLED: only while the library is.
#define NOTIFY(K, SLOT, CODE, ENABLED)                               \
  hw_cycles(ctx, 1); /* est: the address half */                    \
  r[v0] = hw_lw(ctx, (SLOT), v0);                                   \
  hw_cycles(ctx, 2); /* est: the test and its delay slot */         \
  if (r[v0] != 0 && (!(ENABLED) || enabled(ctx))) {                 \
    r[a0] = (CODE);                                                 \
    r[a1] = r[s0];                                                  \
    hw_cycles(ctx, 3); /* est: the arguments, the call */           \
    HW_CALL_REG(K, r[v0]);                                          \
  }

// The supervision handler: a0 the event code, a1 the result block. The
// sub-state is read afresh at each test.
HW_GAME(80092E48, kStreamIdleHandler, HW_NO_RESULT, hw_call_reg().with_args(2), hw_call_reg().with_args(2),
        hw_call_reg().with_args(2), hw_call_reg().with_args(2))
HW_BODY(func_80092E48) {
  HW_BEGIN(func_80092E48);
  hw_frame_open(ctx, kSupervisionFrame);
  r[s0] = r[a1];
  hw_cycles(ctx, 1);  // est: the move
  r[v1] = hw_lw(ctx, kSubState, v1);
  hw_cycles(ctx, 3);  // est: the address half, the compare and its delay slot
  if (r[v1] == kRecovery) {
    hw_sw(ctx, kSubState, kRecoveryFollowUp);
    hw_cycles(ctx, 2);  // est: the constant, the store
  }
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[a0] != kComplete) {
    if (lid_open(ctx)) {
      set_busy(ctx, kRecovery);
    } else {
      r[v1] = hw_lw(ctx, kSubState, v1);
      hw_cycles(ctx, 4);  // est: the address half, two compares and a delay slot
      if (r[v1] == kWaitPlayback || r[v1] == kWaitReading) set_ready(ctx);
    }
    goto out;
  }
  r[v1] = hw_lw(ctx, kSubState, v1);
  hw_cycles(ctx, 3);  // est: the address half, the compare and its delay slot
  if (r[v1] == kRecoveryFollowUp) {
    if (lid_open(ctx)) goto out;
    // The start-up sequence begins: the disc may have changed.
    set_sub_busy(ctx, kStartUp);
    hw_sw(ctx, kStep, kStepQuery);
    r[v0] = hw_lw(ctx, kDiscCounter, v0);
    hw_sw(ctx, kDiscCounter, r[v0] + 1);
    hw_cycles(ctx, 5);  // est: the constant, the store, the address half, the increment, the store
    goto out;
  }
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v1] == kStartUp) {
    r[v1] = hw_lw(ctx, kStep, v1);
    hw_cycles(ctx, 3);  // est: the address half, the first compare and its delay slot
    if (r[v1] == kStepQuery) {
      if (lid_open(ctx)) goto out;
      set_busy(ctx, kStartUp);
      hw_sw(ctx, kStep, kStepMotor);
      hw_sw(ctx, kStartUpTicks, 0);
      hw_cycles(ctx, 3);  // est: the constant, two stores
    } else if (r[v1] == kStepMotor) {
      r[v0] = hw_lbu(ctx, kStatus, v0);
      hw_cycles(ctx, 5);  // est: the compare, the address half, the bit, the test and its delay slot
      if (r[v0] & kMotorRunning) {
        set_busy(ctx, kStartUp);
        hw_sw(ctx, kStep, kStepTracks);
        hw_cycles(ctx, 2);  // est: the constant, the store
        goto out;
      }
      r[v0] = hw_lw(ctx, kStartUpTicks, v0);
      hw_cycles(ctx, 3);  // est: the address half, the compare and its branch
      if (s32(r[v0]) < static_cast<int32_t>(kStartUpGiveUp)) goto out;
      // The motor never came up: status polling from now on.
      hw_sw(ctx, kDriveState, kPolling);
      hw_cycles(ctx, 2);  // est: the constant, the store
      NOTIFY(0, kSlot3, kError, false)
    } else if (r[v1] == kStepTracks) {
      hw_cycles(ctx, 2);  // est: the compare and its delay slot
      set_busy(ctx, kStartUp);
      hw_sw(ctx, kStep, kStepLast);
      hw_cycles(ctx, 2);  // est: the constant, the store
    } else if (r[v1] == kStepLast) {
      r[v0] = hw_lbu(ctx, kStatus, v0);
      hw_cycles(ctx, 5);  // est: two compares, the address half, the compare and its delay slot
      if (r[v0] != kMotorRunning) goto out;
      set_ready(ctx);
      hw_sw(ctx, kStep, 0);
      hw_cycles(ctx, 1);  // est: the store
      NOTIFY(1, kSlot3, kComplete, false)
    }
    goto out;
  }
  hw_cycles(ctx, 4);  // est: two compares and their delay slots
  if (r[v1] == kWaitPlayback || r[v1] == kWaitReading) {
    r[v0] = hw_lw(ctx, kCountdown2, v0);
    hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
    if (r[v0] != 0) goto out;
    r[v0] = hw_lbu(ctx, kStatus, v0);
    hw_cycles(ctx, 4);  // est: the address half, the bit, the test and its delay slot
    if (r[v0] & kMotorRunning) goto out;
    // The wait ran out with the motor stopped: the playback or read failed.
    set_ready(ctx);
    NOTIFY(2, kSlot2, kError, true)
    NOTIFY(3, kSlot1, kError, true)
  }
out:
  hw_frame_close(ctx, kSupervisionFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

#undef NOTIFY

// The idle handler: a0 the event code, a1 the result block.
HW_GAME(800930D0, kStreamDataCallback, HW_NO_RESULT, hw_call_reg().with_args(2))
HW_BODY(func_800930D0) {
  HW_BEGIN(func_800930D0);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[a0] == kComplete) {
    r[v1] = hw_lbu(ctx, kCommand, v1);
    hw_cycles(ctx, 3);  // est: the address half, the compare and its delay slot
    if (r[v1] == kSetMode) mode_set(ctx, false);
    goto out;
  }
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[a0] != kError) goto out;
  if (!lid_open(ctx)) {
    set_ready(ctx);
    goto out;
  }
  set_busy(ctx, kRecovery);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kSlot1, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0 && enabled(ctx)) {
    r[a0] = kError;
    hw_cycles(ctx, 2);  // est: the argument, the call
    HW_CALL_REG(0, r[v0]);
  }
out:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_completion_handlers)
