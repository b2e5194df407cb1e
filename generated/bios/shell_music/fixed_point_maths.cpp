// The shell's fixed-point maths: the colour blend, the table cosine, the axis
// rotation matrix, the matrix product, scale and vector product, the depth
// of a transformed vector and the 8.24 divide. Everything runs on the CPU's
// MULT and DIVU; a reduced product keeps bits 24-55 of the signed 64-bit
// product (LO >> 24 plus HI << 8), rounding toward minus infinity.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers, the multiplies and the
// divide by their helpers where their results are read.
#include "generated/bios/shell/shell_image.h"
#include "generated/bios/shell/shell_matrix.h"
#include "generated/bios/shell/shell_vector.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_shell_music_fixed_point_maths)

namespace {
using namespace bios_symbols;
using shell_image::ram;
using shell_matrix::element;
constexpr uint32_t kOne = shell_matrix::kOne;

// The reduced product of a and b (MULT, then MFLO and MFHI).
inline uint32_t reduced(CPUState* ctx, uint32_t a, uint32_t b) {
  hw_mult(ctx, a, b);
  const uint32_t lo = hw_mflo(ctx);
  const uint32_t hi = hw_mfhi(ctx);
  hw_cycles(ctx, 3);  // est: the two shifts and the sum
  return (lo >> 24) + (hi << 8);
}

// Row i of the matrix at m times the three words (x, y, z): the sum of three
// reduced products, wrapping.
inline uint32_t row_times(CPUState* ctx, const uint32_t* m, uint32_t i, const uint32_t* v) {
  const uint32_t p0 = reduced(ctx, m[3 * i], v[0]);
  const uint32_t p1 = reduced(ctx, m[3 * i + 1], v[1]);
  const uint32_t p2 = reduced(ctx, m[3 * i + 2], v[2]);
  hw_cycles(ctx, 2);  // est: the two additions
  return p0 + p1 + p2;
}

inline void load_matrix(CPUState* ctx, uint32_t at, uint32_t* m) {
  for (uint32_t k = 0; k < 9; k++) m[k] = hw_lw(ctx, at + 4u * k);
}

constexpr hw::Frame kRotationFrame{24, {{ra, 20}}};
constexpr hw::Frame kProductFrame{32, {{s0, 4}, {s1, 8}, {s2, 12}, {s3, 16}, {s4, 20}, {s5, 24}, {s6, 28}}};
}  // namespace

