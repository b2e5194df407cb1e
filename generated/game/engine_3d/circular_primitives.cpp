// Round shapes of Gouraud-shaded polygons on circles computed with the
// runtime library's sine and cosine: a disc fan of triangles from a hub to
// successive points of a circle (the hub in one colour, the rim in another),
// a ring band of quadrilaterals between two circles taken at the same angles
// (one colour per circle), and one arc segment quadrilateral between two
// radii and two angles. All go into one ordering-table entry under the
// effect builders' packet conventions (semi-transparency from bit 13 of the
// attribute word, a draw-mode packet after them when it is set).
//
// The fan and the band turn clockwise from straight up (x + sin r, y - cos r);
// the arc from +x towards +y (x + cos r, y + sin r). A count above 4096 makes
// the step angle 0 and every circle point the start point.
//
// A count of 0 is not trapped: the step angle's division leaves the CPU's
// quotient for a zero divisor and the closing primitive is still written and
// linked. The guest then advanced the packet pointer by nothing, leaving a
// linked packet above it for the next builder to overwrite; here a count of
// 0 advances it past that packet as a count of 1 does.
//
// Registers across the calls: s0 the entry, s1 the running angle, s2 the step
// angle, s3 the packet being built, s4 the last loop packet's address; the fan
// keeps the previous and first circle points in s5 and s6; the band the
// previous points of its two circles in s5 and s6 and their first points in
// s7 and fp; the arc its four trigonometric values in s1-s4. The frame keeps
// the first trigonometric value of a point across the second call, and the
// argument registers go to their home words at entry.
//
// Timing basis: the described steps and the routines' lengths (302, 370 and
// 198 words), estimated per stretch; loads timed by their helpers and the
// multiplies and divides by theirs.
#include "generated/game/engine_3d/effect_packets.h"
#include "generated/game/gpu_library/gpu_packet.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_3d_circular_primitives)

namespace {
using namespace effect_packets;
constexpr hw::Frame kFrame{
    64, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {s6, 48}, {s7, 52}, {fp, 56}, {ra, 60}}};
constexpr uint32_t kFirstValue = 16;  // frame word: a point's first trigonometric value
constexpr uint32_t kTriangleSize = 28, kTriangleWords = 6, kShadedTriangle = 0x30;
constexpr uint32_t kQuadSize = 36, kQuadWords = 8, kShadedQuad = 0x38;

// Argument word k of the caller's frame (0-3 the home words of a0-a3).
uint32_t arg(CPUState* ctx, uint32_t k, unsigned rt = hw::regs::t0) {
  return hw_lw(ctx, ctx->gpr[hw::regs::sp] + kFrame.size + 4 * k, rt);
}
uint32_t half(CPUState* ctx, uint32_t k) { return arg(ctx, k) & 0xFFFFu; }
uint32_t colour(CPUState* ctx, uint32_t k) {
  uint32_t c = 0;
  for (uint32_t i = 0; i < 3; i++) c |= (arg(ctx, k + i) & 0xFFu) << (8 * i);
  return c;
}

// The arguments to their home words; the entry in s0.
void homes(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  for (uint32_t k = 1; k < 4; k++) hw_sw(ctx, r[hw::regs::sp] + kFrame.size + 4 * k, r[hw::regs::a0 + k]);
  r[hw::regs::s0] = r[hw::regs::a0];
  hw_cycles(ctx, 1);  // est: the entry's copy
}

// The fan's or band's start: the arguments home, s2 = 4096 / n as a
// halfword (n the argument word `count`), s1 = the start angle (argument
// word `angle`), which is also the first call's argument.
void circle_start(CPUState* ctx, uint32_t count, uint32_t angle) {
  uint32_t* const r = ctx->gpr;
  homes(ctx);
  hw_div(ctx, 4096, half(ctx, count));
  r[hw::regs::s2] = hw_mflo(ctx) & 0xFFFFu;
  r[hw::regs::s1] = half(ctx, angle);
  r[hw::regs::a0] = r[hw::regs::s1];
  hw_cycles(ctx, 5);  // est: the constant, the mask, the move, the argument, the call's delay slot
}

// (trig x radius) >> 12: MULT's low word, shifted arithmetically.
int32_t scaled(uint32_t trig, uint32_t radius) {
  const int64_t product = static_cast<int64_t>(static_cast<int32_t>(trig)) * static_cast<int32_t>(radius);
  return static_cast<int32_t>(static_cast<uint32_t>(product)) >> 12;
}

