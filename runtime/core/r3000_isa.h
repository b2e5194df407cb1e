/* R3000 instruction words: field extraction, the register-use tables that
 * drive the load-delay timing model, and the plausibility check for words in
 * RAM not yet known to be code. Shared by the interpreter and any translator
 * of guest code, so it holds no state and depends on nothing but <stdint.h>.
 * C-compatible. */
#ifndef TESSARIN_R3000_ISA_H
#define TESSARIN_R3000_ISA_H

#ifdef __cplusplus
#include <cstdint>
extern "C" {
#else
#include <stdint.h>
#endif

/* Primary opcodes (bits 31..26). */
enum {
  R3K_OP_SPECIAL = 0x00, R3K_OP_REGIMM = 0x01, R3K_OP_J = 0x02, R3K_OP_JAL = 0x03,
  R3K_OP_BEQ = 0x04, R3K_OP_BNE = 0x05, R3K_OP_BLEZ = 0x06, R3K_OP_BGTZ = 0x07,
  R3K_OP_ADDI = 0x08, R3K_OP_ADDIU = 0x09, R3K_OP_SLTI = 0x0A, R3K_OP_SLTIU = 0x0B,
  R3K_OP_ANDI = 0x0C, R3K_OP_ORI = 0x0D, R3K_OP_XORI = 0x0E, R3K_OP_LUI = 0x0F,
  R3K_OP_COP0 = 0x10, R3K_OP_COP2 = 0x12,
  R3K_OP_LB = 0x20, R3K_OP_LH = 0x21, R3K_OP_LWL = 0x22, R3K_OP_LW = 0x23,
  R3K_OP_LBU = 0x24, R3K_OP_LHU = 0x25, R3K_OP_LWR = 0x26,
  R3K_OP_SB = 0x28, R3K_OP_SH = 0x29, R3K_OP_SWL = 0x2A, R3K_OP_SW = 0x2B, R3K_OP_SWR = 0x2E,
  R3K_OP_LWC2 = 0x32, R3K_OP_SWC2 = 0x3A
};

/* SPECIAL function codes (bits 5..0). */
enum {
  R3K_FN_SLL = 0x00, R3K_FN_SRL = 0x02, R3K_FN_SRA = 0x03, R3K_FN_SLLV = 0x04,
  R3K_FN_SRLV = 0x06, R3K_FN_SRAV = 0x07, R3K_FN_JR = 0x08, R3K_FN_JALR = 0x09,
  R3K_FN_SYSCALL = 0x0C, R3K_FN_BREAK = 0x0D, R3K_FN_SYNC = 0x0F,
  R3K_FN_MFHI = 0x10, R3K_FN_MTHI = 0x11, R3K_FN_MFLO = 0x12, R3K_FN_MTLO = 0x13,
  R3K_FN_MULT = 0x18, R3K_FN_MULTU = 0x19, R3K_FN_DIV = 0x1A, R3K_FN_DIVU = 0x1B,
  R3K_FN_ADD = 0x20, R3K_FN_ADDU = 0x21, R3K_FN_SUB = 0x22, R3K_FN_SUBU = 0x23,
  R3K_FN_AND = 0x24, R3K_FN_OR = 0x25, R3K_FN_XOR = 0x26, R3K_FN_NOR = 0x27,
  R3K_FN_SLT = 0x2A, R3K_FN_SLTU = 0x2B
};

/* REGIMM rt codes. */
enum { R3K_RI_BLTZ = 0x00, R3K_RI_BGEZ = 0x01, R3K_RI_BLTZAL = 0x10, R3K_RI_BGEZAL = 0x11 };

static inline uint32_t r3k_op(uint32_t w) { return w >> 26; }
static inline uint32_t r3k_rs(uint32_t w) { return (w >> 21) & 31u; }
static inline uint32_t r3k_rt(uint32_t w) { return (w >> 16) & 31u; }
static inline uint32_t r3k_rd(uint32_t w) { return (w >> 11) & 31u; }
static inline uint32_t r3k_sa(uint32_t w) { return (w >> 6) & 31u; }
static inline uint32_t r3k_funct(uint32_t w) { return w & 63u; }
static inline uint32_t r3k_imm16(uint32_t w) { return w & 0xFFFFu; }
static inline uint32_t r3k_simm(uint32_t w) { return (uint32_t)(int32_t)(int16_t)(w & 0xFFFFu); }
static inline uint32_t r3k_target(uint32_t w) { return w & 0x03FFFFFFu; }

/* Register roles of each instruction: bit 0 rs takes part, bit 1 rt, bit 2 rd,
 * bit 3 register 31. Indexed by the primary opcode, and by the function code
 * when the opcode is SPECIAL. */
static const uint8_t r3k_op_roles[64] = {
    0, 1, 0, 8, 3, 3, 1, 1, 3, 3, 3, 3, 3, 3, 3, 2,  /* 0x00 */
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  /* 0x10 */
    1, 1, 1, 1, 1, 1, 1, 0, 3, 3, 3, 3, 0, 0, 3, 0,  /* 0x20 */
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  /* 0x30 */
};
static const uint8_t r3k_special_roles[64] = {
    6, 0, 6, 6, 7, 0, 7, 7, 5, 5, 0, 0, 0, 0, 0, 0,  /* 0x00 */
    4, 1, 4, 1, 0, 0, 0, 0, 3, 3, 3, 3, 0, 0, 0, 0,  /* 0x10 */
    7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 7, 7, 0, 0, 0, 0,  /* 0x20 */
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  /* 0x30 */
};

/* Registers an instruction reads or writes, as a bit mask (bit n = register n;
 * register 0 may appear). */
static inline uint32_t r3k_reg_mask(uint32_t w) {
  uint32_t op = r3k_op(w);
  uint32_t b = op == 0 ? r3k_special_roles[r3k_funct(w)] : r3k_op_roles[op];
  uint32_t rt = r3k_rt(w);
  if (op == R3K_OP_REGIMM && (rt & 0x1Eu) == 0x10u) b |= 8u;
  return ((b & 1u) << r3k_rs(w)) | (((b >> 1) & 1u) << rt) | (((b >> 2) & 1u) << r3k_rd(w)) |
         (((b >> 3) & 1u) << 31);
}

/* Whether a word is plausibly an instruction this CPU executes (callers reject
 * the fill words 0xFFFFFFFF and 0xFFFFFFFD before asking). */
static inline int r3k_word_looks_decodable(uint32_t w) {
  uint32_t op = r3k_op(w);
  if (op == 0) {
    /* 0, 2-4, 6-9, 12, 13, 16-19, 24-27, 32-39, 42, 43 */
    static const uint64_t ok = 0x00000CFF0F0F33DDull;
    return (int)((ok >> r3k_funct(w)) & 1u);
  }
  if (op == 1) {
    uint32_t rt = r3k_rt(w);
    return rt == 0 || rt == 1 || rt == 16 || rt == 17;
  }
  /* 2-16, 18, 32-38, 40-43, 46, 48, 50, 56, 58 */
  static const uint64_t ok_op = 0x05054F7F0005FFFCull;
  return (int)((ok_op >> op) & 1u);
}

/* A branch or jump: the words that may not sit in a delay slot. */
static inline int r3k_is_control_transfer(uint32_t w) {
  uint32_t op = r3k_op(w);
  if (op >= 1 && op <= 7) return 1;
  return op == 0 && (r3k_funct(w) == R3K_FN_JR || r3k_funct(w) == R3K_FN_JALR);
}

#ifdef __cplusplus
}
#endif

#endif
