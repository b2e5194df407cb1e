// Composing texts in buffers: bank texts copied (whole, with a line feed, or
// as plain items), line feeds and spaces, character indices and codes turned
// into glyph items. Each writes 0xFF at its end and returns that address, so
// the next one continues the text over it. None checks the destination's
// size: the callers size their buffers.
//
// Timing basis: the documented steps (no listing); each routine is charged
// the instructions a compiler makes of them, loads timed by their helpers,
// erring low.
//
// The copy loop of a bank text lives in a helper function, which has no safe
// point (a safe point must be able to leave the body): interrupts wait for
// the next block end of the body.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_presentation_text_buffer_building)

namespace {
constexpr uint32_t kEnd = 0xFF, kLineFeed = 0x82, kSpace = 0x81;
constexpr uint32_t kDivide25 = 0x51EB851Fu;   // i / 25 = high word of i x this, >> 3
constexpr uint32_t kFirstRow = 6, kPerRow = 25;

// The text's start: bank + the offset of text n (low 16 bits).
uint32_t text_address(CPUState* ctx, uint32_t bank, uint32_t n) {
  const uint32_t offset = hw_lhu(ctx, bank + 4 + ((n & 0xFFFFu) << 1), hw::regs::v0);
  hw_cycles(ctx, 4);  // est: the mask, the shift, two additions
  return bank + offset;
}

// Copies bytes from `from` until 0xFF (not copied); returns the next destination.
uint32_t copy_text(CPUState* ctx, uint32_t from, uint32_t to) {
  for (;;) {
    const uint32_t b = hw_lbu(ctx, from, hw::regs::v1);
    hw_cycles(ctx, 3);  // est: the compare, the branch and its delay slot
    if (b == kEnd) return to;
    hw_sb(ctx, to, b);
    from += 1;
    to += 1;
    hw_cycles(ctx, 3);  // est: the store and two additions
  }
}

// The glyph item of character index i: B0 in the low byte, B1 in the high one.
uint32_t glyph_item(CPUState* ctx, uint32_t i) {
  hw_multu(ctx, i, kDivide25);
  const uint32_t quotient = hw_mfhi(ctx) >> 3;
  const uint32_t row = quotient + kFirstRow, column = i - quotient * kPerRow;
  hw_cycles(ctx, 10);  // est: the shift, the remainder by shifts and subtractions, the row, the two bytes
  return ((row >> 3) & 3u) | ((((row & 7u) << 5) | column) << 8);
}
}  // namespace

// Copy of a bank text.
HW_GAME(8001A3A4, 0x8001A3F4u, HW_LEAF)
HW_BODY(func_8001A3A4) {
  HW_BEGIN(func_8001A3A4);
  r[v0] = copy_text(ctx, text_address(ctx, r[a0], r[a1]), r[a2]);
  hw_sb(ctx, r[v0], kEnd);
  hw_cycles(ctx, 3);  // est: the constant, the store's delay, the return
  HW_RETURN();
  HW_END();
}

// Copy of a bank text with a line feed after it.
HW_GAME(8001A3F4, 0x8001A450u, HW_LEAF)
HW_BODY(func_8001A3F4) {
  HW_BEGIN(func_8001A3F4);
  r[v0] = copy_text(ctx, text_address(ctx, r[a0], r[a1]), r[a2]);
  hw_sb(ctx, r[v0], kLineFeed);
  r[v0] += 1;
  hw_sb(ctx, r[v0], kEnd);
  hw_cycles(ctx, 5);  // est: two constants, two stores, the addition, the return
  HW_RETURN();
  HW_END();
}

