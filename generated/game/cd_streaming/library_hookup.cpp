// The streaming library hooked into the CD-ROM core and the per-frame
// callbacks, and taken off them again; and the drive supervision's start
// state: drive busy with the start-up sequence pending (sub-state 14, step
// 21), nothing in flight, every status byte 0.
//
// The hook-up enables the library only after everything is installed; the
// stop disables it before it resets the controller and clears the callbacks,
// so a tick that still runs finds the gate closed.
//
// Timing basis: the described steps and the routines' lengths (160, 224 and
// 64 bytes), estimated per stretch.
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_library_hookup)

namespace {
using namespace cd_state;
// The CD-ROM core's two callback words, the first words of its state.
constexpr uint32_t kCoreCompletionCallback = kGameCdState + 0, kCoreDataCallback = kGameCdState + 4;
constexpr uint32_t kSearchDiscCounter = 0x800A6478u;  // the file search's copy of the disc counter
constexpr uint32_t kTickCallback = 0;                 // per-frame callback index of the tick
constexpr hw::Frame kFrame{24, {{ra, 16}}};
constexpr hw::Frame kResetFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

// Hooks the library in and enables it. v0 = 1.
HW_GAME(800922F4, kStreamResetDriveState, HW_NO_FLAGS, hw_call(kCdInit).with_args(0),
        hw_call(kCdAudioSetUp).with_args(0), hw_call(kStreamResetDriveState).with_args(0),
        hw_call(kStreamSetTransferMode).with_args(1), hw_call(kIrqCallSetVblankCallback).with_args(2))
HW_BODY(func_800922F4) {
  HW_BEGIN(func_800922F4);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kCdInit);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kCdAudioSetUp);
  // Slot 1 takes what slot 2 holds, which is 0 by then.
  hw_sw(ctx, kSlot2, 0);
  r[v0] = hw_lw(ctx, kSlot2, v0);
  hw_sw(ctx, kSlot1, r[v0]);
  hw_sw(ctx, kSlot0, 0);
  hw_cycles(ctx, 6);  // est: the address halves, three stores, the call
  HW_CALL(2, kStreamResetDriveState);
  hw_sw(ctx, kSearchDiscCounter, 0);
  r[a0] = 0;
  hw_cycles(ctx, 4);  // est: the address half, the store, the call, the argument in its delay slot
  HW_CALL(3, kStreamSetTransferMode);
  r[v0] = kStreamCompletionHook;
  hw_sw(ctx, kCoreCompletionCallback, r[v0]);
  r[v0] = kStreamDataCallback;
  hw_sw(ctx, kCoreDataCallback, r[v0]);
  r[a0] = kTickCallback;
  r[a1] = kStreamTick;
  hw_cycles(ctx, 11);  // est: the two routines' halves, their address halves, two stores, the arguments, the call
  HW_CALL(4, kIrqCallSetVblankCallback);
  r[v0] = 1;
  hw_sw(ctx, kCdStreamInstalled, r[v0]);
  hw_sw(ctx, kEnabled, r[v0]);
  hw_cycles(ctx, 5);  // est: the constant, the address halves, two stores
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The start state, in its store order. v0 = 1.
HW_GAME(80092394, kStreamUnhook, HW_NO_FLAGS, hw_call(kStreamSectorToPosition).with_args(2))
HW_BODY(func_80092394) {
  HW_BEGIN(func_80092394);
  hw_frame_open(ctx, kResetFrame);
  hw_sw(ctx, kEnabled, 0);
  hw_sb(ctx, kCommand, 0);
  for (uint32_t i = 4; i >= 1; i--) hw_sb(ctx, kCommand + i, 0);  // the parameter copy, from its top down
  hw_sw(ctx, kParamPtr, 0);
  for (uint32_t i = 8; i >= 1; i--) hw_sb(ctx, kResponse + i - 1, 0);  // the response copy, from its top down
  r[v0] = kBusy;
  hw_sw(ctx, kDriveState, r[v0]);
  r[v0] = kStartUp;
  hw_sw(ctx, kSubState, r[v0]);
  hw_sb(ctx, kStatus, 0);
  hw_sw(ctx, kPhase, 0);
  r[v0] = kStepQuery;
  hw_sw(ctx, kStep, r[v0]);
  hw_sb(ctx, kAccepted, 0);
  hw_sb(ctx, kMode, 0);
  r[a0] = 0;
  r[a1] = kLastParams;
  hw_cycles(ctx, 30);  // est: the address half, 22 stores, three constants, the arguments, the call
  HW_CALL(0, kStreamSectorToPosition);
  for (uint32_t a = kRecorded1; a <= kMotor; a++) hw_sb(ctx, a, 0);
  hw_sw(ctx, kStartUpTicks, 0);
  r[v0] = 1;
  hw_sw(ctx, kDiscCounter, r[v0]);
  hw_sw(ctx, kCountdown, 0);
  hw_sw(ctx, kRetryCount, 0);
  hw_sw(ctx, kTimeout, 0);
  hw_sw(ctx, kCountdown2, 0);
  hw_sb(ctx, kCompleted, 0);
  hw_sb(ctx, kLastCommand, 0);
  hw_cycles(ctx, 16);  // est: the address half, 14 stores, the constant
  hw_frame_close(ctx, kResetFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Disables the library, resets the controller interface, and replaces the
// core's two callbacks and the tick by 0. v0 = the per-frame registration's.
HW_GAME(80092474, kStreamQueueGate, HW_NO_FLAGS, hw_call(kCdResetController).with_args(0),
        hw_call(kIrqCallSetVblankCallback).with_args(2))
HW_BODY(func_80092474) {
  HW_BEGIN(func_80092474);
  hw_frame_open(ctx, kFrame);
  hw_sw(ctx, kEnabled, 0);
  hw_cycles(ctx, 4);  // est: the address half, the store, the call and its delay slot
  HW_CALL(0, kCdResetController);
  hw_sw(ctx, kCoreCompletionCallback, 0);
  hw_sw(ctx, kCoreDataCallback, 0);
  r[a0] = kTickCallback;
  r[a1] = 0;
  hw_cycles(ctx, 5);  // est: the address half, two stores, the call, an argument in its delay slot
  HW_CALL(1, kIrqCallSetVblankCallback);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_library_hookup)
