// The engine's untextured primitive builders: a flat line, a Gouraud-shaded
// line, a flat rectangle, a flat triangle and a flat quadrilateral, each
// written at the packet pointer and linked at the head of the caller's
// ordering-table entry. With bit 13 of the attribute word the primitive is
// semi-transparent and a draw-mode packet carrying the blend mode (bits 5-6)
// follows it in the buffer and is linked ahead of it.
//
// Each builder's first block writes and links the packet and ends with the
// branch on bit 13: the opaque branch goes to the builder's tail, a routine
// of its own that advances the packet pointer by the primitive's size and
// returns to the builder's caller; the fall-through is the semi-transparent
// block.
//
// Timing basis: the described steps and the routines' lengths (260, 284,
// 276, 276 and 292 bytes, the tails 32), estimated per stretch; loads timed
// by their helpers.
#include "generated/game/engine_3d/effect_packets.h"
#include "generated/game/gpu_library/gpu_packet.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_2d_untextured_primitives)

namespace {
using effect_packets::kBlendModeMask;
using effect_packets::kDrawModeCommand;
using effect_packets::kDrawModeSize;
using effect_packets::kDrawModeWords;
using effect_packets::kSemiTransparentAttribute;
using effect_packets::kSemiTransparentBit;

// A stack argument of a builder (it has no frame: the caller's sp+offset).
uint32_t arg(CPUState* ctx, uint32_t offset, unsigned rt) { return hw_lw(ctx, ctx->gpr[hw::regs::sp] + offset, rt); }

// Colour bytes from three stack words into p+at.
void colour(CPUState* ctx, uint32_t p, uint32_t at, uint32_t from) {
  for (uint32_t c = 0; c < 3; c++) hw_sb(ctx, p + at + c, arg(ctx, from + 4 * c, hw::regs::t1));
  hw_cycles(ctx, 3);  // est: three stores
}

// The packets, each at P in v1 with its count and command bytes first.
void write_line(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t p = r[v1];
  hw_sb(ctx, p + gpu_packet::kCountByte, 3);
  hw_sb(ctx, p + gpu_packet::kCode, 0x40);
  colour(ctx, p, 4, 20);
  hw_sh(ctx, p + 8, r[a1]);
  hw_sh(ctx, p + 10, r[a2]);
  hw_sh(ctx, p + 12, r[a3]);
  hw_sh(ctx, p + 14, arg(ctx, 16, t0));
  hw_cycles(ctx, 8);  // est: two constants, six stores
}
void write_shaded_line(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t p = r[v1];
  hw_sb(ctx, p + gpu_packet::kCountByte, 4);
  hw_sb(ctx, p + gpu_packet::kCode, 0x50);
  colour(ctx, p, 4, 20);
  hw_sh(ctx, p + 8, r[a1]);
  hw_sh(ctx, p + 10, r[a2]);
  colour(ctx, p, 12, 32);  // byte +15 is left as it was
  hw_sh(ctx, p + 16, r[a3]);
  hw_sh(ctx, p + 18, arg(ctx, 16, t0));
  hw_cycles(ctx, 8);  // est: two constants, six stores
}
void write_tile(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t p = r[v1];
  hw_sb(ctx, p + gpu_packet::kCountByte, 3);
  hw_sb(ctx, p + gpu_packet::kCode, 0x60);
  colour(ctx, p, 4, 20);
  hw_sh(ctx, p + 8, r[a1]);
  hw_sh(ctx, p + 10, r[a2]);
  // Inclusive corners: the width and height are formed in 32 bits, nothing rejected.
  hw_sh(ctx, p + 12, r[a3] - r[a1] + 1);
  hw_sh(ctx, p + 14, arg(ctx, 16, t0) - r[a2] + 1);
  hw_cycles(ctx, 12);  // est: two constants, four differences and sums, six stores
}
void write_triangle(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t p = r[v1];
  hw_sb(ctx, p + gpu_packet::kCountByte, 4);
  hw_sb(ctx, p + gpu_packet::kCode, 0x20);
  colour(ctx, p, 4, 28);
  hw_sh(ctx, p + 8, r[a1]);
  hw_sh(ctx, p + 10, r[a2]);
  hw_sh(ctx, p + 12, r[a3]);
  hw_sh(ctx, p + 14, arg(ctx, 16, t0));
  hw_sh(ctx, p + 16, arg(ctx, 20, t0));
  hw_sh(ctx, p + 18, arg(ctx, 24, t0));
  hw_cycles(ctx, 10);  // est: two constants, eight stores
}
void write_quad(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t p = r[v1];
  hw_sb(ctx, p + gpu_packet::kCountByte, 5);
  hw_sb(ctx, p + gpu_packet::kCode, 0x28);
  colour(ctx, p, 4, 36);
  hw_sh(ctx, p + 8, r[a1]);
  hw_sh(ctx, p + 10, r[a2]);
  hw_sh(ctx, p + 12, r[a3]);
  for (uint32_t i = 0; i < 5; i++) hw_sh(ctx, p + 14 + 2 * i, arg(ctx, 16 + 4 * i, t0));
  hw_cycles(ctx, 12);  // est: two constants, ten stores
}

struct Builder {
  void (*write)(CPUState*);
  uint32_t size;       // the primitive's bytes
  uint32_t attribute;  // the attribute word's stack offset
  uint32_t semi;       // the semi-transparent block
  uint32_t tail;
};
constexpr Builder kLine{write_line, 16, 32, 0x8006D248u, kDrawLineTail};
constexpr Builder kShadedLine{write_shaded_line, 20, 44, 0x8006D384u, kDrawShadedLineTail};
constexpr Builder kTile{write_tile, 16, 32, 0x8006D4B8u, kDrawTileTail};
constexpr Builder kTriangle{write_triangle, 20, 40, 0x8006D5ECu, kDrawTriangleTail};
constexpr Builder kQuad{write_quad, 24, 48, 0x8006D730u, kDrawQuadTail};

// The semi-transparent block: the command's bit 1, the draw-mode packet
// behind the primitive linked ahead of it, the pointer past both.
void semi_transparent(CPUState* ctx, uint32_t size) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t p = r[v1];
  hw_sb(ctx, p + gpu_packet::kCode, hw_lbu(ctx, p + gpu_packet::kCode, t0) | kSemiTransparentBit);
  const uint32_t q = p + size;
  hw_sb(ctx, q + gpu_packet::kCountByte, kDrawModeWords);
  hw_sw(ctx, q + 4, kDrawModeCommand | (r[v0] & kBlendModeMask));
  hw_sw(ctx, q + 8, 0);
  hw_cycles(ctx, 9);  // est: the OR, the store, the constants, the mask and OR, three stores
  effect_packets::link(ctx, q, r[a0]);
  const uint32_t next = hw_lw(ctx, kPacketPointer, t1) + size + kDrawModeSize;
  hw_sw(ctx, kPacketPointer, next);
  hw_cycles(ctx, 2);  // est: the sum, the store
}

