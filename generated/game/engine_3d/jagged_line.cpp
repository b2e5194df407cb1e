// The jagged shaded line: from a start point towards an end point in steps of
// one length, each step's heading the bearing to the end point turned by a
// random amount (a big turn of -1024..1023 units at random one time in eight,
// always followed by a small turn of -256..255), each step one Gouraud-shaded
// line whose colour is blended from the start colour towards the end colour
// by the step's index, and a last line to the exact end point with the end
// colour. Positions are 24.8 fixed point. Every line goes into one
// ordering-table entry; with bit 13 of the attribute word the lines are
// semi-transparent and a draw-mode packet with the blend mode follows them.
//
// A count of 0 is not trapped: the step length's division leaves the CPU's
// quotient for a zero divisor and the routine draws one line, as for 1.
//
// Registers across the calls: s0 the entry, s1 and s2 the current position,
// s3 and s4 the end position (24.8), s5 the step length, s6 the count, s7 the
// link index, fp the packet being built. The frame keeps the big-turn flag
// and the heading.
//
// Timing basis: the described steps and the routine's length (332 words),
// estimated per stretch; loads timed by their helpers and the multiplies and
// divides by theirs.
#include "generated/game/engine_3d/effect_packets.h"
#include "generated/game/gpu_library/gpu_packet.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_3d_jagged_line)

namespace {
using namespace effect_packets;
constexpr hw::Frame kFrame{
    64, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {s6, 48}, {s7, 52}, {fp, 56}, {ra, 60}}};
constexpr uint32_t kBigTurnFlag = 16, kHeading = 20;  // frame words
constexpr uint32_t kLineSize = 20, kLineWords = 4, kShadedLine = 0x50;
// The stack arguments from the caller's sp+16: end y, count, start red, green,
// blue, end red, green, blue, attribute.
constexpr uint32_t kEndY = 16, kCount = 20, kStartColour = 24, kEndColour = 36, kAttribute = 48;

uint32_t arg(CPUState* ctx, uint32_t offset, unsigned rt) {
  return hw_lw(ctx, ctx->gpr[hw::regs::sp] + kFrame.size + offset, rt);
}
uint32_t frame_word(CPUState* ctx, uint32_t offset, unsigned rt) {
  return hw_lw(ctx, ctx->gpr[hw::regs::sp] + offset, rt);
}
void set_frame_word(CPUState* ctx, uint32_t offset, uint32_t v) { hw_sw(ctx, ctx->gpr[hw::regs::sp] + offset, v); }

// The points as 24.8 positions, the count, and the squared distance in a0.
void set_up(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  r[s0] = r[a0];
  const uint32_t x0 = hw_sext16(r[a1]), y0 = hw_sext16(r[a2]), x1 = hw_sext16(r[a3]);
  const uint32_t y1 = hw_sext16(arg(ctx, kEndY, t0));
  r[s6] = arg(ctx, kCount, s6) & 0xFFFFu;
  r[s1] = x0 << 8;
  r[s2] = y0 << 8;
  r[s3] = x1 << 8;
  r[s4] = y1 << 8;
  const uint32_t dx = x0 - x1, dy = y0 - y1;
  hw_mult(ctx, dx, dx);
  const uint32_t xx = hw_mflo(ctx);
  hw_mult(ctx, dy, dy);
  r[a0] = xx + hw_mflo(ctx);
  hw_cycles(ctx, 16);  // est: four shift pairs, two differences, four shifts, the mask, the sum, the call's delay slot
}

// The step length from the distance in v0; the flag cleared; the first
// bearing's arguments.
void step_length(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  hw_div(ctx, r[v0] << 8, r[s6]);
  r[s5] = hw_mflo(ctx);
  set_frame_word(ctx, kBigTurnFlag, 0);
  r[a0] = r[s4] - r[s2];
  r[a1] = r[s3] - r[s1];
  hw_cycles(ctx, 7);  // est: the shift, the flag's store, two differences, the call and its delay slot
}

