// Notes and SPU pitches relative to a base note, through the game image's
// semitone and fine-tune factor tables: a note with fine tune to a pitch,
// held at 0x3FFF two octaves or more above the base, and a pitch back to a
// note with an even fine tune.
//
// Timing basis: the routines' steps and lengths (52 and 76 words), estimated
// per stretch; loads, the multiplications and the division timed by their
// helpers; the searches charged per pass.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_note_conversion)

namespace {
constexpr uint32_t kSemitoneFactors = 0x800A5DC8u;  // 12 halfwords
constexpr uint32_t kFineFactors = 0x800A5DE0u;      // 128 halfwords
constexpr uint32_t kTopPitch = 0x3FFF;
constexpr uint32_t kDivide12 = 0x2AAAAAABu;  // the multiply-high constant of a division by 12 (after a shift by 1)
constexpr uint32_t kTopBit = 13;             // the highest pitch bit the search tests
}  // namespace

// The fine sum's carry moves the note; the semitone distance splits into
// octaves and a semitone 0..11, and the product of the two factors is shifted
// down by the octaves below two above the base, rounded to nearest. Both
// shift counts use their low five bits.
HW_GAME(8008CD80, kPitchToNote, HW_LEAF)
HW_BODY(func_8008CD80) {
  HW_BEGIN(func_8008CD80);
  r[t0] = (r[a3] + r[a1]) & 0xFFFFu;
  r[v1] = hw_sext16(r[a2] + (r[t0] >> 7) - r[a0]);
  hw_cycles(ctx, 8);  // est: the fine sum, its mask, the carry's shift, two sums, the extension pair, the constant's halves
  hw_mult(ctx, r[v1], kDivide12);
  r[v0] = hw_mfhi(ctx);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 1) + (r[v1] >> 31);
  r[a1] = r[v1] - 12u * r[v0];
  r[a3] = r[v0] - 2u;
  hw_cycles(ctx, 10);  // est: the shift, the sign, the sum, the times twelve in shifts and subtractions, the remainder, the octaves, the sign test and its branch
  if (static_cast<int32_t>(r[a1]) < 0) {
    r[a1] += 12u;
    r[a3] = r[v0] - 3u;
    hw_cycles(ctx, 2);  // est: the wrap and the octave below
  }
  r[v0] = hw_lhu(ctx, kSemitoneFactors + 2 * r[a1], v0);
  r[v1] = hw_lhu(ctx, kFineFactors + 2 * (r[t0] & 0x7Fu), v1);
  hw_cycles(ctx, 8);  // est: two table addresses in halves, the fine index's mask and scale
  hw_mult(ctx, r[v0], r[v1]);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(hw_mflo(ctx)) >> 16);
  hw_cycles(ctx, 4);  // est: the shift, the octave's extension pair, the sign test
  if (static_cast<int32_t>(hw_sext16(r[a3])) >= 0) {
    r[v0] = kTopPitch;
    hw_cycles(ctx, 3);  // est: the branch, the limit, the jump to the exit
  } else {
    r[a3] = 0u - r[a3];
    r[v0] = (r[v0] + (1u << ((r[a3] - 1) & 31))) >> (r[a3] & 31);
    hw_cycles(ctx, 7);  // est: the branch, the negation, the decrement, the one, two shifts, the sum
  }
  r[v0] &= 0xFFFFu;
  hw_cycles(ctx, 2);  // est: the mask and the return
  HW_RETURN();
  HW_END();
}

// The pitch is normalised so that its top bit is bit 15, then the semitone
// and the fine step are the highest table entries it reaches. A search that
// finds nothing (a pitch of 0 finds no semitone) leaves the register the
// guest searches into as it came, and the division by a zero factor goes on
// with its all-ones quotient.
HW_GAME(8008CE50, kVoiceEnvelopeLevel, HW_LEAF)
HW_BODY(func_8008CE50) {
  HW_BEGIN(func_8008CE50);
  r[a2] &= 0xFFFFu;
  hw_cycles(ctx, 3);  // est: the mask, the compare with 0x4000, its branch
  if (r[a2] >= 0x4000u) {
    r[a2] = kTopPitch;
    hw_cycles(ctx, 1);  // est: the limit
  }
  r[t0] = 0;
  r[v1] = 0;
  hw_cycles(ctx, 2);  // est: the bit number and the counter
  for (;;) {
    hw_cycles(ctx, 5);  // est: the shift, the and, its branch, the step, the compare
    if ((r[a2] >> r[v1]) & 1u) r[t0] = r[v1];
    r[v1] += 1;
    hw_cycles(ctx, 1);  // est: the back branch
    if (r[v1] > kTopBit) break;
    HW_LOOP_SAFE_POINT();
  }
  r[t3] = r[a2] << ((15u - r[t0]) & 31);
  r[v1] = 11;
  hw_cycles(ctx, 4);  // est: the count, the shift, the first semitone, the table's address
  for (;;) {
    r[v0] = hw_lhu(ctx, kSemitoneFactors + 2 * r[v1], v0);
    hw_cycles(ctx, 2);  // est: the compare and its branch
    if (r[t3] >= r[v0]) {
      r[t2] = r[v1];
      hw_cycles(ctx, 2);  // est: the semitone and the jump out
      break;
    }
    r[v1] -= 1;
    hw_cycles(ctx, 3);  // est: the step, the sign test, the back branch
    if (static_cast<int32_t>(r[v1]) < 0) break;
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = hw_lhu(ctx, kSemitoneFactors + 2 * (r[t2] & 0xFFFFu), v0);
  hw_cycles(ctx, 4);  // est: the index's mask and scale, the table's address, the shift of the dividend
  hw_divu(ctx, r[t3] << 15, r[v0]);
  r[t4] = hw_mflo(ctx);
  r[v1] = 127;
  hw_cycles(ctx, 3);  // est: the quotient's mask, the first step, the table's address
  for (;;) {
    r[v0] = hw_lhu(ctx, kFineFactors + 2 * r[v1], v0);
    hw_cycles(ctx, 2);  // est: the compare and its branch
    if ((r[t4] & 0xFFFFu) >= r[v0]) {
      r[t1] = r[v1];
      hw_cycles(ctx, 2);  // est: the step and the jump out
      break;
    }
    r[v1] -= 1;
    hw_cycles(ctx, 3);  // est: the step, the sign test, the back branch
    if (static_cast<int32_t>(r[v1]) < 0) break;
    HW_LOOP_SAFE_POINT();
  }
  r[v1] = r[t1] + 1 + r[a1];
  r[v0] = 12u * (r[t0] - 12u) + r[a0] + r[t2] + ((r[v1] & 0xFFFFu) >> 7);
  r[v0] = ((r[v0] & 0xFFFFu) << 8) | (r[v1] & 0x7Eu);
  hw_cycles(ctx, 16);  // est: the fine sum, the octave in shifts and subtractions, three sums, the carry, two masks, the shift, the or, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_note_conversion)
