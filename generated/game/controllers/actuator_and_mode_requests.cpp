// The game's requests to the controller library: the port's actuator value
// bytes, an actuator map request and a mode request (each posted only when
// the request gate lets it through, by setting configuration phase 1 with its
// two request routines), and those request routines: the step command and the
// step reply routine of each request.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_actuator_and_mode_requests)

namespace {
using namespace pad_record;
constexpr uint32_t kSetMode = 0x44, kSetActuatorMap = 0x4D;
constexpr uint32_t kActuatorEntrySize = 5;
constexpr hw::Frame kDataFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kMapFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kModeFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr hw::Frame kStepFrame{24, {{ra, 16}}};
}  // namespace

// The actuator value bytes (a1, a2 of them) of the port byte a0; no gate.
HW_GAME(800951E4, kPadLibRequestMap, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_800951E4) {
  HW_BEGIN(func_800951E4);
  hw_frame_open(ctx, kDataFrame);
  r[s0] = r[a1];
  r[s1] = r[a2];
  r[v0] = hw_lw(ctx, kPadLibSlotPortRecord, v0);
  hw_cycles(ctx, 5);  // est: two moves, the address half, the call and its delay slot
  HW_CALL_REG(0, r[v0]);
  hw_sw(ctx, r[v0] + kActuatorData, r[s0]);
  hw_sb(ctx, r[v0] + kActuatorCount, r[s1]);
  hw_frame_close(ctx, kDataFrame);
  hw_cycles(ctx, 3);  // est: two stores, the return
  HW_RETURN();
  HW_END();
}

