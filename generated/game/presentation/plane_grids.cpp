// Perspective plane grids: a rectangle in a plane of the scene (a floor strip
// at one height, or a side wall at one x) drawn as four by four textured,
// Gouraud-shaded quadrilaterals linked into one ordering-table entry. Only
// the corners are projected, with the CPU's multiply and divide and the
// projection-plane distance and projection-centre depth fetched afresh for
// each value; the inner grid points are interpolated on the screen.
//
// The divisions are not guarded (a zero divisor gives the CPU's quotient and
// drawing goes on), and the packet space is the caller's, as in the guest:
// every access goes through the guest memory map.
//
// Timing basis: the documented steps (no listing); each routine is charged
// the instructions a compiler makes of them, loads timed by their helpers and
// the multiplies and divides by theirs, erring low.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_presentation_plane_grids)

namespace {
constexpr uint32_t kPacketSize = 52, kPacketWords = 12;
constexpr uint32_t kGouraudTexturedQuad = 0x3C, kSemiTransparent = 0x02;
constexpr int32_t kCentreX = 160, kCentreY = 120;

// The routine's frame: ra saved, and the words it keeps between its calls.
constexpr hw::Frame kGridFrame{72, {{ra, 64}}};
constexpr uint32_t kTemp = 16;    // W or H fetched before the other
constexpr uint32_t kFirst = 20;   // first-stage values of arguments 4, 5, 6
constexpr uint32_t kFar = 32, kNear = 36;
constexpr uint32_t kCorner = 40;  // the six corner values in the order computed

// What tells the two routines apart: the plane (a wall has x constant), the
// arguments of the first stage in their order, and the six corner values in
// the order computed, each an argument projected at the far or near depth.
struct Corner {
  uint32_t argument;
  bool far;
};
struct GridShape {
  bool side;
  uint32_t first_stage[3];
  Corner corners[6];
};
constexpr GridShape kFloor{false, {4, 5, 6}, {{4, true}, {6, true}, {5, true}, {4, false}, {6, false}, {5, false}}};
constexpr GridShape kWall{true, {5, 6, 4}, {{4, true}, {5, true}, {4, false}, {5, false}, {6, true}, {6, false}}};

// A value's low halfword as a signed number.
int32_t s16(uint32_t v) { return static_cast<int32_t>(hw_sext16(v)); }

// Argument k (1..18): the first four were put in their home words at entry.
uint32_t arg(CPUState* ctx, uint32_t k) {
  const uint32_t sp = ctx->gpr[hw::regs::sp];
  return hw_lw(ctx, sp + kGridFrame.size + (k <= 4 ? 4 * (k - 1) : 16 + 4 * (k - 5)), hw::regs::t0);
}

// First stage of argument k: ((p x -W) x 4) / H, W from the frame, H in v0.
void first_stage(CPUState* ctx, uint32_t k) {
  const uint32_t sp = ctx->gpr[hw::regs::sp];
  const uint32_t w = hw_lw(ctx, sp + kTemp, hw::regs::t1);
  const uint32_t h = ctx->gpr[hw::regs::v0];
  hw_mult(ctx, static_cast<uint32_t>(s16(arg(ctx, k))), 0u - w);
  const uint32_t product = hw_mflo(ctx) << 2;
  hw_div(ctx, product, h);
  hw_sw(ctx, sp + kFirst + 4 * (k - 4), hw_mflo(ctx));
  hw_cycles(ctx, 5);  // est: the negation, the shift, the divisor's move, the store's address
}

// Second stage: corner value j, its argument k at depth zf or zn,
// ((Q as 16-bit) x H) / ((z as 16-bit) - W), H from the frame, W in v0.
void second_stage(CPUState* ctx, uint32_t j, const Corner& c) {
  const uint32_t k = c.argument;
  const uint32_t sp = ctx->gpr[hw::regs::sp];
  const uint32_t h = hw_lw(ctx, sp + kTemp, hw::regs::t1);
  const uint32_t w = ctx->gpr[hw::regs::v0];
  const uint32_t q = hw_lw(ctx, sp + kFirst + 4 * (k - 4), hw::regs::t2);
  const uint32_t z = hw_lw(ctx, sp + (c.far ? kFar : kNear), hw::regs::t3);
  hw_mult(ctx, static_cast<uint32_t>(s16(q)), h);
  const uint32_t product = hw_mflo(ctx);
  hw_div(ctx, product, static_cast<uint32_t>(s16(z)) - w);
  hw_sw(ctx, sp + kCorner + 4 * j, static_cast<uint32_t>(s16(hw_mflo(ctx))));
  hw_cycles(ctx, 6);  // est: the sign extensions, the difference, the store's address
}

// The depth order: the greater bound is step 0.
void order_depths(CPUState* ctx) {
  const uint32_t sp = ctx->gpr[hw::regs::sp];
  const int32_t z7 = s16(arg(ctx, 7)), z8 = s16(arg(ctx, 8));
  hw_sw(ctx, sp + kFar, static_cast<uint32_t>(z7 < z8 ? z8 : z7));
  hw_sw(ctx, sp + kNear, static_cast<uint32_t>(z7 < z8 ? z7 : z8));
  hw_cycles(ctx, 4);  // est: the compare, the branch, the choices
}

int32_t corner(CPUState* ctx, uint32_t j) {
  return static_cast<int32_t>(hw_lw(ctx, ctx->gpr[hw::regs::sp] + kCorner + 4 * j, hw::regs::t4));
}

// Step i of an interpolation from a to b in quarters.
int32_t lerp4(int32_t a, int32_t b, int32_t i) { return a + (((b - a) * i) >> 2); }

struct Vertex {
  uint32_t x, y, u, v, colour;  // colour: red | green << 8 | blue << 16
};

// One packet at p linked at the head of the entry's list.
void emit(CPUState* ctx, uint32_t p, uint32_t entry, uint32_t command, uint32_t clut, uint32_t tpage,
          const Vertex (&vx)[4]) {
  hw_sb(ctx, p + 3, kPacketWords);
  hw_sw(ctx, p + 4, vx[0].colour);
  hw_sb(ctx, p + 7, command);
  for (uint32_t k = 0; k < 4; k++) {
    const uint32_t base = p + 8 + 12 * k;
    if (k > 0) hw_sw(ctx, base - 4, vx[k].colour);
    hw_sh(ctx, base, vx[k].x);
    hw_sh(ctx, base + 2, vx[k].y);
    hw_sb(ctx, base + 4, vx[k].u);
    hw_sb(ctx, base + 5, vx[k].v);
  }
  hw_sh(ctx, p + 14, clut);
  hw_sh(ctx, p + 26, tpage);
  const uint32_t head = hw_lw(ctx, entry, hw::regs::t5);
  const uint32_t first = hw_lw(ctx, p, hw::regs::t6);
  hw_sw(ctx, p, (first & 0xFF000000u) | (head & 0x00FFFFFFu));
  hw_sw(ctx, entry, (head & 0xFF000000u) | (p & 0x00FFFFFFu));
  hw_cycles(ctx, 30);  // est: the constants, 24 stores, the masks and ORs of the link
}

// The five per-step colours and the grid, then the sixteen packets. `side`
// chooses the wall (x constant, y across) over the floor (y constant, x
// across).
void build_grid(CPUState* ctx, bool side) {
  // Corner values: floor XA_f, Y_f, XB_f, XA_n, Y_n, XB_n; wall X_f, YA_f, X_n, YA_n, YB_f, YB_n.
  int32_t c[6];
  for (uint32_t j = 0; j < 6; j++) c[j] = corner(ctx, j);
  const int32_t plane_f = side ? c[0] : c[1], plane_n = side ? c[2] : c[4];
  const int32_t a_f = side ? c[1] : c[0], a_n = side ? c[3] : c[3];
  const int32_t b_f = side ? c[4] : c[2], b_n = side ? c[5] : c[5];
  const int32_t centre_plane = side ? kCentreX : kCentreY, centre_across = side ? kCentreY : kCentreX;
  uint32_t plane[5], across[5][5], texture[5], colour[5];
  const uint32_t args = ctx->gpr[hw::regs::sp] + kGridFrame.size + 16;  // argument 5's word
  const uint32_t t_a = hw_lbu(ctx, args + 4 * ((side ? 10 : 9) - 5), hw::regs::t0);
  const uint32_t t_b = hw_lbu(ctx, args + 4 * ((side ? 11 : 10) - 5), hw::regs::t0);
  uint32_t k_far[3], k_near[3];
  for (uint32_t m = 0; m < 3; m++) {
    k_far[m] = arg(ctx, 12 + m) & 0xFFu;
    k_near[m] = arg(ctx, 15 + m) & 0xFFu;
  }
  const int32_t d_plane = s16(static_cast<uint32_t>(plane_n - plane_f));
  const int32_t d_a = s16(static_cast<uint32_t>(a_n - a_f)), d_b = s16(static_cast<uint32_t>(b_n - b_f));
  for (int32_t i = 0; i < 5; i++) {
    plane[i] = static_cast<uint32_t>(((plane_f + ((d_plane * i) >> 2)) >> 2) + centre_plane) & 0xFFFFu;
    const int32_t lo = a_f + ((d_a * i) >> 2), hi = b_f + ((d_b * i) >> 2);
    const int32_t a = s16(static_cast<uint32_t>(lo)), span = s16(static_cast<uint32_t>(hi - lo));
    const int32_t points[5] = {a, a + (span >> 2), a + (span >> 1), a + ((3 * span) >> 2), a + span};
    for (uint32_t j = 0; j < 5; j++) across[i][j] = static_cast<uint32_t>((points[j] >> 2) + centre_across) & 0xFFFFu;
    texture[i] = static_cast<uint32_t>(lerp4(static_cast<int32_t>(t_a), static_cast<int32_t>(t_b), i)) & 0xFFu;
    colour[i] = 0;
    for (uint32_t m = 0; m < 3; m++)
      colour[i] |=
          (static_cast<uint32_t>(lerp4(static_cast<int32_t>(k_far[m]), static_cast<int32_t>(k_near[m]), i)) & 0xFFu)
          << (8 * m);
  }
  hw_cycles(ctx, 5 * 7 * 4 + 5 * 40);  // est: seven multiplies by the step per step, the shifts and sums

  const uint32_t entry = arg(ctx, 1);
  const uint32_t clut = arg(ctx, 2) & 0xFFFFu;
  const uint32_t mode = arg(ctx, 18);
  const uint32_t tpage = (arg(ctx, 3) | ((mode & 3u) << 5)) & 0xFFFFu;
  const uint32_t command = kGouraudTexturedQuad | ((mode & 4u) ? kSemiTransparent : 0u);
  const uint32_t fixed = arg(ctx, side ? 9 : 11) & 0xFFu;  // the coordinate that is the same everywhere
  uint32_t p = hw_lw(ctx, kPacketPointer, hw::regs::t7);
  hw_cycles(ctx, 8);  // est: the masks, the page's OR and shift, the command's test
  for (uint32_t r = 0; r < 4; r++) {
    for (uint32_t col = 0; col < 4; col++) {
      Vertex vx[4];
      if (!side) {
        vx[0] = {across[r][col], plane[r], texture[col], fixed, colour[r]};
        vx[1] = {across[r][col + 1], plane[r], texture[col + 1], fixed, colour[r]};
        vx[2] = {across[r + 1][col], plane[r + 1], texture[col], fixed, colour[r + 1]};
        vx[3] = {across[r + 1][col + 1], plane[r + 1], texture[col + 1], fixed, colour[r + 1]};
      } else {
        vx[0] = {plane[r], across[r][col], fixed, texture[col], colour[r]};
        vx[1] = {plane[r + 1], across[r + 1][col], fixed, texture[col], colour[r + 1]};
        vx[2] = {plane[r], across[r][col + 1], fixed, texture[col + 1], colour[r]};
        vx[3] = {plane[r + 1], across[r + 1][col + 1], fixed, texture[col + 1], colour[r + 1]};
      }
      emit(ctx, p, entry, command, clut, tpage, vx);
      p += kPacketSize;
    }
  }
  hw_sw(ctx, kPacketPointer, p);
  hw_cycles(ctx, 2);  // est: the address half and the store
}

// The four argument registers into their home words in the caller's frame.
void save_arguments(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  for (uint32_t k = 0; k < 4; k++) hw_sw(ctx, r[hw::regs::sp] + kGridFrame.size + 4 * k, r[hw::regs::a0 + k]);
}

void keep(CPUState* ctx) {
  hw_sw(ctx, ctx->gpr[hw::regs::sp] + kTemp, ctx->gpr[hw::regs::v0]);
}

// Whether W (in v0) equals depth argument k: the routine then draws nothing.
bool at_centre(CPUState* ctx, uint32_t k) {
  hw_cycles(ctx, 3);  // est: the sign extension's pair and the compare
  return ctx->gpr[hw::regs::v0] == static_cast<uint32_t>(s16(arg(ctx, k)));
}
}  // namespace

