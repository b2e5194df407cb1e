// The text window pool: its set-up, the glyph sheet settings, the reset of
// all windows, opening a window with its own glyph cells, its geometry, and
// clearing a window. Cells are handed out upwards and only ever returned all
// at once.
//
// Timing basis: the documented steps (no listing); each routine is charged
// the instructions a compiler makes of them, loads timed by their helpers,
// erring low.
#include "generated/game/presentation/text_window_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_presentation_text_window_slots)

namespace {
using namespace text_window;
}  // namespace

// Glyph sheet: positions and sizes as halfwords, the next free cell back to
// 0, then the sheet's texture-page word (4-bit texels, mode 1).
constexpr hw::Frame kSheetFrame{24, {{ra, 16}}};

HW_GAME(80018C7C, 0x80018CE0u, HW_NO_RESULT, hw_call(kTexturePageWord))
HW_BODY(func_80018C7C) {
  HW_BEGIN(func_80018C7C);
  hw_frame_open(ctx, kSheetFrame);
  r[t0] = hw_lw(ctx, r[sp] + 24 + 16, t0);
  r[t1] = hw_lw(ctx, r[sp] + 24 + 20, t1);
  r[t2] = hw_lw(ctx, r[sp] + 24 + 24, t2);
  hw_sh(ctx, kGlyphSheetX, r[a0]);
  hw_sh(ctx, kGlyphSheetY, r[a1]);
  hw_sh(ctx, kGlyphPaletteX, r[a2]);
  hw_sh(ctx, kGlyphPaletteY, r[a3]);
  hw_sh(ctx, kGlyphPaletteX16, r[a2] + 16u);
  hw_sh(ctx, kGlyphPaletteY2, r[a3]);
  hw_sh(ctx, kNextGlyphCell, 0);
  hw_sh(ctx, kGlyphCellWidth, r[t0]);
  hw_sh(ctx, kGlyphCellHeight, r[t1]);
  hw_sh(ctx, kGlyphPaletteShift, r[t2]);
  r[a3] = r[a1];
  r[a2] = r[a0];
  r[a0] = 0;
  r[a1] = 1;
  hw_cycles(ctx, 18);  // est: ten stores, the addition, four arguments, the address half, the call and its slot
  HW_CALL(0, kTexturePageWord);
  hw_sh(ctx, kGlyphTexturePage, r[v0]);
  hw_frame_close(ctx, kSheetFrame);
  hw_cycles(ctx, 2);  // est: the store and the return
  HW_RETURN();
  HW_END();
}

// Pool set-up: the block zeroed, windows from its start, cells behind them,
// the capacity the unsigned quotient of what is left; then every window reset.
constexpr hw::Frame kPoolFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};

HW_GAME(80018CE0, 0x80018D74u, HW_NO_RESULT, hw_call(kClearMemory).with_args(2),
        hw_call(kResetTextWindows).with_args(0))