// One channel blended from the start colour towards the end colour by t
// (4096 = the end colour).
uint32_t blend(CPUState* ctx, uint32_t channel, uint32_t t) {
  using namespace hw::regs;
  const uint32_t c0 = arg(ctx, kStartColour + 4 * channel, t4) & 0xFFu;
  const uint32_t c1 = hw_lbu(ctx, ctx->gpr[sp] + kFrame.size + kEndColour + 4 * channel, t5);
  hw_mult(ctx, c0, 4096 - t);
  const uint32_t a = hw_mflo(ctx);
  hw_mult(ctx, c1, t);
  hw_cycles(ctx, 4);  // est: the difference, the sum, the shift, the mask
  return ((a + hw_mflo(ctx)) >> 12) & 0xFFu;
}

// The first packet's first vertex: the start colour and the start point.
void first_vertex(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  r[s7] = 1;
  r[fp] = hw_lw(ctx, kPacketPointer, fp);
  for (uint32_t c = 0; c < 3; c++) hw_sb(ctx, r[fp] + 4 + c, arg(ctx, kStartColour + 4 * c, t0));
  hw_sh(ctx, r[fp] + 8, static_cast<uint32_t>(static_cast<int32_t>(r[s1]) >> 8));
  hw_sh(ctx, r[fp] + 10, static_cast<uint32_t>(static_cast<int32_t>(r[s2]) >> 8));
  hw_cycles(ctx, 9);  // est: the index, the address half, five stores, two shifts
}

// Packet fp finished towards (x, y) with colour `rgb` and linked.
void finish_line(CPUState* ctx, uint32_t x, uint32_t y, const uint32_t (&rgb)[3]) {
  using namespace hw::regs;
  const uint32_t p = ctx->gpr[fp];
  hw_sb(ctx, p + gpu_packet::kCountByte, kLineWords);
  hw_sb(ctx, p + gpu_packet::kCode, kShadedLine);
  hw_sh(ctx, p + 16, x);
  hw_sh(ctx, p + 18, y);
  for (uint32_t c = 0; c < 3; c++) hw_sb(ctx, p + 12 + c, rgb[c]);
  hw_cycles(ctx, 9);  // est: two constants, seven stores
  semi_transparency(ctx, p, arg(ctx, kAttribute, t1) & 0xFFFFu);
  link(ctx, p, ctx->gpr[s0]);
}

// The heading turned: the bearing (frame) plus the random value in v0.
void turn(CPUState* ctx, uint32_t mask, uint32_t bias, uint32_t big) {
  using namespace hw::regs;
  const uint32_t heading = frame_word(ctx, kHeading, t0) + (ctx->gpr[v0] & mask) - bias;
  set_frame_word(ctx, kHeading, heading);
  set_frame_word(ctx, kBigTurnFlag, big);
  ctx->gpr[a0] = heading & 0xFFFFu;
  hw_cycles(ctx, 7);  // est: the mask, the sum, the bias, two stores, the argument's mask, the delay slot
}

// One coordinate stepped by the trigonometric value in v0.
void advance(CPUState* ctx, unsigned coordinate) {
  uint32_t* const r = ctx->gpr;
  hw_mult(ctx, r[hw::regs::v0], r[hw::regs::s5] & 0xFFFFu);
  r[coordinate] += static_cast<uint32_t>(static_cast<int32_t>(hw_mflo(ctx)) >> 12);
  hw_cycles(ctx, 4);  // est: the mask, the shift, the sum, the move
}

// After the step: this link's colour, packet fp finished and linked, the
// next started at the same point; the index and the packet advanced.
void link_step(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  hw_div(ctx, (r[s7] & 0xFFFFu) << 12, r[s6] + 1);
  const uint32_t t = hw_mflo(ctx);
  uint32_t rgb[3];
  for (uint32_t c = 0; c < 3; c++) rgb[c] = blend(ctx, c, t);
  const uint32_t x = static_cast<uint32_t>(static_cast<int32_t>(r[s1]) >> 8);
  const uint32_t y = static_cast<uint32_t>(static_cast<int32_t>(r[s2]) >> 8);
  hw_cycles(ctx, 5);  // est: the mask, the shift, the divisor's sum, two shifts
  finish_line(ctx, x, y, rgb);
  const uint32_t next = r[fp] + kLineSize;
  for (uint32_t c = 0; c < 3; c++) hw_sb(ctx, next + 4 + c, rgb[c]);
  hw_sh(ctx, next + 8, x);
  hw_sh(ctx, next + 10, y);
  r[s7] += 1;
  r[fp] = next;
  hw_cycles(ctx, 10);  // est: five stores, the two advances, the mask, the compare, its branch
}

