#pragma once
// The division of two 0..127 levels times 32767 by 127 that both reverb depth
// entries make, split as their routines are: the first part forms both
// products and starts both multiply-high divisions (the first high word in
// a3, the second still in HI), the second part finishes them.
#include <cstdint>

#include "handwritten/authoring.h"

namespace depth_division {

inline constexpr uint32_t kDivide127 = 0x81020409u;  // the multiply-high constant of a division by 127

// x / 127, truncated toward zero, from x and the high word of x times the constant.
constexpr uint32_t quotient_127(uint32_t x, uint32_t high) {
  return static_cast<uint32_t>((static_cast<int32_t>(x + high) >> 6) - (static_cast<int32_t>(x) >> 31));
}

// a0 and a1 (low 16 bits, signed) times 32767 into v1 and a0; the first high word into a3.
static inline void start(CPUState* ctx) {
  uint32_t* r = ctx->gpr;
  using namespace hw::regs;
  r[v1] = hw_sext16(r[a0]) * 32767u;
  r[a0] = hw_sext16(r[a1]) * 32767u;
  hw_cycles(ctx, 9);  // est: two extension pairs, two multiplies by shift and subtract, the constant's halves
  hw_mult(ctx, r[v1], kDivide127);
  r[a3] = hw_mfhi(ctx);
  hw_mult(ctx, r[a0], kDivide127);
}

// The two quotients into v1 (left) and a0 (right); the second high word in a1.
static inline void finish(CPUState* ctx) {
  uint32_t* r = ctx->gpr;
  using namespace hw::regs;
  r[a1] = hw_mfhi(ctx);
  r[v1] = quotient_127(r[v1], r[a3]);
  r[a0] = quotient_127(r[a0], r[a1]);
  hw_cycles(ctx, 8);  // est: two sums, two shifts, two sign shifts, two subtractions
}

}  // namespace depth_division