uint32_t pack(uint32_t x, uint32_t y) { return (x & 0xFFFFu) | (y << 16); }

// The point of a fan or band circle: (cx + sin r, cy - cos r); the sine in
// the frame, the cosine in v0.
uint32_t clockwise(CPUState* ctx, uint32_t cx, uint32_t cy, uint32_t radius, uint32_t sine, uint32_t cosine) {
  hw_mult(ctx, sine, radius);
  const uint32_t x = cx + static_cast<uint32_t>(static_cast<int32_t>(hw_mflo(ctx)) >> 12);
  hw_mult(ctx, 0u - cosine, radius);
  const uint32_t y = cy + static_cast<uint32_t>(static_cast<int32_t>(hw_mflo(ctx)) >> 12);
  hw_cycles(ctx, 6);  // est: the negation, two shifts, two sums, the pack
  return pack(x, y);
}

struct Vertex {
  uint32_t rgb, xy;
};

// A shaded polygon of `n` vertices at p, its semi-transparency bit, its link.
void polygon(CPUState* ctx, uint32_t p, uint32_t words, uint32_t command, const Vertex* v, uint32_t n) {
  hw_sb(ctx, p + gpu_packet::kCountByte, words);
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t at = p + 4 + 8 * i;
    for (uint32_t c = 0; c < 3; c++) hw_sb(ctx, at + c, v[i].rgb >> (8 * c));
    if (i == 0) hw_sb(ctx, p + gpu_packet::kCode, command);
    hw_sh(ctx, at + 4, v[i].xy);
    hw_sh(ctx, at + 6, v[i].xy >> 16);
  }
  hw_cycles(ctx, 3 + 5 * n);  // est: the constants, the stores
}
void finish(CPUState* ctx, uint32_t p, uint32_t attribute) {
  semi_transparency(ctx, p, attribute);
  link(ctx, p, ctx->gpr[hw::regs::s0]);
}

// The packet pointer read afresh and advanced past n packets of `size`
// bytes (a count of 0 as 1), then the draw-mode packet when the attribute
// asks for it.
void advance_pointer(CPUState* ctx, uint32_t n, uint32_t size, uint32_t attribute) {
  const uint32_t p = hw_lw(ctx, kPacketPointer, hw::regs::t3) + (n == 0 ? 1 : n) * size;
  hw_sw(ctx, kPacketPointer, p);
  hw_cycles(ctx, 6);  // est: the count's scaling, the sum, the store, the test and its branch
  if (attribute & kSemiTransparentAttribute) draw_mode(ctx, p, ctx->gpr[hw::regs::s0], attribute);
}

// ---- fan: a0 entry, a1 a2 centre, a3 hub x; stack words 4 hub y, 5 radius,
// 6 n, 7 start angle, 8-10 hub colour, 11-13 rim colour, 14 attribute.

// The circle point after the two calls, from the full centre (first) or its
// low halves (loop).
uint32_t fan_point(CPUState* ctx, bool first) {
  const uint32_t sine = hw_lw(ctx, ctx->gpr[hw::regs::sp] + kFirstValue, hw::regs::t1);
  uint32_t cx = arg(ctx, 1), cy = arg(ctx, 2);
  if (!first) {
    cx &= 0xFFFFu;
    cy &= 0xFFFFu;
  }
  return clockwise(ctx, cx, cy, half(ctx, 5), sine, ctx->gpr[hw::regs::v0]);
}
void fan_triangle(CPUState* ctx, uint32_t p, uint32_t a, uint32_t b) {
  const uint32_t rim = colour(ctx, 11);
  const Vertex v[3] = {{colour(ctx, 8), pack(arg(ctx, 3), arg(ctx, 4))}, {rim, a}, {rim, b}};
  polygon(ctx, p, kTriangleWords, kShadedTriangle, v, 3);
  finish(ctx, p, half(ctx, 14));
}
void fan_loop_set_up(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  r[s5] = r[s6] = fan_point(ctx, true);
  r[s3] = hw_lw(ctx, kPacketPointer, s3);
  r[s4] = r[s3] + kTriangleSize * half(ctx, 6) - kTriangleSize;
  hw_cycles(ctx, 5);  // est: the copy, the scaling, two sums, the compare
}
void next_angle(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[hw::regs::s1] += r[hw::regs::s2];
  r[hw::regs::a0] = r[hw::regs::s1] & 0xFFFFu;
  hw_cycles(ctx, 3);  // est: the sum, the mask, the call's delay slot
}
void keep_first_value(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  hw_sw(ctx, r[hw::regs::sp] + kFirstValue, r[hw::regs::v0]);
  r[hw::regs::a0] = r[hw::regs::s1] & 0xFFFFu;
  hw_cycles(ctx, 3);  // est: the store, the mask, the call's delay slot
}
void fan_loop_step(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t point = fan_point(ctx, false);
  fan_triangle(ctx, r[s3], point, r[s5]);
  r[s5] = point;
  r[s3] += kTriangleSize;
  hw_cycles(ctx, 4);  // est: the copy, the advance, the compare, its branch
}
void fan_end(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  fan_triangle(ctx, r[s3], r[s5], r[s6]);
  advance_pointer(ctx, half(ctx, 6), kTriangleSize, half(ctx, 14));
}

