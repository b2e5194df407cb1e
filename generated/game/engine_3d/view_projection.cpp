// The view matrix into the GTE, and one point projected with whatever
// rotation and translation the GTE holds: its screen position and depth
// stored, the GTE's FLAG word returned so that a caller can tell a clean
// projection (0) from a saturated one (negative).
//
// Timing basis: the routines' lengths (22 and 15 words), estimated per
// stretch; loads, GTE moves and stores timed by their helpers.
#include "generated/game/engine_3d/gte_matrix_operations.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_3d_view_projection)

// No arguments: control registers 0-7 from the world-to-screen matrix.
HW_GAME(80076578, kObjectTransformScaled, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80076578) {
  HW_BEGIN(func_80076578);
  hw_cycles(ctx, 1);  // est: the address half
  gte_matrix_ops::load_rotation(ctx, kWorldScreenMatrix, gte_matrix_ops::kRotationRegs);
  gte_matrix_ops::load_translation(ctx, kWorldScreenMatrix);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 = the projected point to fill, a1 = the short vector.
HW_GAME(80076ED8, kProjectVertexGroups, HW_LEAF)
HW_BODY(func_80076ED8) {
  HW_BEGIN(func_80076ED8);
  hw_lwc2(ctx, gte_reg::kVxy0, r[a1]);
  hw_lwc2(ctx, gte_reg::kVz0, r[a1] + 4);
  hw_cycles(ctx, 2);  // est: the command and its nop
  hw_gte_command(ctx, gte_reg::kRtps);
  hw_swc2(ctx, gte_reg::kSxy2, r[a0]);
  hw_swc2(ctx, gte_matrix_ops::kSz3, r[a0] + 4);
  r[v0] = hw_cfc2(ctx, gte_reg::kFlag, v0);
  hw_cycles(ctx, 3);  // est: the flag's move, the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_engine_3d_view_projection)
