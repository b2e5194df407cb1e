// The grey-level fade: one grey level moved by a fixed step per call and
// drawn as a full-screen rectangle with the set-up's drawing flags; a fade in
// falls from 255 to 0, a fade out rises from 0 to 255, and both switch the
// display flag. Its record's place is the word at gp+60, which only the
// executable's data sets.
//
// The two mode steps jump, without a call, into the pieces of their phases,
// which return to the step's caller; each piece is its own routine here as in
// the guest.
//
// Timing basis: the documented steps (no listing); each routine is charged
// the instructions a compiler makes of them, loads timed by their helpers,
// erring low.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_presentation_grey_fade)

namespace {
// The record's fields.
constexpr uint32_t kMode = 0, kPhase = 2, kStep = 4, kLevel = 6, kDepth = 8, kFlags = 12, kContext = 16;
constexpr uint32_t kFadeIn = 1, kFadeOut = 2;
}  // namespace

// Set-up, in the documented store order; the level is left for the first step.
HW_GAME(8001A79C, 0x8001A7C0u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001A79C) {
  HW_BEGIN(func_8001A79C);
  r[v0] = hw_lw(ctx, kGreyFadeRecordPtr, v0);
  r[v1] = hw_lw(ctx, r[sp] + 16, v1);
  hw_sh(ctx, r[v0] + kMode, r[a0]);
  hw_sh(ctx, r[v0] + kPhase, 0);
  hw_sh(ctx, r[v0] + kStep, r[a1]);
  hw_sw(ctx, r[v0] + kContext, r[a2]);
  hw_sh(ctx, r[v0] + kDepth, r[a3]);
  hw_sw(ctx, r[v0] + kFlags, r[v1]);
  hw_cycles(ctx, 8);  // est: six stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Fade in, phase 0 here: dark, full grey; the later phases in their pieces.
HW_GAME(8001A7C0, 0x8001A804u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001A7C0) {
  HW_BEGIN(func_8001A7C0);
  r[a0] = hw_lw(ctx, kGreyFadeRecordPtr, a0);
  r[v0] = hw_lhu(ctx, r[a0] + kPhase, v0);
  hw_cycles(ctx, 3);  // est: the test and its delay slot
  if (r[v0] == 1) {
    hw_cycles(ctx, 2);  // est: the jump and its delay slot
    HW_EXIT_TO(kGreyFadeInShown);
  }
  hw_cycles(ctx, 2);  // est: the second test and its delay slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the jump and its delay slot
    HW_EXIT_TO(kGreyFadeInFall);
  }
  hw_sh(ctx, kDisplayFlag, 0);
  hw_sh(ctx, r[a0] + kPhase, 1);
  hw_sh(ctx, r[a0] + kLevel, 255);
  hw_cycles(ctx, 6);  // est: the address half, the constants, three stores, the return
  HW_RETURN();
  HW_END();
}

