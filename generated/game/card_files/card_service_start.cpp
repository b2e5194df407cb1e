// The console's memory-card service started and stopped for the game: the
// start runs its core (B0 call 0x4A between a vertical-blank wait and four
// kernel patches), its second step (B0 call 0x4B) and A0 call 0x70; the stop
// runs B0 call 0x4C and the handler restore. The pad-start flag decides
// whether the start core hands its mode word to B0 call 0x4A; two accessors
// write and read it.
//
// Each step brackets its kernel work with a critical section and leaves it
// only when its own enter turned interrupts off: a caller already inside one
// gets control back with interrupts still off.
//
// Timing basis: the described steps and the routines' lengths (12, 36, 18, 8,
// 10, 3 and 4 words), estimated per stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_card_service_start)

namespace {
constexpr hw::Frame kStartFrame{24, {{ra, 16}}};
constexpr hw::Frame kCoreFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kSecondFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kStopFrame{24, {{ra, 16}}};
}  // namespace

HW_GAME(8008D4A4, kMemCardServiceStop, HW_NO_FLAGS, hw_call(kMemCardServiceStartCore),
        hw_call(kMemCardServiceStartSecond).with_args(0), hw_call(kA0Call70).with_args(0))
HW_BODY(func_8008D4A4) {
  HW_BEGIN(func_8008D4A4);
  hw_frame_open(ctx, kStartFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kMemCardServiceStartCore);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kMemCardServiceStartSecond);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kA0Call70);
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008D4D4, kA0Call70, HW_NO_FLAGS, hw_call(kMemCardServiceStopCore).with_args(0))
HW_BODY(func_8008D4D4) {
  HW_BEGIN(func_8008D4D4);
  hw_frame_open(ctx, kStopFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kMemCardServiceStopCore);
  hw_frame_close(ctx, kStopFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008D504, kMemCardServiceStartSecond, HW_NO_FLAGS, hw_call(kB0Call5B).with_args(1),
        hw_call(kVblankWait).with_args(1), hw_call(kEnterCritical).with_args(0),
        hw_call(kGetPadStartFlag).with_args(0), hw_call(kB0Call4A).with_args(1),
        hw_call(kCopyKernelHooks).with_args(0), hw_call(kPatchHandlerHook).with_args(0),
        hw_call(kPatchCardCopy).with_args(0), hw_call(kPatchCardWord).with_args(0),
        hw_call(kExitCritical).with_args(0))
HW_BODY(func_8008D504) {
  HW_BEGIN(func_8008D504);
  hw_frame_open(ctx, kCoreFrame);
  r[s0] = r[a0];
  r[a0] = 0;
  hw_cycles(ctx, 4);  // est: the mode kept, the argument, the call and its delay slot
  HW_CALL(0, kB0Call5B);
  r[a0] = 0;
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(1, kVblankWait);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kEnterCritical);
  r[s1] = r[v0];
  hw_cycles(ctx, 3);  // est: the result kept, the call and its delay slot
  HW_CALL(3, kGetPadStartFlag);
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[v0] == 0) {
    r[s0] = 0;
    hw_cycles(ctx, 1);  // est: the mode dropped
  }
  r[a0] = r[s0];
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(4, kB0Call4A);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(5, kCopyKernelHooks);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(6, kPatchHandlerHook);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(7, kPatchCardCopy);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(8, kPatchCardWord);
  r[v0] = 1;
  hw_cycles(ctx, 3);  // est: the constant, the compare and its branch
  if (r[s1] == 1) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(9, kExitCritical);
  }
  hw_frame_close(ctx, kCoreFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008D594, kMemCardServiceStopCore, HW_NO_FLAGS, hw_call(kEnterCritical).with_args(0),
        hw_call(kB0Call4B).with_args(0), hw_call(kB0Call5B).with_args(1), hw_call(kExitCritical).with_args(0))
HW_BODY(func_8008D594) {
  HW_BEGIN(func_8008D594);
  hw_frame_open(ctx, kSecondFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kEnterCritical);
  r[s0] = r[v0];
  hw_cycles(ctx, 3);  // est: the result kept, the call and its delay slot
  HW_CALL(1, kB0Call4B);
  r[a0] = 0;
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(2, kB0Call5B);
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: the result, the compare and its branch
  if (r[s0] == 1) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(3, kExitCritical);
    r[v0] = 0;
    hw_cycles(ctx, 1);  // est: the result again
  }
  hw_frame_close(ctx, kSecondFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008D5DC, kSetPadStartFlag, HW_NO_FLAGS, hw_call(kB0Call4C).with_args(0),
        hw_call(kPatchHandlerRestore).with_args(0))
HW_BODY(func_8008D5DC) {
  HW_BEGIN(func_8008D5DC);
  hw_frame_open(ctx, kStopFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kB0Call4C);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kPatchHandlerRestore);
  r[v0] = 0;
  hw_frame_close(ctx, kStopFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

// v0 is not written: the caller's value stays.
HW_GAME(8008D604, kGetPadStartFlag, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8008D604) {
  HW_BEGIN(func_8008D604);
  hw_sw(ctx, kPadStartFlag, r[a0]);
  hw_cycles(ctx, 3);  // est: the address half, the store, the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008D610, kPadServiceStart, HW_LEAF)
HW_BODY(func_8008D610) {
  HW_BEGIN(func_8008D610);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kPadStartFlag, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_card_files_card_service_start)
