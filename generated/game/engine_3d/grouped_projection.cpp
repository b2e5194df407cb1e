// An indexed vertex array projected in one pass into the scratchpad, one
// projected point (SXY2 word, SZ3 word) per vertex in vertex order from
// 0x1F800000. The array is two runs: the vertices up to the first change of
// matrix index use the first vertex's matrix table entry, every vertex from
// that change on the entry of the index found there (their own indices are
// not read). A table entry is 64 bytes and begins with a matrix record; the
// index is signed.
//
// The guest's first run has no end test of its own: an array whose indices
// all equal the first ran on past its end, projecting whatever followed into
// the scratchpad and beyond. Here the first run stops after the last vertex,
// as the second does. And since the scratchpad holds 128 points, only the
// first 128 vertices are projected: the guest wrote on past the scratchpad.
//
// Registers through the runs: a0 the vertex, a1 the table, a2 the array's
// end, a3 the point, t9 the first run's index.
//
// Timing basis: the described steps and the routine's length (76 words),
// estimated per stretch; loads, GTE work and stores timed by their helpers.
#include "generated/game/engine_3d/gte_matrix_operations.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_3d_grouped_projection)

namespace {
using namespace gte_matrix_ops;
constexpr uint32_t kPoints = 0x1F800000u;   // the scratchpad
constexpr uint32_t kPointCapacity = 128;    // 1 KiB of 8-byte points
constexpr uint32_t kVertexSize = 8, kIndex = 6, kEntrySize = 64;

// The array's start, its end (at most the scratchpad's worth), the point.
// Returns false for an empty array.
bool set_up(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t header = hw_lw(ctx, r[a0] + 4, t0);
  const uint32_t count = hw_lw(ctx, header + 4, t1);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (count == 0) return false;
  r[a0] = hw_lw(ctx, header, a0);
  r[a2] = r[a0] + (count < kPointCapacity ? count : kPointCapacity) * kVertexSize;
  r[a3] = kPoints;
  hw_cycles(ctx, 5);  // est: the shift, the sum, the bound's compare and choice, the scratchpad's half
  return true;
}

// The table entry of the index in `index` into control registers 0-7.
void load_entry(CPUState* ctx, uint32_t index) {
  const uint32_t entry = ctx->gpr[hw::regs::a1] + (hw_sext16(index) << 6);
  hw_cycles(ctx, 2);  // est: the shift and the sum
  load_rotation(ctx, entry, kRotationRegs);
  load_translation(ctx, entry);
}

// The vertex at a0 projected into the point at a3; both advanced.
void project(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  hw_lwc2(ctx, gte_reg::kVxy0, r[a0]);
  hw_lwc2(ctx, gte_reg::kVz0, r[a0] + 4);
  hw_cycles(ctx, 2);  // est: the command and its nop
  hw_gte_command(ctx, gte_reg::kRtps);
  hw_swc2(ctx, gte_reg::kSxy2, r[a3]);
  hw_swc2(ctx, kSz3, r[a3] + 4);
  r[a0] += kVertexSize;
  r[a3] += kVertexSize;
  hw_cycles(ctx, 2);  // est: the two advances
}
}  // namespace

// a0 = the source record (its word +4 the vertex list header), a1 = the
// matrix table.
HW_GAME(80076F14, kEmitFlatRampTriangles, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80076F14) {
  HW_BEGIN(func_80076F14);
  if (set_up(ctx)) {
    r[t9] = hw_lh(ctx, r[a0] + kIndex, t9);
    load_entry(ctx, r[t9]);
    for (;;) {
      project(ctx);
      hw_cycles(ctx, 2);  // est: the end's compare and its branch
      if (r[a0] >= r[a2]) break;
      r[v0] = hw_lh(ctx, r[a0] + kIndex, v0);
      hw_cycles(ctx, 2);  // est: the compare and its branch
      if (r[v0] != r[t9]) break;
      HW_LOOP_SAFE_POINT();
    }
    if (r[a0] < r[a2]) {
      load_entry(ctx, r[v0]);
      while (r[a0] < r[a2]) {
        project(ctx);
        hw_cycles(ctx, 2);  // est: the compare and its branch
        HW_LOOP_SAFE_POINT();
      }
    }
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_engine_3d_grouped_projection)
