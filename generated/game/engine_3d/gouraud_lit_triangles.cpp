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
// Registers through the loop: a0 the record, a1 and a2 the arrays, v0 the
// packet pointer, t7 the records' end, t8 the table's base, t9 the shift.
//
// Timing basis: the described steps and the routines' lengths (474 and 456
// words), estimated per stretch; loads, GTE work, multiplies and divides timed
// by their helpers.
#include "generated/game/engine_3d/gte_matrix_operations.h"
#include "generated/game/engine_3d/remap_parameters.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_3d_gouraud_lit_triangles)

namespace {
constexpr uint32_t kRecordSize = 28, kPacketSize = 40;
constexpr uint32_t kTag = 0x09000000u, kCommand = 0x36;
constexpr hw::Frame kFrame{8, {}};
constexpr uint32_t kMac0Slot = 0;  // the frame's word NCLIP's result is tested in
constexpr uint32_t kColours[3] = {4, 16, 28}, kPositions[3] = {8, 20, 32};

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
  hw_cycles(ctx, 8);  // est: the count's scaling (shifts and subtraction) and sum, the copy, the compare, its branch
}

// Three short vectors by the indices at record +first, +first+4, +first+8.
void load_three(CPUState* ctx, uint32_t rec, uint32_t first, uint32_t array) {
  for (uint32_t i = 0; i < 3; i++) {
    const uint32_t index = hw_lhu(ctx, rec + first + 4 * i, hw::regs::t0 + i);
    const uint32_t at = array + (index << 3);
    hw_lwc2(ctx, gte_reg::kVxy0 + 2 * i, at);
    hw_lwc2(ctx, gte_reg::kVz0 + 2 * i, at + 4);
  }
  hw_cycles(ctx, 6);  // est: three index shifts and sums
}

// One record: projected, tested, lit, remapped and linked (v0 advanced), or dropped.
void triangle(CPUState* ctx, const Emitter& e) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t rec = r[a0], q = r[v0];
  load_three(ctx, rec, 18, r[a1]);
  hw_cycles(ctx, 2);  // est: the command and its nop
  hw_gte_command(ctx, gte_reg::kRtpt);
  for (uint32_t i = 0; i < 3; i++) hw_swc2(ctx, gte_reg::kSxy0 + i, q + kPositions[i]);
  const uint32_t flag = hw_cfc2(ctx, gte_reg::kFlag, t3);
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (flag & gte_reg::kFlagError) return;
  hw_cycles(ctx, 2);  // est: the command and its nop
  hw_gte_command(ctx, gte_reg::kNclip);
  hw_swc2(ctx, gte_reg::kMac0, r[sp] + kMac0Slot);
  const uint32_t mac0 = hw_lw(ctx, r[sp] + kMac0Slot, t3);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (static_cast<int32_t>(mac0) <= 0) return;
  load_three(ctx, rec, 16, r[a2]);
  const uint32_t colour = hw_lw(ctx, e.surface, t5);
  hw_mtc2(ctx, gte_reg::kRgbc, colour);
  hw_cycles(ctx, 4);  // est: the address half, the move, the command and its nop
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
  const uint32_t depth = hw_mfc2(ctx, gte_matrix_ops::kSz3, t3);
  const int32_t slot = (static_cast<int32_t>(depth) >> 2) >> (r[t9] & 31);
  const uint32_t entry = r[t8] + (static_cast<uint32_t>(slot) << 2);
  const uint32_t old = hw_lw(ctx, entry, t4);
  hw_cycles(ctx, 9);  // est: four stores, the constant, two shifts, the scaling and sum
  hw_sw(ctx, q, kTag | (old & 0x00FFFFFFu));
  r[v0] = q + kPacketSize;
  hw_sw(ctx, entry, q & 0x00FFFFFFu);
  hw_cycles(ctx, 8);  // est: the masks' halves, the tag's OR, the advance, two stores
}
}  // namespace

#define GOURAUD_EMITTER_BODY(F, E)                                      \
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
HW_GAME(800773C0, kSetRampRemap, HW_LEAF)
GOURAUD_EMITTER_BODY(func_800773C0, kRamp)

HW_GAME(80077ED0, kSetBandRemap, HW_LEAF)
GOURAUD_EMITTER_BODY(func_80077ED0, kBand)

HW_PART_END(game_engine_3d_gouraud_lit_triangles)
