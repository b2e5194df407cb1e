// The command interpreter of format-2 sequence data: one event of a track
// per call (a note queued on the track's event ring, or a command byte
// dispatched through the game's command table to one of seventeen handlers
// inside the same code), and the setter of a player's event routine.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_sequence_commands)

namespace {
using namespace sound_work;
constexpr uint32_t kFirstCommand = 0x80, kPastCommands = 0x9D, kLoopForever = 127;
// s0 the track; the note's gate time goes out at sp+16.
constexpr hw::Frame kFrame{32, {{s0, 24}, {ra, 28}}};

// The operand byte at the read pointer, the pointer stepped past it.
uint32_t operand(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v1] = hw_lw(ctx, r[s0] + kTrReadPtr, v1);
  r[a1] = hw_lbu(ctx, r[v1], a1);
  hw_sw(ctx, r[s0] + kTrReadPtr, r[v1] + 1);
  hw_cycles(ctx, 2);  // est: the step and the store
  return r[a1];
}
}  // namespace

// The interpreter and its handlers: every path ends at the common exit.
HW_ALIAS_BODY(80074834, kSndReadDelta, HW_NO_RESULT, hw_call(kSndReadVarLen).with_args(1), hw_call(kSndEventPush),
              hw_entry(kSndEvSelectChannel), hw_entry(kSndEvReturn), hw_entry(kSndEvCall),
              hw_call(kSndReadVarLen).with_args(1), hw_call(kSndTrackEvent).with_args(1), hw_entry(kSndEvProgram),
              hw_call(kSndSetProgram).with_args(2), hw_entry(kSndEvPitchBend), hw_entry(kSndEvVibratoDepth),
              hw_entry(kSndEvVolume), hw_call(kSndSetChannelVolume).with_args(2), hw_entry(kSndEvPan),
              hw_call(kSndSetChannelPan).with_args(2), hw_entry(kSndEvExpression),
              hw_call(kSndSetChannelExpression).with_args(2), hw_entry(kSndEvVibratoRate),
              hw_call(kSndChannelVibratoStep).with_args(1), hw_entry(kSndEvVibratoAmplitude),
              hw_call(kSndChannelVibratoStep).with_args(1), hw_entry(kSndEvVibratoDelay), hw_entry(kSndEvLoopStart),
              hw_entry(kSndEvLoopEnd), hw_entry(kSndEvEndOfTrack), hw_call(kSndTrackEnd).with_args(1),
              hw_entry(kSndEvTempo), hw_call(kSndSetTempo).with_args(2), hw_entry(kSndEvExit))
