// The setters of the two colour remaps the lit-triangle emitters apply: each
// stores its three arguments' low halves and the derived values the rules
// divide and multiply with (the ramp's product and span, the band's product),
// all as halfwords, so a product beyond 16 bits is kept wrapped and the rules
// compute with the wrapped value. The band setter returns its whole product.
//
// Timing basis: the routines' lengths (17 and 8 words), estimated per
// stretch; the multiplies timed by their helpers.
#include "generated/game/engine_3d/remap_parameters.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_3d_colour_remap)

namespace {
using namespace remap_parameters;
}  // namespace

// a0 = upper threshold, a1 = lower threshold, a2 = full value.
HW_GAME(80077B28, kEmitFlatBandTriangles, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80077B28) {
  HW_BEGIN(func_80077B28);
  r[a0] = hw_sext16(r[a0]);
  r[a1] = hw_sext16(r[a1]);
  r[a2] = hw_sext16(r[a2]);
  r[v0] = r[a0] - r[a1];
  hw_mult(ctx, r[a2], r[v0]);
  hw_sh(ctx, kRampRemap + kRampHigh, r[a0]);
  hw_sh(ctx, kRampRemap + kRampLow, r[a1]);
  hw_sh(ctx, kRampRemap + kRampFull, r[a2]);
  hw_sh(ctx, kRampRemap + kRampSpan, r[v0]);
  hw_cycles(ctx, 12);  // est: three shift pairs, the difference, the multiply's issue, the address half, four stores
  r[v1] = hw_mflo(ctx);
  hw_sh(ctx, kRampRemap + kRampProduct, r[v1]);
  hw_cycles(ctx, 3);  // est: the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 = centre, a1 = half-width, a2 = peak; v0 = a1 x a2.
HW_GAME(800785F0, kFileOpen, HW_LEAF)
HW_BODY(func_800785F0) {
  HW_BEGIN(func_800785F0);
  hw_mult(ctx, r[a1], r[a2]);
  hw_sh(ctx, kBandRemap + kBandCentre, r[a0]);
  hw_sh(ctx, kBandRemap + kBandWidth, r[a1]);
  hw_sh(ctx, kBandRemap + kBandPeak, r[a2]);
  hw_cycles(ctx, 5);  // est: the multiply's issue, the address half, three stores
  r[v0] = hw_mflo(ctx);
  hw_sh(ctx, kBandRemap + kBandProduct, r[v0]);
  hw_cycles(ctx, 3);  // est: the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_engine_3d_colour_remap)