// Actuator map request: a1 = the game's six request bytes; 1 posted, 0 refused.
HW_GAME(80095224, kPadLibMapStepCommand, HW_NO_FLAGS, hw_call_reg(), hw_call_reg())
HW_BODY(func_80095224) {
  HW_BEGIN(func_80095224);
  hw_frame_open(ctx, kMapFrame);
  r[s0] = r[a1];
  r[v0] = hw_lw(ctx, kPadLibSlotPortRecord, v0);
  hw_cycles(ctx, 4);  // est: the move, the address half, the call and its delay slot
  HW_CALL_REG(0, r[v0]);
  r[s1] = r[v0];
  r[a0] = r[v0];
  r[v0] = hw_lw(ctx, kPadLibSlotRequestGate, v0);
  hw_cycles(ctx, 5);  // est: two moves, the address half, the call and its delay slot
  HW_CALL_REG(1, r[v0]);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = 0;
  } else {
    r[v0] = 1;
    hw_sb(ctx, r[s1] + kPhase, r[v0]);
    hw_sw(ctx, r[s1] + kStepCommand, kPadLibMapStepCommand);
    hw_sw(ctx, r[s1] + kMapRequest, r[s0]);
    hw_sw(ctx, r[s1] + kStepReply, kPadLibMapStepReply);
    hw_cycles(ctx, 8);  // est: the phase, the routines' halves, four stores
  }
  hw_frame_close(ctx, kMapFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

// The map request's step command: 0x4D with the game's six bytes.
HW_GAME(800952A0, kPadLibMapStepReply, HW_NO_RESULT, hw_call(kPadLibPostCommand))
HW_BODY(func_800952A0) {
  HW_BEGIN(func_800952A0);
  hw_frame_open(ctx, kStepFrame);
  r[a1] = kSetActuatorMap;
  r[a2] = hw_lw(ctx, r[a0] + kMapRequest, a2);
  r[a3] = kPositions;
  hw_cycles(ctx, 4);  // est: two arguments, the call and its delay slot
  HW_CALL(0, kPadLibPostCommand);
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The map request's step reply: the record's map rebuilt from the request
// and the device's actuator table (an actuator gets its positions only when
// the request gives it as many as it needs), then the phase that leaves
// configuration mode. a1 = the actuator k, a2 = the request, a3 = the count c.
HW_GAME(800952C8, kPadLibRequestMode, HW_LEAF)
HW_BODY(func_800952C8) {
  HW_BEGIN(func_800952C8);
  r[a1] = 0;
  r[v0] = hw_lbu(ctx, r[a0] + kActuatorEntries, v0);
  hw_cycles(ctx, 3);  // est: the index, the test and its delay slot
  while (r[a1] < r[v0]) {
    r[a2] = hw_lw(ctx, r[a0] + kMapRequest, a2);
    r[a3] = 0;
    for (uint32_t i = 0; i < kPositions; i++) {
      r[v1] = hw_lbu(ctx, r[a2] + i, v1);
      if (r[v1] == r[a1]) r[a3] += 1;
      hw_cycles(ctx, 4);  // est: the compare, its branch, the count, the loop's branch
    }
    r[t0] = hw_lw(ctx, r[a0] + kTable2, t0);
    r[t1] = hw_lbu(ctx, r[t0] + kActuatorEntrySize * r[a1] + 2, t1);
    hw_cycles(ctx, 6);  // est: the entry's address in shifts and adds, the test and its delay slot
    if (r[t1] == 0) r[t1] = 1;
    for (uint32_t i = 0; i < kPositions; i++) {
      r[v1] = hw_lbu(ctx, r[a2] + i, v1);
      hw_cycles(ctx, 3);  // est: the compare, its branch, the loop's branch
      if (r[v1] == r[a1]) {
        r[t2] = r[a3] < r[t1] ? 0xFFu : r[a1];
        hw_sb(ctx, r[a0] + kActuatorMap + i, r[t2]);
        hw_cycles(ctx, 4);  // est: the compare, its branch, the value, the store
      }
    }
    r[a1] += 1;
    r[v0] = hw_lbu(ctx, r[a0] + kActuatorEntries, v0);
    hw_cycles(ctx, 3);  // est: the increment, the compare and the branch
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = kPhaseLeave;
  hw_sb(ctx, r[a0] + kPhase, r[v0]);
  r[v0] = 0;
  hw_cycles(ctx, 4);  // est: the phase, the store, the result, the return
  HW_RETURN();
  HW_END();
}

// Mode request: a1 = mode index, a2 = lock byte; 1 posted, 0 refused.
HW_GAME(80095394, kPadLibModeStepCommand, HW_NO_FLAGS, hw_call_reg(), hw_call_reg())
HW_BODY(func_80095394) {
  HW_BEGIN(func_80095394);
  hw_frame_open(ctx, kModeFrame);
  r[s0] = r[a1];
  r[s1] = r[a2];
  r[v0] = hw_lw(ctx, kPadLibSlotPortRecord, v0);
  hw_cycles(ctx, 5);  // est: two moves, the address half, the call and its delay slot
  HW_CALL_REG(0, r[v0]);
  r[s2] = r[v0];
  r[a0] = r[v0];
  r[v0] = hw_lw(ctx, kPadLibSlotRequestGate, v0);
  hw_cycles(ctx, 5);  // est: two moves, the address half, the call and its delay slot
  HW_CALL_REG(1, r[v0]);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = 0;
  } else {
    r[v0] = 1;
    hw_sb(ctx, r[s2] + kPhase, r[v0]);
    hw_sw(ctx, r[s2] + kStepCommand, kPadLibModeStepCommand);
    hw_sb(ctx, r[s2] + kRequestedMode, r[s0]);
    hw_sb(ctx, r[s2] + kRequestedLock, r[s1]);
    hw_sw(ctx, r[s2] + kStepReply, kPadLibModeStepReply);
    r[v1] = hw_lbu(ctx, r[s2] + kCurrentMode, v1);
    r[v1] = r[v1] == r[s0] ? 1u : 0u;  // the whole a1 against the byte
    hw_sb(ctx, r[s2] + kModeUnchanged, r[v1]);
    hw_cycles(ctx, 12);  // est: the phase, the routines' halves, six stores, the compare
  }
  hw_frame_close(ctx, kModeFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

// The mode request's step command, by phase: 0x44 (mode, lock) in phase 2,
// 0x4D with the record's own map in phase 3, nothing otherwise.
HW_GAME(80095430, kPadLibModeStepReply, HW_NO_RESULT, hw_call(kPadLibPostCommand), hw_call(kPadLibPostCommand))
HW_BODY(func_80095430) {
  HW_BEGIN(func_80095430);
  hw_frame_open(ctx, kStepFrame);
  r[v1] = hw_lbu(ctx, r[a0] + kPhase, v1);
  r[v0] = 3;
  hw_cycles(ctx, 4);  // est: the constant, the compare, its branch and delay slot
  if (r[v1] == 2) {
    r[a1] = kSetMode;
    r[a2] = r[a0] + kRequestedMode;
    r[a3] = 2;
    hw_cycles(ctx, 5);  // est: three arguments, the call and its delay slot
    HW_CALL(0, kPadLibPostCommand);
  } else if (r[v1] == r[v0]) {
    r[a1] = kSetActuatorMap;
    r[a2] = r[a0] + kActuatorMap;
    r[a3] = kPositions;
    hw_cycles(ctx, 7);  // est: the compare, its branch, three arguments, the call and its delay slot
    HW_CALL(1, kPadLibPostCommand);
  }
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The mode request's step reply: a changed mode resets the record; phase 2
// goes on to phase 3; otherwise the phase that leaves configuration mode.
HW_GAME(80095488, kPadLibDeviceState, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_80095488) {
  HW_BEGIN(func_80095488);
  hw_frame_open(ctx, kStepFrame);
  r[v0] = hw_lbu(ctx, r[a0] + kModeUnchanged, v0);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the test and its delay slot
  if (r[v0] == 0) {
    r[v0] = hw_lw(ctx, kPadLibSlotResetRecord, v0);
    hw_cycles(ctx, 3);  // est: the address half, the call and its delay slot
    HW_CALL_REG(0, r[v0]);
    r[v0] = 0;
  } else {
    r[v1] = hw_lbu(ctx, r[a0] + kPhase, v1);
    hw_cycles(ctx, 4);  // est: the constant, the load's delay slot, the compare and its delay slot
    if (r[v1] == 2) {
      r[v0] = 1;
    } else {
      r[v0] = kPhaseLeave;
      hw_sb(ctx, r[a0] + kPhase, r[v0]);
      r[v0] = 0;
      hw_cycles(ctx, 3);  // est: the phase, the store, the result
    }
  }
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_actuator_and_mode_requests)
