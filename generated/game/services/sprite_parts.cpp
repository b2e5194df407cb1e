// A multi-part sprite: each part of the definition one textured
// four-point polygon in the packet buffer, linked at the head of the
// caller's entry, the parts taken from the last to the first so that the
// entry's list runs part 0 first. The sprite is scaled in X and Y (256 =
// 1.0), turned about its origin by the CPU's multiplies (sine first, once
// per sprite), mirrored, tinted, made semi-transparent and given a palette
// offset. Texture coordinates are pulled in by one texel where the scale or
// the turn would show the neighbour.
//
// Timing basis: the described steps and the routine's frame, estimated per
// stretch; loads timed by their helpers and the multiplies by theirs.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_services_sprite_parts)

namespace {
constexpr uint32_t kPartBytes = 12, kPrimBytes = 40;
constexpr uint32_t kSemi = 0x2000, kMirrorX = 0x4000, kMirrorY = 0x8000, kSmallScale = 384;
// Caller's stack words from sp+16.
constexpr uint32_t kPaletteOffset = 16, kAttribute = 20, kRed = 24, kGreen = 28, kBlue = 32;
constexpr uint32_t kScaleX = 36, kScaleY = 40, kAngle = 44;
constexpr hw::Frame kFrame{48, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {s5, 36}, {ra, 40}}};

uint32_t arg(CPUState* ctx, uint32_t offset, unsigned rt) {
  return hw_lhu(ctx, ctx->gpr[hw::regs::sp] + kFrame.size + offset, rt);
}
uint32_t product(CPUState* ctx, uint32_t a, uint32_t b) {
  hw_mult(ctx, a, b);
  return hw_mflo(ctx);
}
uint32_t sra(uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }

// Texture coordinate pull-ins of one axis: the near and far edge.
void pull_in(bool small, bool turned, uint32_t part_attr, uint32_t sprite_attr, uint32_t mirror, uint32_t& near,
             uint32_t& far) {
  if (!small || turned) {
    near = 0;
    far = 0xFFFFFFFFu;
  } else if ((part_attr ^ sprite_attr) & mirror) {
    near = far = 0xFFFFFFFFu;
  } else {
    near = far = 0;
  }
}

// One part's primitive at p (s0 entry, s2/s3 origin, s4 sine, s5 cosine).
void build_part(CPUState* ctx, uint32_t part, uint32_t p, uint32_t command) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t x = hw_lh(ctx, part + 0, t0), y = hw_lh(ctx, part + 2, t1);
  const uint32_t u = hw_lbu(ctx, part + 4, t2), v = hw_lbu(ctx, part + 5, t3);
  const uint32_t w = hw_lbu(ctx, part + 6, t4), h = hw_lbu(ctx, part + 7, t5);
  const uint32_t part_attr = hw_lhu(ctx, part + 8, t6), palette = hw_lhu(ctx, part + 10, t7);
  const uint32_t sprite_attr = arg(ctx, kAttribute, t8);
  const uint32_t attr = part_attr | sprite_attr;
  const uint32_t scale_x = arg(ctx, kScaleX, t9), scale_y = arg(ctx, kScaleY, t9);
  const bool turned = arg(ctx, kAngle, v1) != 0;
  hw_sw(ctx, p + 4, command + ((attr & kSemi) ? 0x02000000u : 0));
  hw_sh(ctx, p + 22, attr & 0xFFFu);
  hw_sh(ctx, p + 14, palette + arg(ctx, kPaletteOffset, v1));
  hw_cycles(ctx, 8);  // est: the OR, the test, the sum, the mask, the sum, three stores
  const uint32_t x0 = sra(product(ctx, x, scale_x), 8), x1 = sra(product(ctx, x + w, scale_x), 8);
  const uint32_t y0 = sra(product(ctx, y, scale_y), 8), y1 = sra(product(ctx, y + h, scale_y), 8);
  hw_cycles(ctx, 6);  // est: two sums, four shifts
  const uint32_t corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  const bool mirror_x = sprite_attr & kMirrorX, mirror_y = sprite_attr & kMirrorY;
  for (uint32_t i = 0; i < 4; i++) {
    uint32_t cx = corners[i][0], cy = corners[i][1];
    if (turned) {
      const uint32_t sx = hw_sext16(cx), sy = hw_sext16(cy);
      const uint32_t nx = sra(product(ctx, sx, r[s5]) - product(ctx, sy, r[s4]), 12);
      const uint32_t ny = sra(product(ctx, sx, r[s4]) + product(ctx, sy, r[s5]), 12);
      cx = nx;
      cy = ny;
      hw_cycles(ctx, 8);  // est: two shift pairs, the difference, the sum, two shifts
    }
    hw_sh(ctx, p + 8 + 8 * i, mirror_x ? r[s2] - cx : r[s2] + cx);
    hw_sh(ctx, p + 10 + 8 * i, mirror_y ? r[s3] - cy : r[s3] + cy);
    hw_cycles(ctx, 6);  // est: two tests, their branches, two sums, two stores
  }
  uint32_t left = 0, right = 0, top = 0, bottom = 0;
  pull_in(scale_x < kSmallScale, turned, part_attr, sprite_attr, kMirrorX, left, right);
  pull_in(scale_y < kSmallScale, turned, part_attr, sprite_attr, kMirrorY, top, bottom);
  const bool part_mirror_x = part_attr & kMirrorX, part_mirror_y = part_attr & kMirrorY;
  const uint32_t u_first = part_mirror_x ? u + w + right : u + left;   // vertices 0 and 2
  const uint32_t u_second = part_mirror_x ? u + left : u + w + right;  // vertices 1 and 3
  const uint32_t v_first = part_mirror_y ? v + h + bottom : v + top;   // vertices 0 and 1
  const uint32_t v_second = part_mirror_y ? v + top : v + h + bottom;  // vertices 2 and 3
  const uint32_t us[4] = {u_first, u_second, u_first, u_second}, vs[4] = {v_first, v_first, v_second, v_second};
  for (uint32_t i = 0; i < 4; i++) {
    hw_sb(ctx, p + 12 + 8 * i, us[i]);
    hw_sb(ctx, p + 13 + 8 * i, vs[i]);
  }
  hw_cycles(ctx, 24);  // est: the scale compares, the mirror tests and XORs, four sums, eight stores
  // Linked at the head of the entry: the tag takes its link, the entry takes p.
  const uint32_t head = hw_lw(ctx, r[s0], v0);
  hw_sw(ctx, p, 0x09000000u | (head & 0x00FFFFFFu));
  hw_sw(ctx, r[s0], (hw_lw(ctx, r[s0], v0) & 0xFF000000u) | (p & 0x00FFFFFFu));
  hw_cycles(ctx, 7);  // est: the masks' halves, two ANDs and ORs, two stores
}
}  // namespace