// Copy as plain items: at most limit + 1 items; a byte with bit 7 (a control
// code, or one of its parameter bytes read as an item of its own) becomes a
// space.
HW_GAME(8001A450, 0x8001A4F4u, HW_LEAF)
HW_BODY(func_8001A450) {
  HW_BEGIN(func_8001A450);
  r[t0] = text_address(ctx, r[a0], r[a1]);
  r[v0] = r[a2];
  r[a3] &= 0xFFFFu;
  r[t1] = 0;
  r[v1] = hw_lbu(ctx, r[t0], v1);
  hw_cycles(ctx, 4);  // est: the copies, the mask, the compare
  if (r[v1] != kEnd) {
    for (;;) {
      r[v1] = hw_lbu(ctx, r[t0], v1);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v1] & 0x80u) {
        hw_sb(ctx, r[v0], kSpace);
        r[t0] += 1;
        r[v0] += 1;
        hw_cycles(ctx, 4);  // est: the constant, the store, two additions
      } else {
        hw_sb(ctx, r[v0], r[v1]);
        r[v1] = hw_lbu(ctx, r[t0] + 1, v1);
        hw_sb(ctx, r[v0] + 1, r[v1]);
        r[t0] += 2;
        r[v0] += 2;
        hw_cycles(ctx, 4);  // est: two stores, two additions
      }
      r[t1] = (r[t1] + 1u) & 0xFFFFu;
      hw_cycles(ctx, 3);  // est: the increment, the compare and its branch
      if (r[t1] > r[a3]) break;
      r[v1] = hw_lbu(ctx, r[t0], v1);
      hw_cycles(ctx, 2);  // est: the compare and its delay slot
      if (r[v1] == kEnd) break;
      HW_LOOP_SAFE_POINT();
    }
  }
  hw_sb(ctx, r[v0], kEnd);
  hw_cycles(ctx, 3);  // est: the constant, the store, the return
  HW_RETURN();
  HW_END();
}

// Line feeds.
HW_GAME(8001A4F4, 0x8001A52Cu, HW_LEAF)
HW_BODY(func_8001A4F4) {
  HW_BEGIN(func_8001A4F4);
  r[v0] = r[a0];
  r[a1] &= 0xFFFFu;
  hw_cycles(ctx, 3);  // est: the copy, the mask, the test
  while (r[a1] != 0) {
    hw_sb(ctx, r[v0], kLineFeed);
    r[v0] += 1;
    r[a1] -= 1;
    hw_cycles(ctx, 4);  // est: the store, two additions, the branch
    HW_LOOP_SAFE_POINT();
  }
  hw_sb(ctx, r[v0], kEnd);
  hw_cycles(ctx, 3);  // est: the constant, the store, the return
  HW_RETURN();
  HW_END();
}

// Spaces.
HW_GAME(8001A52C, 0x8001A564u, HW_LEAF)
HW_BODY(func_8001A52C) {
  HW_BEGIN(func_8001A52C);
  r[v0] = r[a0];
  r[a1] &= 0xFFFFu;
  hw_cycles(ctx, 3);  // est: the copy, the mask, the test
  while (r[a1] != 0) {
    hw_sb(ctx, r[v0], kSpace);
    r[v0] += 1;
    r[a1] -= 1;
    hw_cycles(ctx, 4);  // est: the store, two additions, the branch
    HW_LOOP_SAFE_POINT();
  }
  hw_sb(ctx, r[v0], kEnd);
  hw_cycles(ctx, 3);  // est: the constant, the store, the return
  HW_RETURN();
  HW_END();
}

// Character indices to glyph items: the loop runs at least once, so a count
// of 0 converts 65,536 bytes, as the guest's does.
HW_GAME(8001A5F8, 0x8001A690u, HW_LEAF)
HW_BODY(func_8001A5F8) {
  HW_BEGIN(func_8001A5F8);
  r[v0] = r[a2];
  r[t1] = 0;
  hw_cycles(ctx, 2);  // est: the copy and the counter
  do {
    r[t0] = hw_lbu(ctx, r[a0] + r[t1], t0);
    r[t2] = glyph_item(ctx, r[t0]);
    hw_sb(ctx, r[v0], r[t2] & 0xFFu);
    hw_sb(ctx, r[v0] + 1, r[t2] >> 8);
    r[v0] += 2;
    r[t1] += 1;
    hw_cycles(ctx, 6);  // est: two stores, two additions, the difference's mask, the branch
    HW_LOOP_SAFE_POINT();
  } while (((r[a1] - r[t1]) & 0xFFFFu) != 0);
  hw_sb(ctx, r[v0], kEnd);
  hw_cycles(ctx, 3);  // est: the constant, the store, the return
  HW_RETURN();
  HW_END();
}

