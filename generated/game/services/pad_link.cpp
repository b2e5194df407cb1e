// The controller link state machine, run for both pad records from the
// vertical-blank callback: each blank asks the controller library for the
// port's type and state, clears the data stage and the actuator bytes, and
// calls the handler of the record's link state from the table in the
// executable: wait for a controller (0), adopt a lost controller's mode (1),
// request the wanted mode and lock (2), register the actuator bytes and the
// alignment table (3), run (4: data usable, vibration requests copied to
// the actuator bytes).
//
// The callback is registered at the word before its body, which loads the
// previously registered callback into v0; that word runs in the
// interpreter. The recovery state's handler ends in a branch into a second
// routine that finds the library state in v1.
//
// Timing basis: the described steps and the routines' frames, estimated per
// stretch; loads timed by their helpers.
#include "generated/game/services/pad_record_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_services_pad_link)

namespace {
using namespace pad_record;
constexpr uint32_t kPort2Record = kPadRecords + kBytes;
constexpr hw::Frame kFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kCallbackFrame{24, {{ra, 16}}};

void clear_requests(CPUState* ctx, uint32_t record) {
  hw_sb(ctx, record + kMotor0, 0);
  hw_sb(ctx, record + kMotor1, 0);
  hw_cycles(ctx, 2);  // est: two stores
}
void set_state(CPUState* ctx, uint32_t record, uint32_t state) {
  hw_sb(ctx, record + kLinkState, state);
  hw_cycles(ctx, 2);  // est: the constant, the store
}
}  // namespace

