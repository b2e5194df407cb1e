// The engine's textured quadrilateral builders (GP0 0x2C, 0x2E when
// semi-transparent): an axis-aligned rectangle with a matching texture
// rectangle, four free corners, and four corner offsets turned about a pivot
// by an angle. All three write the same 40-byte packet at the packet
// pointer and link it at the head of the caller's entry; the attribute
// word's blend bits go into the packet's texture-page halfword (bit 13 or
// not) and bit 13 alone picks the command's semi-transparency bit. Bytes
// +30 and +38 of the packet are left as they were.
//
// Timing basis: the described steps and the routines' lengths (296, 392 and
// 992 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/engine_3d/effect_packets.h"
#include "generated/game/gpu_library/gpu_packet.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_2d_textured_quadrilaterals)

namespace {
using effect_packets::kBlendModeMask;
using effect_packets::kSemiTransparentAttribute;
using effect_packets::kSemiTransparentBit;

constexpr uint32_t kPacketSize = 40, kPacketWords = 9, kTexturedQuad = 0x2C;

// What the packet is built from.
struct Quad {
  uint32_t x[4], y[4], u[4], v[4];
  uint32_t clut, page, red, green, blue;
};

// The packet at P (in t0) up to the command byte read back into v0 for the
// semi-transparency test; a0.. untouched.
void write_packet(CPUState* ctx, const Quad& q, uint32_t attribute) {
  using namespace hw::regs;
  const uint32_t p = ctx->gpr[t0];
  hw_sb(ctx, p + gpu_packet::kCountByte, kPacketWords);
  hw_sb(ctx, p + gpu_packet::kCode, kTexturedQuad);
  const uint32_t page = q.page | (attribute & kBlendModeMask);
  for (uint32_t i = 0; i < 4; i++) {
    hw_sh(ctx, p + 8 + 8 * i, q.x[i]);
    hw_sh(ctx, p + 10 + 8 * i, q.y[i]);
  }
  for (uint32_t i = 0; i < 4; i++) {
    hw_sb(ctx, p + 12 + 8 * i, q.u[i]);
    hw_sb(ctx, p + 13 + 8 * i, q.v[i]);
  }
  hw_sh(ctx, p + 14, q.clut);
  hw_sh(ctx, p + 22, page);
  hw_sb(ctx, p + 4, q.red);
  hw_sb(ctx, p + 5, q.green);
  hw_sb(ctx, p + 6, q.blue);
  ctx->gpr[v0] = hw_lbu(ctx, p + gpu_packet::kCode, v0);
  hw_cycles(ctx, 27);  // est: two constants, the mask and OR, twenty-three stores, the test
}

// The blocks after the test: the command byte's bit 1 set or cleared (the
// join stores it), the link into the entry, the pointer past the packet.
void finish(CPUState* ctx, uint32_t entry) {
  using namespace hw::regs;
  const uint32_t p = ctx->gpr[t0];
  hw_sb(ctx, p + gpu_packet::kCode, ctx->gpr[v0]);
  hw_cycles(ctx, 1);  // est: the store
  effect_packets::link(ctx, p, entry);
  hw_sw(ctx, kPacketPointer, hw_lw(ctx, kPacketPointer, v1) + kPacketSize);
  hw_cycles(ctx, 2);  // est: the sum, the store
}

uint32_t stack_word(CPUState* ctx, uint32_t offset) { return hw_lw(ctx, ctx->gpr[hw::regs::sp] + offset, hw::regs::t1); }

// Texture coordinates from sp+first: u0, v0, u1, v1 ... as the free and turned members take them.
void texture_pairs(CPUState* ctx, Quad& q, uint32_t first) {
  for (uint32_t i = 0; i < 4; i++) {
    q.u[i] = stack_word(ctx, first + 8 * i);
    q.v[i] = stack_word(ctx, first + 8 * i + 4);
  }
}

// The rotated member's frame: the outgoing arguments, the four turned corners
// (x, y halfwords), the registers it keeps.
constexpr uint32_t kTurned = 32;
constexpr hw::Frame kTurnFrame{72, {{s0, 48}, {s1, 52}, {s2, 56}, {s3, 60}, {s4, 64}, {ra, 68}}};
uint32_t caller_arg(CPUState* ctx, uint32_t offset, unsigned rt) {
  return hw_lw(ctx, ctx->gpr[hw::regs::sp] + kTurnFrame.size + offset, rt);
}

// The arguments of one corner's turn: the pivot (s3, s4), the sine (s1) and
// cosine (s2), the corner's offsets, the two halfwords of its turned point.
// Corner 0's offsets are a1 and a2 at the call, homed in the caller's area;
// the others come from the caller's stack words.
void turn_arguments(CPUState* ctx, uint32_t corner) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t offsets[4][2] = {{4, 8}, {12, 16}, {20, 24}, {28, 32}};
  r[a0] = r[s3];
  r[a1] = r[s4];
  r[a2] = r[s1];
  r[a3] = r[s2];
  hw_sw(ctx, r[sp] + 16, hw_sext16(caller_arg(ctx, offsets[corner][0], t0)));
  hw_sw(ctx, r[sp] + 20, hw_sext16(caller_arg(ctx, offsets[corner][1], t1)));
  hw_sw(ctx, r[sp] + 24, r[sp] + kTurned + 4 * corner);
  hw_sw(ctx, r[sp] + 28, r[sp] + kTurned + 4 * corner + 2);
  hw_cycles(ctx, 14);  // est: four moves, two shift pairs, two address sums, four stores, the call's delay slot
}
}  // namespace

