#pragma once
// GeomMatrix: the geometry library's matrix record, 32 bytes: nine signed
// 4.12 entries m[r][c] row-major from +0 (4096 = 1.0; the first five words
// have the packing of the GTE's rotation and light-colour matrices), a pad
// halfword at +18 and a translation of three signed words from +20.
// GeomVector: three signed words, the translation's form.
// GeomShortVector: 8 bytes, signed halfwords x, y, z and a pad; the form of
// the vertex and normal tables, two LWC2 loads apart.
#include <cstdint>

#include "handwritten/authoring.h"

namespace geom_matrix {

constexpr uint32_t entry(uint32_t row, uint32_t column) { return 2 * (3 * row + column); }
inline constexpr uint32_t kPad = 18;
inline constexpr uint32_t kTranslation = 20;  // x, y, z words
inline constexpr uint32_t kBytes = 32, kWords = 8;
inline constexpr uint32_t kOne = 4096;

// The eight words of one record into another in ascending order, each
// through the guest register `scratch`.
inline void copy(CPUState* ctx, uint32_t from, uint32_t to, unsigned scratch) {
  for (uint32_t k = 0; k < kWords; k++) {
    ctx->gpr[scratch] = hw_lw(ctx, from + 4 * k, scratch);
    hw_sw(ctx, to + 4 * k, ctx->gpr[scratch]);
  }
  hw_cycles(ctx, kWords);  // est: the eight stores
}

}  // namespace geom_matrix

namespace geom_vector {

inline constexpr uint32_t kX = 0, kY = 4, kZ = 8;
inline constexpr uint32_t kBytes = 12;

}  // namespace geom_vector

namespace geom_short_vector {

inline constexpr uint32_t kX = 0, kY = 2, kZ = 4;
inline constexpr uint32_t kBytes = 8;

}  // namespace geom_short_vector
