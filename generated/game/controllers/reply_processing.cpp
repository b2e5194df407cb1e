// A port's replies and its configuration sequence: the command latch, the
// port-record lookup, the command chooser (what the next exchange carries,
// from the configuration phase), the reply processor (the reply copied into
// the game's buffer, the record reset on a lost device or a changed type, the
// phase advanced), the bookkeeping of an exchange without reply, and the
// request gate.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_reply_processing)

namespace {
using namespace pad_record;
constexpr uint32_t kMissesTolerated = 10;
constexpr uint32_t kGaveUp = 2;
constexpr hw::Frame kFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

// The game's buffer and the record say "no controller".
void mark_no_controller(CPUState* ctx, uint32_t rec) {
  uint32_t* const r = ctx->gpr;
  r[v1] = hw_lw(ctx, rec + kGameBuffer, v1);
  r[v0] = 0xFFu;
  hw_sb(ctx, r[v1], r[v0]);
  hw_sb(ctx, r[v1] + 1, 0);
  hw_sb(ctx, rec + kDeviceType, 0);
  hw_sb(ctx, rec + kReplyLength, 0);
  hw_cycles(ctx, 5);  // est: the constant, four stores
}

// The reset test after the copy: a second reply byte of 0 (unless the hold
// byte is set, or in phase 1 with the default step command routine), or a
// device type that changed.
bool reset_wanted(CPUState* ctx, uint32_t rec, uint32_t old_type) {
  uint32_t* const r = ctx->gpr;
  r[a1] = hw_lw(ctx, rec + kReplyBuffer, a1);
  r[v0] = hw_lbu(ctx, r[a1] + 1, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    r[v0] = hw_lbu(ctx, rec + kHold, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] == 0) {
      r[v0] = hw_lbu(ctx, rec + kPhase, v0);
      hw_cycles(ctx, 3);  // est: the compare, its branch and delay slot
      if (r[v0] != kPhaseEnter) return true;
      r[v0] = hw_lw(ctx, rec + kStepCommand, v0);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] != 0) return true;
    }
  }
  r[v0] = hw_lbu(ctx, rec + kDeviceType, v0);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  return r[v0] != old_type;
}
}  // namespace

// Command latch (a0 = the record): the queued command becomes the one in use.
HW_GAME(80095AD0, kPadLibTransmitByte, HW_LEAF)
HW_BODY(func_80095AD0) {
  HW_BEGIN(func_80095AD0);
  r[v0] = hw_lbu(ctx, r[a0] + kCommand, v0);
  hw_sb(ctx, r[a0] + kCommand, 0);
  hw_sb(ctx, r[a0] + kCommandInUse, r[v0]);
  hw_cycles(ctx, 3);  // est: two stores, the return
  HW_RETURN();
  HW_END();
}

