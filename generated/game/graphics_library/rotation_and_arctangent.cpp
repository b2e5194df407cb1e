// A rotation matrix from three angles (Ry . Rx . Rz in 4.12, the products
// of sines and cosines three at a time with GPF, two on the multiplier) and
// the two-argument arctangent, both in 4096 units a turn from tables in the
// game's data: sincos_table (word i: the cosine of angle i in its high half,
// the sine in its low half) and atan_table behind it (entry q: the angle of
// tangent q/1024, the first eighth of a turn). Both are leaves.
//
// Timing basis: the described steps and the routines' lengths (127 and 93
// words), estimated per stretch on the instructions those steps take;
// loads, the GTE's moves and commands, the multiplications and divisions
// timed by their helpers.
#include "generated/game/graphics_library/gte_registers.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_rotation_and_arctangent)

namespace {
constexpr uint32_t kSincosTable = 0x8009F998u;  // sincos_table: 4096 words
constexpr uint32_t kAtanTable = 0x800A3998u;    // atan_table: 1025 signed halfwords
constexpr uint32_t kAngleMask = 0x3FFC;         // word |a| & 0xFFF as a byte offset
constexpr uint32_t kLargeMask = 0x7FE00000u;    // values whose << 10 would not fit 31 bits

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t sra(uint32_t v, unsigned n) { return static_cast<uint32_t>(s32(v) >> n); }
uint32_t sext16(uint32_t v) { return sra(v << 16, 16); }

// The cosine and sine of the angle in register x into c and s: the table's
// word at |x|, the sine negated as a 16-bit value for a negative angle.
void angle(CPUState* ctx, unsigned x, unsigned c, unsigned s) {
  uint32_t* const r = ctx->gpr;
  r[at] = r[x];
  hw_cycles(ctx, 2);  // est: bgez, move
  if (s32(r[x]) < 0) {
    r[at] = 0u - r[x];
    hw_cycles(ctx, 1);  // est: subu
  }
  r[at] = ((r[at] << 2) & kAngleMask) + r[a2];
  hw_cycles(ctx, 3);  // est: sll, andi, addu
  r[at] = hw_lw(ctx, r[at], at);
  r[c] = sra(r[at], 16);
  r[s] = sext16(r[at]);
  hw_cycles(ctx, 5);  // est: nop, sra, sll, bgez, sra
  if (s32(r[x]) < 0) {
    r[s] = sext16(0u - r[s]);
    hw_cycles(ctx, 3);  // est: subu, sll, sra
  }
}

// GPF: IR1..IR3 = IR0 x (a, b, c) >> 12, saturated.
void gpf(CPUState* ctx, unsigned ir0, unsigned a, unsigned b, unsigned c) {
  uint32_t* const r = ctx->gpr;
  hw_mtc2(ctx, gte_reg::kIr0, r[ir0]);
  hw_mtc2(ctx, gte_reg::kIr1, r[a]);
  hw_mtc2(ctx, gte_reg::kIr2, r[b]);
  hw_mtc2(ctx, gte_reg::kIr3, r[c]);
  hw_cycles(ctx, 4);  // est: four mtc2
}


// (low, high) of a word of the matrix at a1 + off.
void store_pair(CPUState* ctx, unsigned low, unsigned high, uint32_t off) {
  uint32_t* const r = ctx->gpr;
  r[low] = (r[low] & 0xFFFFu) | (r[high] << 16);
  hw_sw(ctx, r[a1] + off, r[low]);
  hw_cycles(ctx, 4);  // est: andi, sll, or, sw
}

// atan_table at the tangent n / d x 1024 (registers n <= d): n << 10 / d,
// or n / (d >> 10) where n << 10 would not fit 31 bits; the quotient with
// the compiler's guards (a zero divisor, the most negative value by -1:
// never taken here), the entry into v1.
void tangent_entry(CPUState* ctx, unsigned n, unsigned d) {
  uint32_t* const r = ctx->gpr;
  r[v0] = r[n] & kLargeMask;
  hw_cycles(ctx, 3);  // est: and, beq, nop
  if (r[v0] != 0) {
    r[v0] = sra(r[d], 10);
    r[v1] = r[n];
    hw_cycles(ctx, 3);  // est: sra, b, move
  } else {
    r[v1] = r[n] << 10;
    r[v0] = r[d];
    hw_cycles(ctx, 2);  // est: sll, move
  }
  hw_div(ctx, r[v1], r[v0]);
  r[at] = 0x80000000u;
  hw_cycles(ctx, 8);  // est: div, bnez, nop, addiu, bne, lui, bne, nop
  r[v1] = hw_mflo(ctx) << 1;
  r[at] = kAtanTable + r[v1];
  hw_cycles(ctx, 3);  // est: mflo, sll, the address's halves
  r[v1] = hw_lh(ctx, r[at], v1);
}
}  // namespace

