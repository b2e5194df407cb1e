// The object transform set-up before a 3D model is drawn: from the model's
// position, its three angles and (in two members) a per-axis scale, the
// model-to-view transform is built on the routine's stack and loaded into the
// GTE rotation and translation registers; the two lit members also load the
// GTE light matrix with the model's rotation applied to the scene's light
// matrix (never scaled). Four members of one family:
//
//   plain          rotation V x R                 no light matrix
//   lit            rotation V x R                 light matrix L x R
//   scaled         rotation (V x R) x diag(s)     no light matrix
//   lit, scaled    rotation (V x R) x diag(s)     light matrix L x R
//
// and in every member the translation V x p + V's translation (MAC1-MAC3,
// never saturated; the rotation elements come from the saturated IR1-IR3).
//
// Frame: R (the model's rotation) at sp+16, the product matrix at sp+48,
// then the saved registers; s0 keeps the position and s1 the scale vector
// across the calls.
//
// Timing basis: the described steps and the routines' lengths (107 to 182
// words), estimated per stretch; loads, GTE moves and stores timed by their
// helpers.
#include "generated/game/engine_3d/gte_matrix_operations.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_3d_object_transform)

namespace {
using namespace gte_matrix_ops;
constexpr uint32_t kR = 16, kProduct = 48;
constexpr hw::Frame kFrame{88, {{s0, 80}, {ra, 84}}};
constexpr hw::Frame kScaledFrame{96, {{s0, 80}, {s1, 84}, {ra, 88}}};

// The angle vector (a1) into R on the stack.
void rotation_arguments(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[s0] = r[a0];
  r[a0] = r[a1];
  r[a1] = r[sp] + kR;
  hw_cycles(ctx, 3);  // est: the position's copy, the arguments, the call's delay slot
}

// The light step: L x R into the product matrix, which becomes the GTE light
// matrix; the translation registers are not touched.
void light_step(CPUState* ctx) {
  const uint32_t frame = ctx->gpr[sp];
  hw_cycles(ctx, 2);  // est: the light matrix's address halves
  load_rotation(ctx, kLightDirectionMatrix, kRotationRegs);
  matrix_product(ctx, frame + kR, frame + kProduct);
  load_rotation(ctx, frame + kProduct, kLightRegs);
}

// V into the GTE, V x R into the product matrix and the position transformed
// into its translation.
void view_step(CPUState* ctx) {
  const uint32_t frame = ctx->gpr[sp];
  hw_cycles(ctx, 2);  // est: the view matrix's address halves
  load_rotation(ctx, kWorldScreenMatrix, kRotationRegs);
  load_translation(ctx, kWorldScreenMatrix);
  matrix_product(ctx, frame + kR, frame + kProduct);
  point_transform(ctx, ctx->gpr[s0], frame + kProduct + geom_matrix::kTranslation);
}

// The product matrix into control registers 0-7.
void load_product(CPUState* ctx) {
  const uint32_t frame = ctx->gpr[sp];
  hw_cycles(ctx, 1);  // est: the matrix's address
  load_rotation(ctx, frame + kProduct, kRotationRegs);
  load_translation(ctx, frame + kProduct);
}

// The scale call's arguments: the product matrix and the scale vector.
void scale_arguments(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[a0] = r[sp] + kProduct;
  r[a1] = r[s1];
  hw_cycles(ctx, 2);  // est: the two arguments
}

struct Member {
  bool lit;
};
constexpr Member kPlain{false}, kLit{true};
}  // namespace

// A member's body: the rotation call, the light step when lit, the view
// step, then (scaled members) the scale call on the product, and the
// product loaded.
#define UNSCALED_MEMBER_BODY(F, P)           \
  HW_BODY(F) {                               \
    HW_BEGIN(F);                             \
    hw_frame_open(ctx, kFrame);              \
    rotation_arguments(ctx);                 \
    HW_CALL(0, kRotationFromAngles);         \
    if (P.lit) light_step(ctx);              \
    view_step(ctx);                          \
    load_product(ctx);                       \
    hw_frame_close(ctx, kFrame);             \
    hw_cycles(ctx, 1); /* est: the return */ \
    HW_RETURN();                             \
    HW_END();                                \
  }

#define SCALED_MEMBER_BODY(F, P)             \
  HW_BODY(F) {                               \
    HW_BEGIN(F);                             \
    hw_frame_open(ctx, kScaledFrame);        \
    r[s1] = r[a2];                           \
    rotation_arguments(ctx);                 \
    HW_CALL(0, kRotationFromAngles);         \
    if (P.lit) light_step(ctx);              \
    view_step(ctx);                          \
    scale_arguments(ctx);                    \
    HW_CALL(1, kScaleMatrixColumns);         \
    load_product(ctx);                       \
    hw_frame_close(ctx, kScaledFrame);       \
    hw_cycles(ctx, 1); /* est: the return */ \
    HW_RETURN();                             \
    HW_END();                                \
  }

// a0 = position, a1 = angle vector, a2 = scale vector.
HW_GAME(800765D0, kObjectTransformLitScaled, HW_NO_RESULT,
        hw_call(kRotationFromAngles).returns_to(0x800765F8u).with_args(2),
        hw_call(kScaleMatrixColumns).returns_to(0x80076744u).with_args(2))
SCALED_MEMBER_BODY(func_800765D0, kPlain)

// a0 = position, a1 = angle vector, a2 = scale vector.
HW_GAME(8007679C, kObjectTransform, HW_NO_RESULT,
        hw_call(kRotationFromAngles).returns_to(0x800767C4u).with_args(2),
        hw_call(kScaleMatrixColumns).returns_to(0x80076A1Cu).with_args(2))
SCALED_MEMBER_BODY(func_8007679C, kLit)

// a0 = position, a1 = angle vector.
HW_GAME(80076A74, kObjectTransformLit, HW_NO_RESULT,
        hw_call(kRotationFromAngles).returns_to(0x80076A90u).with_args(2))
UNSCALED_MEMBER_BODY(func_80076A74, kPlain)

// a0 = position, a1 = angle vector.
HW_GAME(80076C20, kProjectPoint, HW_NO_RESULT,
        hw_call(kRotationFromAngles).returns_to(0x80076C3Cu).with_args(2))
UNSCALED_MEMBER_BODY(func_80076C20, kLit)

HW_PART_END(game_engine_3d_object_transform)