// The closing line to the exact end point, the packet pointer, the draw mode.
void close_line(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  uint32_t rgb[3];
  for (uint32_t c = 0; c < 3; c++) rgb[c] = hw_lbu(ctx, r[sp] + kFrame.size + kEndColour + 4 * c, t0);
  finish_line(ctx, static_cast<uint32_t>(static_cast<int32_t>(r[s3]) >> 8),
              static_cast<uint32_t>(static_cast<int32_t>(r[s4]) >> 8), rgb);
  hw_sw(ctx, kPacketPointer, r[fp] + kLineSize);
  const uint32_t attribute = arg(ctx, kAttribute, t1) & 0xFFFFu;
  hw_cycles(ctx, 6);  // est: two shifts, the sum, the store, the test and its branch
  if (attribute & kSemiTransparentAttribute) draw_mode(ctx, r[fp] + kLineSize, r[s0], attribute);
}
}  // namespace

// a0 = ordering-table entry, a1, a2 = start x, y, a3 = end x; stack: end y,
// count, start red, green, blue, end red, green, blue, attribute.
HW_GAME(8006E514, kShadedDiscFan, HW_NO_RESULT,
        hw_call(kSquareRoot).returns_to(0x8006E5D4u).with_args(1),
        hw_call(kArctangent).returns_to(0x8006E63Cu).with_args(2),
        hw_call(kArctangent).returns_to(0x8006E6BCu).with_args(2),
        hw_call(kRandom).returns_to(0x8006E6D8u).with_args(0),
        hw_call(kRandom).returns_to(0x8006E6ECu).with_args(0),
        hw_call(kRandom).returns_to(0x8006E70Cu).with_args(0),
        hw_call(kCosine).returns_to(0x8006E728u).with_args(1),
        hw_call(kSine).returns_to(0x8006E748u).with_args(1))
HW_BODY(func_8006E514) {
  HW_BEGIN(func_8006E514);
  hw_frame_open(ctx, kFrame);
  set_up(ctx);
  HW_CALL(0, kSquareRoot);
  step_length(ctx);
  HW_CALL(1, kArctangent);
  first_vertex(ctx);
  hw_cycles(ctx, 2);  // est: the count's compare and its branch
  while ((r[s7] & 0xFFFFu) < r[s6]) {
    r[a0] = r[s4] - r[s2];
    r[a1] = r[s3] - r[s1];
    hw_cycles(ctx, 3);  // est: two differences, the call's delay slot
    HW_CALL(2, kArctangent);
    set_frame_word(ctx, kHeading, r[v0]);
    r[v1] = frame_word(ctx, kBigTurnFlag, v1);
    hw_cycles(ctx, 3);  // est: the store, the test and its delay slot
    if (r[v1] == 0) {
      HW_CALL(3, kRandom);
      hw_cycles(ctx, 3);  // est: the mask, the test and its delay slot
      if ((r[v0] & 7u) == 0) {
        HW_CALL(4, kRandom);
        turn(ctx, 0x7FFu, 1024, 1);
        goto heading;
      }
    }
    HW_CALL(5, kRandom);
    turn(ctx, 0x1FFu, 256, 0);
  heading:
    HW_CALL(6, kCosine);
    advance(ctx, s1);
    r[a0] = frame_word(ctx, kHeading, a0) & 0xFFFFu;
    hw_cycles(ctx, 2);  // est: the mask, the call's delay slot
    HW_CALL(7, kSine);
    advance(ctx, s2);
    link_step(ctx);
  }
  close_line(ctx);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_engine_3d_jagged_line)
