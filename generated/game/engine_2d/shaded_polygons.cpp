// The engine's Gouraud-shaded polygon builders: a triangle (GP0 0x30), the
// same triangle with its corners turned about a pivot by an angle, and a
// quadrilateral (GP0 0x38). Each writes its packet at the packet pointer and
// links it at the head of the caller's entry; with bit 13 of the attribute
// word the polygon's command gets its semi-transparency bit and a draw-mode
// packet carrying the blend mode (bits 5-6) is written behind it and linked
// ahead of it, the packet pointer moving past both before the entry takes
// the draw-mode packet. Bytes +15, +23 (and +31) are left as they were.
//
// Timing basis: the described steps and the routines' lengths (392, 864 and
// 472 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/engine_2d/display_context_layout.h"
#include "generated/game/engine_3d/effect_packets.h"
#include "generated/game/gpu_library/gpu_packet.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_2d_shaded_polygons)

namespace {
using effect_packets::kBlendModeMask;
using effect_packets::kDrawModeCommand;
using effect_packets::kDrawModeSize;
using effect_packets::kDrawModeWords;
using effect_packets::kSemiTransparentAttribute;
using effect_packets::kSemiTransparentBit;

struct Polygon {
  uint32_t size, words, command, vertices;
};
constexpr Polygon kTriangle{28, 6, 0x30, 3};
constexpr Polygon kQuad{36, 8, 0x38, 4};

// Vertex i's coordinates and colour.
struct Vertex {
  uint32_t x, y, red, green, blue;
};

// The polygon at P (t0): count and command, then per vertex its colour and
// its coordinates; then linked into the entry.
void write_and_link(CPUState* ctx, const Polygon& poly, const Vertex* v, uint32_t entry) {
  using namespace hw::regs;
  const uint32_t p = ctx->gpr[t0];
  hw_sb(ctx, p + gpu_packet::kCountByte, poly.words);
  hw_sb(ctx, p + gpu_packet::kCode, poly.command);
  for (uint32_t i = 0; i < poly.vertices; i++) {
    hw_sb(ctx, p + 4 + 8 * i, v[i].red);
    hw_sb(ctx, p + 5 + 8 * i, v[i].green);
    hw_sb(ctx, p + 6 + 8 * i, v[i].blue);
    hw_sh(ctx, p + 8 + 8 * i, v[i].x);
    hw_sh(ctx, p + 10 + 8 * i, v[i].y);
  }
  hw_cycles(ctx, 4 + 5 * poly.vertices);  // est: two constants, the stores
  effect_packets::link(ctx, p, entry);
}

// The semi-transparent block: the command's bit 1; the draw-mode packet Q
// behind the polygon, its tag linked to the entry (now the polygon); the
// pointer past both; then the entry takes Q.
void semi_transparent(CPUState* ctx, const Polygon& poly, uint32_t entry, uint32_t attribute) {
  using namespace hw::regs;
  const uint32_t p = ctx->gpr[t0];
  hw_sb(ctx, p + gpu_packet::kCode, hw_lbu(ctx, p + gpu_packet::kCode, v0) | kSemiTransparentBit);
  const uint32_t q = p + poly.size;
  hw_sb(ctx, q + gpu_packet::kCountByte, kDrawModeWords);
  hw_sw(ctx, q + 4, kDrawModeCommand | (attribute & kBlendModeMask));
  hw_sw(ctx, q + 8, 0);
  const uint32_t tag = hw_lw(ctx, q, v0), head = hw_lw(ctx, entry, v1);
  hw_sw(ctx, q, display_context::linked(tag, head));
  hw_sw(ctx, kPacketPointer, hw_lw(ctx, kPacketPointer, v0) + poly.size + kDrawModeSize);
  hw_sw(ctx, entry, display_context::linked(hw_lw(ctx, entry, v1), q));
  hw_cycles(ctx, 18);  // est: the OR, the constants, the masks and ORs, seven stores, the sums
}

void opaque(CPUState* ctx, const Polygon& poly) {
  hw_sw(ctx, kPacketPointer, hw_lw(ctx, kPacketPointer, hw::regs::v0) + poly.size);
  hw_cycles(ctx, 3);  // est: the address half, the sum, the store
}

uint32_t stack_word(CPUState* ctx, uint32_t offset) { return hw_lw(ctx, ctx->gpr[hw::regs::sp] + offset, hw::regs::t1); }

constexpr uint32_t kTurned = 32;
constexpr hw::Frame kTurnFrame{64, {{s0, 44}, {s1, 48}, {s2, 52}, {s3, 56}, {ra, 60}}};
uint32_t caller_arg(CPUState* ctx, uint32_t offset, unsigned rt) {
  return hw_lw(ctx, ctx->gpr[hw::regs::sp] + kTurnFrame.size + offset, rt);
}

// The arguments of one corner's turn: pivot x (s3) and pivot y (the
// caller's stack word), the sine (s1) and cosine (s2), the corner's offsets
// (corner 0's and a3 homed in the caller's area), the two halfwords of its
// turned point.
void turn_arguments(CPUState* ctx, uint32_t corner) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t offsets[3][2] = {{4, 8}, {12, 16}, {20, 24}};
  r[a0] = r[s3];
  r[a1] = hw_sext16(caller_arg(ctx, 36, a1));
  r[a2] = r[s1];
  r[a3] = r[s2];
  hw_sw(ctx, r[sp] + 16, hw_sext16(caller_arg(ctx, offsets[corner][0], t0)));
  hw_sw(ctx, r[sp] + 20, hw_sext16(caller_arg(ctx, offsets[corner][1], t1)));
  hw_sw(ctx, r[sp] + 24, r[sp] + kTurned + 4 * corner);
  hw_sw(ctx, r[sp] + 28, r[sp] + kTurned + 4 * corner + 2);
  hw_cycles(ctx, 16);  // est: three moves, three shift pairs, two address sums, four stores, the call's delay slot
}
}  // namespace