HW_ALIAS_BODY_HEAD(psx_alias_body_80074834) {
  HW_ALIAS_BEGIN(psx_alias_body_80074834);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[v1] = hw_lw(ctx, r[a0] + kTrReadPtr, v1);
  r[v0] = hw_lbu(ctx, r[v1], v0);
  hw_sb(ctx, r[s0] + kTrLastStatus, r[v0]);
  hw_sw(ctx, r[s0] + kTrReadPtr, r[v1] + 1);
  hw_cycles(ctx, 5);  // est: the copy, the step, two stores, the compare
  if (r[v0] < kFirstCommand) {
    // A note: velocity, gate time, then onto the ring.
    r[a1] = hw_lbu(ctx, r[v1] + 1, a1);
    hw_sw(ctx, r[s0] + kTrReadPtr, r[v1] + 2);
    hw_sb(ctx, r[s0] + kTrLastVelocity, r[a1]);
    r[a0] = r[s0] + kTrReadPtr;
    hw_cycles(ctx, 6);  // est: the step, two stores, the address, the call and its delay slot
    HW_CALL(0, kSndReadVarLen);
    hw_sw(ctx, r[sp] + 16, r[v0]);
    r[a0] = r[s0];
    r[a1] = hw_lw(ctx, r[s0] + kTrCurrentChannel, a1);
    r[a2] = hw_lbu(ctx, r[s0] + kTrLastStatus, a2);
    r[a3] = hw_lbu(ctx, r[s0] + kTrLastVelocity, a3);
    hw_cycles(ctx, 4);  // est: the store, the argument, the call and its delay slot
    HW_CALL(1, kSndEventPush);
    goto exit;
  }
  hw_cycles(ctx, 2);  // est: the bound's compare and branch
  if (r[v0] >= kPastCommands) goto exit;
  r[v0] = hw_lw(ctx, kSndCommandTable + (r[v0] << 2), v0);
  hw_cycles(ctx, 4);  // est: the shift, the table's halves, the jump
  HW_EXIT_TO(r[v0]);

  HW_ENTRY_AT(kSndEvSelectChannel);
  operand(ctx);
  r[v0] = hw_lw(ctx, r[s0] + kTrPlayer, v0);
  hw_sw(ctx, r[s0] + kTrCurrentChannel, r[v0] + kChannels + kChannelSize * r[a1]);
  hw_cycles(ctx, 6);  // est: the multiply by 52 in shifts and adds, the sums, the store
  goto exit;

  HW_ENTRY_AT(kSndEvReturn);
  r[v0] = hw_lw(ctx, r[s0] + kTrReturn, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    hw_sw(ctx, r[s0] + kTrReadPtr, r[v0]);
    hw_sw(ctx, r[s0] + kTrReturn, 0);
    hw_cycles(ctx, 2);  // est: two stores
  }
  goto exit;

  HW_ENTRY_AT(kSndEvCall);
  r[a0] = r[s0] + kTrReadPtr;
  hw_cycles(ctx, 3);  // est: the address, the call and its delay slot
  HW_CALL(5, kSndReadVarLen);
  r[v1] = hw_lw(ctx, r[s0] + kTrReadPtr, v1);
  hw_sw(ctx, r[s0] + kTrReturn, r[v1]);
  r[v1] = hw_lw(ctx, r[s0] + kTrStart, v1);
  hw_sw(ctx, r[s0] + kTrReadPtr, r[v1] + r[v0]);
  r[a0] = r[s0];
  hw_cycles(ctx, 6);  // est: two stores, the sum, the argument, the call and its delay slot
  HW_CALL(6, kSndTrackEvent);
  goto exit;

  HW_ENTRY_AT(kSndEvProgram);
  operand(ctx);
  r[a0] = hw_lw(ctx, r[s0] + kTrCurrentChannel, a0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(8, kSndSetProgram);
  goto exit;

  HW_ENTRY_AT(kSndEvPitchBend);
  r[v1] = hw_lw(ctx, r[s0] + kTrReadPtr, v1);
  r[v0] = hw_lw(ctx, r[s0] + kTrCurrentChannel, v0);
  r[a1] = hw_lbu(ctx, r[v1] + 1, a1);
  hw_sb(ctx, r[v0] + kChBendByte, r[a1]);
  hw_sw(ctx, r[s0] + kTrReadPtr, r[v1] + 2);
  hw_cycles(ctx, 3);  // est: the step and two stores
  goto exit;

  HW_ENTRY_AT(kSndEvVibratoDepth);
  r[v0] = hw_lw(ctx, r[s0] + kTrCurrentChannel, v0);
  r[v1] = hw_lw(ctx, r[s0] + kTrReadPtr, v1);
  r[a1] = hw_lbu(ctx, r[v1], a1);
  hw_sb(ctx, r[v0] + kChModDepth, r[a1]);
  hw_sw(ctx, r[s0] + kTrReadPtr, r[v1] + 1);
  hw_cycles(ctx, 3);  // est: the step and two stores
  goto exit;

  HW_ENTRY_AT(kSndEvVolume);
  operand(ctx);
  r[a0] = hw_lw(ctx, r[s0] + kTrCurrentChannel, a0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(12, kSndSetChannelVolume);
  goto exit;

  HW_ENTRY_AT(kSndEvPan);
  operand(ctx);
  r[a0] = hw_lw(ctx, r[s0] + kTrCurrentChannel, a0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(14, kSndSetChannelPan);
  goto exit;

  HW_ENTRY_AT(kSndEvExpression);
  operand(ctx);
  r[a0] = hw_lw(ctx, r[s0] + kTrCurrentChannel, a0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(16, kSndSetChannelExpression);
  goto exit;

  HW_ENTRY_AT(kSndEvVibratoRate);
  r[a0] = hw_lw(ctx, r[s0] + kTrCurrentChannel, a0);
  r[v1] = hw_lw(ctx, r[s0] + kTrReadPtr, v1);
  r[v0] = hw_lbu(ctx, r[v1], v0);
  hw_sh(ctx, r[a0] + kChModRate, r[v0] & 0x7Fu);
  hw_sw(ctx, r[s0] + kTrReadPtr, r[v1] + 1);
  hw_cycles(ctx, 6);  // est: the mask, the step, two stores, the call's pair
  HW_CALL(18, kSndChannelVibratoStep);
  goto exit;

  HW_ENTRY_AT(kSndEvVibratoAmplitude);
  r[a0] = hw_lw(ctx, r[s0] + kTrCurrentChannel, a0);
  r[v1] = hw_lw(ctx, r[s0] + kTrReadPtr, v1);
  r[v0] = hw_lbu(ctx, r[v1], v0);
  hw_sh(ctx, r[a0] + kChModLimit, ((r[v0] & 0x7Fu) << 8) + 128);
  hw_sw(ctx, r[s0] + kTrReadPtr, r[v1] + 1);
  hw_cycles(ctx, 8);  // est: the mask, the shift, the sum, the step, two stores, the call's pair
  HW_CALL(20, kSndChannelVibratoStep);
  goto exit;

  HW_ENTRY_AT(kSndEvVibratoDelay);
  r[v0] = hw_lw(ctx, r[s0] + kTrCurrentChannel, v0);
  r[v1] = hw_lw(ctx, r[s0] + kTrReadPtr, v1);
  r[a1] = hw_lbu(ctx, r[v1], a1);
  hw_sh(ctx, r[v0] + kChHalf48, r[a1]);
  hw_sw(ctx, r[s0] + kTrReadPtr, r[v1] + 1);
  hw_cycles(ctx, 3);  // est: the step and two stores
  goto exit;

  HW_ENTRY_AT(kSndEvLoopStart);
  operand(ctx);
  r[v1] += 1;
  hw_sw(ctx, r[s0] + kTrLoopStart, r[v1]);
  hw_sb(ctx, r[s0] + kTrLoopCount, r[a1]);
  hw_cycles(ctx, 3);  // est: the step and two stores
  goto exit;

  // Loop end: 0 runs once, 127 for ever; any other count is lowered and
  // jumps back while it is not 0.
  HW_ENTRY_AT(kSndEvLoopEnd);
  r[v0] = hw_lbu(ctx, r[s0] + kTrLoopCount, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the compare and its delay slot
    if (r[v0] != kLoopForever) {
      r[v0] -= 1;
      hw_sb(ctx, r[s0] + kTrLoopCount, r[v0]);
      hw_cycles(ctx, 2);  // est: the decrement and the store
    }
    r[v0] = hw_lbu(ctx, r[s0] + kTrLoopCount, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[v1] = hw_lw(ctx, r[s0] + kTrLoopStart, v1);
      hw_sw(ctx, r[s0] + kTrReadPtr, r[v1]);
      hw_cycles(ctx, 1);  // est: the store
    }
  }
  goto exit;

  HW_ENTRY_AT(kSndEvEndOfTrack);
  r[a0] = r[s0];
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(25, kSndTrackEnd);
  goto exit;

  HW_ENTRY_AT(kSndEvTempo);
  r[v1] = hw_lw(ctx, r[s0] + kTrReadPtr, v1);
  r[a1] = hw_lbu(ctx, r[v1], a1) << 16;
  r[v0] = hw_lbu(ctx, r[v1] + 1, v0);
  r[a1] |= r[v0] << 8;
  r[v0] = hw_lbu(ctx, r[v1] + 2, v0);
  r[a1] |= r[v0];
  hw_sw(ctx, r[s0] + kTrReadPtr, r[v1] + 3);
  r[a0] = hw_lw(ctx, r[s0] + kTrPlayer, a0);
  hw_cycles(ctx, 8);  // est: two shifts, two ors, the step, the store, the call's pair
  HW_CALL(27, kSndSetTempo);
  goto exit;

  HW_ENTRY_AT(kSndEvExit);
exit:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The interpreter's entry and its handlers' entries; the first takes every
// resume point of the body.
HW_ALIAS_THUNK(800748D0, 80074834)
HW_ALIAS_THUNK(80074834, 80074834)
HW_ALIAS_THUNK(8007490C, 80074834)
HW_ALIAS_THUNK(80074928, 80074834)
HW_ALIAS_THUNK(80074954, 80074834)
HW_ALIAS_THUNK(80074974, 80074834)
HW_ALIAS_THUNK(80074998, 80074834)
HW_ALIAS_THUNK(800749B4, 80074834)
HW_ALIAS_THUNK(800749D4, 80074834)
HW_ALIAS_THUNK(800749F4, 80074834)
HW_ALIAS_THUNK(80074A14, 80074834)
HW_ALIAS_THUNK(80074A30, 80074834)
HW_ALIAS_THUNK(80074A68, 80074834)
HW_ALIAS_THUNK(80074A84, 80074834)
HW_ALIAS_THUNK(80074AA4, 80074834)
HW_ALIAS_THUNK(80074AE0, 80074834)
HW_ALIAS_THUNK(80074AF0, 80074834)
HW_ALIAS_THUNK(80074B30, 80074834)

// The event routine for the player's format: the interpreter for format 2,
// else on into the clearing entry.
HW_GAME(800750C8, kSndClearEventRoutine, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(func_800750C8) {
  HW_BEGIN(func_800750C8);
  r[v1] = hw_lw(ctx, r[a0] + kFormat, v1);
  r[v0] = kFormatTwo;
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v1] == r[v0]) {
    r[v0] = kSndTrackEvent;
    hw_sw(ctx, r[a0] + kEventRoutine, r[v0]);
    hw_cycles(ctx, 4);  // est: the address's halves, the return and the store in its slot
    HW_RETURN();
  }
  HW_FALL_INTO(kSndClearEventRoutine);
  HW_END();
}

HW_GAME(800750E4, kSndChannelVolumeRefresh, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_800750E4) {
  HW_BEGIN(func_800750E4);
  hw_sw(ctx, r[a0] + kEventRoutine, 0);
  hw_cycles(ctx, 2);  // est: the return and the store in its slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_driver_sequence_commands)
