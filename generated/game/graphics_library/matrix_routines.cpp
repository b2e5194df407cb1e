// The geometry library's matrix routines on GeomMatrix records (the
// translation never read or written here): a matrix times a vector of full
// 32-bit components (split into a high and a low part, two MVMVA passes),
// the 3x3 product into the left or the right operand (one MVMVA per column
// of the right operand, its IR results read while the next column loads),
// the scaling of the columns by a vector on the CPU's multiplier, and the
// transposition. The rotation matrix the GTE is left with is the first
// operand's. All are leaves on t0-t8 and at.
//
// Timing basis: the described steps and the routines' lengths (88, 67, 67,
// 78 and 16 words), estimated per stretch on the instructions those steps
// take; loads, the GTE's moves and commands and the multiplications timed
// by their helpers.
#include "generated/game/graphics_library/geom_matrix.h"
#include "generated/game/graphics_library/gte_registers.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_matrix_routines)

namespace {
int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t sra(uint32_t v, unsigned n) { return static_cast<uint32_t>(s32(v) >> n); }

// The five rotation words of the matrix at `m` into control 0-4 (t0-t4 on the way).
void load_rotation(CPUState* ctx, uint32_t m) {
  uint32_t* const r = ctx->gpr;
  for (uint32_t k = 0; k < 5; k++) r[t0 + k] = hw_lw(ctx, m + 4 * k, t0 + k);
  for (uint32_t k = 0; k < 5; k++) hw_ctc2(ctx, gte_reg::kRotation + k, r[t0 + k]);
  hw_cycles(ctx, 5);  // est: the five ctc2
}

// x split into h (reg hi) and l (reg lo), x = 32768 h + l, both with x's sign.
void split(CPUState* ctx, unsigned x, unsigned hi, unsigned lo) {
  uint32_t* const r = ctx->gpr;
  r[at] = 0u - r[x];
  if (s32(r[x]) < 0) {
    r[hi] = 0u - sra(r[at], 15);
    r[lo] = 0u - (r[at] & 0x7FFFu);
    hw_cycles(ctx, 7);  // est: bgez, subu, sra, andi, subu, b, subu
  } else {
    r[hi] = sra(r[x], 15);
    r[lo] = r[x] & 0x7FFFu;
    hw_cycles(ctx, 4);  // est: bgez, subu, sra, andi
  }
}

// Column j of the matrix at b into V0 (t0 and t2), as the product routines load it.
void load_column(CPUState* ctx, uint32_t b, uint32_t j) {
  uint32_t* const r = ctx->gpr;
  if (j == 0) {
    r[t0] = hw_lhu(ctx, b + 0, t0);
    r[t1] = hw_lw(ctx, b + 4, t1);
    r[at] = 0xFFFF0000u;
    r[t1] &= r[at];
    r[t0] |= r[t1];
    hw_cycles(ctx, 3);  // est: lui, and, or
    r[t2] = hw_lw(ctx, b + 12, t2);
  } else if (j == 1) {
    r[t0] = hw_lhu(ctx, b + 2, t0);
    r[t1] = hw_lw(ctx, b + 8, t1);
    r[t1] <<= 16;
    r[t0] |= r[t1];
    hw_cycles(ctx, 3);  // est: nop, sll, or
    r[t2] = hw_lh(ctx, b + 14, t2);
  } else {
    r[t0] = hw_lhu(ctx, b + 4, t0);
    r[t1] = hw_lw(ctx, b + 8, t1);
    r[at] = 0xFFFF0000u;
    r[t1] &= r[at];
    r[t0] |= r[t1];
    hw_cycles(ctx, 3);  // est: lui, and, or
    r[t2] = hw_lw(ctx, b + 16, t2);
  }
}

void run_column(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  hw_mtc2(ctx, gte_reg::kVxy0, r[t0]);
  hw_mtc2(ctx, gte_reg::kVz0, r[t2]);
  hw_cycles(ctx, 4);  // est: mtc2, mtc2, nop, cop2
  hw_gte_command(ctx, gte_reg::kMvmvaV0Shifted);
}


// The product of the matrices at a0 and a1 into the one at `out`: R read
// whole before the stores, the last word stored from IR3 (R[2][2] with its
// sign in the pad halfword).
void product(CPUState* ctx, uint32_t out) {
  uint32_t* const r = ctx->gpr;
  load_rotation(ctx, r[a0]);
  load_column(ctx, r[a1], 0);
  run_column(ctx);
  load_column(ctx, r[a1], 1);
  gte_reg::read_ir(ctx, t3, t4, t5);  // column 0: R00, R10, R20
  run_column(ctx);
  load_column(ctx, r[a1], 2);
  gte_reg::read_ir(ctx, t6, t7, t8);  // column 1: R01, R11, R21
  run_column(ctx);
  r[t0] = hw_mfc2(ctx, gte_reg::kIr1, t0);  // R02
  r[t1] = hw_mfc2(ctx, gte_reg::kIr2, t1);  // R12
  hw_cycles(ctx, 2);  // est: mfc2, mfc2
  const unsigned words[4][3] = {{t3, t6, 0}, {t5, t8, 12}, {t0, t4, 4}, {t7, t1, 8}};
  for (const auto& w : words) {
    r[w[0]] = (r[w[0]] & 0xFFFFu) | (r[w[1]] << 16);
    hw_sw(ctx, out + w[2], r[w[0]]);
    hw_cycles(ctx, 4);  // est: andi, sll, or, sw
  }
  hw_swc2(ctx, gte_reg::kIr3, out + 16);
  hw_cycles(ctx, 1);  // est: swc2
}

// One word of the scaled matrix at a0 + off: its low and high entries times
// the s components in registers lo_s and hi_s (t0-t2), shifted by 12.
void scale_word(CPUState* ctx, uint32_t off, unsigned lo_s, unsigned hi_s) {
  uint32_t* const r = ctx->gpr;
  r[t3] = hw_lw(ctx, r[a0] + off, t3);
  r[t4] = sra(r[t3] << 16, 16);
  r[t5] = sra(r[t3], 16);
  hw_cycles(ctx, 4);  // est: nop, sll, sra, sra
  hw_multu(ctx, r[t4], r[lo_s]);
  r[t4] = hw_mflo(ctx);
  hw_multu(ctx, r[t5], r[hi_s]);
  r[t4] = sra(r[t4], 12) & 0xFFFFu;
  hw_cycles(ctx, 5);  // est: multu, mflo, multu, sra, andi
  r[t5] = hw_mflo(ctx);
  r[t5] = sra(r[t5], 12) << 16;
  r[t4] |= r[t5];
  hw_sw(ctx, r[a0] + off, r[t4]);
  hw_cycles(ctx, 5);  // est: mflo, sra, sll, or, sw
}
}  // namespace