// The test of bit 13 (attribute in v1, the entry in a0): the
// semi-transparent block, the opaque block, and their join.
#define FLAT_SEMI_TRANSPARENCY(POLY, SEMI, OPAQUE, JOIN)                \
  hw_cycles(ctx, 3); /* est: the mask, the branch and its delay slot */ \
  if (r[v1] & kSemiTransparentAttribute) {                              \
    HW_LABEL_AT(SEMI);                                                  \
    semi_transparent(ctx, POLY, r[a0], r[v1]);                          \
    hw_cycles(ctx, 2); /* est: the jump and its delay slot */           \
  } else {                                                              \
    HW_LABEL_AT(OPAQUE);                                                \
    opaque(ctx, POLY);                                                  \
  }                                                                     \
  HW_LABEL_AT(JOIN)

// a0 the entry, a1 x0, a2 y0, a3 x1; stack: y1, x2, y2, then red, green,
// blue of each vertex, attribute.
HW_GAME(8006DE54, kDrawRotatedShadedTriangle, HW_LEAF | HW_NO_RESULT, hw_label(0x8006DF38u), hw_label(0x8006DFACu),
        hw_label(0x8006DFC4u))
HW_BODY(func_8006DE54) {
  HW_BEGIN(func_8006DE54);
  r[t0] = hw_lw(ctx, kPacketPointer, t0);
  {
    Vertex v[3];
    v[0].x = r[a1];
    v[0].y = r[a2];
    v[1].x = r[a3];
    v[1].y = stack_word(ctx, 16);
    v[2].x = stack_word(ctx, 20);
    v[2].y = stack_word(ctx, 24);
    for (uint32_t i = 0; i < 3; i++) {
      v[i].red = stack_word(ctx, 28 + 12 * i);
      v[i].green = stack_word(ctx, 32 + 12 * i);
      v[i].blue = stack_word(ctx, 36 + 12 * i);
    }
    write_and_link(ctx, kTriangle, v, r[a0]);
  }
  r[v1] = stack_word(ctx, 64);
  FLAT_SEMI_TRANSPARENCY(kTriangle, 0x8006DF38u, 0x8006DFACu, 0x8006DFC4u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 the entry, a1 and a2 corner 0's offsets, a3 corner 1's x offset; stack:
// the other offsets, angle, pivot x, pivot y, the colours, attribute. s0 the
// entry, s1 the sine, s2 the cosine, s3 pivot x.
HW_GAME(8006DFDC, kDrawShadedQuad, HW_NO_RESULT,
        hw_call(kCosine).returns_to(0x8006E0A4u).with_args(1),
        hw_call(kSine).returns_to(0x8006E0B0u).with_args(1),
        hw_call(kRotatePoint).returns_to(0x8006E10Cu),
        hw_call(kRotatePoint).returns_to(0x8006E148u),
        hw_call(kRotatePoint).returns_to(0x8006E18Cu),
        hw_label(0x8006E284u), hw_label(0x8006E2F4u), hw_label(0x8006E30Cu))
HW_BODY(func_8006DFDC) {
  HW_BEGIN(func_8006DFDC);
  hw_frame_open(ctx, kTurnFrame);
  // Corner 0's offsets and a3 live on in the caller's home words.
  hw_sw(ctx, r[sp] + kTurnFrame.size + 4, r[a1]);
  hw_sw(ctx, r[sp] + kTurnFrame.size + 8, r[a2]);
  hw_sw(ctx, r[sp] + kTurnFrame.size + 12, r[a3]);
  r[s0] = r[a0];
  r[a0] = hw_lh(ctx, r[sp] + kTurnFrame.size + 28, a0);
  hw_cycles(ctx, 5);  // est: three stores, the move, the call's delay slot
  HW_CALL(0, kCosine);
  r[s2] = hw_sext16(r[v0]);
  r[a0] = hw_lh(ctx, r[sp] + kTurnFrame.size + 28, a0);
  hw_cycles(ctx, 3);  // est: the shift pair, the call's delay slot
  HW_CALL(1, kSine);
  r[s1] = hw_sext16(r[v0]);
  r[s3] = hw_sext16(caller_arg(ctx, 32, s3));
  hw_cycles(ctx, 4);  // est: two shift pairs
  turn_arguments(ctx, 0);
  HW_CALL(2, kRotatePoint);
  turn_arguments(ctx, 1);
  HW_CALL(3, kRotatePoint);
  turn_arguments(ctx, 2);
  HW_CALL(4, kRotatePoint);
  r[t0] = hw_lw(ctx, kPacketPointer, t0);
  {
    Vertex v[3];
    for (uint32_t i = 0; i < 3; i++) {
      v[i].x = hw_lhu(ctx, r[sp] + kTurned + 4 * i, t1);
      v[i].y = hw_lhu(ctx, r[sp] + kTurned + 4 * i + 2, t1);
      v[i].red = caller_arg(ctx, 40 + 12 * i, t1);
      v[i].green = caller_arg(ctx, 44 + 12 * i, t1);
      v[i].blue = caller_arg(ctx, 48 + 12 * i, t1);
    }
    write_and_link(ctx, kTriangle, v, r[s0]);
  }
  r[v1] = caller_arg(ctx, 76, v1);
  hw_cycles(ctx, 3);  // est: the mask, the branch and its delay slot
  if (r[v1] & kSemiTransparentAttribute) {
    HW_LABEL_AT(0x8006E284u);
    // Its blend bits are read again, as the attribute's low halfword.
    r[v1] = hw_lhu(ctx, r[sp] + kTurnFrame.size + 76, v1);
    semi_transparent(ctx, kTriangle, r[s0], r[v1]);
    hw_cycles(ctx, 2);  // est: the jump and its delay slot
  } else {
    HW_LABEL_AT(0x8006E2F4u);
    opaque(ctx, kTriangle);
  }
  HW_LABEL_AT(0x8006E30Cu);
  hw_frame_close(ctx, kTurnFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the entry, a1 x0, a2 y0, a3 x1; stack: y1, x2, y2, x3, y3, then red,
// green, blue of each vertex, attribute.
HW_GAME(8006E33C, kJaggedLine, HW_LEAF | HW_NO_RESULT, hw_label(0x8006E45Cu), hw_label(0x8006E4D0u),
        hw_label(0x8006E4E8u))
HW_BODY(func_8006E33C) {
  HW_BEGIN(func_8006E33C);
  r[t0] = hw_lw(ctx, kPacketPointer, t0);
  {
    Vertex v[4];
    v[0].x = r[a1];
    v[0].y = r[a2];
    v[1].x = r[a3];
    v[1].y = stack_word(ctx, 16);
    for (uint32_t i = 2; i < 4; i++) {
      v[i].x = stack_word(ctx, 20 + 8 * (i - 2));
      v[i].y = stack_word(ctx, 24 + 8 * (i - 2));
    }
    for (uint32_t i = 0; i < 4; i++) {
      v[i].red = stack_word(ctx, 36 + 12 * i);
      v[i].green = stack_word(ctx, 40 + 12 * i);
      v[i].blue = stack_word(ctx, 44 + 12 * i);
    }
    write_and_link(ctx, kQuad, v, r[a0]);
  }
  r[v1] = stack_word(ctx, 84);
  FLAT_SEMI_TRANSPARENCY(kQuad, 0x8006E45Cu, 0x8006E4D0u, 0x8006E4E8u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

#undef FLAT_SEMI_TRANSPARENCY

HW_PART_END(game_engine_2d_shaded_polygons)