// Port-record lookup: bits 4-7 of the port byte pick the record; the
// constant, not the base word.
HW_GAME(80095E18, kPadLibCommandChooser, HW_LEAF)
HW_BODY(func_80095E18) {
  HW_BEGIN(func_80095E18);
  r[v0] = (r[a0] & 0xF0u) == 0 ? kPadLibRecords : kPadLibRecords + kSize;
  hw_cycles(ctx, 6);  // est: the and, the test, the result's halves, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Command chooser (a0 = the record): v0 = 0. s0 = the record.
HW_GAME(80095E38, kPadLibReplyProcess, HW_NO_FLAGS, hw_call(kPadLibPostConfigMode).with_args(2), hw_call_reg(),
        hw_call(kPadLibPostConfigMode).with_args(2), hw_call(kPadLibPostConfigMode).with_args(2), hw_call_reg(),
        hw_call(kPadLibInfoStepCommand).with_args(1))
HW_BODY(func_80095E38) {
  HW_BEGIN(func_80095E38);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[v0] = hw_lw(ctx, r[s0] + kReplyBuffer, v0);
  r[v0] = hw_lbu(ctx, r[v0], v0);
  hw_cycles(ctx, 4);  // est: the move, the constant, the compare and its delay slot
  if (r[v0] == kConfigModeId) {
    r[v0] = hw_lbu(ctx, r[s0] + kDeviceType, v0);
    r[v1] = hw_lbu(ctx, r[s0] + kPhase, v1);
    hw_cycles(ctx, 4);  // est: the two tests and their delay slots
    if (r[v0] == 0 || r[v1] == kPhaseDone) {
      r[a0] = r[s0];
      r[a1] = 0;
      hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
      HW_CALL(0, kPadLibPostConfigMode);
      goto done;
    }
    r[v0] = hw_lbu(ctx, r[s0] + kDeviceState, v0);
    hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
    if (r[v0] == kGaveUp) {
      r[v0] = hw_lw(ctx, kPadLibSlotResetRecord, v0);
      r[a0] = r[s0];
      hw_cycles(ctx, 4);  // est: the address half, the move, the call and its delay slot
      HW_CALL_REG(1, r[v0]);
    }
  }
  r[v1] = hw_lbu(ctx, r[s0] + kPhase, v1);
  hw_cycles(ctx, 6);  // est: the phase's compares and their branches
  if (r[v1] == kPhaseEnter) {
    r[a0] = r[s0];
    r[a1] = 1;
    hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
    HW_CALL(2, kPadLibPostConfigMode);
  } else if (r[v1] == kPhaseLeave) {
    r[a0] = r[s0];
    r[a1] = 0;
    hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
    HW_CALL(3, kPadLibPostConfigMode);
  } else if (r[v1] != kPhaseNone && r[v1] != kPhaseDone) {
    r[v0] = hw_lw(ctx, r[s0] + kStepCommand, v0);
    r[a0] = r[s0];
    hw_cycles(ctx, 3);  // est: the move, the test and its delay slot
    if (r[v0] != 0) {
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL_REG(4, r[v0]);
    } else {
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(5, kPadLibInfoStepCommand);
    }
  }
done:
  r[v0] = 0;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

// Reply processor (a0 = the record or a sub-record). s0 = the record,
// s1 = the device type before the reply.
HW_GAME(80095F48, kPadLibNoReply, HW_NO_RESULT, hw_call_reg(), hw_call_reg(), hw_call_reg(), hw_call_reg(),
        hw_call(kPadLibInfoStepReply).with_args(1))
HW_BODY(func_80095F48) {
  HW_BEGIN(func_80095F48);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[a1] = hw_lw(ctx, r[s0] + kReplyBuffer, a1);
  r[a2] = hw_lw(ctx, r[s0] + kGameBuffer, a2);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  r[v1] = r[v0] >> 4;
  hw_cycles(ctx, 4);  // est: the move, the shift, the test and its delay slot
  if (r[v1] == 0) {
    mark_no_controller(ctx, r[s0]);
    r[v0] = hw_lw(ctx, kPadLibSlotResetRecord, v0);
    r[a0] = r[s0];
    hw_cycles(ctx, 4);  // est: the address half, the move, the call and its delay slot
    HW_CALL_REG(0, r[v0]);
    goto done;
  }
  r[s1] = hw_lbu(ctx, r[s0] + kDeviceType, s1);
  hw_sb(ctx, r[s0] + kDeviceType, r[v1]);
  hw_cycles(ctx, 3);  // est: the store, the compare and its delay slot
  if (r[v1] == 0xFu) {
    hw_sb(ctx, r[s0] + kDeviceType, r[s1]);
    hw_cycles(ctx, 1);  // est: the store
  } else {
    hw_sb(ctx, r[a2], 0);
    hw_sb(ctx, r[a2] + 1, r[v0]);
    r[v1] = hw_lbu(ctx, r[s0] + kReplyIndex, v1);
    hw_sb(ctx, r[s0] + kReplyLength, r[v1]);
    hw_cycles(ctx, 5);  // est: three stores, the compare and its delay slot
    for (uint32_t i = 2; i < r[v1]; i++) {
      r[v0] = hw_lbu(ctx, r[a1] + i, v0);
      hw_sb(ctx, r[a2] + i, r[v0]);
      hw_cycles(ctx, 4);  // est: the store, the increment, the compare and the branch
    }
  }
  if (reset_wanted(ctx, r[s0], r[s1])) {
    r[v0] = hw_lw(ctx, kPadLibSlotResetRecord, v0);
    r[a0] = r[s0];
    hw_cycles(ctx, 4);  // est: the address half, the move, the call and its delay slot
    HW_CALL_REG(1, r[v0]);
  }
  r[v1] = hw_lbu(ctx, r[s0] + kPhase, v1);
  hw_sb(ctx, r[s0] + kMissesInRow, 0);
  hw_cycles(ctx, 4);  // est: the store, the constant, the compare and its delay slot
  if (r[v1] == kPhaseDone) goto done;
  r[v0] = hw_lbu(ctx, r[s0] + kCommand, v0);
  hw_cycles(ctx, 4);  // est: the two tests and their delay slots
  if (r[v1] != kPhaseNone && r[v0] == 0) goto done;
  if (((r[v1] - 2) & 0xFFu) < 0xFCu) {
    r[v0] = hw_lw(ctx, r[s0] + kReplyBuffer, v0);
    r[v0] = hw_lbu(ctx, r[v0], v0);
    hw_cycles(ctx, 6);  // est: the range test's subtraction, and, compare and branch, the compare with 0xF3
    if (r[v0] != kConfigModeId) {
      r[v0] = hw_lw(ctx, kPadLibSlotResetRecord, v0);
      r[a0] = r[s0];
      hw_cycles(ctx, 4);  // est: the address half, the move, the call and its delay slot
      HW_CALL_REG(2, r[v0]);
      goto done;
    }
    r[v0] = hw_lw(ctx, r[s0] + kStepReply, v0);
    r[a0] = r[s0];
    hw_cycles(ctx, 3);  // est: the move, the test and its delay slot
    if (r[v0] != 0) {
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL_REG(3, r[v0]);
    } else {
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(4, kPadLibInfoStepReply);
    }
    r[v1] = hw_lbu(ctx, r[s0] + kPhase, v1);
    hw_sb(ctx, r[s0] + kPhase, (r[v1] + r[v0]) & 0xFFu);
    hw_cycles(ctx, 2);  // est: the sum and the store
    goto done;
  }
  hw_cycles(ctx, 6);  // est: the phase's compares and their branches
  if (r[v1] == kPhaseNone) {
    r[v0] = 1;
    hw_sb(ctx, r[s0] + kDeviceState, r[v0]);
    hw_sb(ctx, r[s0] + kPhase, r[v0]);
    hw_cycles(ctx, 3);  // est: the constant, two stores
  } else if (r[v1] == kPhaseEnter) {
    hw_sb(ctx, r[s0] + kInfoIndex, 0);
    hw_sb(ctx, r[s0] + kPhase, kPhaseFirstStep);
    hw_cycles(ctx, 3);  // est: the constant, two stores
  } else if (r[v1] == kPhaseLeave) {
    hw_sb(ctx, r[s0] + kPhase, kPhaseDone);
    hw_cycles(ctx, 2);  // est: the constant, the store
  }
done:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// An exchange without reply (a0 = the record): counted; in a configuration
// sequence up to eleven in a row are tolerated, then phase 1 gives up and
// later phases reset the record; the game's buffer then reads "no
// controller" unless the last reply came in configuration mode. s0 = the record.
HW_GAME(800961B4, kPadLibRequestGate, HW_NO_RESULT, hw_call_reg())
HW_BODY(func_800961B4) {
  HW_BEGIN(func_800961B4);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[v0] = hw_lw(ctx, r[s0] + kMisses, v0) + 1;
  hw_sw(ctx, r[s0] + kMisses, r[v0]);
  r[v1] = hw_lbu(ctx, r[s0] + kPhase, v1);
  hw_cycles(ctx, 5);  // est: the move, the increment, the store, the test and its delay slot
  if (r[v1] != kPhaseNone) {
    r[v0] = hw_lbu(ctx, r[s0] + kMissesInRow, v0);
    hw_cycles(ctx, 4);  // est: the compare with 1, the limit's compare, their branches
    if (r[v0] <= kMissesTolerated) {
      hw_sb(ctx, r[s0] + kMissesInRow, r[v0] + 1);
      hw_cycles(ctx, 2);  // est: the increment and the store
      goto done;
    }
    if (r[v1] == kPhaseEnter) {
      hw_sb(ctx, r[s0] + kDeviceState, kGaveUp);
      hw_sb(ctx, r[s0] + kPhase, kPhaseDone);
      hw_cycles(ctx, 4);  // est: two constants, two stores
      goto done;
    }
    r[v0] = hw_lbu(ctx, r[s0] + kDeviceState, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[v0] = hw_lw(ctx, kPadLibSlotResetRecord, v0);
      r[a0] = r[s0];
      hw_cycles(ctx, 4);  // est: the address half, the move, the call and its delay slot
      HW_CALL_REG(0, r[v0]);
    }
  }
  r[v0] = hw_lw(ctx, r[s0] + kReplyBuffer, v0);
  r[v0] = hw_lbu(ctx, r[v0], v0);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] != kConfigModeId) mark_no_controller(ctx, r[s0]);
done:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Request gate (a0 = the record): 0 only for a device with a capability half
// whose sequence is finished.
HW_GAME(80096294, kPadLibVblankVerifier, HW_LEAF)
HW_BODY(func_80096294) {
  HW_BEGIN(func_80096294);
  r[v1] = hw_lhu(ctx, r[a0] + kCapability, v1);
  r[v0] = 1;
  hw_cycles(ctx, 3);  // est: the result, the test and its delay slot
  if (r[v1] != 0) {
    r[v1] = hw_lbu(ctx, r[a0] + kPhase, v1);
    hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
    if (r[v1] == kPhaseDone) r[v0] = 0;
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_reply_processing)
