// The screen-effect module's state and its setters: the screen set-up (which
// uploads the 16x16 pixel block the blended copy samples), the copy mode and
// copy parameter setters, the colour-fade start, its query and its per-frame
// step.
//
// Timing basis: the routines' lengths (their guest address ranges) and step
// shapes; loads timed by their helpers, every other instruction charged per
// stretch as estimated from the steps, erring low.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_screen_effects_screen_effect_state)

namespace {
constexpr uint32_t kFullLevel = 4096;

// The set-up's frame: the block's 256 halfwords, its rectangle, the saved ra.
constexpr uint32_t kBlockAt = 16;
constexpr uint32_t kRectAt = 528;
constexpr hw::Frame kSetupFrame{544, {{ra, 536}}};
constexpr hw::Frame kModeFrame{40, {{ra, 32}}};

// One 16-bit counter loop over the block's halfwords [from, to): the guest's
// shift, add, store, increment, mask, compare, branch and delay slot per pass.
void fill_block(CPUState* ctx, uint32_t from, uint32_t to, uint32_t value) {
  uint32_t* const r = ctx->gpr;
  r[v1] = from;
  hw_cycles(ctx, 1);  // est: the counter's start
  while (true) {
    r[v0] = r[sp] + kBlockAt + (r[v1] << 1);
    hw_sh(ctx, r[v0], value);
    r[v1] = (r[v1] + 1u) & 0xFFFFu;
    hw_cycles(ctx, 8);  // est: the shift, add, store, increment, mask, compare, branch and its slot
    if (r[v1] >= to) break;
    HW_LOOP_SAFE_POINT();
  }
}
}  // namespace

// Fade start: a falling fade (negative step) starts at full strength, any
// other at 0. Blue and grey come from the low halves of the stack words.
HW_GAME(8001B19C, kColourFadeRunning, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001B19C) {
  HW_BEGIN(func_8001B19C);
  r[t0] = hw_lhu(ctx, r[sp] + 16, t0);
  r[t1] = hw_lhu(ctx, r[sp] + 20, t1);
  hw_sh(ctx, kColourFadeStep, r[a1]);
  hw_sh(ctx, kColourFadeEntry, r[a0]);
  r[v1] = r[a1] << 16;
  r[v0] = static_cast<int32_t>(r[v1]) < 0 ? kFullLevel : 0u;
  hw_cycles(ctx, 7);  // est: two stores, the shift, the test, its delay slot, the level's two choices
  hw_sh(ctx, kColourFadeLevel, r[v0]);
  hw_sh(ctx, kColourFadeRed, r[a2]);
  hw_sh(ctx, kColourFadeGreen, r[a3]);
  hw_sh(ctx, kColourFadeBlue, r[t0]);
  hw_sh(ctx, kColourFadeGrey, r[t1]);
  hw_cycles(ctx, 6);  // est: five stores, the return (a store in its delay slot)
  HW_RETURN();
  HW_END();
}

