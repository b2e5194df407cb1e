// The game library's set-jump and long-jump over a 12-word jump buffer (ra,
// sp, fp, s0-s7, gp); the interrupt manager registers such a buffer with the
// kernel, which resumes it in the same layout.
//
// Timing basis: the routines' lengths (15 words each: twelve stores or loads,
// the result, the jump and its delay slot) and steps; loads timed by their
// helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_nonlocal_jump)

// Set-jump: saves the caller's resumption state and returns 0.
HW_GAME(80085120, kLongJump, HW_LEAF)
HW_BODY(func_80085120) {
  HW_BEGIN(func_80085120);
  hw_sw(ctx, r[a0] + 0, r[ra]);
  hw_sw(ctx, r[a0] + 44, r[gp]);
  hw_sw(ctx, r[a0] + 4, r[sp]);
  hw_sw(ctx, r[a0] + 8, r[fp]);
  hw_sw(ctx, r[a0] + 12, r[s0]);
  hw_sw(ctx, r[a0] + 16, r[s1]);
  hw_sw(ctx, r[a0] + 20, r[s2]);
  hw_sw(ctx, r[a0] + 24, r[s3]);
  hw_sw(ctx, r[a0] + 28, r[s4]);
  hw_sw(ctx, r[a0] + 32, r[s5]);
  hw_sw(ctx, r[a0] + 36, r[s6]);
  hw_sw(ctx, r[a0] + 40, r[s7]);
  r[v0] = 0;
  hw_cycles(ctx, 15);  // est: twelve stores, the result, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Long-jump: reloads the buffer and continues at its ra with v0 = a1 (0
// included). The escape keeps an interrupt's dispatch consistent when the jump
// leaves a handler.
HW_GAME(8008515C, 0x8008515Cu + 4 * 15, HW_LEAF)  // the entry + 4 x 15 instructions
HW_BODY(func_8008515C) {
  HW_BEGIN(func_8008515C);
  r[ra] = hw_lw(ctx, r[a0] + 0, ra);
  r[gp] = hw_lw(ctx, r[a0] + 44, gp);
  r[sp] = hw_lw(ctx, r[a0] + 4, sp);
  r[fp] = hw_lw(ctx, r[a0] + 8, fp);
  r[s0] = hw_lw(ctx, r[a0] + 12, s0);
  r[s1] = hw_lw(ctx, r[a0] + 16, s1);
  r[s2] = hw_lw(ctx, r[a0] + 20, s2);
  r[s3] = hw_lw(ctx, r[a0] + 24, s3);
  r[s4] = hw_lw(ctx, r[a0] + 28, s4);
  r[s5] = hw_lw(ctx, r[a0] + 32, s5);
  r[s6] = hw_lw(ctx, r[a0] + 36, s6);
  r[s7] = hw_lw(ctx, r[a0] + 40, s7);
  r[v0] = r[a1];
  hw_cycles(ctx, 3);  // est: the result, the jump and its delay slot
  HW_LONGJMP_TO(r[ra]);
  HW_END();
}

HW_PART_END(game_library_nonlocal_jump)
