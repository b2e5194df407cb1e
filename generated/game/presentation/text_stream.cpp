// The game's text stream and the typing step: two-byte glyph items and
// one-byte control codes ended by 0xFF, typed into a window's glyph cells up
// to the next item that ends a step; the line feed with its ring of lines;
// starting a text given by its address; a text's address in a bank and its
// tag.
//
// The typing step trusts its stream as the guest's does: no length limit and
// no check of the cell index; every access is to guest memory.
//
// Timing basis: the documented steps (no listing); each routine is charged
// the instructions a compiler makes of them, loads timed by their helpers,
// erring low.
#include "generated/game/presentation/text_window_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_presentation_text_stream)

namespace {
using namespace text_window;
constexpr uint32_t kEnd = 0xFF, kSpace = 0x81, kLineFeed = 0x82, kSetPeriod = 0x83, kWaitCode = 0x84,
                   kColourCode = 0x85, kTag = 0x86;
constexpr uint32_t kHalfSpace = 0x100, kFadeIn = 0x200, kCentreLines = 0x20, kGapped = 0x80, kKeepText = 0x1;
constexpr uint32_t kHalfWidth = 1, kNormal = 2, kWide = 3;
constexpr uint32_t kShown = 0x80;  // brightness of the font's own colours

uint32_t kind_of(uint32_t b0) { return (b0 & 0x10u) ? kHalfWidth : (b0 & 0x0Cu) ? kWide : kNormal; }
}  // namespace

// A text's address: bank + the offset of text n (low 16 bits).
HW_GAME(800192DC, 0x800192F4u, HW_LEAF)
HW_BODY(func_800192DC) {
  HW_BEGIN(func_800192DC);
  r[v0] = hw_lhu(ctx, r[a1] + 4 + ((r[a0] & 0xFFFFu) << 1), v0);
  r[v0] += r[a1];
  hw_cycles(ctx, 5);  // est: the mask, the shift, two additions, the return
  HW_RETURN();
  HW_END();
}

