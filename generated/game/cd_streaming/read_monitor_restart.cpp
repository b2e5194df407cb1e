// The read monitor's command side, restart and detach: the command-hook
// routine (which acts only when the mode flag is set: a completion with
// nothing queued restarts the read, any other event ends the monitor), the
// restart that queues the last mode, target and read command again with the
// data hook emptied until that request completes, its callback, the active
// flag, and the detach that puts the saved hooks back without a pause.
//
// Timing basis: the described steps and the routines' lengths (184, 120, 48,
// 16 and 80 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/cd_streaming/read_monitor_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_read_monitor_restart)

namespace {
using namespace cd_state;
using namespace cd_monitor;
constexpr hw::Frame kCommandFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
// +16 the fifth argument word.
constexpr hw::Frame kRestartFrame{40, {{s0, 24}, {s1, 28}, {ra, 32}}};
constexpr uint32_t kFifth = 16;
constexpr hw::Frame kDoneFrame{24, {{ra, 16}}};
constexpr hw::Frame kDetachFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

// The command hook while the monitor runs: a0 the event kind (low 8 bits),
// a1 the result bytes.
HW_GAME(8009491C, kStreamRestartRead, HW_NO_RESULT, hw_call(kStreamQueueLength).with_args(0),
        hw_call(kStreamRestartRead).with_args(0), hw_call(kCdStreamSetDataHook).with_args(1),
        hw_call(kStreamSetCommandHook).with_args(1), hw_call_reg().with_args(3))
HW_BODY(func_8009491C) {
  HW_BEGIN(func_8009491C);
  hw_frame_open(ctx, kCommandFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // est: two moves, the address half
  r[v0] = hw_lw(ctx, kModeFlag, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) goto out;
  r[v0] = hw_lw(ctx, kActive, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) goto out;
  r[s0] &= 0xFFu;
  hw_cycles(ctx, 4);  // est: the mask, the constant, the compare and its delay slot
  if (r[s0] == kComplete) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kStreamQueueLength);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) goto out;
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kStreamRestartRead);
    goto out;
  }
  CD_MONITOR_END_AND_TELL(2, 0u)
out:
  hw_frame_close(ctx, kCommandFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The read queued again at the last target: v0 = the request's key, or 0.
HW_GAME(800949D4, kStreamRestartDone, HW_NO_FLAGS, hw_call(kCdStreamSetDataHook).with_args(1),
        hw_call(kStreamLastParameters).with_args(0), hw_call(kStreamPositionToSector).with_args(1),
        hw_call(kStreamDriveMode).with_args(0), hw_call(kStreamLastParameters).with_args(0),
        hw_call(kStreamRecordedCommand2).with_args(0), hw_call(kStreamQueueAtPosition))
HW_BODY(func_800949D4) {
  HW_BEGIN(func_800949D4);
  hw_frame_open(ctx, kRestartFrame);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(0, kCdStreamSetDataHook);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kStreamLastParameters);
  r[a0] = r[v0];
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(2, kStreamPositionToSector);
  hw_sw(ctx, kExpected, r[v0]);
  hw_cycles(ctx, 4);  // est: the address half, the store, the call and its delay slot
  HW_CALL(3, kStreamDriveMode);
  r[s0] = r[v0] & 0xFFu;
  hw_cycles(ctx, 3);  // est: the mask, the call and its delay slot
  HW_CALL(4, kStreamLastParameters);
  r[s1] = r[v0];
  hw_cycles(ctx, 3);  // est: the move, the call and its delay slot
  HW_CALL(5, kStreamRecordedCommand2);
  r[a0] = r[s0];
  r[a1] = r[s1];
  r[a2] = r[v0] & 0xFFu;
  r[a3] = kStreamRestartDone;
  r[v1] = 0xFFFFFFFFu;
  hw_sw(ctx, r[sp] + kFifth, r[v1]);
  hw_cycles(ctx, 8);  // est: the arguments, the callback's halves, the retry word and its store, the call
  HW_CALL(6, kStreamQueueAtPosition);
  hw_frame_close(ctx, kRestartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The restart request's callback: a0 the completion code; on 2 the monitor's
// data side is the data hook again.
HW_GAME(80094A4C, kStreamMonitorActive, HW_NO_RESULT, hw_call(kCdStreamSetDataHook).with_args(1))
HW_BODY(func_80094A4C) {
  HW_BEGIN(func_80094A4C);
  hw_frame_open(ctx, kDoneFrame);
  hw_cycles(ctx, 4);  // est: the mask, the constant, the compare and its delay slot
  if ((r[a0] & 0xFFu) == kComplete) {
    r[a0] = kStreamMonitorData;
    hw_cycles(ctx, 3);  // est: the routine's halves, the call
    HW_CALL(0, kCdStreamSetDataHook);
  }
  hw_frame_close(ctx, kDoneFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// v0 = the active flag.
HW_GAME(80094A7C, kStreamDetachMonitor, HW_LEAF)
HW_BODY(func_80094A7C) {
  HW_BEGIN(func_80094A7C);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kActive, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The monitor detached: the saved hooks back when the active flag is exactly
// 1, the flag cleared in every case; nothing is sent to the drive.
HW_GAME(80094A8C, 0x80094A8Cu + 80, HW_NO_RESULT, hw_call(kCdStreamSetDataHook).with_args(1),  // the entry + 80 bytes
        hw_call(kStreamSetCommandHook).with_args(1))
HW_BODY(func_80094A8C) {
  HW_BEGIN(func_80094A8C);
  hw_frame_open(ctx, kDetachFrame);
  hw_cycles(ctx, 1);  // est: the address half
  r[v1] = hw_lw(ctx, kActive, v1);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v1] == 1) {
    CD_MONITOR_HOOKS_BACK(0)
  }
  hw_sw(ctx, kActive, 0);
  hw_cycles(ctx, 2);  // est: the address half, the store
  hw_frame_close(ctx, kDetachFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_read_monitor_restart)
