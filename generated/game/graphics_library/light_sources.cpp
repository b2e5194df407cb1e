// The three light sources: one light set from a direction and an 8-bit
// colour (its negated unit direction into row n of the light direction
// matrix, its colour into column n of the light colour matrix, which the GTE
// gets again), the colour matrix stored and loaded into the GTE, and a copy
// of it fetched.
//
// The light setter works on copies in its frame (direction matrix at sp+16,
// colour matrix at sp+48) and writes nothing back for a zero direction.
//
// Timing basis: the described steps and the routines' lengths (302, 25 and
// 19 words), estimated per stretch; loads timed by their helpers, the
// products, quotients and the colour scaling by their helpers.
#include "generated/game/graphics_library/geom_matrix.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_light_sources)

namespace {
constexpr uint32_t kDirection = 16, kColours = 48;  // the working copies in the light setter's frame
constexpr uint32_t kColourScale = 0x80808081u;      // x / 255 by the high word
constexpr uint32_t kVectorRed = 12, kVectorGreen = 13, kVectorBlue = 14;
constexpr hw::Frame kLightFrame{144, {{s0, 120}, {s1, 124}, {s2, 128}, {s3, 132}, {s4, 136}, {ra, 140}}};
constexpr hw::Frame kStoreFrame{24, {{ra, 16}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// One direction component: ((-c) << 12) / len, the low 16 bits stored.
void direction(CPUState* ctx, uint32_t component, uint32_t to) {
  uint32_t* const r = ctx->gpr;
  r[v1] = hw_lw(ctx, r[s1] + component, v1);
  r[v1] = (0u - r[v1]) << 12;
  hw_div(ctx, r[v1], r[v0]);
  hw_cycles(ctx, 7);  // est: the negation, the shift, the divide and its zero and overflow checks
  r[v1] = hw_mflo(ctx);
  hw_sh(ctx, to, r[v1]);
  hw_cycles(ctx, 1);  // est: the store
}

// One colour byte scaled to 4.12: (w + hi(w * 0x80808081)) >> 7, w = byte << 12.
void colour(CPUState* ctx, uint32_t byte, uint32_t to) {
  uint32_t* const r = ctx->gpr;
  r[v1] = byte << 12;
  hw_mult(ctx, r[v1], kColourScale);
  r[a1] = hw_mfhi(ctx);
  r[a1] = static_cast<uint32_t>(s32(r[a1] + r[v1]) >> 7);
  hw_sh(ctx, to, r[a1]);
  hw_cycles(ctx, 6);  // est: the shift, the multiplier's halves, the addition, the shift, the store
}
}  // namespace

// a0 = light number, a1 = LightVectorRecord; v0 = 0, or -1 for a zero length.
HW_GAME(8007EF70, kSetLightColours, HW_NO_FLAGS, hw_call(kGetLightColours).with_args(1),
        hw_call(kSquareRoot).with_args(1), hw_call(kSetLightColours).with_args(1))
HW_BODY(func_8007EF70) {
  HW_BEGIN(func_8007EF70);
  hw_frame_open(ctx, kLightFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 2);  // est: the two copies
  r[s2] = hw_lbu(ctx, r[s1] + kVectorRed, s2);
  r[s3] = hw_lbu(ctx, r[s1] + kVectorGreen, s3);
  r[s4] = hw_lbu(ctx, r[s1] + kVectorBlue, s4);
  geom_matrix::copy(ctx, kLightDirectionMatrix, r[sp] + kDirection, v0);
  r[a0] = r[sp] + kColours;
  hw_cycles(ctx, 4);  // est: the address halves, the argument, the call and its delay slot
  HW_CALL(0, kGetLightColours);
  // The squared length, wrapping in 32 bits.
  r[v0] = hw_lw(ctx, r[s1], v0);
  hw_mult(ctx, r[v0], r[v0]);
  r[a0] = hw_mflo(ctx);
  r[v0] = hw_lw(ctx, r[s1] + 4, v0);
  hw_mult(ctx, r[v0], r[v0]);
  r[a0] += hw_mflo(ctx);
  r[v0] = hw_lw(ctx, r[s1] + 8, v0);
  hw_mult(ctx, r[v0], r[v0]);
  r[a0] += hw_mflo(ctx);
  hw_cycles(ctx, 4);  // est: two additions, the call and its delay slot
  HW_CALL(1, kSquareRoot);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 2);  // est: the jump to the exit and the result
    goto out;
  }
  hw_cycles(ctx, 4);  // est: the range tests and their delay slots
  if (r[s0] < 3) {
    const uint32_t row = r[sp] + kDirection + geom_matrix::entry(r[s0], 0);
    direction(ctx, 0, row);
    direction(ctx, 4, row + 2);
    direction(ctx, 8, row + 4);
    const uint32_t column = r[sp] + kColours + 2 * r[s0];
    colour(ctx, r[s2], column);
    colour(ctx, r[s3], column + geom_matrix::entry(1, 0));
    colour(ctx, r[s4], column + geom_matrix::entry(2, 0));
  }
  geom_matrix::copy(ctx, r[sp] + kDirection, kLightDirectionMatrix, v0);
  r[a0] = r[sp] + kColours;
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(2, kSetLightColours);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result

out:
  hw_frame_close(ctx, kLightFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 = a GeomMatrix: its eight words stored, its colour part into the GTE.
HW_GAME(8007F428, kGetLightColours, HW_NO_RESULT, hw_call(kSetGteLightColours).with_args(1))
HW_BODY(func_8007F428) {
  HW_BEGIN(func_8007F428);
  hw_frame_open(ctx, kStoreFrame);
  geom_matrix::copy(ctx, r[a0], kLightColourMatrix, v0);
  hw_cycles(ctx, 3);  // est: the address half, the call and its delay slot
  HW_CALL(0, kSetGteLightColours);
  hw_frame_close(ctx, kStoreFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 = a 32-byte buffer for the stored colour matrix.
HW_GAME(8007F48C, kGetLightColours + 76, HW_LEAF | HW_NO_RESULT)  // the entry + 76 bytes
HW_BODY(func_8007F48C) {
  HW_BEGIN(func_8007F48C);
  hw_cycles(ctx, 1);  // est: the address half
  geom_matrix::copy(ctx, kLightColourMatrix, r[a0], v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_graphics_library_light_sources)
