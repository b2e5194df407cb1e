#pragma once
// What the four lit-triangle emitters share: the stack arguments (count,
// depth shift, ordering-table descriptor) and the records' end, the
// projection of a record's three vertices with the GTE error and back-face
// tests, the link of a finished packet into the ordering-table entry its
// third vertex's depth selects (the entry keeps the bare 24-bit address), the
// surface colour word and remap rule of each emitter, and the loop over the
// records.
//
// Registers through the loop: a0 the record, a1 the vertex array, a2 the
// normal array, v0 the packet pointer, t7 the records' end, t8 the table's
// base, t9 the depth shift.
#include <cstdint>

#include "generated/game/engine_3d/gte_matrix_operations.h"
#include "generated/game/engine_3d/remap_parameters.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace lit_triangle_emitter {

inline constexpr hw::Frame kFrame{8, {}};
inline constexpr uint32_t kMac0Slot = 0;  // the frame's word NCLIP's result is tested in

// The surface colour word an emitter lights with and the rule it remaps by.
struct Remap {
  uint32_t surface;
  void (*remap)(CPUState*, uint32_t);
};
inline constexpr Remap kRamp{game_symbols::kRampSurfaceColour, remap_parameters::ramp};
inline constexpr Remap kBand{game_symbols::kBandSurfaceColour, remap_parameters::band};

// The stack arguments, the end and the table's base; v0 = a3.
inline void set_up(CPUState* ctx, uint32_t record_size) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t args = r[sp] + kFrame.size + 16;
  const uint32_t count = hw_lw(ctx, args, t7);
  r[t9] = hw_lw(ctx, args + 4, t9);
  const uint32_t descriptor = hw_lw(ctx, args + 8, t8);
  r[t8] = hw_lw(ctx, descriptor + 4, t8);
  r[t7] = r[a0] + count * record_size;
  r[v0] = r[a3];
  hw_cycles(ctx, 7);  // est: the count's scaling and sum, the copy, the compare, its branch and delay slot
}

// Three short vectors of `array` by the halfword indices at rec + first,
// + first + stride, + first + 2 stride into V0, V1, V2.
inline void load_three(CPUState* ctx, uint32_t rec, uint32_t first, uint32_t stride, uint32_t array) {
  for (uint32_t i = 0; i < 3; i++) {
    const uint32_t index = hw_lhu(ctx, rec + first + stride * i, hw::regs::t0 + i);
    const uint32_t at = array + (index << 3);
    hw_lwc2(ctx, gte_reg::kVxy0 + 2 * i, at);
    hw_lwc2(ctx, gte_reg::kVz0 + 2 * i, at + 4);
  }
  hw_cycles(ctx, 6);  // est: three index shifts and sums
}

// The record's vertices (indices from +18, `stride` apart) projected, their
// screen positions stored at q + 8, `spacing` apart; true when the
// projection raised no error and the triangle faces the viewer.
inline bool projected_facing(CPUState* ctx, uint32_t rec, uint32_t stride, uint32_t q, uint32_t spacing) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  load_three(ctx, rec, 18, stride, r[a1]);
  hw_cycles(ctx, 2);  // est: the command and its nop
  hw_gte_command(ctx, gte_reg::kRtpt);
  for (uint32_t i = 0; i < 3; i++) hw_swc2(ctx, gte_reg::kSxy0 + i, q + 8 + spacing * i);
  const uint32_t flag = hw_cfc2(ctx, gte_reg::kFlag, t3);
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (flag & gte_reg::kFlagError) return false;
  hw_cycles(ctx, 2);  // est: the command and its nop
  hw_gte_command(ctx, gte_reg::kNclip);
  hw_swc2(ctx, gte_reg::kMac0, r[sp] + kMac0Slot);
  const uint32_t mac0 = hw_lw(ctx, r[sp] + kMac0Slot, t3);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  return static_cast<int32_t>(mac0) > 0;
}

// The surface colour word into RGBC before the lighting command.
inline void surface(CPUState* ctx, const Remap& e) {
  hw_mtc2(ctx, gte_reg::kRgbc, hw_lw(ctx, e.surface, hw::regs::t5));
  hw_cycles(ctx, 3);  // est: the address half, the command and its nop
}

// Packet q linked at the head of the entry SZ3 >> 2 >> (shift AND 31) selects,
// its tag `tag` OR the entry's link; v0 advanced by `size`.
inline void link_by_depth(CPUState* ctx, uint32_t q, uint32_t tag, uint32_t size) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t depth = hw_mfc2(ctx, gte_matrix_ops::kSz3, t3);
  const int32_t slot = (static_cast<int32_t>(depth) >> 2) >> (r[t9] & 31);
  const uint32_t entry = r[t8] + (static_cast<uint32_t>(slot) << 2);
  const uint32_t old = hw_lw(ctx, entry, t4);
  hw_cycles(ctx, 5);  // est: the constant, two shifts, the scaling and sum
  hw_sw(ctx, q, tag | (old & 0x00FFFFFFu));
  r[v0] = q + size;
  hw_sw(ctx, entry, q & 0x00FFFFFFu);
  hw_cycles(ctx, 8);  // est: the masks' halves, the tag's OR, the advance, two stores
}

}  // namespace lit_triangle_emitter

// An emitter's body: the set-up, then TRIANGLE(ctx, E) on every record.
#define LIT_TRIANGLE_EMITTER_BODY(F, TRIANGLE, E, RECORD_SIZE)          \
  HW_BODY(F) {                                                          \
    HW_BEGIN(F);                                                        \
    hw_frame_open(ctx, lit_triangle_emitter::kFrame);                   \
    lit_triangle_emitter::set_up(ctx, RECORD_SIZE);                     \
    while (r[a0] < r[t7]) {                                             \
      TRIANGLE(ctx, E);                                                 \
      r[a0] += RECORD_SIZE;                                             \
      hw_cycles(ctx, 3); /* est: the step, the compare, its branch */   \
      HW_LOOP_SAFE_POINT();                                             \
    }                                                                   \
    hw_frame_close(ctx, lit_triangle_emitter::kFrame);                  \
    hw_cycles(ctx, 1); /* est: the return */                            \
    HW_RETURN();                                                        \
    HW_END();                                                           \
  }