// a0 = m, a1 = v, a2 = out: out = m.v / 4096; v0 = a2.
HW_GAME(80080890, kMatrixProductIntoLeft, HW_LEAF)
HW_BODY(func_80080890) {
  HW_BEGIN(func_80080890);
  load_rotation(ctx, r[a0]);
  r[t0] = hw_lw(ctx, r[a1] + 0, t0);
  r[t1] = hw_lw(ctx, r[a1] + 4, t1);
  r[t2] = hw_lw(ctx, r[a1] + 8, t2);
  split(ctx, t0, t3, t6);
  split(ctx, t1, t4, t7);
  split(ctx, t2, t5, t8);
  // The high parts: P = m.h, unshifted.
  hw_mtc2(ctx, gte_reg::kIr1, r[t3]);
  hw_mtc2(ctx, gte_reg::kIr2, r[t4]);
  hw_mtc2(ctx, gte_reg::kIr3, r[t5]);
  hw_cycles(ctx, 5);  // est: three mtc2, nop, cop2
  hw_gte_command(ctx, gte_reg::kMvmvaIr);
  r[t3] = hw_mfc2(ctx, gte_reg::kMac1, t3);
  r[t4] = hw_mfc2(ctx, gte_reg::kMac2, t4);
  r[t5] = hw_mfc2(ctx, gte_reg::kMac3, t5);
  // The low parts, shifted; 32768 h / 4096 = 8 h.
  hw_mtc2(ctx, gte_reg::kIr1, r[t6]);
  hw_mtc2(ctx, gte_reg::kIr2, r[t7]);
  hw_mtc2(ctx, gte_reg::kIr3, r[t8]);
  hw_cycles(ctx, 8);  // est: three mfc2, three mtc2, nop, cop2
  hw_gte_command(ctx, gte_reg::kMvmvaIrShifted);
  r[t3] <<= 3;
  r[t4] <<= 3;
  r[t5] <<= 3;
  hw_cycles(ctx, 3);  // est: three sll
  r[t6] = hw_mfc2(ctx, gte_reg::kMac1, t6);
  r[t7] = hw_mfc2(ctx, gte_reg::kMac2, t7);
  r[t8] = hw_mfc2(ctx, gte_reg::kMac3, t8);
  r[t6] += r[t3];
  r[t7] += r[t4];
  r[t8] += r[t5];
  hw_sw(ctx, r[a2] + 0, r[t6]);
  hw_sw(ctx, r[a2] + 4, r[t7]);
  hw_sw(ctx, r[a2] + 8, r[t8]);
  r[v0] = r[a2];
  hw_cycles(ctx, 11);  // est: three mfc2, three addu, three sw, jr, move
  HW_RETURN();
  HW_END();
}