#define GRID_POINTS                                                                                               \
  hw_call(kViewCentreDepth).with_args(0), hw_call(kProjectionDistance).with_args(0),                             \
      hw_call(kViewCentreDepth).with_args(0), hw_call(kProjectionDistance).with_args(0),                         \
      hw_call(kViewCentreDepth).with_args(0), hw_call(kProjectionDistance).with_args(0),                         \
      hw_call(kViewCentreDepth).with_args(0), hw_call(kViewCentreDepth).with_args(0),                            \
      hw_call(kProjectionDistance).with_args(0), hw_call(kViewCentreDepth).with_args(0),                         \
      hw_call(kProjectionDistance).with_args(0), hw_call(kViewCentreDepth).with_args(0),                         \
      hw_call(kProjectionDistance).with_args(0), hw_call(kViewCentreDepth).with_args(0),                         \
      hw_call(kProjectionDistance).with_args(0), hw_call(kViewCentreDepth).with_args(0),                         \
      hw_call(kProjectionDistance).with_args(0), hw_call(kViewCentreDepth).with_args(0),                         \
      hw_call(kProjectionDistance).with_args(0), hw_call(kViewCentreDepth).with_args(0)

// The whole routine for the grid shape P.
#define GRID_BODY(P)                                                   \
  hw_frame_open(ctx, kGridFrame);                                      \
  save_arguments(ctx);                                                 \
  HW_CALL(0, kViewCentreDepth);                                        \
  keep(ctx);                                                           \
  HW_CALL(1, kProjectionDistance);                                     \
  first_stage(ctx, P.first_stage[0]);                                  \
  HW_CALL(2, kViewCentreDepth);                                        \
  keep(ctx);                                                           \
  HW_CALL(3, kProjectionDistance);                                     \
  first_stage(ctx, P.first_stage[1]);                                  \
  HW_CALL(4, kViewCentreDepth);                                        \
  keep(ctx);                                                           \
  HW_CALL(5, kProjectionDistance);                                     \
  first_stage(ctx, P.first_stage[2]);                                  \
  HW_CALL(6, kViewCentreDepth);                                        \
  if (at_centre(ctx, 7)) goto done;                                    \
  HW_CALL(7, kViewCentreDepth);                                        \
  if (at_centre(ctx, 8)) goto done;                                    \
  order_depths(ctx);                                                   \
  HW_CALL(8, kProjectionDistance);                                     \
  keep(ctx);                                                           \
  HW_CALL(9, kViewCentreDepth);                                        \
  second_stage(ctx, 0, P.corners[0]);                                  \
  HW_CALL(10, kProjectionDistance);                                    \
  keep(ctx);                                                           \
  HW_CALL(11, kViewCentreDepth);                                       \
  second_stage(ctx, 1, P.corners[1]);                                  \
  HW_CALL(12, kProjectionDistance);                                    \
  keep(ctx);                                                           \
  HW_CALL(13, kViewCentreDepth);                                       \
  second_stage(ctx, 2, P.corners[2]);                                  \
  HW_CALL(14, kProjectionDistance);                                    \
  keep(ctx);                                                           \
  HW_CALL(15, kViewCentreDepth);                                       \
  second_stage(ctx, 3, P.corners[3]);                                  \
  HW_CALL(16, kProjectionDistance);                                    \
  keep(ctx);                                                           \
  HW_CALL(17, kViewCentreDepth);                                       \
  second_stage(ctx, 4, P.corners[4]);                                  \
  HW_CALL(18, kProjectionDistance);                                    \
  keep(ctx);                                                           \
  HW_CALL(19, kViewCentreDepth);                                       \
  second_stage(ctx, 5, P.corners[5]);                                  \
  build_grid(ctx, P.side);                                             \
  done:                                                                \
  hw_frame_close(ctx, kGridFrame);                                     \
  hw_cycles(ctx, 1); /* est: the return */                             \
  HW_RETURN();

// Floor or ceiling strip: y constant, x across, u from argument 9 to 10.
HW_GAME(80013750, 0x80013F84u, HW_NO_RESULT, GRID_POINTS)
HW_BODY(func_80013750) {
  HW_BEGIN(func_80013750);
  GRID_BODY(kFloor)
  HW_END();
}

// Side wall: x constant, y across, v from argument 10 to 11.
HW_GAME(80013F84, 0x800147C0u, HW_NO_RESULT, GRID_POINTS)
HW_BODY(func_80013F84) {
  HW_BEGIN(func_80013F84);
  GRID_BODY(kWall)
  HW_END();
}

#undef GRID_BODY
#undef GRID_POINTS

HW_PART_END(game_presentation_plane_grids)
