// The screen-effect module's drawing, once per frame: the screen copy (the
// drawing area redrawn as five 64-pixel texture columns scaled into the copy
// rectangle, blended over a backing quad or opaque) and the colour fade's
// additive and subtractive full-screen tiles, all linked into the ordering
// table of the frame being built.
//
// Timing basis: the routines' lengths (their guest address ranges) and step
// shapes; loads timed by their helpers, multiplications by theirs, every
// other instruction charged per stretch as estimated from the steps, erring
// low.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_screen_effects_screen_effect_drawing)

namespace {
constexpr uint32_t kDrawAreaX = 0x800E6D38u;  // s16: the drawing area's VRAM x
constexpr uint32_t kDrawAreaY = 0x800E6D3Au;  // its VRAM y (bit 8 picks the page row)

// Default ordering-table entries of the two copies.
constexpr uint32_t kBlendedEntryOffset = 4 * 240;
constexpr uint32_t kOpaqueEntryOffset = 4 * 16;

constexpr uint32_t kSemiTransparent = 0x2000;
constexpr uint32_t kAddTile = 0x2020;
constexpr uint32_t kSubtractTile = 0x2040;

constexpr hw::Frame kDrawFrame{56, {{ra, 48}, {s1, 44}, {s0, 40}}};
// The copies' 120-byte frame: the saved registers, the height and colours.
constexpr hw::Frame kCopyFrame{
    120, {{ra, 116}, {fp, 112}, {s7, 108}, {s6, 104}, {s5, 100}, {s4, 96}, {s3, 92}, {s2, 88}, {s1, 84}, {s0, 80}}};
constexpr uint32_t kHeightAt = 64;
constexpr uint32_t kRedAt = 72;
constexpr uint32_t kGreenAt = 73;
constexpr uint32_t kBlueAt = 74;
constexpr uint32_t kEntryHome = 120;  // the caller's a0 home word

// The frame's ordering table.
uint32_t ordering_table(CPUState* ctx, unsigned rd) {
  ctx->gpr[rd] = hw_lw(ctx, kCurrentBufferRecord, rd);
  ctx->gpr[rd] = hw_lw(ctx, ctx->gpr[rd] + 4, rd);
  hw_cycles(ctx, 1);  // est: the address's upper half
  return ctx->gpr[rd];
}

// ((component x level) >> 12) & 0xFF: a signed product, a logical shift.
uint32_t scaled(CPUState* ctx, uint32_t component, uint32_t level) {
  hw_mult(ctx, component, level);
  const uint32_t p = hw_mflo(ctx);
  hw_cycles(ctx, 3);  // mflo / srl / andi
  return (p >> 12) & 0xFFu;
}

// x + (c x w) / 320, truncating toward zero the way the guest's reciprocal
// multiplication does: the high word of the product with 0x66666667 shifted
// right 7, plus 1 for a negative dividend.
uint32_t column_edge(CPUState* ctx, uint32_t x, uint32_t c, uint32_t w) {
  hw_mult(ctx, c, w);
  const uint32_t p = hw_mflo(ctx);
  hw_mult(ctx, p, 0x66666667u);
  const uint32_t q = static_cast<uint32_t>(static_cast<int32_t>(hw_mfhi(ctx)) >> 7) -
                     static_cast<uint32_t>(static_cast<int32_t>(p) >> 31);
  hw_cycles(ctx, 8);  // est: mflo, the constant's halves, mfhi, two shifts, the correction, the addition of x
  return x + q;
}

// The column loop's registers: s1 x, s2 y, s3 width (signed 16), s4 the column
// counter, s5 and s6 the column's edges, s7 the polygon flags.
// Before a column: its left and right edges.
void column_edges(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[s5] = column_edge(ctx, r[s1], hw_sext16(r[s4]), r[s3]);
  r[s6] = column_edge(ctx, r[s1], hw_sext16(r[s4]) + 64u, r[s3]);
  // The page word's arguments: 15-bit direct colour, semi-transparency mode 0,
  // this column's VRAM x in the drawing area.
  r[a0] = 2;
  r[a1] = 0;
  r[a2] = hw_lh(ctx, kDrawAreaX, a2);
  r[a2] += hw_sext16(r[s4]);
  r[a3] = hw_lhu(ctx, kDrawAreaY, a3);
  r[a3] &= 0x100u;
  hw_cycles(ctx, 8);  // est: the constants, the addition, the mask, the address halves, the call and its delay slot
}

// The column polygon's arguments; the entry address is already in a0.
void column_quad_arguments(CPUState* ctx, uint32_t blue) {
  uint32_t* const r = ctx->gpr;
  const uint32_t page = r[v0] & 0xFFFFu;
  r[a1] = r[s5] & 0xFFFFu;
  r[a2] = r[s2] & 0xFFFFu;
  r[a3] = r[s6] & 0xFFFFu;
  r[v1] = hw_lh(ctx, r[sp] + kHeightAt, v1);
  hw_sw(ctx, r[sp] + 16, (r[s2] + r[v1]) & 0xFFFFu);
  hw_sw(ctx, r[sp] + 20, 0);
  hw_sw(ctx, r[sp] + 24, 0);
  hw_sw(ctx, r[sp] + 28, 64);
  hw_sw(ctx, r[sp] + 32, 240);
  hw_sw(ctx, r[sp] + 36, 0);
  hw_sw(ctx, r[sp] + 40, page);
  r[t0] = hw_lbu(ctx, r[sp] + kRedAt, t0);
  hw_sw(ctx, r[sp] + 44, r[t0]);
  r[t0] = hw_lbu(ctx, r[sp] + kGreenAt, t0);
  hw_sw(ctx, r[sp] + 48, r[t0]);
  hw_sw(ctx, r[sp] + 52, blue);
  hw_sw(ctx, r[sp] + 56, r[s7]);
  hw_cycles(ctx, 22);  // est: eleven stores, the masks, the constants, the sum, the call and its delay slot
}

// Saves the copies' registers and keeps x, y, width, height and the colours.
void open_copy_frame(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  hw_frame_open(ctx, kCopyFrame);
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[s3] = hw_sext16(r[a3]);
  r[v0] = hw_lw(ctx, r[sp] + kCopyFrame.size + 16, v0);
  hw_sh(ctx, r[sp] + kHeightAt, r[v0]);
  r[v0] = hw_lw(ctx, r[sp] + kCopyFrame.size + 20, v0);
  hw_sb(ctx, r[sp] + kRedAt, r[v0]);
  r[v0] = hw_lw(ctx, r[sp] + kCopyFrame.size + 24, v0);
  hw_sb(ctx, r[sp] + kGreenAt, r[v0]);
  hw_cycles(ctx, 7);  // est: three stores, three moves and the shifts of the width
}

// The blended copy's last block: every saved register but s0 (its tail
// restores s0 and releases the frame).
void restore_registers_but_s0(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[ra] = hw_lw(ctx, r[sp] + 116, ra);
  r[fp] = hw_lw(ctx, r[sp] + 112, fp);
  r[s7] = hw_lw(ctx, r[sp] + 108, s7);
  r[s6] = hw_lw(ctx, r[sp] + 104, s6);
  r[s5] = hw_lw(ctx, r[sp] + 100, s5);
  r[s4] = hw_lw(ctx, r[sp] + 96, s4);
  r[s3] = hw_lw(ctx, r[sp] + 92, s3);
  r[s2] = hw_lw(ctx, r[sp] + 88, s2);
  r[s1] = hw_lw(ctx, r[sp] + 84, s1);
}

// The next column: the 16-bit counter grows by 64; true while it is below 320.
bool next_column(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[s4] = (r[s4] + 64u) & 0xFFFFu;
  hw_cycles(ctx, 5);  // est: the addition, the sign extension, the compare, the branch and its delay slot
  return static_cast<int32_t>(hw_sext16(r[s4])) < 320;
}
}  // namespace

