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
// Timing basis: the described steps and the routines' lengths (223 and 217
// words), estimated per stretch; loads, GTE work, multiplies and divides timed
// by their helpers.
#include "generated/game/engine_3d/lit_triangle_emitter.h"
#include "generated/game/engine_3d/remap_parameters.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_3d_flat_lit_triangles)

namespace {
using namespace lit_triangle_emitter;
constexpr uint32_t kRecordSize = 24, kPacketSize = 32;
constexpr uint32_t kTag = 0x07000000u, kCommand = 0x26;

// One record: projected, tested, lit, remapped and linked (v0 advanced), or dropped.
void triangle(CPUState* ctx, const Remap& e) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t rec = r[a0], q = r[v0];
  if (!projected_facing(ctx, rec, 2, q, 8)) return;
  const uint32_t normal = r[a2] + (hw_lhu(ctx, rec + 16, t4) << 3);
  hw_lwc2(ctx, gte_reg::kVxy0, normal);
  hw_lwc2(ctx, gte_reg::kVz0, normal + 4);
  hw_cycles(ctx, 2);  // est: the index shift and sum
  surface(ctx, e);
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
  hw_cycles(ctx, 5);  // est: four stores, the command's constant
  link_by_depth(ctx, q, kTag, kPacketSize);
}
}  // namespace

// a0 = records, a1 = vertices, a2 = normals, a3 = packet pointer; stack:
// count, depth shift, ordering-table descriptor. v0 = the packet pointer after.
HW_GAME(80077044, kEmitGouraudRampTriangles, HW_LEAF)
LIT_TRIANGLE_EMITTER_BODY(func_80077044, triangle, kRamp, kRecordSize)

HW_GAME(80077B6C, kEmitGouraudBandTriangles, HW_LEAF)
LIT_TRIANGLE_EMITTER_BODY(func_80077B6C, triangle, kBand, kRecordSize)

HW_PART_END(game_engine_3d_flat_lit_triangles)
