// The screen-effect module's state and its setters: the screen set-up (which
// uploads the 16x16 pixel block the blended copy samples), the copy mode and
// copy parameter setters, the colour-fade start, its query and its per-frame
// step.
//
// Timing basis: the routines' lengths (their guest address ranges) and step
// shapes; loads timed by their helpers, every other instruction charged per
// stretch as estimated from the steps, erring low.
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_screen_effects_screen_effect_state)

namespace {
constexpr uint32_t kCopyMode = 0x800A67A0u;    // s16: 1 blended, 2 opaque, else no copy
constexpr uint32_t kBlockX = 0x800A67A2u;      // s16: VRAM place of the pixel block
constexpr uint32_t kBlockY = 0x800A67A4u;
constexpr uint32_t kCopyX = 0x800A67A6u;       // s16 x, y, width, height of the copy rectangle
constexpr uint32_t kCopyY = 0x800A67A8u;
constexpr uint32_t kCopyW = 0x800A67AAu;
constexpr uint32_t kCopyH = 0x800A67ACu;
constexpr uint32_t kTintR = 0x800A67AEu;       // bytes red, green, blue (128 = unchanged)
constexpr uint32_t kTintG = 0x800A67AFu;
constexpr uint32_t kTintB = 0x800A67B0u;
constexpr uint32_t kCopyEntry = 0x800A67B4u;   // word: ordering-table word, 0 = the mode's default
constexpr uint32_t kFadeEntry = 0x800A67B8u;   // s16: ordering-table entry index, 0 = fade off
constexpr uint32_t kFadeStep = 0x800A67BAu;    // s16: added to the level each frame
constexpr uint32_t kFadeLevel = 0x800A67BCu;   // s16: 0 to 4096
constexpr uint32_t kFadeRed = 0x800A67BEu;     // s16 additive colour and subtractive grey at full strength
constexpr uint32_t kFadeGreen = 0x800A67C0u;
constexpr uint32_t kFadeBlue = 0x800A67C2u;
constexpr uint32_t kFadeGrey = 0x800A67C4u;

constexpr uint32_t kFullLevel = 4096;

constexpr uint32_t kSetupTail = 0x8001B2CCu;
constexpr uint32_t kModeSetter = 0x8001B208u;
constexpr uint32_t kParamSetter = 0x8001B250u;
constexpr uint32_t kQueryFalling = 0x8001B1FCu;
constexpr uint32_t kStepReturn = 0x8001B75Cu;
constexpr uint32_t kStepRising = 0x8001B764u;
constexpr uint32_t kStepDone = 0x8001B778u;
constexpr uint32_t kLoadImage = 0x8007B7B8u;
constexpr uint32_t kDrawSync = 0x8007B50Cu;

// The set-up's frame: the block's 256 halfwords, its rectangle, the saved ra.
constexpr uint32_t kSetupFrame = 544;
constexpr uint32_t kBlockAt = 16;
constexpr uint32_t kRectAt = 528;
constexpr uint32_t kSetupRa = 536;

int32_t s16(uint32_t v) { return static_cast<int16_t>(v); }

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
    hw_cycles(ctx, 8);
    if (r[v1] >= to) break;
    HW_LOOP_SAFE_POINT();
  }
}
}  // namespace

// Fade start: a falling fade (negative step) starts at full strength, any
// other at 0. Blue and grey come from the low halves of the stack words.
HW_GAME(8001B19C, 0x8001B1E0u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001B19C) {
  HW_BEGIN(func_8001B19C);
  r[t0] = hw_lhu(ctx, r[sp] + 16, t0);
  r[t1] = hw_lhu(ctx, r[sp] + 20, t1);
  hw_sh(ctx, kFadeStep, r[a1]);
  hw_sh(ctx, kFadeEntry, r[a0]);
  r[v1] = r[a1] << 16;
  r[v0] = s16(r[a1]) < 0 ? kFullLevel : 0u;
  hw_cycles(ctx, 7);  // est: two stores, the shift, the test, its delay slot, the level's two choices
  hw_sh(ctx, kFadeLevel, r[v0]);
  hw_sh(ctx, kFadeRed, r[a2]);
  hw_sh(ctx, kFadeGreen, r[a3]);
  hw_sh(ctx, kFadeBlue, r[t0]);
  hw_sh(ctx, kFadeGrey, r[t1]);
  hw_cycles(ctx, 6);  // est: five stores, the return (a store in its delay slot)
  HW_RETURN();
  HW_END();
}

