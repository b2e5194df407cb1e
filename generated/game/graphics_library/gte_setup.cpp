// The GTE's set-up and environment registers: the set-up (the kernel's
// exception handler patched, coprocessor 2 enabled, the average-depth,
// projection, depth-cue and screen-offset defaults), its second entry two
// words earlier, and the setters of the light colour matrix, the background
// and far colours, the screen offset and the projection distance with the
// one reader of that distance. The colour setters shift their arguments by
// 4 into the GTE's 4.12 colour scale, the offset setter by 16 into 16.16;
// the shifted values stay in a0-a2.
//
// The set-up has no frame: its return address waits in gte_init_saved_ra
// across the patch's call, so it is not re-entrant.
//
// Timing basis: the described steps and the routines' lengths (2, 32, 12,
// 3, 8, 8, 6 and 3 words), estimated per stretch on the instructions those
// steps take; loads and the GTE moves timed by their helpers.
#include "generated/game/graphics_library/gte_registers.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_gte_setup)

namespace {
constexpr uint32_t kSavedRa = 0x8009F808u;  // gte_init_saved_ra
constexpr uint32_t kCop2Usable = 0x40000000u;
constexpr uint32_t kZsf3 = 341, kZsf4 = 256, kProjection = 1000;
constexpr uint32_t kDqa = 0xFFFFEF9Eu;  // -4194, of which the register keeps the low 16 bits
constexpr uint32_t kDqb = 0x1400000u;   // 1.25 in 8.24
}  // namespace

// t6 = HI, a no-op on a3, then on into the set-up.
HW_GAME(80080770, kGteSetUp, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80080770) {
  HW_BEGIN(func_80080770);
  r[t6] = hw_mfhi(ctx);
  hw_cycles(ctx, 2);  // est: mfhi / the no-op
  HW_FALL_INTO(kGteSetUp);
  HW_END();
}

// v0 = the new status word, v1 = its coprocessor 2 bit, t0 = DQB.
HW_GAME(80080778, kGteSetUp + 128, HW_NO_FLAGS, hw_call(kPatchExceptionHandler).with_args(0))  // the entry + 128 bytes
HW_BODY(func_80080778) {
  HW_BEGIN(func_80080778);
  hw_sw(ctx, kSavedRa, r[ra]);
  hw_cycles(ctx, 4);  // est: lui / sw / jal / nop
  HW_CALL(0, kPatchExceptionHandler);
  hw_cycles(ctx, 1);  // est: lui
  r[ra] = hw_lw(ctx, kSavedRa, ra);
  r[v0] = ctx->cop0[PSX_COP0_SR];
  r[v1] = kCop2Usable;
  r[v0] |= r[v1];
  ctx->cop0[PSX_COP0_SR] = r[v0];
  hw_cycles(ctx, 5);  // est: nop / mfc0 / lui / or / mtc0
  const struct {
    uint32_t reg, value;
  } defaults[] = {{gte_reg::kZsf3, kZsf3}, {gte_reg::kZsf4, kZsf4}, {gte_reg::kH, kProjection},
                  {gte_reg::kDqa, kDqa},   {gte_reg::kDqb, kDqb}};
  for (const auto& d : defaults) {
    r[t0] = d.value;
    hw_ctc2(ctx, d.reg, r[t0]);
    hw_cycles(ctx, 2);  // est: the constant / ctc2
  }
  hw_ctc2(ctx, gte_reg::kOfx, 0);
  hw_ctc2(ctx, gte_reg::kOfy, 0);
  hw_cycles(ctx, 4);  // est: ctc2 / ctc2 / jr / nop
  HW_RETURN();
  HW_END();
}

// a0 = a GeomMatrix: its first five words into control 16-20.
HW_GAME(80080D50, kProjectionDistance, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80080D50) {
  HW_BEGIN(func_80080D50);
  for (uint32_t k = 0; k < 5; k++) r[t0 + k] = hw_lw(ctx, r[a0] + 4 * k, t0 + k);
  for (uint32_t k = 0; k < 5; k++) {
    hw_ctc2(ctx, gte_reg::kLightColour + k, r[t0 + k]);
    hw_cycles(ctx, 1);  // est: ctc2
  }
  hw_cycles(ctx, 2);  // est: jr / nop
  HW_RETURN();
  HW_END();
}

// v0 = H as CFC2 returns it.
HW_GAME(80080D80, kProjectionDistance + 12, HW_LEAF)  // the entry + 12 bytes
HW_BODY(func_80080D80) {
  HW_BEGIN(func_80080D80);
  r[v0] = hw_cfc2(ctx, gte_reg::kH, v0);
  hw_cycles(ctx, 3);  // est: cfc2 / jr / nop
  HW_RETURN();
  HW_END();
}

// The colour setters: a0-a2 << 4 into three control registers from `first`.
#define COLOUR_SETTER(FIRST)                                   \
  r[a0] <<= 4;                                                 \
  r[a1] <<= 4;                                                 \
  r[a2] <<= 4;                                                 \
  hw_cycles(ctx, 3); /* est: sll, sll, sll */                  \
  hw_ctc2(ctx, (FIRST), r[a0]);                                \
  hw_ctc2(ctx, (FIRST) + 1, r[a1]);                            \
  hw_ctc2(ctx, (FIRST) + 2, r[a2]);                            \
  hw_cycles(ctx, 5); /* est: ctc2, ctc2, ctc2, jr, nop */      \
  HW_RETURN();

// Background colour, control 13-15.
HW_GAME(80080D90, kSetGteBackColour + 32, HW_LEAF | HW_NO_RESULT)  // the entry + 32 bytes
HW_BODY(func_80080D90) {
  HW_BEGIN(func_80080D90);
  COLOUR_SETTER(gte_reg::kBackRed)
  HW_END();
}

// Far colour, control 21-23.
HW_GAME(80080DB0, kSetGteFarColour + 32, HW_LEAF | HW_NO_RESULT)  // the entry + 32 bytes
HW_BODY(func_80080DB0) {
  HW_BEGIN(func_80080DB0);
  COLOUR_SETTER(gte_reg::kFarRed)
  HW_END();
}

#undef COLOUR_SETTER

// a0, a1 = the offset in pixels: control 24, 25 = a0 << 16, a1 << 16.
HW_GAME(80080DD0, kSetGteScreenOffset + 24, HW_LEAF | HW_NO_RESULT)  // the entry + 24 bytes
HW_BODY(func_80080DD0) {
  HW_BEGIN(func_80080DD0);
  r[a0] <<= 16;
  r[a1] <<= 16;
  hw_cycles(ctx, 2);  // est: sll / sll
  hw_ctc2(ctx, gte_reg::kOfx, r[a0]);
  hw_ctc2(ctx, gte_reg::kOfy, r[a1]);
  hw_cycles(ctx, 4);  // est: ctc2 / ctc2 / jr / nop
  HW_RETURN();
  HW_END();
}

// a0 = H.
HW_GAME(80080DF0, kSetGteProjectionDistance + 12, HW_LEAF | HW_NO_RESULT)  // the entry + 12 bytes
HW_BODY(func_80080DF0) {
  HW_BEGIN(func_80080DF0);
  hw_ctc2(ctx, gte_reg::kH, r[a0]);
  hw_cycles(ctx, 3);  // est: ctc2 / jr / nop
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_graphics_library_gte_setup)
