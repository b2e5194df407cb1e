// The flat-lit textured triangle emitters: each record's three vertices
// projected with one RTPT, the triangle dropped on a GTE error or when it
// does not face the viewer, its face normal lit with NCCS against a surface
// colour word, each lit byte remapped (ramp or band rule), the triangle
// dropped when black, and otherwise a semi-transparent textured triangle
// packet (GP0 0x26) completed in place at the packet pointer and linked at
// the head of the ordering-table entry its third vertex's depth selects (the
// entry keeps the bare 24-bit address). The two routines differ only in the
// surface colour word and the rule.
//
// Nothing is bounded, as in the guest: the record count, the vertex and
// normal indices, the ordering-table index and the packet room are the
// caller's. A dropped triangle leaves what it wrote at the packet pointer.
//
// Registers through the loop: a0 the record, a1 and a2 the arrays, v0 the
// packet pointer, t7 the records' end, t8 the table's base, t9 the shift.
//
// Timing basis: the described steps and the routines' lengths (223 and 217
// words), estimated per stretch; loads, GTE work, multiplies and divides timed
// by their helpers.
#include "generated/game/engine_3d/gte_matrix_operations.h"
#include "generated/game/engine_3d/remap_parameters.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_3d_flat_lit_triangles)

namespace {
constexpr uint32_t kRecordSize = 24, kPacketSize = 32;
constexpr uint32_t kTag = 0x07000000u, kCommand = 0x26;
constexpr hw::Frame kFrame{8, {}};
constexpr uint32_t kMac0Slot = 0;  // the frame's word NCLIP's result is tested in

struct Emitter {
  uint32_t surface;
  void (*remap)(CPUState*, uint32_t);
};
constexpr Emitter kRamp{kRampSurfaceColour, remap_parameters::ramp};
constexpr Emitter kBand{kBandSurfaceColour, remap_parameters::band};

// The stack arguments, the end and the table's base; v0 = a3.
void set_up(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t args = r[sp] + kFrame.size + 16;
  const uint32_t count = hw_lw(ctx, args, t7);
  r[t9] = hw_lw(ctx, args + 4, t9);
  const uint32_t descriptor = hw_lw(ctx, args + 8, t8);
  r[t8] = hw_lw(ctx, descriptor + 4, t8);
  r[t7] = r[a0] + count * kRecordSize;
  r[v0] = r[a3];
  hw_cycles(ctx, 6);  // est: the count's scaling and sum, the copy, the compare, its branch and delay slot
}

// One record: projected, tested, lit, remapped and linked (v0 advanced), or dropped.
void triangle(CPUState* ctx, const Emitter& e) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t rec = r[a0], q = r[v0];
  for (uint32_t i = 0; i < 3; i++) {
    const uint32_t index = hw_lhu(ctx, rec + 18 + 2 * i, t0 + i);
    const uint32_t vertex = r[a1] + (index << 3);
    hw_lwc2(ctx, gte_reg::kVxy0 + 2 * i, vertex);
    hw_lwc2(ctx, gte_reg::kVz0 + 2 * i, vertex + 4);
  }
  hw_cycles(ctx, 8);  // est: three index shifts and sums, the command and its nops
  hw_gte_command(ctx, gte_reg::kRtpt);
  hw_swc2(ctx, gte_reg::kSxy0, q + 8);
  hw_swc2(ctx, gte_reg::kSxy1, q + 16);
  hw_swc2(ctx, gte_reg::kSxy2, q + 24);
  const uint32_t flag = hw_cfc2(ctx, gte_reg::kFlag, t3);
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (flag & gte_reg::kFlagError) return;
  hw_cycles(ctx, 2);  // est: the command and its nop
  hw_gte_command(ctx, gte_reg::kNclip);
  hw_swc2(ctx, gte_reg::kMac0, r[sp] + kMac0Slot);
  const uint32_t mac0 = hw_lw(ctx, r[sp] + kMac0Slot, t3);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (static_cast<int32_t>(mac0) <= 0) return;
  const uint32_t normal = r[a2] + (hw_lhu(ctx, rec + 16, t4) << 3);
  hw_lwc2(ctx, gte_reg::kVxy0, normal);
  hw_lwc2(ctx, gte_reg::kVz0, normal + 4);
  const uint32_t colour = hw_lw(ctx, e.surface, t5);
  hw_mtc2(ctx, gte_reg::kRgbc, colour);
  hw_cycles(ctx, 6);  // est: the index shift and sum, the address half, the move, the command and its nop
  hw_gte_command(ctx, gte_reg::kNccs);
  hw_swc2(ctx, gte_reg::kRgb2, q + 4);
  for (uint32_t b = 0; b < 3; b++) e.remap(ctx, q + 4 + b);
  const uint32_t lit = hw_lw(ctx, q + 4, t3);
  hw_cycles(ctx, 4);  // est: the mask's halves, the test and its delay slot
  if ((lit & 0x00FFFFFFu) == 0) return;
  hw_sw(ctx, q + 12, hw_lw(ctx, rec + 4, t4));
  hw_sw(ctx, q + 20, hw_lw(ctx, rec + 8, t5));
  hw_sw(ctx, q + 28, hw_lw(ctx, rec + 12, t6));
  hw_sb(ctx, q + 7, kCommand);
  const uint32_t depth = hw_mfc2(ctx, gte_matrix_ops::kSz3, t3);
  const int32_t index = (static_cast<int32_t>(depth) >> 2) >> (r[t9] & 31);
  const uint32_t entry = r[t8] + (static_cast<uint32_t>(index) << 2);
  const uint32_t old = hw_lw(ctx, entry, t4);
  hw_cycles(ctx, 9);  // est: four stores, the constant, two shifts, the scaling and sum
  hw_sw(ctx, q, kTag | (old & 0x00FFFFFFu));
  r[v0] = q + kPacketSize;
  hw_sw(ctx, entry, q & 0x00FFFFFFu);
  hw_cycles(ctx, 8);  // est: the masks' halves, the tag's OR, the advance, two stores
}
}  // namespace

#define FLAT_EMITTER_BODY(F, E)                                         \
  HW_BODY(F) {                                                          \
    HW_BEGIN(F);                                                        \
    hw_frame_open(ctx, kFrame);                                         \
    set_up(ctx);                                                        \
    while (r[a0] < r[t7]) {                                             \
      triangle(ctx, E);                                                 \
      r[a0] += kRecordSize;                                             \
      hw_cycles(ctx, 3); /* est: the step, the compare, its branch */   \
      HW_LOOP_SAFE_POINT();                                             \
    }                                                                   \
    hw_frame_close(ctx, kFrame);                                        \
    hw_cycles(ctx, 1); /* est: the return */                            \
    HW_RETURN();                                                        \
    HW_END();                                                           \
  }

// a0 = records, a1 = vertices, a2 = normals, a3 = packet pointer; stack:
// count, depth shift, ordering-table descriptor. v0 = the packet pointer after.
HW_GAME(80077044, kEmitGouraudRampTriangles, HW_LEAF)
FLAT_EMITTER_BODY(func_80077044, kRamp)

HW_GAME(80077B6C, kEmitGouraudBandTriangles, HW_LEAF)
FLAT_EMITTER_BODY(func_80077B6C, kBand)

HW_PART_END(game_engine_3d_flat_lit_triangles)
