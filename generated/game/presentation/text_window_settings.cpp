// The text windows' small setters and queries: single fields of one window,
// addressed by the low 16 bits of its number (never checked against the
// window count).
//
// Timing basis: the documented steps (no listing); each leaf is charged the
// instructions a compiler makes of it, loads timed by their helpers.
#include "generated/game/presentation/text_window_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_presentation_text_window_settings)

namespace {
using namespace text_window;
}  // namespace

// Free: no longer stepped or drawn.
HW_GAME(80018D74, 0x80018D9Cu, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80018D74) {
  HW_BEGIN(func_80018D74);
  hw_sb(ctx, window_address(ctx, r[a0]) + kState, kFree);
  hw_cycles(ctx, 3);  // est: the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Idle.
HW_GAME(80018D9C, 0x80018DC8u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80018D9C) {
  HW_BEGIN(func_80018D9C);
  hw_sb(ctx, window_address(ctx, r[a0]) + kState, kIdle);
  hw_cycles(ctx, 4);  // est: the constant, the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Text origin, x first.
HW_GAME(80018FEC, 0x80019018u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80018FEC) {
  HW_BEGIN(func_80018FEC);
  r[v0] = window_address(ctx, r[a0]);
  hw_sh(ctx, r[v0] + kX, r[a1]);
  hw_sh(ctx, r[v0] + kY, r[a2]);
  hw_cycles(ctx, 4);  // est: two stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Typing period (0 stands for 16 where it is used).
HW_GAME(80019018, 0x80019040u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80019018) {
  HW_BEGIN(func_80019018);
  hw_sh(ctx, window_address(ctx, r[a0]) + kPeriod, r[a1]);
  hw_cycles(ctx, 3);  // est: the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// All attribute bits at once.
HW_GAME(80019040, 0x80019068u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80019040) {
  HW_BEGIN(func_80019040);
  hw_sh(ctx, window_address(ctx, r[a0]) + kAttributes, r[a1]);
  hw_cycles(ctx, 3);  // est: the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Drawing-layer record and ordering-table entry.
HW_GAME(80019068, 0x80019094u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80019068) {
  HW_BEGIN(func_80019068);
  r[v0] = window_address(ctx, r[a0]);
  hw_sw(ctx, r[v0] + kLayer, r[a1]);
  hw_sb(ctx, r[v0] + kOtIndex, r[a2]);
  hw_cycles(ctx, 4);  // est: two stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Centring x base.
HW_GAME(80019094, 0x800190BCu, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80019094) {
  HW_BEGIN(func_80019094);
  hw_sh(ctx, window_address(ctx, r[a0]) + kCentreBase, r[a1]);
  hw_cycles(ctx, 3);  // est: the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Glyph fades: the step, then bits 9 and 10 replaced by the first argument,
// which is OR-ed in whole.
HW_GAME(800190BC, 0x800190F4u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_800190BC) {
  HW_BEGIN(func_800190BC);
  r[v0] = window_address(ctx, r[a0]);
  hw_sh(ctx, r[v0] + kFadeStep, r[a2]);
  r[v1] = hw_lhu(ctx, r[v0] + kAttributes, v1);
  r[v1] = (r[v1] & 0xF9FFu) | r[a1];
  hw_sh(ctx, r[v0] + kAttributes, r[v1]);
  hw_cycles(ctx, 6);  // est: two stores, the mask, the OR, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// State byte, zero-extended.
HW_GAME(800190F4, 0x80019120u, HW_LEAF)
HW_BODY(func_800190F4) {
  HW_BEGIN(func_800190F4);
  r[v0] = hw_lbu(ctx, window_address(ctx, r[a0]) + kState, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// State for callers that tell an idle window still showing text (2) from an
// empty one; any other state through the tail.
HW_GAME(80019120, 0x80019168u, HW_LEAF)
HW_BODY(func_80019120) {
  HW_BEGIN(func_80019120);
  r[v0] = r[a0] & 0xFFFFu;
  r[v1] = window_address(ctx, r[a0]);
  r[t0] = hw_lbu(ctx, r[v1] + kState, t0);
  hw_cycles(ctx, 3);  // est: the mask, the compare and its delay slot
  if (r[t0] == kIdle) {
    r[t1] = hw_lh(ctx, r[v1] + kLineY, t1);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[t1] != 0) {
      r[v0] = 2;
      hw_cycles(ctx, 2);  // est: the return and its delay slot
      HW_RETURN();
    }
  }
  hw_cycles(ctx, 2);  // est: the branch to the tail and its delay slot
  HW_EXIT_TO(kTextWindowStateTail);
  HW_END();
}

// The tail: the state byte of window v0.
HW_GAME(80019168, 0x80019190u, HW_LEAF)
HW_BODY(func_80019168) {
  HW_BEGIN(func_80019168);
  r[v0] = hw_lbu(ctx, window_address(ctx, r[v0]) + kState, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// An empty routine.
HW_GAME(800193B8, 0x800193C0u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_800193B8) {
  HW_BEGIN(func_800193B8);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Finish now: counted only while the window types or scrolls; the next step
// types the rest of the page at once.
HW_GAME(80019438, 0x80019488u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80019438) {
  HW_BEGIN(func_80019438);
  r[v1] = window_address(ctx, r[a0]);
  r[v0] = hw_lbu(ctx, r[v1] + kState, v0);
  hw_cycles(ctx, 4);  // est: two compares and their branches
  if (r[v0] == kTyping || r[v0] == kScrolling) {
    r[v0] = hw_lbu(ctx, r[v1] + kFinishNow, v0);
    hw_sb(ctx, r[v1] + kFinishNow, r[v0] + 1u);
    hw_cycles(ctx, 2);  // est: the increment and the store
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Blinking: frames shown and hidden per period.
HW_GAME(80019488, 0x800194B4u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80019488) {
  HW_BEGIN(func_80019488);
  r[v0] = window_address(ctx, r[a0]);
  hw_sb(ctx, r[v0] + kBlinkShown, r[a1]);
  hw_sb(ctx, r[v0] + kBlinkHidden, r[a2]);
  hw_cycles(ctx, 4);  // est: two stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_presentation_text_window_settings)
