#pragma once
// The four GTE operations the engine's transform set-up routines are built
// from, over the geometry library's matrix record (GeomMatrix) and short
// vector: a rotation load (five words into control registers k..k+4: the
// rotation at 0, the light matrix at 8), a translation load (three words into
// control registers 5-7), a column product (one column of a matrix through
// IR1-IR3 and the rotation registers into the same column of another) and a
// point transform (a short vector through the rotation and translation into
// three words). Stores of GTE registers go through hw_swc2, which hands each
// stored word to the precision shadow.
#include <cstdint>

#include "generated/game/graphics_library/geom_matrix.h"
#include "generated/game/graphics_library/gte_registers.h"
#include "handwritten/authoring.h"

namespace gte_matrix_ops {

inline constexpr uint32_t kRotationRegs = 0;  // control registers 0-4
inline constexpr uint32_t kLightRegs = 8;     // control registers 8-12
inline constexpr uint32_t kTranslationRegs = 5;
inline constexpr uint32_t kSz3 = 19;  // data register: the newest depth
// Rotation times V0 plus the translation, shifted by 12.
inline constexpr uint32_t kMvmvaV0Translated = 0x480012u;

// Rotation load: the five words from `matrix` into control registers k..k+4.
inline void load_rotation(CPUState* ctx, uint32_t matrix, uint32_t k) {
  for (uint32_t i = 0; i < 5; i++) {
    const uint32_t w = hw_lw(ctx, matrix + 4 * i, hw::regs::t0 + i);
    hw_ctc2(ctx, k + i, w);
  }
  hw_cycles(ctx, 5);  // est: five ctc2
}

// Translation load: the words at +20, +24, +28 into control registers 5-7.
inline void load_translation(CPUState* ctx, uint32_t matrix) {
  for (uint32_t i = 0; i < 3; i++) {
    const uint32_t w = hw_lw(ctx, matrix + geom_matrix::kTranslation + 4 * i, hw::regs::t5 + i);
    hw_ctc2(ctx, kTranslationRegs + i, w);
  }
  hw_cycles(ctx, 3);  // est: three ctc2
}

// Column product: the column at `source` (a matrix address plus 2c) times the
// loaded rotation, stored from the saturated IR1-IR3 into the column at
// `destination`.
inline void column_product(CPUState* ctx, uint32_t source, uint32_t destination) {
  for (uint32_t i = 0; i < 3; i++) {
    const uint32_t v = hw_lh(ctx, source + 6 * i, hw::regs::t0 + i);
    hw_mtc2(ctx, gte_reg::kIr1 + i, v);
  }
  hw_cycles(ctx, 4);  // est: three mtc2 and the command
  hw_gte_command(ctx, gte_reg::kMvmvaIrShifted);
  for (uint32_t i = 0; i < 3; i++) {
    const uint32_t v = hw_mfc2(ctx, gte_reg::kIr1 + i, hw::regs::t3 + i);
    hw_sh(ctx, destination + 6 * i, v);
  }
  hw_cycles(ctx, 6);  // est: three mfc2 and three stores
}

// The three column products that make `destination` = rotation x `source`.
inline void matrix_product(CPUState* ctx, uint32_t source, uint32_t destination) {
  for (uint32_t c = 0; c < 3; c++) column_product(ctx, source + 2 * c, destination + 2 * c);
}

// Point transform: the short vector at `vector` into V0, rotation x V0 plus
// the translation, MAC1-MAC3 stored as the three words at `out`.
inline void point_transform(CPUState* ctx, uint32_t vector, uint32_t out) {
  hw_lwc2(ctx, gte_reg::kVxy0, vector);
  hw_lwc2(ctx, gte_reg::kVz0, vector + 4);
  hw_cycles(ctx, 1);  // est: the command
  hw_gte_command(ctx, kMvmvaV0Translated);
  for (uint32_t i = 0; i < 3; i++) hw_swc2(ctx, gte_reg::kMac1 + i, out + 4 * i);
}

}  // namespace gte_matrix_ops
