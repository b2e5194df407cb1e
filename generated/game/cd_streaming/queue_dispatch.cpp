// The one gate through which the command queue's commands reach the drive:
// a command goes out only while none is in flight, the library is enabled and
// the drive is ready, and it is marked as one of the streaming path. Also the
// per-frame routine (notification slot 0) that offers the current entry to
// the gate whenever the drive is ready, so an entry queued while the drive
// was busy still goes out.
//
// Timing basis: the described steps and the routines' lengths (124 and 164
// bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_queue_dispatch)

namespace {
using namespace cd_state;
constexpr hw::Frame kGateFrame{24, {{ra, 16}}};
constexpr hw::Frame kFrameRoutineFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
}  // namespace

// a0 the command (low 8 bits), a1 its parameter bytes or 0. v0 = 1 when it
// was issued. The drive is busy (sub-state 11, phase 31) from here on, even
// when the core refuses the command.
HW_GAME(800924B4, kStreamSetSlot0, HW_NO_FLAGS, hw_call(kStreamIssueCommand).with_args(2))
HW_BODY(func_800924B4) {
  HW_BEGIN(func_800924B4);
  hw_frame_open(ctx, kGateFrame);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kTimeout, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (s32(r[v0]) > 0) goto refuse;
  r[v0] = hw_lw(ctx, kEnabled, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (r[v0] == 0) goto refuse;
  r[v1] = hw_lw(ctx, kDriveState, v1);
  r[v0] = kReady;
  hw_cycles(ctx, 3);  // est: the address half, the compare and its delay slot
  if (r[v1] != r[v0]) goto refuse;
  r[v0] = kPhaseStreaming;
  hw_sw(ctx, kPhase, r[v0]);
  r[v0] = kBusy;
  hw_sw(ctx, kDriveState, r[v0]);
  r[v0] = kNothing;
  hw_sw(ctx, kSubState, r[v0]);
  r[a0] &= 0xFFu;
  hw_cycles(ctx, 9);  // est: three constants, their address halves, three stores, the mask, the call
  HW_CALL(0, kStreamIssueCommand);
  goto out;
refuse:
  r[v0] = 0;
out:
  hw_frame_close(ctx, kGateFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The per-frame offer: the current entry's command to the gate, while the
// drive state reads ready twice and the current entry is not empty.
HW_GAME(80092144, kStreamNotifyData, HW_NO_RESULT, hw_call(kStreamDriveWord).with_args(1),
        hw_call(kStreamDriveWord).with_args(1), hw_call(kStreamQueueGate).with_args(2))
HW_BODY(func_80092144) {
  HW_BEGIN(func_80092144);
  hw_frame_open(ctx, kFrameRoutineFrame);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(0, kStreamDriveWord);
  r[s0] = r[v0];
  r[v0] = kReady;
  hw_cycles(ctx, 4);  // est: the move, the constant, the compare and its delay slot
  if (r[s0] != r[v0]) goto out;
  r[v0] = hw_lw(ctx, cd_queue::kCount, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (s32(r[v0]) <= 0) goto out;
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(1, kStreamDriveWord);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v0] != r[s0]) goto out;
  r[v0] = hw_lw(ctx, cd_queue::kCurrent, v0);
  r[s1] = cd_queue::entry(r[v0]);
  hw_cycles(ctx, 6);  // est: the address half, times 24 in shifts and adds, the ring's halves
  r[v0] = hw_lw(ctx, r[s1] + cd_queue::kKey, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) goto out;
  r[a0] = hw_lbu(ctx, r[s1] + cd_queue::kCommand, a0);
  r[a1] = hw_lw(ctx, r[s1] + cd_queue::kParamPtr, a1);
  hw_cycles(ctx, 1);  // est: the call (the second load in its delay slot)
  HW_CALL(2, kStreamQueueGate);
out:
  hw_frame_close(ctx, kFrameRoutineFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_queue_dispatch)
