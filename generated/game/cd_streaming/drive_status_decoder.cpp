// The drive status byte of an event found in its response (the first byte of
// an error; else at the position the game's table gives for the command in
// flight), stored with its bits 7, 6, 5 and 1 split out, and the whole
// response kept; and the library's data callback, which decodes the status,
// puts the drive into recovery when the lid is open, and passes the event on
// to notification slot 2.
//
// A table position above 8 reads past the eight response bytes into what
// follows them in guest memory, as the guest does.
//
// Timing basis: the described steps and the routines' lengths (176 and 148
// bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_drive_status_decoder)

namespace {
using namespace cd_state;
constexpr hw::Frame kDecodeFrame{24, {{ra, 16}}};
// s0 the event code, s1 the result block.
constexpr hw::Frame kCallbackFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
}  // namespace

// a0 the event code (low 8 bits), a1 the event's eight result bytes.
HW_GAME(80093250, kStreamHalt, HW_NO_RESULT, hw_call(kStreamCopyResult).with_args(2))
HW_BODY(func_80093250) {
  HW_BEGIN(func_80093250);
  hw_frame_open(ctx, kDecodeFrame);
  r[a0] &= 0xFFu;
  hw_cycles(ctx, 3);  // est: the mask, the compare and its delay slot
  if (r[a0] == kError) {
    r[v1] = hw_lbu(ctx, r[a1], v1);
  } else {
    r[v0] = hw_lbu(ctx, kCommand, v0);
    hw_cycles(ctx, 4);  // est: the address half, the index, the table's halves
    r[v0] = hw_lw(ctx, kStatusPositions + 4 * r[v0], v0);
    r[v0] -= 1;
    hw_cycles(ctx, 3);  // est: the decrement, the sign test and its delay slot
    if (s32(r[v0]) >= 0) {
      r[v1] = hw_lbu(ctx, r[a1] + r[v0], v1);
      hw_cycles(ctx, 1);  // est: the address
    } else {
      r[v1] = hw_lbu(ctx, r[a1], v1);
    }
  }
  hw_sb(ctx, kBit7, (r[v1] >> 7) & 1u);
  hw_sb(ctx, kBit6, (r[v1] >> 6) & 1u);
  hw_sb(ctx, kBit5, (r[v1] >> 5) & 1u);
  hw_sb(ctx, kMotor, (r[v1] >> 1) & 1u);
  hw_sb(ctx, kStatus, r[v1]);
  r[a0] = kResponse;
  hw_cycles(ctx, 17);  // est: four shift-and-mask pairs, the address half, five stores, the argument, the call
  HW_CALL(0, kStreamCopyResult);
  hw_frame_close(ctx, kDecodeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the core's data state, a1 its data result block.
HW_GAME(800931BC, kStreamDecodeStatus, HW_NO_RESULT, hw_call(kStreamDecodeStatus).with_args(2),
        hw_call_reg().with_args(2))
HW_BODY(func_800931BC) {
  HW_BEGIN(func_800931BC);
  hw_frame_open(ctx, kCallbackFrame);
  r[s0] = r[a0] & 0xFFu;
  r[s1] = r[a1];
  r[a0] = r[s0];
  hw_cycles(ctx, 4);  // est: the mask, two moves, the call
  HW_CALL(0, kStreamDecodeStatus);
  r[v0] = hw_lbu(ctx, kStatus, v0);
  hw_cycles(ctx, 4);  // est: the address half, the bit, the test and its delay slot
  if (r[v0] & kLidOpen) {
    hw_sw(ctx, kDriveState, kBusy);
    hw_sw(ctx, kSubState, kRecovery);
    hw_cycles(ctx, 5);  // est: two constants, the address half, two stores
  }
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kSlot2, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v1] = hw_lw(ctx, kEnabled, v1);
    hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
    if (r[v1] != 0) {
      r[a0] = r[s0];
      r[a1] = r[s1];
      hw_cycles(ctx, 3);  // est: the arguments, the call
      HW_CALL_REG(1, r[v0]);
    }
  }
  hw_frame_close(ctx, kCallbackFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_drive_status_decoder)