// Fade query: 1 while the fade runs. A rising fade runs below full strength;
// a falling one is answered by the next routine.
HW_GAME(8001B1E0, 0x8001B1FCu, HW_LEAF)
HW_BODY(func_8001B1E0) {
  HW_BEGIN(func_8001B1E0);
  r[v0] = hw_lh(ctx, kFadeStep, v0);
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (s16(r[v0]) < 0) HW_EXIT_TO(kQueryFalling);
  r[v0] = hw_lh(ctx, kFadeLevel, v0);
  r[v0] = s16(r[v0]) < static_cast<int32_t>(kFullLevel) ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the compare, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The falling fade's answer: 1 while the level is above 0.
HW_GAME(8001B1FC, 0x8001B208u, HW_LEAF)
HW_BODY(func_8001B1FC) {
  HW_BEGIN(func_8001B1FC);
  r[v0] = hw_lh(ctx, kFadeLevel, v0);
  r[v0] = s16(r[v0]) > 0 ? 1u : 0u;
  hw_cycles(ctx, 2);  // est: the return and the compare in its delay slot
  HW_RETURN();
  HW_END();
}

// Copy mode setter: also puts back the default copy parameters (default
// entry, the whole 320x240 screen, untinted).
HW_GAME(8001B208, 0x8001B250u, HW_NO_RESULT, hw_call(kParamSetter))
HW_BODY(func_8001B208) {
  HW_BEGIN(func_8001B208);
  r[sp] -= 40;
  hw_sw(ctx, r[sp] + 32, r[ra]);
  hw_sh(ctx, kCopyMode, r[a0]);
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
  hw_cycles(ctx, 14);  // est: the frame, six stores, two constants, four arguments, the call (its delay slot holds one)
  HW_CALL(0, kParamSetter);
  r[ra] = hw_lw(ctx, r[sp] + 32, ra);
  r[sp] += 40;
  hw_cycles(ctx, 2);  // est: the return and the frame's release in its delay slot
  HW_RETURN();
  HW_END();
}

// Copy parameter setter: stores what it is given, unchecked.
HW_GAME(8001B250, 0x8001B288u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001B250) {
  HW_BEGIN(func_8001B250);
  r[t0] = hw_lw(ctx, r[sp] + 16, t0);
  r[t1] = hw_lw(ctx, r[sp] + 20, t1);
  r[t2] = hw_lw(ctx, r[sp] + 24, t2);
  r[t3] = hw_lw(ctx, r[sp] + 28, t3);
  hw_sw(ctx, kCopyEntry, r[a0]);
  hw_sh(ctx, kCopyX, r[a1]);
  hw_sh(ctx, kCopyY, r[a2]);
  hw_sh(ctx, kCopyW, r[a3]);
  hw_sh(ctx, kCopyH, r[t0]);
  hw_sb(ctx, kTintR, r[t1]);
  hw_sb(ctx, kTintG, r[t2]);
  hw_sb(ctx, kTintB, r[t3]);
  hw_cycles(ctx, 10);  // est: eight stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Screen set-up, first part: the block's place, then its first 224 pixels
// cleared; the rest runs in the set-up's second part with the frame in place
// and x, y in a3, t0.
HW_GAME(8001B288, kSetupTail, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001B288) {
  HW_BEGIN(func_8001B288);
  r[sp] -= kSetupFrame;
  hw_sw(ctx, r[sp] + kSetupRa, r[ra]);
  r[a3] = r[a0];
  r[t0] = r[a1];
  hw_sh(ctx, kBlockX, r[a0]);
  hw_sh(ctx, kBlockY, r[a1]);
  hw_cycles(ctx, 6);  // est: the frame, three stores, two moves
  fill_block(ctx, 0, 224, 0);
  HW_EXIT_TO(kSetupTail);
  HW_END();
}

// Screen set-up, second part: row 14 white but its first pixel, row 15 the
// blended copy's colour table; the upload is waited for before the frame that
// holds the pixels is released. Copy mode 0 with its default parameters and
// the fade off; the fade's step, level and colours stay.
HW_GAME(8001B2CC, 0x8001B370u, HW_NO_RESULT, hw_call(kLoadImage).with_args(2), hw_call(kDrawSync).with_args(1),
        hw_call(kModeSetter).with_args(1))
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
  hw_cycles(ctx, 2);
  HW_CALL(2, kModeSetter);
  hw_sh(ctx, kFadeEntry, 0);
  r[ra] = hw_lw(ctx, r[sp] + kSetupRa, ra);
  r[sp] += kSetupFrame;
  hw_cycles(ctx, 3);  // est: the store, the return and the frame's release in its delay slot
  HW_RETURN();
  HW_END();
}

// Fade step, once per frame: level += step (16 bits). A rising fade is held
// at full strength by the rising tail; a falling one that has gone below 0 is
// switched off here. A level landing exactly on 0 stays on for that frame.
HW_GAME(8001B72C, kStepReturn, HW_LEAF | HW_NO_RESULT | HW_FALLS_INTO_NEXT)
HW_BODY(func_8001B72C) {
  HW_BEGIN(func_8001B72C);
  r[v1] = hw_lhu(ctx, kFadeLevel, v1);
  r[a0] = hw_lhu(ctx, kFadeStep, a0);
  r[v1] = r[v1] + r[a0];
  hw_sh(ctx, kFadeLevel, r[v1]);
  r[v0] = r[v1] << 16;
  r[a0] = r[a0] << 16;
  hw_cycles(ctx, 6);  // est: the addition, the store, two shifts, the sign test and its delay slot
  if (static_cast<int32_t>(r[a0]) >= 0) HW_EXIT_TO(kStepRising);
  hw_cycles(ctx, 2);  // est: the level's sign test and its delay slot
  if (static_cast<int32_t>(r[v0]) >= 0) HW_EXIT_TO(kStepDone);
  hw_sh(ctx, kFadeLevel, 0);
  hw_sh(ctx, kFadeEntry, 0);
  hw_cycles(ctx, 2);  // est: the two stores
  HW_FALL_INTO(kStepReturn);
  HW_END();
}

HW_GAME(8001B75C, kStepRising, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001B75C) {
  HW_BEGIN(func_8001B75C);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The rising tail: v0 holds the new level in its upper half.
HW_GAME(8001B764, kStepDone, HW_LEAF | HW_NO_RESULT | HW_FALLS_INTO_NEXT)
HW_BODY(func_8001B764) {
  HW_BEGIN(func_8001B764);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 16);
  r[v0] = static_cast<int32_t>(r[v0]) < static_cast<int32_t>(kFullLevel + 1) ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: the shift, the compare, the branch and its delay slot
  if (r[v0] != 0) HW_EXIT_TO(kStepReturn);
  hw_sh(ctx, kFadeLevel, kFullLevel);
  hw_cycles(ctx, 1);  // est: the store
  HW_FALL_INTO(kStepDone);
  HW_END();
}

HW_GAME(8001B778, 0x8001B780u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001B778) {
  HW_BEGIN(func_8001B778);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_screen_effects_screen_effect_state)