// a0 the entry, a1 the definition, a2 and a3 the origin; stack: palette
// offset, attribute, red, green, blue, scale x, scale y, angle. s0 entry,
// s1 definition, s2 and s3 the origin, s4 sine, s5 cosine.
HW_GAME(80015768, 0x80015CF0u, HW_NO_RESULT,  // ends where the save-data routines begin
        hw_call(kSine).with_args(1), hw_call(kCosine).with_args(1))
HW_BODY(func_80015768) {
  HW_BEGIN(func_80015768);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[s3] = r[a3];
  hw_cycles(ctx, 4);  // est: four moves
  if (r[s1] == 0 || arg(ctx, kScaleX, v0) == 0 || arg(ctx, kScaleY, v0) == 0) {
    hw_cycles(ctx, 2);  // est: the tests' branches
    goto done;
  }
  r[s4] = 0;
  r[s5] = 0;
  r[a0] = arg(ctx, kAngle, a0);
  hw_cycles(ctx, 3);  // est: the test, its branch, the call's delay slot
  if (r[a0] != 0) {
    HW_CALL(0, kSine);
    r[s4] = r[v0];
    r[a0] = arg(ctx, kAngle, a0);
    hw_cycles(ctx, 2);  // est: the move, the call's delay slot
    HW_CALL(1, kCosine);
    r[s5] = r[v0];
  }
  // a1 the command word, v1 the packet pointer, a2 the parts left.
  r[a1] = 0x2C000000u | arg(ctx, kRed, t0) | (arg(ctx, kGreen, t1) << 8) | (arg(ctx, kBlue, t2) << 16);
  r[v1] = hw_lw(ctx, kPacketPointer, v1);
  r[a2] = hw_lhu(ctx, r[s1], a2);
  hw_cycles(ctx, 6);  // est: two shifts, three ORs, the count's test
  while (r[a2] != 0) {
    r[a2] -= 1;
    build_part(ctx, r[s1] + 2 + kPartBytes * r[a2], r[v1], r[a1]);
    r[v1] += kPrimBytes;
    hw_cycles(ctx, 4);  // est: the pointer, the part, the count's compare and branch
    HW_LOOP_SAFE_POINT();
  }
  hw_sw(ctx, kPacketPointer, r[v1]);
  hw_cycles(ctx, 1);  // est: the store
done:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_services_sprite_parts)