// State 0, a0 the record: a ready controller found, on to running (no mode
// control) or to the mode request.
HW_GAME(8001515C, kPadLinkRecover, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001515C) {
  HW_BEGIN(func_8001515C);
  clear_requests(ctx, r[a0]);
  r[v1] = hw_lbu(ctx, r[a0] + kLibState, v1);
  hw_cycles(ctx, 4);  // est: two compares, two branches
  if (r[v1] == kReadyPlain) {
    set_state(ctx, r[a0], 4);
  } else if (r[v1] == kReadyFull) {
    set_state(ctx, r[a0], 2);
  }
  hw_sb(ctx, r[a0] + kLinkStep, 0);
  hw_cycles(ctx, 3);  // est: the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// State 1, a0 the record: a controller that lost its ready state; with mode
// control its current type becomes the wanted mode, else the branch goes on
// in the next routine.
HW_GAME(80015194, kPadLinkRecoverPlain, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80015194) {
  HW_BEGIN(func_80015194);
  clear_requests(ctx, r[a0]);
  r[v1] = hw_lbu(ctx, r[a0] + kLibState, v1);
  hw_cycles(ctx, 2);  // est: the compare, its branch
  if (r[v1] != kReadyFull) HW_EXIT_TO(kPadLinkRecoverPlain);
  r[v0] = hw_lbu(ctx, r[a0] + kInfoType, v0);
  hw_cycles(ctx, 4);  // est: two compares, two branches
  if (r[v0] == kAnalogType) {
    hw_sh(ctx, r[a0] + kWantedMode, 1);
    hw_cycles(ctx, 2);  // est: the constant, the store
  } else if (r[v0] == kDigitalType) {
    hw_sh(ctx, r[a0] + kWantedMode, 0);
    hw_cycles(ctx, 1);  // est: the store
  }
  set_state(ctx, r[a0], 2);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The recovery's second half, v1 the library state: a plain controller runs digital.
HW_GAME(800151DC, kPadLinkMode, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(func_800151DC) {
  HW_BEGIN(func_800151DC);
  hw_cycles(ctx, 2);  // est: the compare, its branch
  if (r[v1] == kReadyPlain) {
    hw_sh(ctx, r[a0] + kWantedMode, 0);
    set_state(ctx, r[a0], 4);
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// State 2, a0 the record: step 0 requests the wanted mode and lock, step 1 moves on.
HW_GAME(800151F8, kPadLinkActuators, HW_NO_RESULT, hw_call(kPadLibRequestMode).with_args(3))
HW_BODY(func_800151F8) {
  HW_BEGIN(func_800151F8);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[v0] = hw_lbu(ctx, r[s0] + kLinkStep, v0);
  r[v1] = hw_lbu(ctx, r[s0] + kLibState, v1);
  hw_cycles(ctx, 3);  // est: the move, the compare, its branch
  if (r[v0] == 0) {
    hw_cycles(ctx, 2);  // est: the compare, its branch
    if (r[v1] == kReadyFull) {
      r[a0] = hw_lbu(ctx, r[s0] + kPort, a0);
      r[a1] = hw_lhu(ctx, r[s0] + kWantedMode, a1);
      r[a2] = hw_lhu(ctx, r[s0] + kWantedLock, a2) | 2;
      hw_cycles(ctx, 2);  // est: the OR, the call's delay slot
      HW_CALL(0, kPadLibRequestMode);
      hw_sb(ctx, r[s0] + kLinkStep, hw_lbu(ctx, r[s0] + kLinkStep, v0) + 1);
      hw_cycles(ctx, 2);  // est: the increment, the store
    }
  } else if (r[v0] == 1) {
    hw_cycles(ctx, 4);  // est: two compares, two branches
    if (r[v1] == kReadyFull) {
      set_state(ctx, r[s0], 3);
      hw_sb(ctx, r[s0] + kLinkStep, 0);
      hw_cycles(ctx, 1);  // est: the store
    }
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// State 3, a0 the record: the actuator bytes, then the alignment table, then running.
HW_GAME(80015288, kPadLinkRunning, HW_NO_RESULT, hw_call(kPadLibSetActuatorData).with_args(3),
        hw_call(kPadLibRequestMap).with_args(2))
HW_BODY(func_80015288) {
  HW_BEGIN(func_80015288);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[v0] = hw_lbu(ctx, r[s0] + kLinkStep, v0);
  r[v1] = hw_lbu(ctx, r[s0] + kLibState, v1);
  hw_cycles(ctx, 3);  // est: the move, the compare, its branch
  if (r[v0] == 0) {
    hw_cycles(ctx, 2);  // est: the compare, its branch
    if (r[v1] == kReadyFull) {
      r[a0] = hw_lbu(ctx, r[s0] + kPort, a0);
      r[a1] = r[s0] + kActuator0;
      r[a2] = 2;
      hw_cycles(ctx, 3);  // est: the address, the count, the call's delay slot
      HW_CALL(0, kPadLibSetActuatorData);
      hw_sb(ctx, r[s0] + kLinkStep, hw_lbu(ctx, r[s0] + kLinkStep, v0) + 1);
      hw_cycles(ctx, 2);  // est: the increment, the store
    } else if (r[v1] == kReadyPlain) {
      hw_sh(ctx, r[s0] + kWantedMode, 0);
      set_state(ctx, r[s0], 4);
      hw_cycles(ctx, 3);  // est: the compare, its branch, the store
    }
  } else if (r[v0] == 1) {
    hw_cycles(ctx, 4);  // est: two compares, two branches
    if (r[v1] == kReadyFull) {
      r[a0] = hw_lbu(ctx, r[s0] + kPort, a0);
      r[a1] = kActuatorAlignment;
      hw_cycles(ctx, 2);  // est: the address, the call's delay slot
      HW_CALL(1, kPadLibRequestMap);
      hw_sb(ctx, r[s0] + kLinkStep, hw_lbu(ctx, r[s0] + kLinkStep, v0) + 1);
      hw_cycles(ctx, 2);  // est: the increment, the store
    }
  } else if (r[v0] == 2) {
    hw_cycles(ctx, 6);  // est: three compares, three branches
    if (r[v1] == kReadyFull) {
      set_state(ctx, r[s0], 4);
      hw_sb(ctx, r[s0] + kLinkStep, 0);
      hw_cycles(ctx, 1);  // est: the store
    }
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// State 4, a0 the record: the data stage 1 in the first blank, 2 after; a
// controller no longer ready goes to recovery. Vibration requests reach the
// actuator bytes only while vibration is enabled.
HW_GAME(80015368, kPadLinkStep, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80015368) {
  HW_BEGIN(func_80015368);
  r[v1] = hw_lbu(ctx, r[a0] + kLibState, v1);
  hw_cycles(ctx, 4);  // est: two compares, two branches
  if (r[v1] == kReadyPlain || r[v1] == kReadyFull) {
    r[v0] = hw_lbu(ctx, r[a0] + kLinkStep, v0);
    hw_sb(ctx, r[a0] + kDataStage, r[v0] + 1);
    hw_cycles(ctx, 4);  // est: the increment, the store, the test, its branch
    if (r[v0] == 0) {
      hw_sb(ctx, r[a0] + kLinkStep, 1);
      hw_cycles(ctx, 2);  // est: the constant, the store
    }
  } else {
    set_state(ctx, r[a0], 1);
    hw_sb(ctx, r[a0] + kLinkStep, 0);
    hw_cycles(ctx, 1);  // est: the store
  }
  hw_cycles(ctx, 2);  // est: the test, its branch
  if (hw_lhu(ctx, r[a0] + kVibration, v0) == 0) clear_requests(ctx, r[a0]);
  hw_sb(ctx, r[a0] + kActuator0, hw_lbu(ctx, r[a0] + kMotor0, v0));
  hw_sb(ctx, r[a0] + kActuator1, hw_lbu(ctx, r[a0] + kMotor1, v1));
  hw_cycles(ctx, 4);  // est: two stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// One blank for the record at a0: the library asked, the stage and the
// actuator bytes cleared, the state's handler called. s0 the record.
HW_GAME(800153D8, 0x80015458u, HW_NO_RESULT,  // ends at the callback's entry word
        hw_call(kPadLibInfo).with_args(3),
        hw_call(kPadLibDeviceState).with_args(1),
        hw_call_reg())
HW_BODY(func_800153D8) {
  HW_BEGIN(func_800153D8);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[a0] = hw_lbu(ctx, r[s0] + kPort, a0);
  r[a1] = 1;
  r[a2] = 0;
  hw_cycles(ctx, 4);  // est: the move, the arguments, the call's delay slot
  HW_CALL(0, kPadLibInfo);
  hw_sb(ctx, r[s0] + kInfoType, r[v0]);
  r[a0] = hw_lbu(ctx, r[s0] + kPort, a0);
  hw_cycles(ctx, 2);  // est: the store, the call's delay slot
  HW_CALL(1, kPadLibDeviceState);
  r[v0] &= 0xFFu;
  hw_sb(ctx, r[s0] + kLibState, r[v0]);
  hw_cycles(ctx, 4);  // est: the mask, the store, the test, its branch
  if (r[v0] == kNoController) {
    hw_sb(ctx, r[s0] + kLinkState, 0);
    hw_sb(ctx, r[s0] + kLinkStep, 0);
    hw_cycles(ctx, 2);  // est: two stores
  }
  hw_sb(ctx, r[s0] + kDataStage, 0);
  hw_sb(ctx, r[s0] + kActuator0, 0);
  hw_sb(ctx, r[s0] + kActuator1, 0);
  r[v0] = hw_lw(ctx, kPadLinkHandlers + 4 * hw_lbu(ctx, r[s0] + kLinkState, v0), v0);
  r[a0] = r[s0];
  hw_cycles(ctx, 8);  // est: three stores, the index, the table's halves, the call and its delay slot
  HW_CALL_REG(2, r[v0]);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The callback's body, v0 the callback registered before (0 = none): that
// one first, then both records' blank.
HW_GAME(8001545C, kSetPadMode, HW_NO_RESULT, hw_call_reg().returns_to(0x80015474u),
        hw_call(kPadLinkStep).with_args(1), hw_call(kPadLinkStep).with_args(1))
HW_BODY(func_8001545C) {
  HW_BEGIN(func_8001545C);
  hw_frame_open(ctx, kCallbackFrame);
  hw_cycles(ctx, 2);  // est: the test, its branch
  if (r[v0] != 0) {
    hw_cycles(ctx, 1);  // est: the call's delay slot
    HW_CALL_REG(0, r[v0]);
  }
  r[a0] = kPadRecords;
  hw_cycles(ctx, 3);  // est: the address's halves, the call's delay slot
  HW_CALL(1, kPadLinkStep);
  r[a0] = kPort2Record;
  hw_cycles(ctx, 3);  // est: the address's halves, the call's delay slot
  HW_CALL(2, kPadLinkStep);
  hw_frame_close(ctx, kCallbackFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_services_pad_link)