// A := A.B; v0 = a0.
HW_GAME(800809F0, kMatrixProductIntoLeft + 268, HW_LEAF)  // the entry + 268 bytes
HW_BODY(func_800809F0) {
  HW_BEGIN(func_800809F0);
  product(ctx, r[a0]);
  r[v0] = r[a0];
  hw_cycles(ctx, 2);  // est: jr, move
  HW_RETURN();
  HW_END();
}

// B := A.B; v0 = a1.
HW_GAME(80080B00, kMatrixProductIntoRight + 268, HW_LEAF)  // the entry + 268 bytes
HW_BODY(func_80080B00) {
  HW_BEGIN(func_80080B00);
  product(ctx, r[a1]);
  r[v0] = r[a1];
  hw_cycles(ctx, 2);  // est: jr, move
  HW_RETURN();
  HW_END();
}

// a0 = m, a1 = s: m[i][j] := m[i][j] s[j] >> 12, unsaturated; v0 = a0.
HW_GAME(80080C10, kScaleMatrixColumns + 312, HW_LEAF)  // the entry + 312 bytes
HW_BODY(func_80080C10) {
  HW_BEGIN(func_80080C10);
  r[t0] = hw_lw(ctx, r[a1] + 0, t0);
  r[t1] = hw_lw(ctx, r[a1] + 4, t1);
  r[t2] = hw_lw(ctx, r[a1] + 8, t2);
  scale_word(ctx, 0, t0, t1);
  scale_word(ctx, 4, t2, t0);
  scale_word(ctx, 8, t1, t2);
  scale_word(ctx, 12, t0, t1);
  // m[2][2] stored as a whole word: the pad takes its upper half.
  r[t3] = hw_lh(ctx, r[a0] + 16, t3);
  hw_cycles(ctx, 1);  // est: nop
  hw_multu(ctx, r[t3], r[t2]);
  r[t3] = hw_mflo(ctx);
  r[t3] = sra(r[t3], 12);
  hw_sw(ctx, r[a0] + 16, r[t3]);
  r[v0] = r[a0];
  hw_cycles(ctx, 6);  // est: multu, mflo, sra, sw, jr, move
  HW_RETURN();
  HW_END();
}

// a0 = source, a1 = destination (the same or apart): its 3x3 part := the
// source's transpose, every word loaded before it is overwritten; v0 = a1.
HW_GAME(80080E00, kRotationFromAngles, HW_LEAF)
HW_BODY(func_80080E00) {
  HW_BEGIN(func_80080E00);
  r[v0] = r[a1];
  hw_cycles(ctx, 1);  // est: move
  r[t0] = hw_lw(ctx, r[a0] + 0, t0);
  r[t1] = hw_lw(ctx, r[a0] + 4, t1);
  hw_sw(ctx, r[a1] + 4, r[t0]);
  hw_sw(ctx, r[a1] + 0, r[t1]);
  hw_sh(ctx, r[a1] + 0, r[t0]);
  hw_cycles(ctx, 3);  // est: sw, sw, sh
  r[t2] = hw_lw(ctx, r[a0] + 8, t2);
  r[t3] = hw_lw(ctx, r[a0] + 12, t3);
  hw_sw(ctx, r[a1] + 12, r[t2]);
  hw_sw(ctx, r[a1] + 8, r[t3]);
  hw_sh(ctx, r[a1] + 12, r[t1]);
  hw_sh(ctx, r[a1] + 8, r[t2]);
  hw_cycles(ctx, 4);  // est: sw, sw, sh, sh
  r[t4] = hw_lh(ctx, r[a0] + 16, t4);
  hw_sh(ctx, r[a1] + 4, r[t3]);
  hw_sh(ctx, r[a1] + 16, r[t4]);
  hw_cycles(ctx, 3);  // est: sh, jr, sh
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_graphics_library_matrix_routines)
