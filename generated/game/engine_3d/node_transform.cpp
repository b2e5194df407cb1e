// One node of a transform hierarchy brought up to date and loaded lit into
// the GTE: its local rotation built from the angles into the node, composed
// with the parent's world matrix into the node's world matrix, which is then
// composed with the view matrix (the screen transform) and with the light
// matrix (the light rotation) into the output record; last the GTE gets the
// screen transform in its rotation and translation registers and the light
// rotation in its light matrix. Only the low halves of the world translation
// take part in the screen translation (they go through a short vector).
//
// Node: +4 local rotation, +36 world matrix record (rotation, then the
// translation words at +56), +72 the parent node. Output: +0 screen matrix
// record, +32 light rotation.
//
// Registers across the call: s0 the output, s1 the node, s2 the position.
//
// Timing basis: the described steps and the routine's length (270 words),
// estimated per stretch; loads, GTE moves and stores timed by their helpers.
#include "generated/game/engine_3d/gte_matrix_operations.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_3d_node_transform)

namespace {
using namespace gte_matrix_ops;
constexpr hw::Frame kFrame{40, {{s0, 24}, {s1, 28}, {s2, 32}, {ra, 36}}};
constexpr uint32_t kVector = 16;  // frame: the world translation's low halves
constexpr uint32_t kLocal = 4, kWorld = 36, kParent = 72;
constexpr uint32_t kLightRotation = 32;

// The world matrix from the parent's: rotation P x R, translation P x p.
void world(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t parent = hw_lw(ctx, r[s1] + kParent, t0) + kWorld;
  hw_cycles(ctx, 1);  // est: the record's offset
  load_rotation(ctx, parent, kRotationRegs);
  load_translation(ctx, parent);
  matrix_product(ctx, r[s1] + kLocal, r[s1] + kWorld);
  point_transform(ctx, r[s2], r[s1] + kWorld + geom_matrix::kTranslation);
}

// The screen transform and the light rotation into the output; the GTE loaded.
void screen_and_light(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t node = r[s1], out = r[s0], vector = r[sp] + kVector;
  hw_cycles(ctx, 2);  // est: the view matrix's address halves
  load_rotation(ctx, kWorldScreenMatrix, kRotationRegs);
  load_translation(ctx, kWorldScreenMatrix);
  matrix_product(ctx, node + kWorld, out);
  for (uint32_t i = 0; i < 3; i++)
    hw_sh(ctx, vector + 2 * i, hw_lw(ctx, node + kWorld + geom_matrix::kTranslation + 4 * i, t0 + i));
  hw_cycles(ctx, 3);  // est: three stores
  point_transform(ctx, vector, out + geom_matrix::kTranslation);
  hw_cycles(ctx, 2);  // est: the light matrix's address halves
  load_rotation(ctx, kLightDirectionMatrix, kRotationRegs);
  matrix_product(ctx, node + kWorld, out + kLightRotation);
  load_rotation(ctx, out + kLightRotation, kLightRegs);
  load_rotation(ctx, out, kRotationRegs);
  load_translation(ctx, out);
}
}  // namespace

// a0 = the lit screen transform to fill, a1 = the node, a2 = the angle
// vector, a3 = the position in the parent's space.
HW_GAME(80076140, kLoadViewMatrix, HW_NO_RESULT,
        hw_call(kRotationFromAngles).returns_to(0x80076174u).with_args(2))
HW_BODY(func_80076140) {
  HW_BEGIN(func_80076140);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a3];
  r[a0] = r[a2];
  r[a1] = r[s1] + kLocal;
  hw_cycles(ctx, 5);  // est: three copies, the arguments, the call's delay slot
  HW_CALL(0, kRotationFromAngles);
  world(ctx);
  screen_and_light(ctx);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_engine_3d_node_transform)
