// A note's SPU pitch: from the semitone and fine-step tables of the game
// image, one octave down halving it and two octaves or more above the tone's
// centre note held at 0x3FFF. The two wrappers take the centre note and fine
// shift from the current tone record, or everything from the note-on context.
//
// Timing basis: the routines' steps and lengths (19, 26 and 72 words),
// estimated per stretch; loads and the multiplication timed by their helpers.
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_note_pitch)

namespace {
using namespace voice_tables;
constexpr uint32_t kSemitoneFactors = 0x800A57B8u;  // 12 halfwords
constexpr uint32_t kFineFactors = 0x800A57D0u;      // 128 halfwords
constexpr uint32_t kTopPitch = 0x3FFF;
constexpr hw::Frame kFrame{24, {{ra, 16}}};
}  // namespace

// Everything from the context, with a fine offset of 0 and the fine shift held at 127.
HW_GAME(80088280, kNotePitch, HW_NO_FLAGS, hw_call(kNotePitchCompute).returns_to(0x800882BCu))
HW_BODY(func_80088280) {
  HW_BEGIN(func_80088280);
  hw_frame_open(ctx, kFrame);
  r[a3] = hw_lbu(ctx, kCtxFineShift, a3);
  hw_cycles(ctx, 3);  // est: the address half, the compare and its branch
  if (r[a3] >= 128) r[a3] = 127;
  r[a0] = hw_lb(ctx, kCtxNote, a0);
  r[a2] = hw_lbu(ctx, kCtxCentre, a2);
  r[a1] = 0;
  hw_cycles(ctx, 3);  // est: the offset, the call and its delay slot
  HW_CALL(0, kNotePitchCompute);
  r[v0] &= 0xFFFFu;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the mask and the return
  HW_RETURN();
  HW_END();
}

HW_GAME(800882CC, kNotePitchCompute, HW_NO_FLAGS, hw_call(kNotePitchCompute).returns_to(0x80088324u))
HW_BODY(func_800882CC) {
  HW_BEGIN(func_800882CC);
  hw_frame_open(ctx, kFrame);
  r[a0] = hw_sext16(r[a0]);
  r[a1] = hw_sext16(r[a1]);
  r[v0] = hw_lb(ctx, kCtxTone, v0) + (hw_lb(ctx, kCtxToneBlock, v1) << 4);
  r[v0] = hw_sext16(r[v0]) * kToneSize;
  r[v1] = hw_lw(ctx, kCtxTones, v1) + r[v0];
  r[a2] = hw_lbu(ctx, r[v1] + 4, a2);
  r[a3] = hw_lbu(ctx, r[v1] + 5, a3);
  hw_cycles(ctx, 12);  // est: three extension pairs, the shift, the sum, the scale, the record's sum, the call
  HW_CALL(0, kNotePitchCompute);
  r[v0] &= 0xFFFFu;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the mask and the return
  HW_RETURN();
  HW_END();
}

// The fine total splits into semitones and a fine step 0..127, the semitone
// distance into an octave and a semitone 0..11; the product of the two
// factors is shifted down by the octaves below two above the centre, rounded
// half up. Variable shifts use their low five bits.
HW_GAME(80088334, 0x80088334u + 288, HW_LEAF)  // the entry + its 288 bytes
HW_BODY(func_80088334) {
  HW_BEGIN(func_80088334);
  const int32_t f = static_cast<int32_t>(hw_sext16((r[a3] & 0xFFu) + r[a1]));
  int32_t q = f / 128, rem = f - 128 * q;
  uint32_t s = r[a0] + static_cast<uint32_t>(q) - (r[a2] & 0xFFu);
  if (static_cast<int32_t>(hw_sext16(static_cast<uint32_t>(rem))) < 0) {
    rem += 128;
    s -= 1;
  }
  const int32_t d = static_cast<int32_t>(hw_sext16(s));
  const int32_t o = d / 12;
  int32_t m = d - 12 * o, k = o - 2;
  if (static_cast<int32_t>(hw_sext16(static_cast<uint32_t>(m))) < 0) {
    m += 12;
    k = o - 3;
  }
  hw_cycles(ctx, 30);  // est: the sums, the extension pairs, two divisions by constants, their remainders and fix-ups
  r[v0] = hw_lhu(ctx, kSemitoneFactors + 2 * static_cast<uint32_t>(m), v0);
  r[v1] = hw_lhu(ctx, kFineFactors + 2 * static_cast<uint32_t>(rem), v1);
  hw_mult(ctx, r[v0], r[v1]);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(hw_mflo(ctx)) >> 16);
  hw_cycles(ctx, 5);  // est: the table addresses, the shift, the octave test and its branch
  if (static_cast<int32_t>(hw_sext16(static_cast<uint32_t>(k))) >= 0) {
    r[v0] = kTopPitch;
  } else {
    const uint32_t n = 0u - hw_sext16(static_cast<uint32_t>(k));
    r[v0] = (r[v0] + (1u << ((n - 1) & 31))) >> (n & 31);
    hw_cycles(ctx, 6);  // est: the negation, the decrement, two shifts, the sum
  }
  r[v0] &= 0xFFFFu;
  hw_cycles(ctx, 3);  // est: the mask and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_note_pitch)