HW_BODY(func_80018CE0) {
  HW_BEGIN(func_80018CE0);
  hw_frame_open(ctx, kPoolFrame);
  r[s0] = r[a0];
  r[s1] = hw_sext16(r[a1]);
  r[s2] = hw_sext16(r[a2]);
  r[a1] = r[s2];
  hw_cycles(ctx, 7);  // est: the copies, two sign extensions' pairs, the call and its slot
  HW_CALL(0, kClearMemory);
  hw_sw(ctx, kTextWindows, r[s0]);
  r[v0] = r[s1] * kWindowSize;
  hw_sw(ctx, kGlyphCells, r[s0] + r[v0]);
  hw_sh(ctx, kTextWindowCount, r[s1]);
  hw_divu(ctx, r[s2] - r[v0], kCellSize);
  r[v0] = hw_mflo(ctx);
  hw_sw(ctx, kGlyphCellCapacity, r[v0]);
  hw_cycles(ctx, 14);  // est: the multiply by shifts and adds, the sum, four stores, the subtraction, the constant,
                       // the call and its delay slot
  HW_CALL(1, kResetTextWindows);
  hw_frame_close(ctx, kPoolFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The entry of the reset: its one word loads the window count for the body.
HW_GAME(80018DC8, 0x80018DCCu, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(func_80018DC8) {
  HW_BEGIN(func_80018DC8);
  r[v0] = hw_lhu(ctx, kTextWindowCount, v0);
  HW_FALL_INTO(kResetTextWindowsBody);
  HW_END();
}

// Reset of all windows (count in v0): each becomes a free 1 x 1 window at
// (0, 0), cleared over the first cell it already names.
constexpr hw::Frame kResetFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

HW_GAME(80018DCC, 0x80018E68u, HW_NO_RESULT, hw_call(kClearTextWindow).with_args(1))
HW_BODY(func_80018DCC) {
  HW_BEGIN(func_80018DCC);
  hw_frame_open(ctx, kResetFrame);
  hw_sh(ctx, kNextGlyphCell, 0);
  r[s1] = r[v0] & 0xFFFFu;
  r[s0] = 0;
  hw_cycles(ctx, 4);  // est: the store, the count, the index, the test
  while (r[s0] < r[s1]) {
    r[v1] = hw_lw(ctx, kTextWindows, v1);
    r[v1] += r[s0] * kWindowSize;
    hw_sb(ctx, r[v1] + kColumns, 1);
    hw_sh(ctx, r[v1] + kX, 0);
    hw_sh(ctx, r[v1] + kY, 0);
    hw_sb(ctx, r[v1] + kRows, 1);
    r[a0] = r[s0];
    hw_cycles(ctx, 11);  // est: the address arithmetic, the constant, four stores, the argument, the call and its slot
    HW_CALL(0, kClearTextWindow);
    r[v1] = hw_lw(ctx, kTextWindows, v1);
    r[v1] += r[s0] * kWindowSize;
    hw_sb(ctx, r[v1] + kState, kFree);
    r[s0] = (r[s0] + 1u) & 0xFFFFu;
    hw_cycles(ctx, 8);  // est: the address arithmetic, the store, the increment, the compare and the branch
  }
  hw_frame_close(ctx, kResetFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Opening a window: refused (1) without change when the cells it needs would
// reach the capacity, so the capacity's last cell is never handed out.
constexpr hw::Frame kOpenFrame{48, {{s0, 28}, {s1, 32}, {ra, 36}}};

HW_GAME(80018E68, 0x80018F8Cu, HW_NO_FLAGS, hw_call(kSetTextWindowGeometry), hw_call(kClearTextWindow).with_args(1))
HW_BODY(func_80018E68) {
  HW_BEGIN(func_80018E68);
  hw_frame_open(ctx, kOpenFrame);
  r[s0] = r[a0] & 0xFFFFu;
  r[t0] = hw_lhu(ctx, r[sp] + kOpenFrame.size + 16, t0);  // rows
  r[v0] = hw_lhu(ctx, kNextGlyphCell, v0);
  r[t1] = hw_lw(ctx, kGlyphCellCapacity, t1);
  r[s1] = r[t0] * (r[a3] & 0xFFFFu);
  hw_cycles(ctx, 6);  // est: the masks, the multiply's issue and read, the sum, the compare
  if (r[v0] + r[s1] >= r[t1]) {
    r[v0] = 1;
    hw_cycles(ctx, 1);  // est: the result
  } else {
    r[v1] = window_address(ctx, r[s0]);
    for (uint32_t i = 0; i < kWindowSize; i++) hw_sb(ctx, r[v1] + i, 0);
    hw_cycles(ctx, 4 * kWindowSize);  // est: the byte loop: the store, the increment, the compare and the branch
    r[t2] = hw_lw(ctx, r[sp] + kOpenFrame.size + 20, t2);
    r[t3] = hw_lw(ctx, r[sp] + kOpenFrame.size + 24, t3);
    hw_sw(ctx, r[sp] + 16, r[t0]);
    hw_sw(ctx, r[sp] + 20, r[t2]);
    hw_sw(ctx, r[sp] + 24, r[t3]);
    r[a0] = r[s0];
    hw_cycles(ctx, 6);  // est: three stores, the argument, the call and its delay slot
    HW_CALL(0, kSetTextWindowGeometry);
    r[v1] = window_address(ctx, r[s0]);
    r[v0] = hw_lhu(ctx, kNextGlyphCell, v0);
    hw_sh(ctx, r[v1] + kFirstCell, r[v0]);
    hw_sh(ctx, kNextGlyphCell, r[v0] + r[s1]);
    r[a0] = r[s0];
    hw_cycles(ctx, 6);  // est: two stores, the sum, the argument, the call and its delay slot
    HW_CALL(1, kClearTextWindow);
    r[v1] = window_address(ctx, r[s0]);
    r[t0] = hw_lw(ctx, r[sp] + kOpenFrame.size + 32, t0);
    r[t1] = hw_lw(ctx, r[sp] + kOpenFrame.size + 28, t1);
    hw_sb(ctx, r[v1] + kOtIndex, r[t0]);
    hw_sh(ctx, r[v1] + kCentreBase, 0);
    hw_sw(ctx, r[v1] + kLayer, r[t1]);
    r[v0] = 0;
    hw_cycles(ctx, 4);  // est: three stores, the result
  }
  hw_frame_close(ctx, kOpenFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Geometry: shape, place and attributes of a window inside the cells it
// already owns; idle, colour 0; the pitch is the spacing plus the cell height.
HW_GAME(80018F8C, 0x80018FECu, HW_LEAF)
HW_BODY(func_80018F8C) {
  HW_BEGIN(func_80018F8C);
  const uint32_t w = window_address(ctx, r[a0]);
  r[t0] = hw_lw(ctx, r[sp] + 16, t0);
  r[t1] = hw_lw(ctx, r[sp] + 20, t1);
  r[t2] = hw_lw(ctx, r[sp] + 24, t2);
  r[t3] = hw_lbu(ctx, kGlyphCellHeight, t3);
  hw_sb(ctx, w + kState, kIdle);
  hw_sb(ctx, w + kColumns, r[a3]);
  hw_sb(ctx, w + kRows, r[t0]);
  hw_sh(ctx, w + kAttributes, r[t2]);
  hw_sh(ctx, w + kX, r[a1]);
  hw_sh(ctx, w + kY, r[a2]);
  hw_sb(ctx, w + kColour, 0);
  hw_sb(ctx, w + kPitch, r[t1] + r[t3]);
  r[v0] = 0;
  hw_cycles(ctx, 13);  // est: the constant, eight stores, the sum, the result, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Clearing a window: its cells emptied (the bound re-read on every pass, as
// signed), idle unless free, the typing position back to its first cell.
// Text pointer, wait, period, colour, blink counter and attributes stay.
HW_GAME(80019190, 0x80019268u, HW_LEAF)
HW_BODY(func_80019190) {
  HW_BEGIN(func_80019190);
  r[a0] = window_address(ctx, r[a0]);
  r[v1] = hw_lhu(ctx, r[a0] + kFirstCell, v1);
  hw_cycles(ctx, 1);  // est: the loop's entry branch
  for (;;) {
    r[t0] = hw_lbu(ctx, r[a0] + kColumns, t0);
    r[t1] = hw_lbu(ctx, r[a0] + kRows, t1);
    r[t2] = hw_lhu(ctx, r[a0] + kFirstCell, t2);
    hw_cycles(ctx, 4);  // est: the multiply's issue and read, the sum, the compare
    if (static_cast<int32_t>(r[v1]) >= static_cast<int32_t>(r[t2] + r[t0] * r[t1])) break;
    r[v0] = hw_lw(ctx, kGlyphCells, v0);
    hw_sb(ctx, r[v0] + r[v1] * kCellSize + kKind, 0);
    r[v1] += 1;
    hw_cycles(ctx, 6);  // est: the index arithmetic, the store, the increment and the branch
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = hw_lbu(ctx, r[a0] + kState, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != kFree) {
    hw_sb(ctx, r[a0] + kState, kIdle);
    hw_cycles(ctx, 1);  // est: the store
  }
  hw_sb(ctx, r[a0] + kRingLine, 0);
  hw_sb(ctx, r[a0] + kLinesBegun, 0);
  hw_sb(ctx, r[a0] + kTopLine, 0);
  hw_sh(ctx, r[a0] + kLineCells, 0);
  hw_sh(ctx, r[a0] + kCursorX, 0);
  hw_sh(ctx, r[a0] + kLineY, 0);
  hw_sb(ctx, r[a0] + kFinishNow, 0);
  hw_sb(ctx, r[a0] + kScroll, 0);
  hw_sh(ctx, r[a0] + kWidest, 0);
  hw_sb(ctx, r[a0] + kBlinkShown, 0);
  hw_sb(ctx, r[a0] + kBlinkHidden, 0);
  hw_sh(ctx, r[a0] + kCentreBase, 0);
  r[v0] = hw_lhu(ctx, r[a0] + kFirstCell, v0);
  hw_sh(ctx, r[a0] + kNextFill, r[v0]);
  hw_cycles(ctx, 15);  // est: thirteen stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_presentation_text_window_slots)