// ---- ring band: a0 entry, a1 a2 centre A, a3 centre B x; stack words 4
// centre B y, 5 radius A, 6 radius B, 7 n, 8 start angle, 9-11 colour A,
// 12-14 colour B, 15 attribute.

// The two circles' points after the cosine (frame) and the sine (v0).
void band_points(CPUState* ctx, bool first, uint32_t& a, uint32_t& b) {
  const uint32_t cosine = hw_lw(ctx, ctx->gpr[hw::regs::sp] + kFirstValue, hw::regs::t1);
  const uint32_t sine = ctx->gpr[hw::regs::v0];
  const uint32_t mask = first ? 0xFFFFFFFFu : 0xFFFFu;
  a = clockwise(ctx, arg(ctx, 1) & mask, arg(ctx, 2) & mask, half(ctx, 5), sine, cosine);
  b = clockwise(ctx, arg(ctx, 3) & mask, arg(ctx, 4) & mask, half(ctx, 6), sine, cosine);
}
void band_quad(CPUState* ctx, uint32_t p, uint32_t a0_, uint32_t a1_, uint32_t b0, uint32_t b1) {
  const uint32_t ca = colour(ctx, 9), cb = colour(ctx, 12);
  const Vertex v[4] = {{ca, a0_}, {ca, a1_}, {cb, b0}, {cb, b1}};
  polygon(ctx, p, kQuadWords, kShadedQuad, v, 4);
  finish(ctx, p, half(ctx, 15));
}
void band_loop_set_up(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  uint32_t a, b;
  band_points(ctx, true, a, b);
  r[s5] = r[s7] = a;
  r[s6] = r[fp] = b;
  r[s3] = hw_lw(ctx, kPacketPointer, s3);
  r[s4] = r[s3] + kQuadSize * half(ctx, 7) - kQuadSize;
  hw_cycles(ctx, 7);  // est: four copies, the scaling, two sums
}
void band_loop_step(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  uint32_t a, b;
  band_points(ctx, false, a, b);
  band_quad(ctx, r[s3], a, r[s5], b, r[s6]);
  r[s5] = a;
  r[s6] = b;
  r[s3] += kQuadSize;
  hw_cycles(ctx, 5);  // est: two copies, the advance, the compare, its branch
}
void band_end(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  band_quad(ctx, r[s3], r[s5], r[s7], r[s6], r[fp]);
  advance_pointer(ctx, half(ctx, 7), kQuadSize, half(ctx, 15));
}

// ---- arc segment: a0 entry, a1 a2 centre, a3 middle angle; stack words 4
// width, 5 inner radius, 6 outer radius, 7-9 inner colour, 10-12 outer
// colour, 13 attribute.

