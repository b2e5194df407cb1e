// The Gouraud-lit textured triangle emitters: the flat-lit scheme with one
// normal per vertex. Each record's three vertices are projected with one
// RTPT, the triangle dropped on a GTE error or when it does not face the
// viewer, the three normals lit with NCCT against a surface colour word, the
// nine lit bytes remapped (ramp or band rule, parameters read afresh for
// each byte), the triangle dropped when all three colours are black, and
// otherwise a shaded textured triangle packet (GP0 0x36) completed in place
// at the packet pointer and linked at the head of the ordering-table entry
// its third vertex's depth selects (the entry keeps the bare 24-bit
// address). The two routines differ only in the surface colour word and the
// rule.
//
// Nothing is bounded, as in the guest: the record count, the vertex and
// normal indices, the ordering-table slot and the packet room are the
// caller's. A dropped triangle leaves what it wrote at the packet pointer.
//
// Timing basis: the described steps and the routines' lengths (474 and 456
// words), estimated per stretch; loads, GTE work, multiplies and divides timed
// by their helpers.
#include "generated/game/engine_3d/lit_triangle_emitter.h"
#include "generated/game/engine_3d/remap_parameters.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_3d_gouraud_lit_triangles)

namespace {
using namespace lit_triangle_emitter;
constexpr uint32_t kRecordSize = 28, kPacketSize = 40;
constexpr uint32_t kTag = 0x09000000u, kCommand = 0x36;
constexpr uint32_t kColours[3] = {4, 16, 28};

// One record: projected, tested, lit, remapped and linked (v0 advanced), or dropped.
void triangle(CPUState* ctx, const Remap& e) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t rec = r[a0], q = r[v0];
  if (!projected_facing(ctx, rec, 4, q, 12)) return;
  load_three(ctx, rec, 16, 4, r[a2]);
  surface(ctx, e);
  hw_gte_command(ctx, gte_reg::kNcct);
  for (uint32_t i = 0; i < 3; i++) hw_swc2(ctx, gte_reg::kRgb0 + i, q + kColours[i]);
  for (uint32_t i = 0; i < 3; i++)
    for (uint32_t b = 0; b < 3; b++) e.remap(ctx, q + kColours[i] + b);
  uint32_t any = 0;
  for (uint32_t i = 0; i < 3; i++) any |= hw_lw(ctx, q + kColours[i], t3 + i) & 0x00FFFFFFu;
  hw_cycles(ctx, 9);  // est: the mask's halves, three masks, the tests and their delay slots
  if (any == 0) return;
  hw_sw(ctx, q + 12, hw_lw(ctx, rec + 4, t4));
  hw_sw(ctx, q + 24, hw_lw(ctx, rec + 8, t5));
  hw_sb(ctx, q + 7, kCommand);
  hw_sw(ctx, q + 36, hw_lw(ctx, rec + 12, t6));
  hw_cycles(ctx, 5);  // est: four stores, the command's constant
  link_by_depth(ctx, q, kTag, kPacketSize);
}
}  // namespace

// a0 = records, a1 = vertices, a2 = normals, a3 = packet pointer; stack:
// count, depth shift, ordering-table descriptor. v0 = the packet pointer after.
HW_GAME(800773C0, kSetRampRemap, HW_LEAF)
LIT_TRIANGLE_EMITTER_BODY(func_800773C0, triangle, kRamp, kRecordSize)

HW_GAME(80077ED0, kSetBandRemap, HW_LEAF)
LIT_TRIANGLE_EMITTER_BODY(func_80077ED0, triangle, kBand, kRecordSize)

HW_PART_END(game_engine_3d_gouraud_lit_triangles)