// The test of bit 13 (attribute in v1, command byte in v0): the
// semi-transparent block, the opaque block, and their join.
#define SEMI_TRANSPARENCY(SEMI, OPAQUE, JOIN)                        \
  hw_cycles(ctx, 2); /* est: the mask, the branch's delay slot */    \
  if (r[v1] & kSemiTransparentAttribute) {                           \
    HW_LABEL_AT(SEMI);                                               \
    r[v0] |= kSemiTransparentBit;                                    \
    hw_cycles(ctx, 2); /* est: the OR, the jump */                   \
  } else {                                                           \
    HW_LABEL_AT(OPAQUE);                                             \
    r[v0] &= 0xFDu;                                                  \
    hw_cycles(ctx, 1); /* est: the AND */                            \
  }                                                                  \
  HW_LABEL_AT(JOIN)

// a0 the entry, a1 left, a2 top, a3 right; stack: bottom, left u, top v,
// right u, bottom v, CLUT, texture page, red, green, blue, attribute.
HW_GAME(8006D7C4, kDrawTexturedQuadCorners, HW_LEAF | HW_NO_RESULT, hw_label(0x8006D878u), hw_label(0x8006D884u),
        hw_label(0x8006D890u))
HW_BODY(func_8006D7C4) {
  HW_BEGIN(func_8006D7C4);
  r[t0] = hw_lw(ctx, kPacketPointer, t0);
  {
    Quad q;
    const uint32_t bottom = stack_word(ctx, 16);
    const uint32_t lu = stack_word(ctx, 20), tv = stack_word(ctx, 24), ru = stack_word(ctx, 28),
                   bv = stack_word(ctx, 32);
    const uint32_t xs[4] = {r[a1], r[a3], r[a1], r[a3]}, ys[4] = {r[a2], r[a2], bottom, bottom};
    const uint32_t us[4] = {lu, ru, lu, ru}, vs[4] = {tv, tv, bv, bv};
    for (uint32_t i = 0; i < 4; i++) {
      q.x[i] = xs[i];
      q.y[i] = ys[i];
      q.u[i] = us[i];
      q.v[i] = vs[i];
    }
    q.clut = stack_word(ctx, 36);
    q.page = stack_word(ctx, 40);
    q.red = stack_word(ctx, 44);
    q.green = stack_word(ctx, 48);
    q.blue = stack_word(ctx, 52);
    r[v1] = stack_word(ctx, 56);
    write_packet(ctx, q, r[v1]);
  }
  SEMI_TRANSPARENCY(0x8006D878u, 0x8006D884u, 0x8006D890u);
  finish(ctx, r[a0]);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 the entry, a1 x0, a2 y0, a3 x1; stack: y1, x2, y2, x3, y3, then u and v
// of each vertex, CLUT, texture page, red, green, blue, attribute.
HW_GAME(8006D8EC, kDrawRotatedTexturedQuad, HW_LEAF | HW_NO_RESULT, hw_label(0x8006D9E0u), hw_label(0x8006D9ECu),
        hw_label(0x8006D9F8u))
HW_BODY(func_8006D8EC) {
  HW_BEGIN(func_8006D8EC);
  r[t0] = hw_lw(ctx, kPacketPointer, t0);
  {
    Quad q;
    q.x[0] = r[a1];
    q.y[0] = r[a2];
    q.x[1] = r[a3];
    q.y[1] = stack_word(ctx, 16);
    for (uint32_t i = 2; i < 4; i++) {
      q.x[i] = stack_word(ctx, 20 + 8 * (i - 2));
      q.y[i] = stack_word(ctx, 24 + 8 * (i - 2));
    }
    texture_pairs(ctx, q, 36);
    q.clut = stack_word(ctx, 68);
    q.page = stack_word(ctx, 72);
    q.red = stack_word(ctx, 76);
    q.green = stack_word(ctx, 80);
    q.blue = stack_word(ctx, 84);
    r[v1] = stack_word(ctx, 88);
    write_packet(ctx, q, r[v1]);
  }
  SEMI_TRANSPARENCY(0x8006D9E0u, 0x8006D9ECu, 0x8006D9F8u);
  finish(ctx, r[a0]);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 the entry, a1 and a2 corner 0's offsets, a3 corner 1's x offset; stack:
// the other offsets, u and v of each corner, angle, pivot x, pivot y, CLUT,
// texture page, red, green, blue, attribute. s0 the entry, s1 the sine, s2
// the cosine, s3 and s4 the pivot.
HW_GAME(8006DA74, kDrawShadedTriangle, HW_NO_RESULT,
        hw_call(kCosine).returns_to(0x8006DB80u).with_args(1),
        hw_call(kSine).returns_to(0x8006DB8Cu).with_args(1),
        hw_call(kRotatePoint).returns_to(0x8006DBE8u),
        hw_call(kRotatePoint).returns_to(0x8006DC24u),
        hw_call(kRotatePoint).returns_to(0x8006DC64u),
        hw_call(kRotatePoint).returns_to(0x8006DCA8u),
        hw_label(0x8006DDB8u), hw_label(0x8006DDC4u), hw_label(0x8006DDD0u))
HW_BODY(func_8006DA74) {
  HW_BEGIN(func_8006DA74);
  hw_frame_open(ctx, kTurnFrame);
  // The first corner's offsets and a3 live on in the caller's home words.
  hw_sw(ctx, r[sp] + kTurnFrame.size + 4, r[a1]);
  hw_sw(ctx, r[sp] + kTurnFrame.size + 8, r[a2]);
  hw_sw(ctx, r[sp] + kTurnFrame.size + 12, r[a3]);
  r[s0] = r[a0];
  r[a0] = hw_lh(ctx, r[sp] + kTurnFrame.size + 68, a0);
  hw_cycles(ctx, 5);  // est: three stores, the move, the call's delay slot
  HW_CALL(0, kCosine);
  r[s2] = hw_sext16(r[v0]);
  r[a0] = hw_lh(ctx, r[sp] + kTurnFrame.size + 68, a0);
  hw_cycles(ctx, 3);  // est: the shift pair, the call's delay slot
  HW_CALL(1, kSine);
  r[s1] = hw_sext16(r[v0]);
  r[s3] = hw_sext16(caller_arg(ctx, 72, s3));
  r[s4] = hw_sext16(caller_arg(ctx, 76, s4));
  hw_cycles(ctx, 6);  // est: three shift pairs
  turn_arguments(ctx, 0);
  HW_CALL(2, kRotatePoint);
  turn_arguments(ctx, 1);
  HW_CALL(3, kRotatePoint);
  turn_arguments(ctx, 2);
  HW_CALL(4, kRotatePoint);
  turn_arguments(ctx, 3);
  HW_CALL(5, kRotatePoint);
  r[t0] = hw_lw(ctx, kPacketPointer, t0);
  {
    Quad q;
    for (uint32_t i = 0; i < 4; i++) {
      q.x[i] = hw_lhu(ctx, r[sp] + kTurned + 4 * i, t1);
      q.y[i] = hw_lhu(ctx, r[sp] + kTurned + 4 * i + 2, t1);
    }
    for (uint32_t i = 0; i < 4; i++) {
      q.u[i] = caller_arg(ctx, 36 + 8 * i, t1);
      q.v[i] = caller_arg(ctx, 40 + 8 * i, t1);
    }
    q.clut = caller_arg(ctx, 80, t1);
    q.page = caller_arg(ctx, 84, t1);
    q.red = caller_arg(ctx, 88, t1);
    q.green = caller_arg(ctx, 92, t1);
    q.blue = caller_arg(ctx, 96, t1);
    r[v1] = caller_arg(ctx, 100, v1);
    write_packet(ctx, q, r[v1]);
  }
  SEMI_TRANSPARENCY(0x8006DDB8u, 0x8006DDC4u, 0x8006DDD0u);
  finish(ctx, r[s0]);
  hw_frame_close(ctx, kTurnFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

#undef SEMI_TRANSPARENCY

HW_PART_END(game_engine_2d_textured_quadrilaterals)