// Colour blend: a0 = three bytes to write; a1-a3 = the first colour's
// components (whole words); the low bytes of the stack words 5-7 = the
// second colour; stack word 8 = the weight t. Byte i = bits 8-15 of
// LO(c1 (256 - t)) + LO(c2 t). v0 = a0.
HW_BIOS_SHELL(1FC0C2C8, kShellCosine, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC0C2C8) {
  HW_BEGIN(VedoDAZU_func_1FC0C2C8);
  r[t0] = hw_lw(ctx, r[sp] + 28u, t0);
  r[t1] = 256u - r[t0];
  hw_cycles(ctx, 2);  // est: the constant and the subtraction
  for (uint32_t i = 0; i < 3; i++) {
    const uint32_t c1 = i == 0 ? r[a1] : i == 1 ? r[a2] : r[a3];
    r[t2] = hw_lbu(ctx, r[sp] + 16u + 4u * i, t2);
    hw_mult(ctx, c1, r[t1]);
    r[t3] = hw_mflo(ctx);
    hw_mult(ctx, r[t2], r[t0]);
    r[t4] = hw_mflo(ctx);
    r[t3] = (r[t3] + r[t4]) >> 8;
    hw_sb(ctx, r[a0] + i, r[t3]);
    hw_cycles(ctx, 4);  // est: the two multiplies' issue, the sum and the shift (the store timed by the bus)
  }
  r[v0] = r[a0];
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// Cosine: a = a0 AND 0x7FF, by quadrant T[a], -T[1023 - a], -T[a - 1024],
// T[2047 - a]. Changes v0, v1 and a0.
HW_BIOS_SHELL(1FC0C354, kShellRotationMatrix, HW_LEAF, hw_label(ram(0x1E68)), hw_label(ram(0x1E7C)),
              hw_label(ram(0x1E88)), hw_label(ram(0x1E8C)), hw_label(ram(0x1EA0)), hw_label(ram(0x1EAC)),
              hw_label(ram(0x1EB4)))
HW_BODY(VedoDAZU_func_1FC0C354) {
  HW_BEGIN(VedoDAZU_func_1FC0C354);
  r[a0] &= 0x7FFu;
  r[v1] = kShellCosTable;
  hw_cycles(ctx, 5);  // est: the mask, the table's halves, the compare and the branch
  if (r[a0] >= 0x200u) HW_GOTO_AT(ram(0x1E7C));
  HW_LABEL_AT(ram(0x1E68));  // first quadrant
  r[v0] = hw_lw(ctx, r[v1] + 4u * r[a0], v0);
  hw_cycles(ctx, 4);  // est: the index, the sum, the jump and its slot
  HW_GOTO_AT(ram(0x1EB4));
  HW_LABEL_AT(ram(0x1E7C));
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (r[a0] >= 0x400u) HW_GOTO_AT(ram(0x1EA0));
  HW_LABEL_AT(ram(0x1E88));  // second quadrant: mirrored
  r[a0] = 1023u - r[a0];
  hw_cycles(ctx, 1);  // est: the mirror
  HW_LABEL_AT(ram(0x1E8C));  // the look-up of the negated quadrants
  r[v0] = hw_lw(ctx, r[v1] + 4u * r[a0], v0);
  r[v0] = 0u - r[v0];
  hw_cycles(ctx, 5);  // est: the index, the sum, the negation, the jump and its slot
  HW_GOTO_AT(ram(0x1EB4));
  HW_LABEL_AT(ram(0x1EA0));
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (r[a0] < 0x600u) {
    r[a0] -= 1024u;
    hw_cycles(ctx, 2);  // est: the subtraction, the jump (its slot holds it)
    HW_GOTO_AT(ram(0x1E8C));
  }
  HW_LABEL_AT(ram(0x1EAC));  // fourth quadrant: mirrored
  r[a0] = 2047u - r[a0];
  r[v0] = hw_lw(ctx, r[v1] + 4u * r[a0], v0);
  hw_cycles(ctx, 3);  // est: the mirror, the index and the sum
  HW_LABEL_AT(ram(0x1EB4));
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

// Axis rotation matrix: a0 = the matrix, a1 = the angle, a2 = the axis
// (0, 1 or 2; any other writes nothing). s = cosine of the angle less a
// right angle, c = cosine of the angle. The arguments wait in the caller's
// argument area and s at sp+16 across the calls. v0 = 1.0 for axis 2, else c.
HW_BIOS_SHELL(1FC0C3C0, kShellMatrixProduct, HW_NO_FLAGS, hw_label(ram(0x1EDC)), hw_label(ram(0x1EE0)),
              hw_label(ram(0x1EE8)), hw_call(kShellCosine).returns_to(ram(0x1EF4)).with_args(1),
              hw_call(kShellCosine).returns_to(ram(0x1F00)).with_args(1), hw_label(ram(0x1F08)),
              hw_label(ram(0x1F10)), hw_label(ram(0x1F34)), hw_label(ram(0x1F38)), hw_label(ram(0x1F48)),
              hw_label(ram(0x1F50)), hw_label(ram(0x1F7C)))
HW_BODY(VedoDAZU_func_1FC0C3C0) {
  HW_BEGIN(VedoDAZU_func_1FC0C3C0);
  hw_frame_open(ctx, kRotationFrame);
  hw_sw(ctx, r[sp] + 24u, r[a0]);
  hw_sw(ctx, r[sp] + 28u, r[a1]);
  hw_sw(ctx, r[sp] + 32u, r[a2]);
  r[v0] = r[a1] & 0x600u;
  r[a0] = r[a1] & 0x7FFu;
  hw_cycles(ctx, 4);  // est: the two masks, the branch and its slot
  if (r[v0] != 0) HW_GOTO_AT(ram(0x1EE8));
  HW_LABEL_AT(ram(0x1EDC));  // the first quadrant: three right angles on
  r[a0] += 0x600u;
  hw_cycles(ctx, 2);  // est: the jump and the addition in its slot
  HW_GOTO_AT(ram(0x1EE0));
  HW_LABEL_AT(ram(0x1EE8));  // the others: one right angle back
  r[a0] -= 0x200u;
  hw_cycles(ctx, 1);  // est: the subtraction
  HW_LABEL_AT(ram(0x1EE0));
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(3, kShellCosine);
  hw_sw(ctx, r[sp] + 16u, r[v0]);
  r[a0] = hw_lw(ctx, r[sp] + 28u, a0);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(4, kShellCosine);
  r[t0] = r[v0];  // c
  r[t1] = hw_lw(ctx, r[sp] + 16u, t1);  // s
  r[a0] = hw_lw(ctx, r[sp] + 24u, a0);
  r[a2] = hw_lw(ctx, r[sp] + 32u, a2);
  r[t2] = 0u - r[t1];
  r[v1] = 1u;
  hw_cycles(ctx, 4);  // est: the negation, the constant, the branch and its slot
  if (r[a2] == r[v1]) HW_GOTO_AT(ram(0x1F38));
  HW_LABEL_AT(ram(0x1F08));
  r[v1] = 2u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[a2] == r[v1]) HW_GOTO_AT(ram(0x1F50));
  HW_LABEL_AT(ram(0x1F10));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[a2] != 0) HW_GOTO_AT(ram(0x1F7C));
  {
    // Axis 0: rows 1, 0, 0 / 0, c, s / 0, -s, c.
    const uint32_t m[9] = {kOne, 0, 0, 0, r[t0], r[t1], 0, r[t2], r[t0]};
    for (uint32_t k = 0; k < 9; k++) hw_sw(ctx, r[a0] + 4u * k, m[k]);
  }
  hw_cycles(ctx, 3);  // est: the constant's half, the jump and its slot
  HW_LABEL_AT(ram(0x1F34));
  r[v0] = r[t0];
  hw_cycles(ctx, 1);  // est: the result
  HW_GOTO_AT(ram(0x1F7C));
  HW_LABEL_AT(ram(0x1F38));  // axis 1: c, 0, -s / 0, 1, 0 / s, 0, c
  {
    const uint32_t m[9] = {r[t0], 0, r[t2], 0, kOne, 0, r[t1], 0, r[t0]};
    for (uint32_t k = 0; k < 9; k++) hw_sw(ctx, r[a0] + 4u * k, m[k]);
  }
  hw_cycles(ctx, 2);  // est: the constant's half and the result
  HW_LABEL_AT(ram(0x1F48));
  r[v0] = r[t0];
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(ram(0x1F7C));
  HW_LABEL_AT(ram(0x1F50));  // axis 2: c, s, 0 / -s, c, 0 / 0, 0, 1
  {
    const uint32_t m[9] = {r[t0], r[t1], 0, r[t2], r[t0], 0, 0, 0, kOne};
    for (uint32_t k = 0; k < 9; k++) hw_sw(ctx, r[a0] + 4u * k, m[k]);
  }
  r[v0] = kOne;
  hw_cycles(ctx, 2);  // est: the constant's half and the result
  HW_LABEL_AT(ram(0x1F7C));
  hw_frame_close(ctx, kRotationFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Matrix product: the matrix at a2 = B (a1) times A (a0), every input read
// before the first store, the results in row order. v0 = R[2][2].
HW_BIOS_SHELL(1FC0C4A8, kShellMatrixScale, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC0C4A8) {
  HW_BEGIN(VedoDAZU_func_1FC0C4A8);
  hw_frame_open(ctx, kProductFrame);
  uint32_t A[9], B[9], R[9];
  load_matrix(ctx, r[a0], A);
  load_matrix(ctx, r[a1], B);
  for (uint32_t i = 0; i < 3; i++) {
    for (uint32_t j = 0; j < 3; j++) {
      const uint32_t column[3] = {A[j], A[3 + j], A[6 + j]};
      R[3 * i + j] = row_times(ctx, B, i, column);
    }
  }
  for (uint32_t k = 0; k < 9; k++) hw_sw(ctx, r[a2] + 4u * k, R[k]);
  r[v0] = R[8];
  hw_frame_close(ctx, kProductFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Matrix scale: each of the nine elements at a0, in address order, replaced
// by the reduced product of a1 and it. v0 = the last value written.
HW_BIOS_SHELL(1FC0C828, kShellMatrixVector, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC0C828) {
  HW_BEGIN(VedoDAZU_func_1FC0C828);
  for (uint32_t k = 0; k < 9; k++) {
    const uint32_t e = hw_lw(ctx, r[a0] + 4u * k, v0);
    r[v0] = reduced(ctx, r[a1], e);
    hw_sw(ctx, r[a0] + 4u * k, r[v0]);
  }
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

// Matrix times vector: the vector at a2 = M (a0) times V (a1), all twelve
// inputs read first; stored y, z, x. v0 = z.
HW_BIOS_SHELL(1FC0C970, kShellVectorDepth, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC0C970) {
  HW_BEGIN(VedoDAZU_func_1FC0C970);
  uint32_t M[9], V[3];
  load_matrix(ctx, r[a0], M);
  for (uint32_t k = 0; k < 3; k++) V[k] = hw_lw(ctx, r[a1] + 4u * k);
  const uint32_t x = row_times(ctx, M, 0, V);
  const uint32_t y = row_times(ctx, M, 1, V);
  const uint32_t z = row_times(ctx, M, 2, V);
  hw_sw(ctx, r[a2] + shell_vector::kY, y);
  hw_sw(ctx, r[a2] + shell_vector::kZ, z);
  hw_sw(ctx, r[a2] + shell_vector::kX, x);
  r[v0] = z;
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

// Depth of a transformed vector: row 2 of M (a0) times V (a1); nothing stored.
HW_BIOS_SHELL(1FC0CAB0, kShellFixedDivide, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC0CAB0) {
  HW_BEGIN(VedoDAZU_func_1FC0CAB0);
  uint32_t row[3], V[3];
  for (uint32_t k = 0; k < 3; k++) row[k] = hw_lw(ctx, r[a0] + element(2, k));
  for (uint32_t k = 0; k < 3; k++) V[k] = hw_lw(ctx, r[a1] + 4u * k);
  r[v0] = row_times(ctx, row, 0, V);
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

// 8.24 divide: a0 2^24 / a1 truncated toward zero, modulo 2^32, by
// shift-and-subtract over a 64-bit dividend. Registers: v1 the sign, t0:t1
// the dividend N (high:low), t2:t3 the divisor D, t4:t5 the bit B, v0 the
// quotient. A divisor of 0 reaches the guarded DIVU and its BREAK 7.
HW_BIOS_SHELL(1FC0CB20, kShellMusicStart, HW_LEAF, hw_label(ram(0x2628)), hw_label(ram(0x2630)),
              hw_label(ram(0x2638)), hw_label(ram(0x2640)), hw_label(ram(0x2654)), hw_label(ram(0x265C)),
              hw_label(ram(0x2660)), hw_label(ram(0x2678)), hw_label(ram(0x2684)), hw_label(ram(0x2688)),
              hw_label(ram(0x26A4)), hw_label(ram(0x26AC)), hw_label(ram(0x26B4)), hw_label(ram(0x26BC)),
              hw_label(ram(0x26C4)), hw_label(ram(0x26CC)), hw_label(ram(0x26D4)), hw_label(ram(0x26D8)),
              hw_label(ram(0x26E0)), hw_label(ram(0x26E8)), hw_label(ram(0x26F0)), hw_label(ram(0x2708)),
              hw_label(ram(0x270C)), hw_label(ram(0x2730)))
HW_BODY(VedoDAZU_func_1FC0CB20) {
  HW_BEGIN(VedoDAZU_func_1FC0CB20);
  r[v1] = 1u;
  hw_cycles(ctx, 2);  // est: the sign and the branch
  if (static_cast<int32_t>(r[a0]) >= 0) HW_GOTO_AT(ram(0x2630));
  HW_LABEL_AT(ram(0x2628));
  r[a0] = 0u - r[a0];
  r[v1] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the negation and the sign
  HW_LABEL_AT(ram(0x2630));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (static_cast<int32_t>(r[a1]) >= 0) HW_GOTO_AT(ram(0x2640));
  HW_LABEL_AT(ram(0x2638));
  r[a1] = 0u - r[a1];
  r[v1] = 0u - r[v1];
  hw_cycles(ctx, 2);  // est: the two negations
  HW_LABEL_AT(ram(0x2640));
  r[t0] = static_cast<uint32_t>(static_cast<int32_t>(r[a0]) >> 8);
  r[t1] = r[a0] << 24;
  r[v0] = 0;
  hw_cycles(ctx, 5);  // est: the two shifts, the quotient, the compare and the branch
  if (r[t0] < r[a1]) HW_GOTO_AT(ram(0x2660));
  HW_LABEL_AT(ram(0x2654));  // the high word reduced modulo the divisor
  hw_divu(ctx, r[t0], r[a1]);
  hw_cycles(ctx, 3);  // est: the divide, the divisor's test and its slot
  if (r[a1] != 0) {
    r[t6] = hw_mflo(ctx);
    hw_multu(ctx, r[t6], r[a1]);
    r[t6] = hw_mflo(ctx);
    r[t0] -= r[t6];
    hw_cycles(ctx, 1);  // est: the subtraction
    HW_GOTO_AT(ram(0x2660));
  }
  HW_LABEL_AT(ram(0x265C));
  psx_break(ctx, 7, ram(0x265C));
  HW_LABEL_AT(ram(0x2660));
  r[t2] = 0;
  r[t3] = r[a1];
  r[t4] = 0;
  r[t5] = 1u;
  hw_cycles(ctx, 4);  // est: the divisor's and the bit's words
  HW_LABEL_AT(ram(0x2678));  // D shifted up while it is positive and below N
  hw_cycles(ctx, 3);  // est: the sign test of D, the branch and its slot
  if (static_cast<int32_t>(r[t2]) < 0 || (r[t2] == 0 && r[t3] == 0)) HW_GOTO_AT(ram(0x26A4));
  HW_LABEL_AT(ram(0x2684));
  hw_cycles(ctx, 1);  // est: the compare of the high words
  if (!(r[t2] < r[t0] || (r[t2] == r[t0] && r[t3] < r[t1]))) HW_GOTO_AT(ram(0x26A4));
  HW_LABEL_AT(ram(0x2688));
  r[t2] = (r[t2] << 1) | (r[t3] >> 31);
  r[t3] <<= 1;
  r[t4] = (r[t4] << 1) | (r[t5] >> 31);
  r[t5] <<= 1;
  hw_cycles(ctx, 10);  // est: the two 64-bit shifts, the compare of the low words, the jump back and its slot
  HW_GOTO_AT(ram(0x2678));
  HW_LABEL_AT(ram(0x26A4));  // the subtract loop, until B is 0
  hw_cycles(ctx, 2);  // est: the compare and the branch
  if (r[t0] < r[t2]) HW_GOTO_AT(ram(0x26D8));
  HW_LABEL_AT(ram(0x26AC));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[t0] != r[t2]) HW_GOTO_AT(ram(0x26BC));
  HW_LABEL_AT(ram(0x26B4));
  hw_cycles(ctx, 2);  // est: the compare of the low words and the branch
  if (r[t1] < r[t3]) HW_GOTO_AT(ram(0x26D8));
  HW_LABEL_AT(ram(0x26BC));  // N -= D, Q += low word of B
  r[t6] = r[t1] < r[t3] ? 1u : 0u;
  hw_cycles(ctx, 2);  // est: the borrow and the subtraction
  HW_LABEL_AT(ram(0x26C4));
  r[t1] -= r[t3];
  r[t0] -= r[t2];
  hw_cycles(ctx, 2);  // est: the high subtraction and the branch
  HW_LABEL_AT(ram(0x26CC));
  r[t0] -= r[t6];
  hw_cycles(ctx, 2);  // est: the borrow taken and the sum's first half
  HW_LABEL_AT(ram(0x26D4));
  r[v0] += r[t5];
  hw_cycles(ctx, 1);  // est: the sum
  HW_LABEL_AT(ram(0x26D8));  // D and B shifted down
  r[t3] = (r[t3] >> 1) | (r[t2] << 31);
  r[t2] >>= 1;
  hw_cycles(ctx, 3);  // est: the shifts of D
  HW_LABEL_AT(ram(0x26E0));
  r[t5] = (r[t5] >> 1) | (r[t4] << 31);
  hw_cycles(ctx, 2);  // est: the shifts of B's low word
  HW_LABEL_AT(ram(0x26E8));
  r[t4] >>= 1;
  hw_cycles(ctx, 2);  // est: the shift of B's high word and the test
  HW_LABEL_AT(ram(0x26F0));
  hw_cycles(ctx, 4);  // est: the or of B's words, the branch back and its slot
  if ((r[t4] | r[t5]) != 0) HW_GOTO_AT(ram(0x26A4));
  HW_LABEL_AT(ram(0x2708));
  hw_cycles(ctx, 2);  // est: the sign test and its slot
  if (static_cast<int32_t>(r[v1]) > 0) HW_GOTO_AT(ram(0x2730));
  HW_LABEL_AT(ram(0x270C));
  r[v0] = 0u - r[v0];
  hw_cycles(ctx, 1);  // est: the negation
  HW_LABEL_AT(ram(0x2730));
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_shell_music_fixed_point_maths)
