// The game library's upper-case conversion by the character-class table, and
// its stub for B0 call 0x4E.
//
// Timing basis: the routines' lengths (13 and 4 words) and steps; the
// conversion is charged those words less the branch it skips and its load
// (timed by its helper), erring low.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_character_case)

namespace {
constexpr uint32_t kLowerCase = 0x02u;  // class bit of the letters the conversion lowers by 0x20
constexpr uint32_t kB0Vector = 0xB0u;
}  // namespace

// Upper case: only the low byte selects the class byte, and the result is the
// low byte of the (possibly lowered) argument, sign-extended.
HW_GAME(80079BB0, 0x80079BB0u + 4 * 13, HW_LEAF)  // the entry + 4 x 13 instructions
HW_BODY(func_80079BB0) {
  HW_BEGIN(func_80079BB0);
  hw_cycles(ctx, 3);  // est: the mask and the table address
  r[v1] = hw_lbu(ctx, kGameCharClass + (r[a0] & 0xFFu), v1);
  r[v1] &= kLowerCase;
  hw_cycles(ctx, 3);  // est: the load's delay slot, the mask, the test
  if (r[v1] != 0) {
    r[a0] -= 0x20u;
    hw_cycles(ctx, 1);  // est: the subtraction
  }
  r[v0] = hw_sext8(r[a0]);
  hw_cycles(ctx, 5);  // est: the delay slot, the two shifts, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// B0 call 0x4E: t2 = the B0 vector, the jump, t1 = 0x4E in its delay slot; the
// kernel returns straight to the caller. The fourth word, a no-op only a
// resume reaches, runs on into the next routine, so the stub keeps that
// resume point and is written out rather than as a plain kernel-call stub.
HW_GAME(80079BF0, kMdecReset, HW_FALLS_INTO_NEXT, hw_label(0x80079BFCu))
HW_BODY(func_80079BF0) {
  HW_BEGIN(func_80079BF0);
  r[t2] = kB0Vector;
  r[t1] = 0x4Eu;
  hw_cycles(ctx, 3);  // est: the vector's load, the jump, the number in its delay slot
  HW_EXIT_TO(kB0Vector);
  HW_LABEL_AT(0x80079BFCu);
  hw_cycles(ctx, 1);  // est: the no-op
  HW_FALL_INTO(kMdecReset);
  HW_END();
}

HW_PART_END(game_library_character_case)