// Code to glyph: the first table position holding the code, as its glyph
// item sign-extended from 16 bits; 0 when the code is not in the table (the
// code 0 never is). The loop runs through the routine's labels: the compare
// at one position, the step to the next with its end test, the not-found
// return; each is entered with the routine's registers (the code in a0, the
// position's address in a1, the table in a2, the multiplier in a3, the
// position in v1).
HW_GAME(8001A690, 0x8001A6B8u, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_8001A690) {
  HW_BEGIN(func_8001A690);
  r[a2] = kCharacterCodeTable;
  r[v0] = hw_lbu(ctx, r[a2], v0);
  r[a0] &= 0xFFu;
  r[a1] = r[a2];
  r[a3] = kDivide25;
  r[v1] = 0;
  hw_cycles(ctx, 7);  // est: the table's halves, the mask, the copies, the multiplier's halves, the test
  if (r[v0] == 0) HW_EXIT_TO(kCodeToGlyphNotFound);
  HW_FALL_INTO(kCodeToGlyphCompare);
  HW_END();
}

// Its compare of one position: the glyph item when the code matches.
HW_GAME(8001A6B8, 0x8001A718u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(func_8001A6B8) {
  HW_BEGIN(func_8001A6B8);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v0] != r[a0]) HW_FALL_INTO(kCodeToGlyphNext);
  r[v0] = glyph_item(ctx, r[v1] & 0xFFFFu);
  r[v0] = hw_sext16(r[v0]);
  hw_cycles(ctx, 4);  // est: the sign extension's pair, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Its step to the next position, with the end-of-table test.
HW_GAME(8001A718, 0x8001A730u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(func_8001A718) {
  HW_BEGIN(func_8001A718);
  r[v1] = (r[v1] + 1u) & 0xFFFFu;
  r[a1] = r[a2] + r[v1];
  r[v0] = hw_lbu(ctx, r[a1], v0);
  hw_cycles(ctx, 5);  // est: the increment, its mask, the address, the test and its delay slot
  if (r[v0] != 0) HW_EXIT_TO(kCodeToGlyphCompare);
  HW_FALL_INTO(kCodeToGlyphNotFound);
  HW_END();
}

// Its not-found return.
HW_GAME(8001A730, 0x8001A738u, HW_LEAF | HW_PIECE)
HW_BODY(func_8001A730) {
  HW_BEGIN(func_8001A730);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return and the result in its delay slot
  HW_RETURN();
  HW_END();
}

// Codes to glyph items, halfword by halfword, then the halfword 0x00FF.
constexpr hw::Frame kCodesFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

HW_GAME(8001A738, 0x8001A79Cu, HW_NO_FLAGS, hw_call(kCodeToGlyph).with_args(1))
HW_BODY(func_8001A738) {
  HW_BEGIN(func_8001A738);
  hw_frame_open(ctx, kCodesFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 2);  // est: the copies
  for (;;) {
    r[a0] = hw_lbu(ctx, r[s0], a0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[a0] == 0) break;
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kCodeToGlyph);
    hw_sh(ctx, r[s1], r[v0]);
    r[s1] += 2;
    r[s0] += 1;
    hw_cycles(ctx, 4);  // est: the store, two additions, the branch
  }
  hw_sh(ctx, r[s1], kEnd);
  r[v0] = r[s1];
  hw_frame_close(ctx, kCodesFrame);
  hw_cycles(ctx, 3);  // est: the constant, the store and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_presentation_text_buffer_building)
