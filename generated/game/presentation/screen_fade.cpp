// The screen fade: one full-screen colour moving between clear and solid,
// drawn as a subtractive (black) or additive (white) semi-transparent
// rectangle, with the display flag following it. Reset, start, the per-frame
// step and draw, the two style routines and the getters.
//
// Timing basis: the documented steps (no listing); each routine is charged
// the instructions a compiler makes of them, loads timed by their helpers,
// erring low.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_presentation_screen_fade)

namespace {
// The record's fields.
constexpr uint32_t kDepth = 0, kActive = 2, kDraw = 4, kDirection = 6, kStyle = 8, kEndPhase = 10, kDisplay = 14,
                   kStartColour = 16, kEndColour = 20, kColour = 24, kProgress = 28, kSpeed = 30;
constexpr uint32_t kFull = 4096;  // progress of the end colour (12 fractional bits)

constexpr uint32_t kSubtractive = 0x2040u, kAdditive = 0x2020u;

// The three colour bytes at `offset` of the record all set to `v`.
void store_colour(CPUState* ctx, uint32_t offset, uint32_t v) {
  hw_sb(ctx, kScreenFadeRecord + offset, v);
  hw_sb(ctx, kScreenFadeRecord + offset + 1, v);
  hw_sb(ctx, kScreenFadeRecord + offset + 2, v);
  hw_cycles(ctx, 3);  // est: three stores
}

// The ordering-table entry of the fade's depth in the current frame buffer.
uint32_t fade_entry(CPUState* ctx) {
  const uint32_t record = hw_lw(ctx, kCurrentBufferRecord, v0);
  const uint32_t base = hw_lw(ctx, record + 4, v0);
  const uint32_t depth = hw_lhu(ctx, kScreenFadeRecord + kDepth, v1);
  hw_cycles(ctx, 3);  // est: the shift, the addition and the address half
  return base + (depth << 2);
}

// The rectangle builder's five stack arguments and its first four registers.
void rectangle_arguments(CPUState* ctx, uint32_t entry, uint32_t bottom, uint32_t flags) {
  uint32_t* const r = ctx->gpr;
  r[hw::regs::a0] = entry;
  r[hw::regs::a1] = 0;
  r[hw::regs::a2] = 0;
  r[hw::regs::a3] = 320;
  hw_sw(ctx, r[hw::regs::sp] + 16, bottom);
  for (uint32_t i = 0; i < 3; i++) {
    const uint32_t c = hw_lbu(ctx, kScreenFadeRecord + kColour + i, v0);
    hw_sw(ctx, r[hw::regs::sp] + 20 + 4 * i, c);
  }
  hw_sw(ctx, r[hw::regs::sp] + 32, flags);
  hw_cycles(ctx, 9);  // est: the arguments and constants, five stores
}
}  // namespace

constexpr hw::Frame kResetFrame{24, {{ra, 16}}};

