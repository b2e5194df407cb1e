// A sequence record's start, end of pass, stop and resume. Every flag change
// is a load of the flag word, a mask and a store, in the order the routine
// makes them; the restart address is the repeat start while the repeat flag
// is set, else the data start.
//
// Timing basis: the routines' steps and lengths (63, 145, 96 and 24 words),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/spu_library/sequence_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_sequence_control)

namespace {
using namespace seq_record;
constexpr hw::Frame kEndFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr hw::Frame kStopFrame{24, {{s0, 16}, {ra, 20}}};
constexpr uint32_t kChannels = 16, kCentrePan = 64, kFullLevel = 127;

uint32_t restart_address(CPUState* ctx, uint32_t record) {
  const uint32_t f = hw_lw(ctx, record + kFlags, hw::regs::v0);
  hw_cycles(ctx, 2);  // est: the bit test and its branch
  return hw_lw(ctx, record + ((f & kRepeatSet) ? kRepeatStart : kDataStart), hw::regs::v0);
}
}  // namespace

// Start for one pass: the time to the first event is left as it is.
HW_GAME(800868C0, 0x800868C0u + 252, HW_LEAF | HW_NO_RESULT)  // the entry + its 252 bytes
HW_BODY(func_800868C0) {
  HW_BEGIN(func_800868C0);
  r[a2] = address(ctx, r[a0], r[a1]);
  hw_sb(ctx, r[a2] + kPasses, 1);
  hw_sb(ctx, r[a2] + kPassesDone, 0);
  hw_cycles(ctx, 3);  // est: the constant and two stores
  clear_flags(ctx, r[a2], kFlag100);
  clear_flags(ctx, r[a2], kResumeRequest);
  clear_flags(ctx, r[a2], kPauseRequest);
  clear_flags(ctx, r[a2], kStopRequest);
  clear_flags(ctx, r[a2], kLastPassEnded);
  hw_sb(ctx, r[a2] + kPlayState, 1);
  r[v0] = hw_lw(ctx, r[a2] + kDataStart, v0);
  hw_sw(ctx, r[a2] + kReadPos, r[v0]);
  hw_cycles(ctx, 3);  // est: the constant and two stores
  set_flags(ctx, r[a2], kPlaying);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// End of a pass: restart while passes are left (or endlessly), else finish,
// start the following sequence and release the finished one's voices.
HW_GAME(8008621C, kSeqReadEvent, HW_NO_RESULT, hw_call(kSeqStart).returns_to(0x80086414u).with_args(2),
        hw_call(kReleaseOwnerVoices).returns_to(0x80086428u).with_args(1),
        hw_call(kReleaseOwnerVoices).returns_to(0x8008643Cu).with_args(1))
HW_BODY(func_8008621C) {
  HW_BEGIN(func_8008621C);
  hw_frame_open(ctx, kEndFrame);
  r[s2] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 2);  // est: the two copies
  r[s0] = address(ctx, r[a0], r[a1]);
  r[v1] = (hw_lbu(ctx, r[s0] + kPassesDone, v1) + 1) & 0xFFu;
  hw_sb(ctx, r[s0] + kPassesDone, r[v1]);
  r[v0] = hw_lb(ctx, r[s0] + kPasses, v0);
  hw_cycles(ctx, 4);  // est: the increment, the store, the test and its branch
  if (r[v0] == 0 || static_cast<int32_t>(hw_sext8(r[v1])) < static_cast<int32_t>(r[v0])) {
    hw_sw(ctx, r[s0] + kElapsed, 0);
    hw_sb(ctx, r[s0] + kPassByte, 0);
    hw_sw(ctx, r[s0] + kDue, 0);
    r[a0] = restart_address(ctx, r[s0]);
    hw_sw(ctx, r[s0] + kReadPos, r[a0]);
    hw_cycles(ctx, 4);  // est: the four stores
    if (r[v0] != 0) {
      hw_sw(ctx, r[s0] + kRestartCopy, r[a0]);
      hw_cycles(ctx, 3);  // est: the compare, its branch, the store
    }
    hw_frame_close(ctx, kEndFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  clear_flags(ctx, r[s0], kPlaying);
  clear_flags(ctx, r[s0], kResumeRequest);
  clear_flags(ctx, r[s0], kPauseRequest);
  set_flags(ctx, r[s0], kLastPassEnded);
  set_flags(ctx, r[s0], kStopRequest);
  hw_sb(ctx, r[s0] + kPlayState, 0);
  r[v0] = restart_address(ctx, r[s0]);
  hw_sw(ctx, r[s0] + kRestartCopy, r[v0]);
  r[a0] = hw_lb(ctx, r[s0] + kNextSlot, a0);
  hw_cycles(ctx, 5);  // est: two stores, the constant, the compare and its branch
  if (r[a0] != 0xFFFFFFFFu) {
    hw_sb(ctx, r[s0] + kPlayState, 0);
    r[a1] = hw_lb(ctx, r[s0] + kNextIndex, a1);
    hw_cycles(ctx, 2);  // est: the store and the call
    HW_CALL(0, kSeqStart);
    r[a0] = owner_id(r[s2], r[s1]);
    hw_cycles(ctx, 5);  // est: the owner id's shift, or, extension pair, the call
    HW_CALL(1, kReleaseOwnerVoices);
  }
  r[a0] = owner_id(r[s2], r[s1]);
  hw_cycles(ctx, 5);  // est: the owner id's shift, or, extension pair, the call
  HW_CALL(2, kReleaseOwnerVoices);
  r[v0] = hw_lh(ctx, r[s0] + kStep, v0);
  hw_sw(ctx, r[s0] + kDue, r[v0]);
  hw_frame_close(ctx, kEndFrame);
  hw_cycles(ctx, 2);  // est: the store, the return
  HW_RETURN();
  HW_END();
}

// Stop and rewind: requests cleared and the stop raised, the voices released,
// the play fields back to their reset values, the per-channel defaults.
HW_GAME(80086A20, kSeqStopSlot, HW_NO_RESULT, hw_call(kReleaseOwnerVoices).returns_to(0x80086AE8u).with_args(1),
        hw_call(kVoiceReleaseRateReset).returns_to(0x80086AF0u).with_args(0))
HW_BODY(func_80086A20) {
  HW_BEGIN(func_80086A20);
  hw_frame_open(ctx, kStopFrame);
  r[s0] = address(ctx, r[a0], r[a1]);
  clear_flags(ctx, r[s0], kPlaying);
  clear_flags(ctx, r[s0], kPauseRequest);
  clear_flags(ctx, r[s0], kResumeRequest);
  clear_flags(ctx, r[s0], kRepeatSet);
  set_flags(ctx, r[s0], kStopRequest);
  r[a0] = owner_id(r[a0], r[a1]);
  hw_cycles(ctx, 5);  // est: the owner id's shift, or, extension pair, the call
  HW_CALL(0, kReleaseOwnerVoices);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kVoiceReleaseRateReset);
  r[a0] = hw_lw(ctx, r[s0] + kDueReset, a0);
  r[a1] = hw_lw(ctx, r[s0] + kTempoReset, a1);
  r[a2] = hw_lhu(ctx, r[s0] + kStepReset, a2);
  r[a3] = hw_lw(ctx, r[s0] + kDataStart, a3);
  hw_sb(ctx, r[s0] + kPlayState, 0);
  hw_sw(ctx, r[s0] + kElapsed, 0);
  for (uint32_t off : {28u, 24u, 25u, 30u, 26u, 27u, 31u, 23u, 33u, 28u, 29u, 21u, 22u}) hw_sb(ctx, r[s0] + off, 0);
  hw_sw(ctx, r[s0] + kDue, r[a0]);
  hw_sw(ctx, r[s0] + kTempo, r[a1]);
  hw_sh(ctx, r[s0] + kStep, r[a2]);
  hw_sw(ctx, r[s0] + kReadPos, r[a3]);
  hw_sw(ctx, r[s0] + kRestartCopy, r[a3]);
  r[v1] = 0;
  hw_cycles(ctx, 21);  // est: twenty stores and the channel counter
  do {
    hw_sb(ctx, r[s0] + kChannelMap + r[v1], r[v1]);
    hw_sb(ctx, r[s0] + kChannelPan + r[v1], kCentrePan);
    hw_sh(ctx, r[s0] + kChannelLevels + 2 * r[v1], kFullLevel);
    r[v1] += 1;
    hw_cycles(ctx, 9);  // est: three addresses, two constants, three stores, the branch
    HW_LOOP_SAFE_POINT();
  } while (r[v1] < kChannels);
  hw_sh(ctx, r[s0] + kVolumeCopyLeft, kFullLevel);
  hw_sh(ctx, r[s0] + kVolumeCopyRight, kFullLevel);
  hw_frame_close(ctx, kStopFrame);
  hw_cycles(ctx, 3);  // est: the constant, two stores, the return
  HW_RETURN();
  HW_END();
}

// Resume: play state 1, the request cleared.
HW_GAME(800869C0, kSeqStop, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_800869C0) {
  HW_BEGIN(func_800869C0);
  r[a2] = address(ctx, r[a0], r[a1]);
  hw_sb(ctx, r[a2] + kPlayState, 1);
  hw_cycles(ctx, 2);  // est: the constant and the store
  clear_flags(ctx, r[a2], kResumeRequest);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_sequence_control)