// The two angles: s5 and s6; the first call's argument.
void arc_start(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  homes(ctx);
  const uint32_t w = half(ctx, 4) >> 1;
  r[s5] = (r[a3] - w) & 0xFFFFu;
  r[s6] = (r[a3] + w) & 0xFFFFu;
  r[a0] = r[s5];
  hw_cycles(ctx, 6);  // est: the shift, the difference, the sum, two masks, the call's delay slot
}
void arc_quad(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t cx = arg(ctx, 1), cy = arg(ctx, 2);
  const uint32_t radius[2] = {half(ctx, 5), half(ctx, 6)};
  // (cos, sin) of the first angle in s2, s1; of the second in s4, s3.
  uint32_t xy[4];
  for (uint32_t k = 0; k < 4; k++) {
    const uint32_t rad = radius[k >> 1];
    const bool second = (k & 1) != 0;
    const uint32_t x = cx + static_cast<uint32_t>(scaled(second ? r[s4] : r[s2], rad));
    const uint32_t y = cy + static_cast<uint32_t>(scaled(second ? r[s3] : r[s1], rad));
    xy[k] = pack(x, y);
  }
  hw_cycles(ctx, 8 * 4 + 8);  // est: eight multiplies' issue and reads, eight shifts, eight sums
  const uint32_t inner = colour(ctx, 7), outer = colour(ctx, 10);
  const Vertex v[4] = {{inner, xy[0]}, {inner, xy[1]}, {outer, xy[2]}, {outer, xy[3]}};
  const uint32_t attribute = half(ctx, 13);
  const uint32_t p = hw_lw(ctx, kPacketPointer, s7);
  polygon(ctx, p, kQuadWords, kShadedQuad, v, 4);
  semi_transparency(ctx, p, attribute);
  hw_sw(ctx, kPacketPointer, hw_lw(ctx, kPacketPointer, t3) + kQuadSize);
  link(ctx, p, r[s0]);
  hw_cycles(ctx, 4);  // est: the sum, the store, the test and its branch
  if (attribute & kSemiTransparentAttribute) draw_mode(ctx, p + kQuadSize, r[s0], attribute);
}
}  // namespace

HW_GAME(8006EA44, kShadedRingBand, HW_NO_RESULT,
        hw_call(kSine).returns_to(0x8006EB20u).with_args(1), hw_call(kCosine).returns_to(0x8006EB3Cu).with_args(1),
        hw_call(kSine).returns_to(0x8006EBC8u).with_args(1), hw_call(kCosine).returns_to(0x8006EBECu).with_args(1))
HW_BODY(func_8006EA44) {
  HW_BEGIN(func_8006EA44);
  hw_frame_open(ctx, kFrame);
  circle_start(ctx, 6, 7);
  HW_CALL(0, kSine);
  keep_first_value(ctx);
  HW_CALL(1, kCosine);
  fan_loop_set_up(ctx);
  while (r[s3] < r[s4]) {
    next_angle(ctx);
    HW_CALL(2, kSine);
    keep_first_value(ctx);
    HW_CALL(3, kCosine);
    fan_loop_step(ctx);
  }
  fan_end(ctx);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8006EEFC, kShadedArcSegment, HW_NO_RESULT,
        hw_call(kCosine).returns_to(0x8006EFDCu).with_args(1), hw_call(kSine).returns_to(0x8006EFE8u).with_args(1),
        hw_call(kCosine).returns_to(0x8006F0F8u).with_args(1), hw_call(kSine).returns_to(0x8006F104u).with_args(1))
HW_BODY(func_8006EEFC) {
  HW_BEGIN(func_8006EEFC);
  hw_frame_open(ctx, kFrame);
  circle_start(ctx, 7, 8);
  HW_CALL(0, kCosine);
  keep_first_value(ctx);
  HW_CALL(1, kSine);
  band_loop_set_up(ctx);
  while (r[s3] < r[s4]) {
    next_angle(ctx);
    HW_CALL(2, kCosine);
    keep_first_value(ctx);
    HW_CALL(3, kSine);
    band_loop_step(ctx);
  }
  band_end(ctx);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The arc's four calls in its order: sine and cosine of the first angle,
// then of the second.
HW_GAME(8006F4C4, 0x8006F7DCu, HW_NO_RESULT,  // the entry + 792 bytes
        hw_call(kSine).returns_to(0x8006F554u).with_args(1), hw_call(kCosine).returns_to(0x8006F560u).with_args(1),
        hw_call(kSine).returns_to(0x8006F570u).with_args(1), hw_call(kCosine).returns_to(0x8006F57Cu).with_args(1))
HW_BODY(func_8006F4C4) {
  HW_BEGIN(func_8006F4C4);
  hw_frame_open(ctx, kFrame);
  arc_start(ctx);
  HW_CALL(0, kSine);
  r[s1] = r[v0];
  r[a0] = r[s5];
  hw_cycles(ctx, 2);  // est: the copy, the argument
  HW_CALL(1, kCosine);
  r[s2] = r[v0];
  r[a0] = r[s6];
  hw_cycles(ctx, 2);  // est: the copy, the argument
  HW_CALL(2, kSine);
  r[s3] = r[v0];
  r[a0] = r[s6];
  hw_cycles(ctx, 2);  // est: the copy, the argument
  HW_CALL(3, kCosine);
  r[s4] = r[v0];
  hw_cycles(ctx, 1);  // est: the copy
  arc_quad(ctx);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_engine_3d_circular_primitives)