// Frame drawing: the copy of the copy mode, then the fade tiles while the
// fade's entry index is not 0. The subtractive tile is linked last, so it is
// processed before the additive one.
HW_GAME(8001B780, kStillImagePixelRect, HW_NO_RESULT, hw_call(kBlendedScreenCopy), hw_call(kOpaqueScreenCopy),
        hw_call(kDrawTile), hw_call(kDrawTile))
HW_BODY(func_8001B780) {
  HW_BEGIN(func_8001B780);
  hw_frame_open(ctx, kDrawFrame);
  r[v1] = hw_lh(ctx, kScreenCopyMode, v1);
  hw_cycles(ctx, 4);  // est: two compares with their branches
  if (r[v1] == 1 || r[v1] == 2) {
    r[s0] = r[v1];
    r[a0] = hw_lw(ctx, kScreenCopyEntry, a0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[a0] == 0) r[a0] = ordering_table(ctx, a0) + (r[s0] == 1 ? kBlendedEntryOffset : kOpaqueEntryOffset);
    r[a1] = hw_lh(ctx, kScreenCopyX, a1);
    r[a2] = hw_lh(ctx, kScreenCopyY, a2);
    r[a3] = hw_lh(ctx, kScreenCopyWidth, a3);
    r[v0] = hw_lh(ctx, kScreenCopyHeight, v0);
    hw_sw(ctx, r[sp] + 16, r[v0]);
    r[v0] = hw_lbu(ctx, kScreenCopyRed, v0);
    hw_sw(ctx, r[sp] + 20, r[v0]);
    r[v0] = hw_lbu(ctx, kScreenCopyGreen, v0);
    hw_sw(ctx, r[sp] + 24, r[v0]);
    r[v0] = hw_lbu(ctx, kScreenCopyBlue, v0);
    hw_sw(ctx, r[sp] + 28, r[v0]);
    hw_cycles(ctx, 6);  // est: four stores, the call and its delay slot
    if (r[s0] == 1) {
      HW_CALL(0, kBlendedScreenCopy);
    } else {
      HW_CALL(1, kOpaqueScreenCopy);
    }
  }
  r[s0] = hw_lh(ctx, kColourFadeEntry, s0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[s0] != 0) {
    r[s1] = hw_lh(ctx, kColourFadeLevel, s1);
    r[v0] = hw_lh(ctx, kColourFadeRed, v0);
    r[t0] = scaled(ctx, r[v0], r[s1]);
    r[v0] = hw_lh(ctx, kColourFadeGreen, v0);
    r[t1] = scaled(ctx, r[v0], r[s1]);
    r[v0] = hw_lh(ctx, kColourFadeBlue, v0);
    r[t2] = scaled(ctx, r[v0], r[s1]);
    r[a0] = ordering_table(ctx, a0) + (r[s0] << 2);
    r[a1] = 0;
    r[a2] = 0;
    r[a3] = 320;
    hw_sw(ctx, r[sp] + 16, 240);
    hw_sw(ctx, r[sp] + 20, r[t0]);
    hw_sw(ctx, r[sp] + 24, r[t1]);
    hw_sw(ctx, r[sp] + 28, r[t2]);
    hw_sw(ctx, r[sp] + 32, kAddTile);
    hw_cycles(ctx, 14);  // est: the index's shift and sum, four arguments, five stores, the constants, the call
    HW_CALL(2, kDrawTile);
    r[v0] = hw_lh(ctx, kColourFadeGrey, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[v1] = hw_lh(ctx, kColourFadeLevel, v1);
      r[s0] = hw_lh(ctx, kColourFadeEntry, s0);
      r[v0] = scaled(ctx, r[v0], r[v1]);
      r[a0] = ordering_table(ctx, a0) + (r[s0] << 2);
      r[a1] = 0;
      r[a2] = 0;
      r[a3] = 320;
      hw_sw(ctx, r[sp] + 16, 240);
      hw_sw(ctx, r[sp] + 20, r[v0]);
      hw_sw(ctx, r[sp] + 24, r[v0]);
      hw_sw(ctx, r[sp] + 28, r[v0]);
      hw_sw(ctx, r[sp] + 32, kSubtractTile);
      hw_cycles(ctx, 14);  // est: the index's shift and sum, four arguments, five stores, the constants, the call
      HW_CALL(3, kDrawTile);
    }
  }
  hw_frame_close(ctx, kDrawFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Blended copy: a full-screen backing quad sampling the pixel block's one
// texel (whose colour-table entry is row 15 of the block), then the five
// semi-transparent columns. The quad is linked first, so it is processed
// after the columns.
HW_GAME(8001B370, kBlendedScreenCopyTail, HW_NO_RESULT | HW_FALLS_INTO_NEXT, hw_call(kColourTableWord).with_args(2),
        hw_call(kTexturePageWord), hw_call(kDrawTexturedQuad), hw_call(kTexturePageWord), hw_call(kDrawTexturedQuad))
HW_BODY(func_8001B370) {
  HW_BEGIN(func_8001B370);
  open_copy_frame(ctx);
  r[fp] = r[a0];
  r[v0] = hw_lw(ctx, r[sp] + kCopyFrame.size + 28, v0);
  hw_sb(ctx, r[sp] + kBlueAt, r[v0]);
  r[a0] = hw_lh(ctx, kEffectBlockX, a0);
  r[a1] = hw_lh(ctx, kEffectBlockY, a1);
  r[a1] += 15;
  hw_cycles(ctx, 5);  // est: the move, the store, the addition, the call and its delay slot
  HW_CALL(0, kColourTableWord);
  r[s0] = r[v0];
  r[a0] = 0;
  r[a1] = 1;
  r[a2] = hw_lh(ctx, kEffectBlockX, a2);
  r[a3] = hw_lh(ctx, kEffectBlockY, a3);
  hw_cycles(ctx, 5);  // est: the move, two constants, the call and its delay slot
  HW_CALL(1, kTexturePageWord);
  r[t0] = hw_lhu(ctx, kEffectBlockX, t0);
  r[a0] = r[fp];
  r[a1] = 0;
  r[a2] = 0;
  r[a3] = 320;
  hw_sw(ctx, r[sp] + 16, 240);
  hw_sw(ctx, r[sp] + 20, r[t0]);
  hw_sw(ctx, r[sp] + 24, 240);
  hw_sw(ctx, r[sp] + 28, r[t0]);
  hw_sw(ctx, r[sp] + 32, 240);
  hw_sw(ctx, r[sp] + 36, r[s0] & 0xFFFFu);
  hw_sw(ctx, r[sp] + 40, r[v0] & 0xFFFFu);
  hw_sw(ctx, r[sp] + 44, 0);
  hw_sw(ctx, r[sp] + 48, 0);
  hw_sw(ctx, r[sp] + 52, 0);
  hw_sw(ctx, r[sp] + 56, kSemiTransparent);
  hw_cycles(ctx, 20);  // est: eleven stores, the masks, the constants, the arguments, the call and its delay slot
  HW_CALL(2, kDrawTexturedQuad);
  r[s4] = 0;
  r[s7] = kSemiTransparent;
  hw_cycles(ctx, 2);  // est: the counter and the flags
  do {
    column_edges(ctx);
    HW_CALL(3, kTexturePageWord);
    r[a0] = r[fp];
    r[t1] = hw_lbu(ctx, r[sp] + kBlueAt, t1);
    column_quad_arguments(ctx, r[t1]);
    HW_CALL(4, kDrawTexturedQuad);
  } while (next_column(ctx));
  restore_registers_but_s0(ctx);
  hw_cycles(ctx, 1);  // est: the jump into the shared tail's block
  HW_FALL_INTO(kBlendedScreenCopyTail);
  HW_END();
}

// The blended copy's tail: s0 and the frame.
HW_GAME(8001B584, kOpaqueScreenCopy, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(func_8001B584) {
  HW_BEGIN(func_8001B584);
  r[s0] = hw_lw(ctx, r[sp] + 80, s0);
  r[sp] += kCopyFrame.size;
  hw_cycles(ctx, 2);  // est: the return and the frame's release in its delay slot
  HW_RETURN();
  HW_END();
}

// Opaque copy: the five columns alone, without blending. The entry address
// waits in the caller's a0 home word and is reloaded for every column; blue
// lives in fp.
HW_GAME(8001B590, kStepColourFade, HW_NO_RESULT, hw_call(kTexturePageWord), hw_call(kDrawTexturedQuad))
HW_BODY(func_8001B590) {
  HW_BEGIN(func_8001B590);
  open_copy_frame(ctx);
  hw_sw(ctx, r[sp] + kEntryHome, r[a0]);
  r[fp] = hw_lw(ctx, r[sp] + kCopyFrame.size + 28, fp);
  r[fp] &= 0xFFu;
  r[s4] = 0;
  r[s7] = 0;
  hw_cycles(ctx, 4);  // est: the store, the mask, the counter and the flags
  do {
    column_edges(ctx);
    HW_CALL(0, kTexturePageWord);
    r[a0] = hw_lw(ctx, r[sp] + kEntryHome, a0);
    column_quad_arguments(ctx, r[fp]);
    HW_CALL(1, kDrawTexturedQuad);
  } while (next_column(ctx));
  hw_frame_close(ctx, kCopyFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_screen_effects_screen_effect_drawing)
