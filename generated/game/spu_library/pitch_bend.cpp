// The pitch bend of one voice that still holds the note the caller names
// (owner id, bank and program): a note and fine offset from the voice's note,
// the bend value (64 = none) and the tone's bend ranges, the pitch from them
// stored as the voice's pending pitch. 1 when bent, 0 when the voice holds
// another note (nothing written then).
//
// Timing basis: the routine's steps and length (123 words), estimated per
// stretch; loads and divisions timed by their helpers.
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_pitch_bend)

namespace {
using namespace voice_tables;
constexpr hw::Frame kFrame{24, {{s0, 16}, {ra, 20}}};
constexpr uint32_t kBendArg = 40;  // the caller's sp+16 under this frame
constexpr uint32_t kNoBend = 64, kDownRange = 12, kUpRange = 13;
}  // namespace

HW_GAME(80088F60, kOwnerVoicesPitchBend, HW_NO_FLAGS, hw_call(kNotePitch).returns_to(0x80089108u).with_args(2))
HW_BODY(func_80088F60) {
  HW_BEGIN(func_80088F60);
  hw_frame_open(ctx, kFrame);
  r[s0] = hw_sext16(r[a0]);
  r[v1] = state(r[s0]);
  r[v0] = 0;
  hw_cycles(ctx, 6);  // est: the extension pair, the record's address, the result
  if (hw_sext16(r[a1]) != hw_lh(ctx, r[v1] + kOwner, t0) || hw_sext16(r[a2]) != hw_lh(ctx, r[v1] + kBank, t0) ||
      hw_sext16(r[a3]) != hw_lh(ctx, r[v1] + kProgram, t0)) {
    hw_cycles(ctx, 6);  // est: the extension pairs and compares taken
    hw_frame_close(ctx, kFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  r[t1] = hw_lhu(ctx, r[v1] + kTone, t1);
  r[t0] = (r[t1] + (hw_lb(ctx, kCtxToneBlock, t0) << 4)) & 0xFFFFu;
  r[t2] = hw_lw(ctx, kCtxTones, t2) + r[t0] * kToneSize;
  r[t3] = hw_lhu(ctx, r[v1] + kNote, t3);
  r[t4] = hw_sext16(hw_lw(ctx, r[sp] + kBendArg, t4) - kNoBend);
  hw_cycles(ctx, 14);  // est: the three compares, the shift, the sum, the mask, the record's address, the difference's extension
  if (static_cast<int32_t>(r[t4]) > 0) {
    hw_mult(ctx, r[t4], hw_lbu(ctx, r[t2] + kUpRange, t5));
    r[t5] = hw_mflo(ctx);
    hw_div(ctx, r[t5], 63);
    r[t6] = hw_mflo(ctx);
    r[a0] = r[t3] + r[t6];
    r[a1] = 2 * (r[t5] - 63 * r[t6]);
    hw_cycles(ctx, 8);  // est: the division's plain trap steps, the remainder by shifts, two sums
  } else if (static_cast<int32_t>(r[t4]) < 0) {
    hw_mult(ctx, r[t4], hw_lbu(ctx, r[t2] + kDownRange, t5));
    r[t5] = hw_mflo(ctx);
    r[t6] = static_cast<uint32_t>(static_cast<int32_t>(r[t5]) / 64);
    r[a0] = r[t3] + r[t6] - 1;
    r[a1] = 2 * (r[t5] - 64 * r[t6]) + 127;
    hw_cycles(ctx, 9);  // est: the rounding add, the shift, the remainder, two sums, the constant
  } else {
    r[a0] = r[t3];
    r[a1] = 0;
    hw_cycles(ctx, 2);  // est: the copies
  }
  hw_sh(ctx, kCtxVoice, r[s0]);
  hw_sb(ctx, kCtxTone, r[t1]);
  r[a0] &= 0xFFFFu;
  r[a1] &= 0xFFFFu;
  hw_cycles(ctx, 6);  // est: two stores, two masks, the call and its delay slot
  HW_CALL(0, kNotePitch);
  hw_sh(ctx, pending(r[s0]) + kPendPitch, r[v0]);
  r[v1] = kVoiceUpdateFlags + r[s0];
  hw_sb(ctx, r[v1], hw_lbu(ctx, r[v1], v0) | kSendPitch);
  r[v0] = 1;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 7);  // est: the addresses, the store, the or, the store, the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_pitch_bend)