// a0 = the angle triple (x, y, z), a1 = the matrix; v0 = a1. m[0][0] to
// m[2][2] only.
HW_GAME(80080E40, kRotationFromAngles + 508, HW_LEAF)  // the entry + 508 bytes
HW_BODY(func_80080E40) {
  HW_BEGIN(func_80080E40);
  r[t0] = hw_lw(ctx, r[a0] + 0, t0);
  r[t1] = hw_lh(ctx, r[a0] + 4, t1);
  r[a2] = kSincosTable;
  hw_cycles(ctx, 2);  // est: lui, addiu
  angle(ctx, t1, t4, t5);  // z: cz, sz
  r[t2] = sext16(r[t0]);
  r[t3] = sra(r[t0], 16);
  hw_cycles(ctx, 3);  // est: sll, sra, sra
  angle(ctx, t3, t6, t7);  // y: cy, sy
  angle(ctx, t2, a3, v1);  // x: cx, sx
  // cy.(sx, sz, cz); cx x cy.
  gpf(ctx, t6, v1, t5, t4);
  hw_cycles(ctx, 2);  // est: nop, cop2
  hw_gte_command(ctx, gte_reg::kGpf);
  hw_mult(ctx, r[a3], r[t6]);
  hw_cycles(ctx, 1);  // est: mult
  gte_reg::read_ir(ctx, t0, t1, t2);
  r[v0] = hw_mflo(ctx);
  hw_cycles(ctx, 1);  // est: mflo
  // sy.(sx, sz, cz); cx x sy.
  gpf(ctx, t7, v1, t5, t4);
  r[v0] = sra(r[v0], 12);  // m22
  hw_cycles(ctx, 2);  // est: sra, cop2
  hw_gte_command(ctx, gte_reg::kGpf);
  hw_mult(ctx, r[a3], r[t7]);
  hw_cycles(ctx, 1);  // est: mult
  gte_reg::read_ir(ctx, t3, t6, t7);
  r[v1] = 0u - r[v1];  // m12
  hw_cycles(ctx, 1);  // est: subu
  r[a0] = hw_mflo(ctx);
  hw_cycles(ctx, 1);  // est: mflo
  // cz.(cx, sy.sx, cy.sx).
  gpf(ctx, t4, a3, t3, t0);
  r[a0] = sra(r[a0], 12);  // m02
  hw_cycles(ctx, 2);  // est: sra, cop2
  hw_gte_command(ctx, gte_reg::kGpf);
  gte_reg::read_ir(ctx, a2, t4, at);
  // sz.(cx, sy.sx, cy.sx).
  gpf(ctx, t5, a3, t3, t0);
  hw_cycles(ctx, 2);  // est: nop, cop2
  hw_gte_command(ctx, gte_reg::kGpf);
  gte_reg::read_ir(ctx, t5, t3, t0);
  r[t2] += r[t3];  // m00
  r[t4] -= r[t1];  // m01
  r[t0] -= r[t7];  // m20
  r[t6] += r[at];  // m21
  hw_sh(ctx, r[a1] + 16, r[v0]);
  hw_cycles(ctx, 5);  // est: addu, subu, subu, addu, sh
  store_pair(ctx, a2, v1, 8);
  store_pair(ctx, t2, t4, 0);
  store_pair(ctx, a0, t5, 4);
  store_pair(ctx, t0, t6, 12);
  r[v0] = r[a1];
  hw_cycles(ctx, 2);  // est: jr, move
  HW_RETURN();
  HW_END();
}

// a0 = y, a1 = x; v0 = v1 = the angle of (x, y), -2048..2048 (v1 untouched for (0, 0)).
HW_GAME(80081040, kArctangent + 372, HW_LEAF)  // the entry + 372 bytes
HW_BODY(func_80081040) {
  HW_BEGIN(func_80081040);
  r[a2] = 0;
  hw_cycles(ctx, 2);  // est: bgez, move
  if (s32(r[a1]) < 0) {
    r[a1] = 0u - r[a1];
    r[a2] = 1;
    hw_cycles(ctx, 2);  // est: subu, addiu
  }
  r[a3] = 0;
  hw_cycles(ctx, 2);  // est: bgez, move
  if (s32(r[a0]) < 0) {
    r[a0] = 0u - r[a0];
    r[a3] = 1;
    hw_cycles(ctx, 2);  // est: subu, addiu
  }
  hw_cycles(ctx, 2);  // est: bne, nop
  if (r[a1] == 0) {
    hw_cycles(ctx, 2);  // est: bne, nop
    if (r[a0] == 0) {
      r[v0] = 0;
      hw_cycles(ctx, 2);  // est: jr, move
      HW_RETURN();
    }
  }
  hw_cycles(ctx, 3);  // est: slt, beq, lui
  if (s32(r[a0]) < s32(r[a1])) {
    // Below the diagonal: the tangent y/x.
    tangent_entry(ctx, a0, a1);
    hw_cycles(ctx, 2);  // est: b, nop
  } else {
    // On or above it: 1024 less the angle of x/y.
    tangent_entry(ctx, a1, a0);
    r[at] = 1024;
    r[v1] = r[at] - r[v1];
    hw_cycles(ctx, 2);  // est: addiu, subu
  }
  r[at] = 2048;
  hw_cycles(ctx, 2);  // est: beq, addiu
  if (r[a2] != 0) {
    r[v1] = r[at] - r[v1];
    hw_cycles(ctx, 1);  // est: subu
  }
  hw_cycles(ctx, 2);  // est: beq, nop
  if (r[a3] != 0) {
    r[v1] = 0u - r[v1];
    hw_cycles(ctx, 1);  // est: subu
  }
  r[v0] = r[v1];
  hw_cycles(ctx, 2);  // est: jr, move
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_graphics_library_rotation_and_arctangent)