// Fade in, phase 1: the picture may be seen from now on.
HW_GAME(8001A804, 0x8001A814u, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(func_8001A804) {
  HW_BEGIN(func_8001A804);
  hw_sh(ctx, kDisplayFlag, 1);
  hw_sh(ctx, r[a0] + kPhase, 2);
  hw_cycles(ctx, 4);  // est: the constants, two stores, the return
  HW_RETURN();
  HW_END();
}

// Fade in, phase 2 and above: the level falls; the fade is off at 0 or below
// (as signed 16 bits).
HW_GAME(8001A814, 0x8001A848u, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(func_8001A814) {
  HW_BEGIN(func_8001A814);
  r[v0] = hw_lhu(ctx, r[a0] + kLevel, v0);
  r[v1] = hw_lhu(ctx, r[a0] + kStep, v1);
  r[v0] = (r[v0] - r[v1]) & 0xFFFFu;
  hw_sh(ctx, r[a0] + kLevel, r[v0]);
  hw_cycles(ctx, 5);  // est: the difference, the store, the sign extension, the test
  if (static_cast<int32_t>(hw_sext16(r[v0])) <= 0) {
    hw_sh(ctx, r[a0] + kMode, 0);
    hw_sh(ctx, r[a0] + kPhase, 0);
    hw_sh(ctx, r[a0] + kLevel, 0);
    hw_cycles(ctx, 3);  // est: three stores
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Fade out: by phase into its pieces; phase 2 and above do nothing.
HW_GAME(8001A848, 0x8001A868u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001A848) {
  HW_BEGIN(func_8001A848);
  r[a0] = hw_lw(ctx, kGreyFadeRecordPtr, a0);
  r[v0] = hw_lhu(ctx, r[a0] + kPhase, v0);
  hw_cycles(ctx, 3);  // est: the test and its delay slot
  if (r[v0] == 0) {
    hw_cycles(ctx, 1);  // est: the branch's delay slot
    HW_EXIT_TO(kGreyFadeOutBegin);
  }
  hw_cycles(ctx, 2);  // est: the second compare and its delay slot
  if (r[v0] == 1) {
    hw_cycles(ctx, 1);  // est: the branch's delay slot
    HW_EXIT_TO(kGreyFadeOutRise);
  }
  hw_cycles(ctx, 1);  // est: the jump to the exit
  HW_EXIT_TO(kGreyFadeOutExit);
  HW_END();
}

// The fade-out step's exit: a bare return.
HW_GAME(8001A868, 0x8001A870u, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(func_8001A868) {
  HW_BEGIN(func_8001A868);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Fade out, phase 0: start from clear.
HW_GAME(8001A870, 0x8001A880u, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(func_8001A870) {
  HW_BEGIN(func_8001A870);
  hw_sh(ctx, r[a0] + kPhase, 1);
  hw_sh(ctx, r[a0] + kLevel, 0);
  hw_cycles(ctx, 3);  // est: the constant, two stores and the return
  HW_RETURN();
  HW_END();
}

// Fade out, phase 1: the level rises; at 255 or more (as signed 16 bits) the
// fade is off and the screen goes dark through the display flag, so level
// 255 itself is never drawn.
HW_GAME(8001A880, 0x8001A8C4u, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(func_8001A880) {
  HW_BEGIN(func_8001A880);
  r[v0] = hw_lhu(ctx, r[a0] + kLevel, v0);
  r[v1] = hw_lhu(ctx, r[a0] + kStep, v1);
  r[v0] = (r[v0] + r[v1]) & 0xFFFFu;
  hw_sh(ctx, r[a0] + kLevel, r[v0]);
  hw_cycles(ctx, 5);  // est: the sum, the store, the sign extension, the compare and the branch
  if (static_cast<int32_t>(hw_sext16(r[v0])) < 255) {
    hw_cycles(ctx, 1);  // est: the branch's delay slot
    HW_EXIT_TO(kGreyFadeOutExit);
  }
  hw_sh(ctx, kDisplayFlag, 0);
  hw_sh(ctx, r[a0] + kLevel, 255);
  hw_sh(ctx, r[a0] + kMode, 0);
  hw_sh(ctx, r[a0] + kPhase, 0);
  hw_cycles(ctx, 7);  // est: the constant, the address half, four stores, the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kStepFrame{24, {{ra, 16}}};

// The step, entered at the word before its compiled code (that word loads the
// record's address): by mode; returns the mode read after the step.
HW_GAME_ENTERED_AT(8001A8C8, kStepGreyFade, 0x8001A938u, HW_NO_FLAGS, hw_call(kGreyFadeInStep).with_args(0),
                   hw_call(kGreyFadeOutStep).with_args(0))
HW_BODY(func_8001A8C8) {
  HW_BEGIN(func_8001A8C8);
  r[v0] = hw_lw(ctx, kGreyFadeRecordPtr, v0);
  hw_frame_open(ctx, kStepFrame);
  r[v1] = hw_lhu(ctx, r[v0] + kMode, v1);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v1] == kFadeIn) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kGreyFadeInStep);
  } else if (r[v1] == kFadeOut) {
    hw_cycles(ctx, 3);  // est: the second compare, the call and its delay slot
    HW_CALL(1, kGreyFadeOutStep);
  } else {
    hw_sh(ctx, r[v0] + kLevel, 0);
    hw_sh(ctx, r[v0] + kPhase, 0);
    hw_sh(ctx, r[v0] + kMode, 0);
    hw_cycles(ctx, 4);  // est: the second compare, three stores
  }
  r[v0] = hw_lw(ctx, kGreyFadeRecordPtr, v0);
  r[v0] = hw_lhu(ctx, r[v0] + kMode, v0);
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8001A938, 0x8001A950u, HW_LEAF)
HW_BODY(func_8001A938) {
  HW_BEGIN(func_8001A938);
  r[v0] = hw_lw(ctx, kGreyFadeRecordPtr, v0);
  r[v0] = hw_lhu(ctx, r[v0] + kMode, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kDrawFrame{40, {{ra, 36}}};

// Draw: a grey TILE over the screen, linked at the record's depth in the
// current frame buffer of the record's display context; nothing while off.
HW_GAME(8001A950, 0x8001A9CCu, HW_NO_RESULT, hw_call(kDrawTile))
HW_BODY(func_8001A950) {
  HW_BEGIN(func_8001A950);
  hw_frame_open(ctx, kDrawFrame);
  r[v0] = hw_lhu(ctx, r[a1] + kMode, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = hw_lw(ctx, r[a1] + kContext, v0);
    r[v0] = hw_lw(ctx, r[v0] + 40, v0);
    r[v0] = hw_lw(ctx, r[v0] + 4, v0);
    r[v1] = hw_lhu(ctx, r[a1] + kDepth, v1);
    r[a0] = r[v0] + (r[v1] << 2);
    r[v1] = hw_lbu(ctx, r[a1] + kLevel, v1);
    r[t0] = hw_lhu(ctx, r[a1] + kFlags, t0);
    hw_sw(ctx, r[sp] + 16, 240);
    hw_sw(ctx, r[sp] + 20, r[v1]);
    hw_sw(ctx, r[sp] + 24, r[v1]);
    hw_sw(ctx, r[sp] + 28, r[v1]);
    hw_sw(ctx, r[sp] + 32, r[t0]);
    r[a1] = 0;
    r[a2] = 0;
    r[a3] = 320;
    hw_cycles(ctx, 13);  // est: the shift, the sum, the constants, five stores, three arguments, the call and its slot
    HW_CALL(0, kDrawTile);
  }
  hw_frame_close(ctx, kDrawFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_presentation_grey_fade)