// Reset: the depth chosen, everything visible off; the display flag through
// its own routine. Direction, style, colours, progress and speed stay.
HW_GAME(8001AD6C, 0x8001ADA0u, HW_NO_RESULT, hw_call(kClearDisplayFlag).with_args(0))
HW_BODY(func_8001AD6C) {
  HW_BEGIN(func_8001AD6C);
  hw_frame_open(ctx, kResetFrame);
  hw_sh(ctx, kScreenFadeRecord + kDepth, r[a0]);
  hw_sh(ctx, kScreenFadeRecord + kActive, 0);
  hw_sh(ctx, kScreenFadeRecord + kDraw, 0);
  hw_sh(ctx, kScreenFadeRecord + kDisplay, 0);
  hw_cycles(ctx, 7);  // est: four stores, the address half, the call and its delay slot
  HW_CALL(0, kClearDisplayFlag);
  hw_frame_close(ctx, kResetFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Start: a fade in goes from white to black colour values (cleared by the
// subtractive style, shown by the additive one), a fade out the other way.
HW_GAME(8001ADA0, 0x8001AE6Cu, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001ADA0) {
  HW_BEGIN(func_8001ADA0);
  r[a0] &= 0xFFFFu;
  r[a1] &= 0xFFFFu;
  r[a2] &= 0xFFFFu;
  hw_sh(ctx, kScreenFadeRecord + kActive, 1);
  hw_sh(ctx, kScreenFadeRecord + kDraw, 1);
  hw_sh(ctx, kScreenFadeRecord + kEndPhase, 0);
  hw_sh(ctx, kScreenFadeRecord + kDirection, r[a0]);
  hw_sh(ctx, kScreenFadeRecord + kStyle, r[a1]);
  hw_sh(ctx, kScreenFadeRecord + kProgress, 0);
  hw_cycles(ctx, 12);  // est: three masks, the constant, the address half, six stores, the test
  if (r[a2] == 0) r[a2] = kFull;
  hw_sh(ctx, kScreenFadeRecord + kSpeed, r[a2]);
  hw_cycles(ctx, 3);  // est: the choice, the store, the test
  if (r[a0] == 0) {
    store_colour(ctx, kStartColour, 255);
    store_colour(ctx, kEndColour, 0);
    hw_sh(ctx, kScreenFadeRecord + kDisplay, r[a1]);
  } else {
    hw_sh(ctx, kScreenFadeRecord + kDisplay, 1);
    store_colour(ctx, kStartColour, 0);
    store_colour(ctx, kEndColour, 255);
  }
  hw_cycles(ctx, 2);  // est: the constants
  for (uint32_t i = 0; i < 3; i++) {
    r[v0] = hw_lbu(ctx, kScreenFadeRecord + kStartColour + i, v0);
    hw_sb(ctx, kScreenFadeRecord + kColour + i, r[v0]);
    hw_cycles(ctx, 1);  // est: the store
  }
  r[v0] = hw_lhu(ctx, kScreenFadeRecord + kDisplay, v0);
  hw_sh(ctx, kDisplayFlag, r[v0]);
  hw_cycles(ctx, 4);  // est: the address half, the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kStepFrame{24, {{ra, 16}}};

// Step: one update while the fade is active; returns active after it.
HW_GAME(8001AE6C, 0x8001AEACu, HW_NO_FLAGS, hw_call(kUpdateScreenFade).with_args(0))
HW_BODY(func_8001AE6C) {
  HW_BEGIN(func_8001AE6C);
  hw_frame_open(ctx, kStepFrame);
  r[v0] = hw_lh(ctx, kScreenFadeRecord + kActive, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kUpdateScreenFade);
    r[v0] = hw_lh(ctx, kScreenFadeRecord + kActive, v0);
  }
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Update: the progress (or the two end phases of a fade out), then the
// colour from the signed progress, on every update.
HW_GAME(8001AEAC, 0x8001AFC4u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001AEAC) {
  HW_BEGIN(func_8001AEAC);
  r[v1] = hw_lhu(ctx, kScreenFadeRecord + kEndPhase, v1);
  hw_cycles(ctx, 3);  // est: the address half, the tests
  if (r[v1] == 0) {
    r[a0] = hw_lh(ctx, kScreenFadeRecord + kProgress, a0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (static_cast<int32_t>(r[a0]) > 0) {
      hw_sh(ctx, kScreenFadeRecord + kDisplay, 1);
      hw_cycles(ctx, 1);  // est: the store
    }
    r[v0] = hw_lhu(ctx, kScreenFadeRecord + kSpeed, v0);
    r[a0] = (r[a0] + r[v0]) & 0xFFFFu;
    hw_sh(ctx, kScreenFadeRecord + kProgress, r[a0]);
    r[a0] = hw_lh(ctx, kScreenFadeRecord + kProgress, a0);
    hw_cycles(ctx, 4);  // est: the addition, the store, the compare and the branch
    if (static_cast<int32_t>(r[a0]) >= static_cast<int32_t>(kFull)) {
      r[v0] = hw_lhu(ctx, kScreenFadeRecord + kDirection, v0);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] != 0) {
        hw_sh(ctx, kScreenFadeRecord + kEndPhase, r[v1] + 1u);
      } else {
        hw_sh(ctx, kScreenFadeRecord + kActive, 0);
      }
      hw_sh(ctx, kScreenFadeRecord + kProgress, kFull);
      hw_cycles(ctx, 3);  // est: the increment, two stores' constant
    }
  } else if (r[v1] == 1) {
    hw_sh(ctx, kScreenFadeRecord + kEndPhase, 2);
    hw_cycles(ctx, 2);  // est: the constant and the store
  } else {
    hw_sh(ctx, kScreenFadeRecord + kActive, 0);
    hw_cycles(ctx, 1);  // est: the store
  }
  r[a0] = hw_lh(ctx, kScreenFadeRecord + kProgress, a0);
  for (uint32_t i = 0; i < 3; i++) {
    r[v0] = hw_lbu(ctx, kScreenFadeRecord + kStartColour + i, v0);
    r[v1] = hw_lbu(ctx, kScreenFadeRecord + kEndColour + i, v1);
    hw_mult(ctx, r[v1] - r[v0], r[a0]);
    r[v1] = hw_mflo(ctx);
    r[v1] = static_cast<uint32_t>(static_cast<int32_t>(r[v1]) >> 12);
    hw_sb(ctx, kScreenFadeRecord + kColour + i, r[v0] + r[v1]);
    hw_cycles(ctx, 5);  // est: the difference, the multiply, the shift, the sum, the store
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kDrawFrame{24, {{ra, 16}}};

// Draw: the style's routine while drawing is on (the argument registers pass
// through untouched), then the display value, read after it, to the flag.
HW_GAME(8001AFC4, 0x8001B024u, HW_NO_RESULT, hw_call_reg())
HW_BODY(func_8001AFC4) {
  HW_BEGIN(func_8001AFC4);
  hw_frame_open(ctx, kDrawFrame);
  r[v0] = hw_lhu(ctx, kScreenFadeRecord + kDraw, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = hw_lhu(ctx, kScreenFadeRecord + kStyle, v0);
    r[v0] = hw_lw(ctx, kScreenFadeStyles + (r[v0] << 2), v0);
    hw_cycles(ctx, 5);  // est: the shift, the address's halves, the call and its delay slot
    HW_CALL_REG(0, r[v0]);
  }
  r[v0] = hw_lhu(ctx, kScreenFadeRecord + kDisplay, v0);
  hw_sh(ctx, kDisplayFlag, r[v0]);
  hw_frame_close(ctx, kDrawFrame);
  hw_cycles(ctx, 3);  // est: the address half, the store and the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kBlackFrame{40, {{ra, 36}}};

// Black style: subtractive, covering 480 lines on a 480-line screen. Drawing
// turns off after the end, with this call's rectangle still drawn; a fade out
// of direction 1 exactly leaves the picture dark.
HW_GAME(8001B024, 0x8001B0D4u, HW_NO_RESULT, hw_call(kDrawTile))
HW_BODY(func_8001B024) {
  HW_BEGIN(func_8001B024);
  hw_frame_open(ctx, kBlackFrame);
  r[v0] = hw_lh(ctx, kScreenFadeRecord + kActive, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    hw_sh(ctx, kScreenFadeRecord + kDraw, 0);
    r[v0] = hw_lhu(ctx, kScreenFadeRecord + kDirection, v0);
    hw_cycles(ctx, 3);  // est: the store, the compare and its delay slot
    if (r[v0] == 1) {
      hw_sh(ctx, kScreenFadeRecord + kDisplay, 0);
      hw_cycles(ctx, 1);  // est: the store
    }
  }
  r[t0] = 240;
  r[v0] = hw_lh(ctx, kScreenHeight, v0);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] == 480) r[t0] = 480;
  rectangle_arguments(ctx, fade_entry(ctx), r[t0], kSubtractive);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kDrawTile);
  hw_frame_close(ctx, kBlackFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kWhiteFrame{40, {{ra, 36}}};

// White style: additive, always 241 lines; an ended white fade out keeps
// drawing its full white, so the screen stays white until the next start.
HW_GAME(8001B0D4, 0x8001B16Cu, HW_NO_RESULT, hw_call(kDrawTile))
HW_BODY(func_8001B0D4) {
  HW_BEGIN(func_8001B0D4);
  hw_frame_open(ctx, kWhiteFrame);
  r[v0] = hw_lh(ctx, kScreenFadeRecord + kActive, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    r[v0] = hw_lhu(ctx, kScreenFadeRecord + kDirection, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] == 0) {
      hw_sh(ctx, kScreenFadeRecord + kDraw, 0);
      hw_cycles(ctx, 1);  // est: the store
    }
  }
  rectangle_arguments(ctx, fade_entry(ctx), 240, kAdditive);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kDrawTile);
  hw_frame_close(ctx, kWhiteFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The getters: one halfword of the record, sign-extended.
HW_GAME(8001B16C, 0x8001B17Cu, HW_LEAF)
HW_BODY(func_8001B16C) {
  HW_BEGIN(func_8001B16C);
  r[v0] = hw_lh(ctx, kScreenFadeRecord + kActive, v0);
  hw_cycles(ctx, 3);  // est: the address half, the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8001B17C, 0x8001B18Cu, HW_LEAF)
HW_BODY(func_8001B17C) {
  HW_BEGIN(func_8001B17C);
  r[v0] = hw_lh(ctx, kScreenFadeRecord + kStyle, v0);
  hw_cycles(ctx, 3);  // est: the address half, the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8001B18C, 0x8001B19Cu, HW_LEAF)
HW_BODY(func_8001B18C) {
  HW_BEGIN(func_8001B18C);
  r[v0] = hw_lh(ctx, kScreenFadeRecord + kDirection, v0);
  hw_cycles(ctx, 3);  // est: the address half, the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_presentation_screen_fade)
