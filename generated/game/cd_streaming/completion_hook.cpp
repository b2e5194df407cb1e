// The streaming library's entry for command-side events (the CD-ROM core's
// completion callback): the drive status decoded, the command in flight ended,
// its completion marked, and the event handed to the handler of the phase its
// issuer set (31 the streaming path, 32 the supervision, else idle). An open
// lid turns any event into an error for the handler. When the handler issued
// no new command, the phase returns to idle.
//
// Timing basis: the described steps and the routine's length (272 bytes),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_completion_hook)

namespace {
using namespace cd_state;
constexpr uint32_t kBits7And5 = 0x00FF00FFu;  // bytes 0 and 2 of the word at kBit7
// s0 the event code, s1 the result block.
constexpr hw::Frame kFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

// a0 the core's command state (low 8 bits), a1 its result block. v0 = 33.
HW_GAME(80092B54, kStreamPathHandler, HW_NO_FLAGS, hw_call(kStreamDecodeStatus).with_args(2),
        hw_call(kStreamPathHandler).with_args(2), hw_call(kStreamSupervisionHandler).with_args(2),
        hw_call(kStreamIdleHandler).with_args(2))
HW_BODY(func_80092B54) {
  HW_BEGIN(func_80092B54);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0] & 0xFFu;
  r[s1] = r[a1];
  r[a0] = r[s0];
  hw_cycles(ctx, 4);  // est: the mask, two moves, the call
  HW_CALL(0, kStreamDecodeStatus);
  hw_sw(ctx, kRetryCount, 0);
  hw_sw(ctx, kTimeout, 0);
  hw_cycles(ctx, 5);  // est: the address half, two stores, the compare and its delay slot
  if (r[s0] == kComplete) {
    r[v1] = hw_lbu(ctx, kCommand, v1);
    hw_cycles(ctx, 3);  // est: the address half, the compare and its delay slot
    if (r[v1] != kGetStatus) {
      bool mark = true;
      hw_cycles(ctx, 2);  // est: the compare and its delay slot
      if (r[v1] == kPause) {
        // A pause that leaves playback or reading going is not taken as done.
        r[v0] = hw_lw(ctx, kBit7, v0);
        hw_cycles(ctx, 5);  // est: the mask's halves, the and, the test and its delay slot
        mark = (r[v0] & kBits7And5) == 0;
      }
      if (mark) {
        r[v0] = 1;
        hw_sb(ctx, kCompleted, r[v0]);
        hw_cycles(ctx, 3);  // est: the constant, the address half, the store
      }
    }
  }
  r[v0] = hw_lbu(ctx, kStatus, v0);
  hw_cycles(ctx, 4);  // est: the address half, the bit, the test and its delay slot
  if (r[v0] & kLidOpen) {
    r[s0] = kError;
    hw_cycles(ctx, 1);  // est: the replacement
  }
  r[v1] = hw_lw(ctx, kPhase, v1);
  r[a0] = r[s0];
  r[a1] = r[s1];
  hw_cycles(ctx, 6);  // est: the address half, the arguments, the first compare and its delay slot
  if (r[v1] == kPhaseStreaming) {
    hw_cycles(ctx, 1);  // est: the call
    HW_CALL(1, kStreamPathHandler);
  } else if (r[v1] == kPhaseSupervision) {
    hw_cycles(ctx, 3);  // est: the second compare, its delay slot, the call
    HW_CALL(2, kStreamSupervisionHandler);
  } else {
    hw_cycles(ctx, 3);  // est: the second compare, its delay slot, the call
    HW_CALL(3, kStreamIdleHandler);
  }
  hw_cycles(ctx, 1);  // est: the address half
  r[v1] = hw_lw(ctx, kTimeout, v1);
  r[v0] = kPhaseIdle;
  hw_cycles(ctx, 3);  // est: the constant, the test and its delay slot
  if (r[v1] == 0) {
    hw_sw(ctx, kPhase, r[v0]);
    hw_cycles(ctx, 2);  // est: the address half, the store
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_completion_hook)