// Fade query: 1 while the fade runs. A rising fade runs below full strength;
// a falling one is answered by the next routine.
HW_GAME(8001B1E0, kFallingFadeRunning, HW_LEAF)
HW_BODY(func_8001B1E0) {
  HW_BEGIN(func_8001B1E0);
  r[v0] = hw_lh(ctx, kColourFadeStep, v0);
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (static_cast<int32_t>(r[v0]) < 0) HW_EXIT_TO(kFallingFadeRunning);
  r[v0] = hw_lh(ctx, kColourFadeLevel, v0);
  r[v0] = static_cast<int32_t>(r[v0]) < static_cast<int32_t>(kFullLevel) ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the compare, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The falling fade's answer: 1 while the level is above 0.
HW_GAME(8001B1FC, kSetScreenCopyMode, HW_LEAF | HW_PIECE)
HW_BODY(func_8001B1FC) {
  HW_BEGIN(func_8001B1FC);
  r[v0] = hw_lh(ctx, kColourFadeLevel, v0);
  r[v0] = static_cast<int32_t>(r[v0]) > 0 ? 1u : 0u;
  hw_cycles(ctx, 2);  // est: the return and the compare in its delay slot
  HW_RETURN();
  HW_END();
}

// Copy mode setter: also puts back the default copy parameters (default
// entry, the whole 320x240 screen, untinted).
HW_GAME(8001B208, kSetScreenCopyParameters, HW_NO_RESULT, hw_call(kSetScreenCopyParameters))
HW_BODY(func_8001B208) {
  HW_BEGIN(func_8001B208);
  hw_frame_open(ctx, kModeFrame);
  hw_sh(ctx, kScreenCopyMode, r[a0]);
  r[v0] = 240;
  hw_sw(ctx, r[sp] + 16, r[v0]);
  r[v0] = 128;
  hw_sw(ctx, r[sp] + 20, r[v0]);
  hw_sw(ctx, r[sp] + 24, r[v0]);
  hw_sw(ctx, r[sp] + 28, r[v0]);
  r[a0] = 0;
  r[a1] = 0;
  r[a2] = 0;
  r[a3] = 320;
  hw_cycles(ctx, 12);  // est: five stores, two constants, four arguments, the call (its delay slot holds one)
  HW_CALL(0, kSetScreenCopyParameters);
  hw_frame_close(ctx, kModeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Copy parameter setter: stores what it is given, unchecked.
HW_GAME(8001B250, kSetUpScreenEffects, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001B250) {
  HW_BEGIN(func_8001B250);
  r[t0] = hw_lw(ctx, r[sp] + 16, t0);
  r[t1] = hw_lw(ctx, r[sp] + 20, t1);
  r[t2] = hw_lw(ctx, r[sp] + 24, t2);
  r[t3] = hw_lw(ctx, r[sp] + 28, t3);
  hw_sw(ctx, kScreenCopyEntry, r[a0]);
  hw_sh(ctx, kScreenCopyX, r[a1]);
  hw_sh(ctx, kScreenCopyY, r[a2]);
  hw_sh(ctx, kScreenCopyWidth, r[a3]);
  hw_sh(ctx, kScreenCopyHeight, r[t0]);
  hw_sb(ctx, kScreenCopyRed, r[t1]);
  hw_sb(ctx, kScreenCopyGreen, r[t2]);
  hw_sb(ctx, kScreenCopyBlue, r[t3]);
  hw_cycles(ctx, 10);  // est: eight stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Screen set-up, first part: the block's place, then its first 224 pixels
// cleared; the rest runs in the set-up's second part with the frame in place
// and x, y in a3, t0.
HW_GAME(8001B288, kSetUpScreenEffectsRest, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001B288) {
  HW_BEGIN(func_8001B288);
  hw_frame_open(ctx, kSetupFrame);
  r[a3] = r[a0];
  r[t0] = r[a1];
  hw_sh(ctx, kEffectBlockX, r[a0]);
  hw_sh(ctx, kEffectBlockY, r[a1]);
  hw_cycles(ctx, 4);  // est: two stores, two moves
  fill_block(ctx, 0, 224, 0);
  HW_EXIT_TO(kSetUpScreenEffectsRest);
  HW_END();
}

// Screen set-up, second part: row 14 white but its first pixel, row 15 the
// blended copy's colour table; the upload is waited for before the frame that
// holds the pixels is released. Copy mode 0 with its default parameters and
// the fade off; the fade's step, level and colours stay.
HW_GAME(8001B2CC, kBlendedScreenCopy, HW_NO_RESULT | HW_PIECE, hw_call(kLoadImage).with_args(2),
        hw_call(kDrawSync).with_args(1), hw_call(kSetScreenCopyMode).with_args(1))
HW_BODY(func_8001B2CC) {
  HW_BEGIN(func_8001B2CC);
  fill_block(ctx, 224, 240, 0xFFFFu);
  hw_sh(ctx, r[sp] + kBlockAt + 2 * 224, 0);
  hw_cycles(ctx, 2);  // est: the store and the constant
  fill_block(ctx, 240, 256, 0x8000u);
  hw_sh(ctx, r[sp] + kRectAt + 0, r[a3]);
  hw_sh(ctx, r[sp] + kRectAt + 2, r[t0]);
  r[v0] = 16;
  hw_sh(ctx, r[sp] + kRectAt + 4, r[v0]);
  hw_sh(ctx, r[sp] + kRectAt + 6, r[v0]);
  r[a0] = r[sp] + kRectAt;
  r[a1] = r[sp] + kBlockAt;
  hw_cycles(ctx, 9);  // est: four stores, the constant, two arguments, the call and its delay slot
  HW_CALL(0, kLoadImage);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
  HW_CALL(1, kDrawSync);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
  HW_CALL(2, kSetScreenCopyMode);
  hw_sh(ctx, kColourFadeEntry, 0);
  hw_frame_close(ctx, kSetupFrame);
  hw_cycles(ctx, 2);  // est: the store, the return
  HW_RETURN();
  HW_END();
}

// Fade step, once per frame: level += step (16 bits). A rising fade is held
// at full strength by the rising tail; a falling one that has gone below 0 is
// switched off here. A level landing exactly on 0 stays on for that frame.
HW_GAME(8001B72C, kStepColourFadeReturn, HW_LEAF | HW_NO_RESULT | HW_FALLS_INTO_NEXT)
HW_BODY(func_8001B72C) {
  HW_BEGIN(func_8001B72C);
  r[v1] = hw_lhu(ctx, kColourFadeLevel, v1);
  r[a0] = hw_lhu(ctx, kColourFadeStep, a0);
  r[v1] = r[v1] + r[a0];
  hw_sh(ctx, kColourFadeLevel, r[v1]);
  r[v0] = r[v1] << 16;
  r[a0] = r[a0] << 16;
  hw_cycles(ctx, 6);  // est: the addition, the store, two shifts, the sign test and its delay slot
  if (static_cast<int32_t>(r[a0]) >= 0) HW_EXIT_TO(kStepRisingColourFade);
  hw_cycles(ctx, 2);  // est: the level's sign test and its delay slot
  if (static_cast<int32_t>(r[v0]) >= 0) HW_EXIT_TO(kStepColourFadeDone);
  hw_sh(ctx, kColourFadeLevel, 0);
  hw_sh(ctx, kColourFadeEntry, 0);
  hw_cycles(ctx, 2);  // est: the two stores
  HW_FALL_INTO(kStepColourFadeReturn);
  HW_END();
}

HW_GAME(8001B75C, kStepRisingColourFade, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(func_8001B75C) {
  HW_BEGIN(func_8001B75C);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The rising tail: v0 holds the new level in its upper half.
HW_GAME(8001B764, kStepColourFadeDone, HW_LEAF | HW_NO_RESULT | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(func_8001B764) {
  HW_BEGIN(func_8001B764);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 16);
  r[v0] = static_cast<int32_t>(r[v0]) < static_cast<int32_t>(kFullLevel + 1) ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: the shift, the compare, the branch and its delay slot
  if (r[v0] != 0) HW_EXIT_TO(kStepColourFadeReturn);
  hw_sh(ctx, kColourFadeLevel, kFullLevel);
  hw_cycles(ctx, 1);  // est: the store
  HW_FALL_INTO(kStepColourFadeDone);
  HW_END();
}

HW_GAME(8001B778, kDrawScreenEffects, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(func_8001B778) {
  HW_BEGIN(func_8001B778);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_screen_effects_screen_effect_state)