// Line feed: the widest line, the line's centring offset when asked, then the
// next ring line (back to the first after the last).
HW_GAME(800196E0, 0x800197F0u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_800196E0) {
  HW_BEGIN(func_800196E0);
  r[v0] = hw_lhu(ctx, r[a0] + kLineCells, v0);
  r[v1] = hw_lhu(ctx, r[a0] + kWidest, v1);
  hw_cycles(ctx, 2);  // est: the compare and its branch
  if (r[v0] > r[v1]) {
    hw_sh(ctx, r[a0] + kWidest, r[v0]);
    hw_cycles(ctx, 1);  // est: the store
  }
  r[t0] = hw_lhu(ctx, r[a0] + kAttributes, t0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[t0] & kCentreLines) {
    r[t1] = hw_lhu(ctx, kGlyphCellWidth, t1);
    if (r[t0] & kGapped) {
      r[t2] = 385u - r[v0] * (r[t1] + 1u);
    } else {
      r[t2] = 384u - r[v0] * r[t1];
    }
    r[t2] = static_cast<uint32_t>(static_cast<int32_t>(r[t2]) / 2);
    r[t3] = hw_lbu(ctx, r[a0] + kLinesBegun, t3);
    hw_sh(ctx, r[a0] + kLineOffsets + (r[t3] << 1), r[t2]);
    hw_cycles(ctx, 10);  // est: the multiply's issue and read, the difference, the halving, the index, the store
  }
  r[t0] = hw_lbu(ctx, r[a0] + kRingLine, t0);
  r[t0] = (r[t0] + 1u) & 0xFFu;
  hw_sb(ctx, r[a0] + kRingLine, r[t0]);
  hw_sh(ctx, r[a0] + kLineCells, 0);
  hw_sh(ctx, r[a0] + kCursorX, 0);
  r[t1] = hw_lhu(ctx, r[a0] + kLineY, t1);
  r[t2] = hw_lbu(ctx, r[a0] + kPitch, t2);
  hw_sh(ctx, r[a0] + kLineY, r[t1] + r[t2]);
  r[t1] = hw_lbu(ctx, r[a0] + kLinesBegun, t1);
  hw_sb(ctx, r[a0] + kLinesBegun, r[t1] + 1u);
  r[t2] = hw_lbu(ctx, r[a0] + kRows, t2);
  r[t3] = hw_lhu(ctx, r[a0] + kFirstCell, t3);
  hw_cycles(ctx, 9);  // est: the increments, five stores, the compare and its branch
  if (r[t0] < r[t2]) {
    r[t1] = hw_lbu(ctx, r[a0] + kColumns, t1);
    hw_sh(ctx, r[a0] + kNextFill, r[t3] + r[t0] * r[t1]);
    hw_cycles(ctx, 4);  // est: the multiply's issue and read, the sum, the store
  } else {
    hw_sb(ctx, r[a0] + kRingLine, 0);
    hw_sh(ctx, r[a0] + kNextFill, r[t3]);
    hw_cycles(ctx, 2);  // est: two stores
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kTypeFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};

// The typing step: items up to one that ends the step (a glyph, a space, a
// wait, the end), with the window-full test after every item; returns the
// window's next state (1 ended, 3 type on, 4 page full, 5 scroll a line in).
// The position lives in s1, "the step has ended" in s2 and "a line feed is
// due" in s3.
HW_GAME(800197F0, 0x80019C98u, HW_NO_FLAGS, hw_call(kColourTableWord).with_args(2), hw_call(kTextLineFeed).with_args(1),
        hw_call(kTextLineFeed).with_args(1))
HW_BODY(func_800197F0) {
  HW_BEGIN(func_800197F0);
  hw_frame_open(ctx, kTypeFrame);
  r[s0] = r[a0];
  r[s2] = 0;
  hw_cycles(ctx, 2);  // est: the copy, the flag
  for (;;) {
    r[s1] = hw_lw(ctx, r[s0] + kText, s1);
    r[s3] = 0;
    r[t0] = hw_lbu(ctx, r[s1], t0);
    hw_cycles(ctx, 3);  // est: the flag, the compare and its branch
    if (r[t0] < 0x80u) {
      // A glyph: its palette from the window's colour and the item's line offset.
      r[t1] = hw_lbu(ctx, r[s0] + kColour, t1);
      r[t2] = hw_lhu(ctx, kGlyphPaletteX, t2);
      r[t3] = hw_lhu(ctx, kGlyphPaletteY, t3);
      r[t4] = hw_lhu(ctx, kGlyphPaletteShift, t4);
      r[a0] = ((r[t1] >> 2) << 4) + r[t2];
      r[a1] = r[t3] + ((r[t1] & 3u) << (r[t4] & 31u)) + ((r[t0] >> 2) & 3u);
      hw_cycles(ctx, 12);  // est: the shifts, masks and sums of both coordinates, the call and its delay slot
      HW_CALL(0, kColourTableWord);
      r[t0] = hw_lbu(ctx, r[s1], t0);
      r[t5] = hw_lbu(ctx, r[s1] + 1, t5);
      r[t1] = hw_lw(ctx, kGlyphCells, t1);
      r[t2] = hw_lhu(ctx, r[s0] + kNextFill, t2);
      r[t1] += r[t2] * kCellSize;
      hw_sh(ctx, r[t1] + kGlyph, ((r[t0] & 3u) << 8) + r[t5]);
      hw_sh(ctx, r[t1] + kCellPalette, r[v0]);
      r[t3] = hw_lhu(ctx, r[s0] + kAttributes, t3);
      hw_sh(ctx, r[t1] + kCellAttributes, r[t3]);
      r[t6] = kind_of(r[t0]);
      hw_sb(ctx, r[t1] + kKind, r[t6]);
      r[t4] = hw_lhu(ctx, r[s0] + kX, t4);
      r[t7] = hw_lhu(ctx, r[s0] + kCursorX, t7);
      hw_sh(ctx, r[t1] + kCellX, r[t4] + r[t7]);
      r[t4] = hw_lbu(ctx, r[s0] + kY, t4);
      r[t8] = hw_lbu(ctx, r[s0] + kLineY, t8);
      hw_sb(ctx, r[t1] + kCellY, r[t4] + r[t8]);
      hw_sb(ctx, r[t1] + kBrightness, (r[t3] & kFadeIn) ? 0 : kShown);
      hw_cycles(ctx, 22);  // est: the index arithmetic, the glyph number, the kind's tests, the sums, seven stores
      r[t4] = hw_lhu(ctx, kGlyphCellWidth, t4);
      r[t4] = r[t6] == kHalfWidth ? r[t4] >> 1 : r[t6] == kWide ? r[t4] + 2u : r[t4];
      hw_sh(ctx, r[s0] + kCursorX, r[t7] + r[t4]);
      hw_sh(ctx, r[s0] + kNextFill, r[t2] + 1u);
      r[t2] = hw_lhu(ctx, r[s0] + kLineCells, t2);
      r[t2] = (r[t2] + 1u) & 0xFFFFu;
      hw_sh(ctx, r[s0] + kLineCells, r[t2]);
      r[s1] += 2;
      r[s2] = 1;
      r[t3] = hw_lbu(ctx, r[s0] + kColumns, t3);
      hw_cycles(ctx, 12);  // est: the advance's tests, three stores, the sums, the flag, the compare
      if (r[t2] >= r[t3]) {
        // A full line wraps unless a control code or a glyph marked to stay follows.
        r[t4] = hw_lbu(ctx, r[s1], t4);
        hw_cycles(ctx, 2);  // est: the test and its delay slot
        if ((r[t4] & 0xC0u) == 0) r[s3] = 1;
      }
    } else if (r[t0] == kSpace) {
      r[t1] = hw_lhu(ctx, kGlyphCellWidth, t1);
      r[t2] = hw_lhu(ctx, r[s0] + kAttributes, t2);
      if (r[t2] & kHalfSpace) r[t1] >>= 1;
      r[t3] = hw_lhu(ctx, r[s0] + kCursorX, t3);
      hw_sh(ctx, r[s0] + kCursorX, r[t3] + r[t1]);
      r[t3] = hw_lhu(ctx, r[s0] + kLineCells, t3);
      r[t3] = (r[t3] + 1u) & 0xFFFFu;
      hw_sh(ctx, r[s0] + kLineCells, r[t3]);
      r[t4] = hw_lbu(ctx, r[s0] + kColumns, t4);
      if (r[t3] > r[t4]) r[s3] = 1;
      r[s1] += 1;
      r[s2] = 1;
      hw_cycles(ctx, 12);  // est: the tests, the sums, two stores, the compare, the flags
    } else if (r[t0] == kLineFeed) {
      r[s3] = 1;
      r[s1] += 1;
      hw_cycles(ctx, 3);  // est: the flag, the addition and the branch
    } else if (r[t0] == kSetPeriod) {
      r[t1] = hw_lbu(ctx, r[s1] + 1, t1);
      hw_sh(ctx, r[s0] + kPeriod, r[t1]);
      r[s1] += 2;
      hw_cycles(ctx, 4);  // est: the store, the addition, the compare's branch and its slot
    } else if (r[t0] == kWaitCode) {
      r[t1] = hw_lbu(ctx, r[s1] + 1, t1);
      r[t2] = hw_lbu(ctx, r[s1] + 2, t2);
      hw_sh(ctx, r[s0] + kWait, (r[t1] << 8) + r[t2]);
      r[s1] += 3;
      r[s2] = 1;
      hw_cycles(ctx, 6);  // est: the shift, the sum, the store, the addition, the flag, the branch
    } else if (r[t0] == kColourCode) {
      r[t1] = hw_lbu(ctx, r[s1] + 1, t1);
      hw_sb(ctx, r[s0] + kColour, r[t1]);
      r[s1] += 2;
      r[t2] = hw_lbu(ctx, r[s1], t2);
      hw_cycles(ctx, 6);  // est: the store, the addition, two compares and their branches
      if (r[t2] == kEnd) {
        r[s2] = 1;
      } else if (r[t2] == kLineFeed) {
        r[s3] = 1;
        r[s1] += 1;
        r[s2] = 1;
      }
    } else if (r[t0] == kTag) {
      r[s1] += 2;
      hw_cycles(ctx, 2);  // est: the addition and the branch
    } else if (r[t0] == kEnd) {
      r[s3] = 1;  // the position stays on the end mark
      r[s2] = 1;
      hw_cycles(ctx, 3);  // est: two flags and the branch
    } else {
      r[s1] += 1;  // codes without a meaning
      hw_cycles(ctx, 2);  // est: the addition and the branch
    }
    if (r[s3] != 0) {
      r[a0] = r[s0];
      hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
      HW_CALL(1, kTextLineFeed);
    }
    hw_sw(ctx, r[s0] + kText, r[s1]);
    r[t0] = hw_lh(ctx, r[s0] + kLineY, t0);
    r[t1] = hw_lbu(ctx, r[s0] + kPitch, t1);
    r[t2] = hw_lbu(ctx, r[s0] + kRows, t2);
    hw_cycles(ctx, 5);  // est: the store, the multiply's issue and read, the compare and its branch
    if (static_cast<int32_t>(r[t0]) >= static_cast<int32_t>(r[t1] * r[t2])) {
      r[t3] = hw_lbu(ctx, r[s0] + kLinesBegun, t3);
      hw_cycles(ctx, 2);  // est: the compare and its delay slot
      if (r[t3] < r[t2]) {
        hw_sb(ctx, r[s0] + kScroll, 0);
        r[v0] = kScrolling;
      } else {
        hw_sb(ctx, r[s0] + kLinesBegun, 0);
        r[v0] = kPageFull;
      }
      hw_cycles(ctx, 2);  // est: the store and the result
      break;
    }
    if (r[s2] != 0) {
      r[t0] = hw_lbu(ctx, r[s1], t0);
      hw_cycles(ctx, 2);  // est: the compare and its delay slot
      if (r[t0] != kEnd) {
        r[v0] = kTyping;
        hw_cycles(ctx, 1);  // est: the result
        break;
      }
      r[a0] = r[s0];
      hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
      HW_CALL(2, kTextLineFeed);
      r[v0] = kIdle;
      hw_cycles(ctx, 1);  // est: the result
      break;
    }
    hw_cycles(ctx, 1);  // est: the branch back
    HW_LOOP_SAFE_POINT();
  }
  hw_frame_close(ctx, kTypeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kTagFrame{24, {{ra, 16}}};

// A text's tag: the parameter of a 0x86 that opens it, else -1.
HW_GAME(8001A274, 0x8001A2BCu, HW_NO_FLAGS, hw_call(kBankTextAddress).with_args(2))
HW_BODY(func_8001A274) {
  HW_BEGIN(func_8001A274);
  hw_frame_open(ctx, kTagFrame);
  r[v0] = r[a0];
  r[a0] = r[a1] & 0xFFFFu;
  r[a1] = r[v0];
  hw_cycles(ctx, 4);  // est: the swap, the mask, the call and its delay slot
  HW_CALL(0, kBankTextAddress);
  r[v1] = hw_lbu(ctx, r[v0], v1);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v1] == kTag) {
    r[v0] = hw_lbu(ctx, r[v0] + 1, v0);
  } else {
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 1);  // est: the result
  }
  hw_frame_close(ctx, kTagFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kStartFrame{24, {{s0, 16}, {ra, 20}}};

// Starting a text by its address: the start rule of a bank text, without the
// text number's check.
HW_GAME(8001A564, 0x8001A5F8u, HW_NO_FLAGS, hw_call(kClearTextWindow).with_args(1))
HW_BODY(func_8001A564) {
  HW_BEGIN(func_8001A564);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = r[a0] & 0xFFFFu;
  r[v1] = window_address(ctx, r[s0]);
  r[v0] = hw_lbu(ctx, r[v1] + kState, v0);
  hw_cycles(ctx, 2);  // est: the compare and its branch
  if (r[v0] == kIdle) {
    hw_sw(ctx, r[v1] + kText, r[a1]);
    hw_sb(ctx, r[v1] + kLinesBegun, 0);
    r[v0] = hw_lhu(ctx, r[v1] + kAttributes, v0);
    hw_cycles(ctx, 4);  // est: two stores, the test and its delay slot
    if ((r[v0] & kKeepText) == 0) {
      r[a0] = r[s0];
      hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
      HW_CALL(0, kClearTextWindow);
      hw_sb(ctx, window_address(ctx, r[s0]) + kState, kTyping);
      hw_cycles(ctx, 1);  // est: the state's store
    } else {
      r[v0] = hw_lh(ctx, r[v1] + kLineY, v0);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] != 0) {
        hw_sb(ctx, r[v1] + kScroll, 0);
        hw_sb(ctx, r[v1] + kState, kScrolling);
      } else {
        hw_sb(ctx, r[v1] + kState, kTyping);
      }
      hw_cycles(ctx, 2);  // est: the stores
    }
  }
  r[v0] = 0;
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_presentation_text_stream)
