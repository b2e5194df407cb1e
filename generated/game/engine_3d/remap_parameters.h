#pragma once
// The two colour remaps of the lit-triangle emitters: the ramp and band
// parameter blocks (unsigned halfwords in the game's small data, filled by
// their setters, 0 until then) and the rules that map one lit colour byte in
// place. Multiplications and divisions are signed; a zero divisor gives the
// CPU's quotient (-1 for a dividend >= 0, +1 below) and raises nothing.
#include <cstdint>

#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace remap_parameters {

// Ramp block at kRampRemap.
inline constexpr uint32_t kRampHigh = 0, kRampLow = 2, kRampFull = 4, kRampProduct = 6, kRampSpan = 8;
// Band block at kBandRemap.
inline constexpr uint32_t kBandCentre = 0, kBandWidth = 2, kBandPeak = 4, kBandProduct = 6;

// The ramp rule on the byte at q: the full value's low byte at or above the
// upper threshold, 0 at or below the lower one, else
// (product - full x (upper - c)) / span.
inline void ramp(CPUState* ctx, uint32_t q) {
  using namespace hw::regs;
  using game_symbols::kRampRemap;
  const uint32_t c = hw_lbu(ctx, q, t0);
  const uint32_t high = hw_lhu(ctx, kRampRemap + kRampHigh, t1);
  hw_cycles(ctx, 2);  // est: the compare and its branch
  uint32_t result;
  if (c >= high) {
    result = hw_lbu(ctx, kRampRemap + kRampFull, t2);
  } else {
    const uint32_t low = hw_lhu(ctx, kRampRemap + kRampLow, t2);
    hw_cycles(ctx, 2);  // est: the compare and its branch
    if (c <= low) {
      result = 0;
    } else {
      const uint32_t full = hw_lhu(ctx, kRampRemap + kRampFull, t3);
      const uint32_t product = hw_lhu(ctx, kRampRemap + kRampProduct, t4);
      const uint32_t span = hw_lhu(ctx, kRampRemap + kRampSpan, t5);
      hw_mult(ctx, full, high - c);
      hw_div(ctx, product - hw_mflo(ctx), span);
      result = hw_mflo(ctx);
      hw_cycles(ctx, 3);  // est: the difference, the subtraction, the divisor's move
    }
  }
  hw_sb(ctx, q, result);
  hw_cycles(ctx, 1);  // est: the store
}

// The band rule on the byte at q: a = |c - centre| as a signed halfword;
// (product - peak x a) / width while a < width, else 0.
inline void band(CPUState* ctx, uint32_t q) {
  using namespace hw::regs;
  using game_symbols::kBandRemap;
  const uint32_t c = hw_lbu(ctx, q, t0);
  const uint32_t centre = hw_lhu(ctx, kBandRemap + kBandCentre, t1);
  const uint32_t d = c - centre;
  const uint32_t a = hw_sext16((d & 0x8000u) ? 0u - d : d);
  const uint32_t width = hw_lhu(ctx, kBandRemap + kBandWidth, t2);
  hw_cycles(ctx, 7);  // est: the difference, the bit test, the negation, the shift pair, the compare, its branch
  uint32_t result = 0;
  if (static_cast<int32_t>(a) < static_cast<int32_t>(width)) {
    const uint32_t peak = hw_lhu(ctx, kBandRemap + kBandPeak, t3);
    const uint32_t product = hw_lhu(ctx, kBandRemap + kBandProduct, t4);
    hw_mult(ctx, peak, a);
    hw_div(ctx, product - hw_mflo(ctx), width);
    result = hw_mflo(ctx);
    hw_cycles(ctx, 2);  // est: the subtraction, the divisor's move
  }
  hw_sb(ctx, q, result);
  hw_cycles(ctx, 1);  // est: the store
}

}  // namespace remap_parameters