// The opaque tail: the pointer past the primitive, back to the builder's caller.
void advance(CPUState* ctx, uint32_t size) {
  const uint32_t next = hw_lw(ctx, kPacketPointer, hw::regs::v0) + size;
  ctx->gpr[hw::regs::v0] = next;
  hw_sw(ctx, kPacketPointer, next);
  hw_cycles(ctx, 5);  // est: the address half, the sum, the store, the return and its delay slot
}
}  // namespace

// a0 = the entry; a1-a3 and the stack words by builder; no result.
#define UNTEXTURED_BUILDER(HEX, TAIL_HEX, NEXT, B)                                                     \
  HW_GAME(HEX, B.tail, HW_LEAF | HW_NO_RESULT, hw_label(B.semi))                                 \
  HW_BODY(func_##HEX) {                                                                                \
    HW_BEGIN(func_##HEX);                                                                              \
    r[v1] = hw_lw(ctx, kPacketPointer, v1);                                                            \
    B.write(ctx);                                                                                      \
    effect_packets::link(ctx, r[v1], r[a0]);                                                           \
    r[v0] = arg(ctx, B.attribute, v0);                                                                 \
    hw_cycles(ctx, 3);  /* est: the mask, the branch and its delay slot */                             \
    if (!(r[v0] & kSemiTransparentAttribute)) HW_EXIT_TO(B.tail);                                     \
    HW_LABEL_AT(B.semi);                                                                               \
    semi_transparent(ctx, B.size);                                                                     \
    hw_cycles(ctx, 2);  /* est: the return and its delay slot */                                       \
    HW_RETURN();                                                                                       \
    HW_END();                                                                                          \
  }                                                                                                    \
  HW_GAME(TAIL_HEX, NEXT, HW_LEAF | HW_NO_RESULT | HW_PIECE)                                          \
  HW_BODY(func_##TAIL_HEX) {                                                                           \
    HW_BEGIN(func_##TAIL_HEX);                                                                         \
    advance(ctx, B.size);                                                                              \
    HW_RETURN();                                                                                       \
    HW_END();                                                                                          \
  }

UNTEXTURED_BUILDER(8006D1B8, 8006D2BC, kDrawShadedLine, kLine)
UNTEXTURED_BUILDER(8006D2DC, 8006D3F8, kDrawTile, kShadedLine)
UNTEXTURED_BUILDER(8006D418, 8006D52C, kDrawTriangle, kTile)
UNTEXTURED_BUILDER(8006D54C, 8006D660, kDrawQuad, kTriangle)
UNTEXTURED_BUILDER(8006D680, 8006D7A4, kDrawTexturedQuad, kQuad)

#undef UNTEXTURED_BUILDER

HW_PART_END(game_engine_2d_untextured_primitives)
