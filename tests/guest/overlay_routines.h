/* Guest routines that the overlay_host program places in RAM at run time and
 * that the overlay loader's test libraries compile natively. Shared by the
 * mipsel guest program and the host tests (plain C, words only). */
#ifndef TESSARIN_OVERLAY_ROUTINES_H
#define TESSARIN_OVERLAY_ROUTINES_H

#define OV_R(op, rs, rt, rd, sa, fn) \
  ((unsigned)(op) << 26 | (unsigned)(rs) << 21 | (unsigned)(rt) << 16 | (unsigned)(rd) << 11 | (unsigned)(sa) << 6 | (fn))
#define OV_I(op, rs, rt, imm) ((unsigned)(op) << 26 | (unsigned)(rs) << 21 | (unsigned)(rt) << 16 | ((imm) & 0xFFFFu))
#define OV_NOP 0u
#define OV_SLL(d, t, sa) OV_R(0, 0, t, d, sa, 0x00)
#define OV_JR(s) OV_R(0, s, 0, 0, 0, 0x08)
#define OV_ADDU(d, s, t) OV_R(0, s, t, d, 0, 0x21)
#define OV_XOR(d, s, t) OV_R(0, s, t, d, 0, 0x26)
#define OV_ADDIU(t, s, imm) OV_I(0x09, s, t, imm)
#define OV_ORI(t, s, imm) OV_I(0x0D, s, t, imm)
#define OV_LUI(t, imm) OV_I(0x0F, 0, t, imm)
#define OV_LW(t, off, s) OV_I(0x23, s, t, off)
#define OV_SW(t, off, s) OV_I(0x2B, s, t, off)
#define OV_BEQ(s, t, off) OV_I(0x04, s, t, off)
#define OV_JAL(target) ((3u << 26) | (((target) >> 2) & 0x03FFFFFFu))

/* sum(a, b): s = a + b; returns (s ^ (s << 3)) + 7. */
#define OV_SUM_ENTRY 0x80100000u
#define OV_SUM_WORDS                                                                        \
  { OV_ADDU(2, 4, 5), OV_SLL(8, 2, 3), OV_XOR(2, 2, 8), OV_JR(31), OV_ADDIU(2, 2, 7) }
#define OV_SUM_COUNT 5

/* call(x): calls the interpreted helper with x + 1 and returns its result + 1
 * (3 x + 4); keeps its return address in t7. */
#define OV_CALL_ENTRY 0x801000A0u
#define OV_HELPER_ENTRY 0x80100300u
#define OV_CALL_WORDS                                                                             \
  { OV_ADDU(15, 31, 0), OV_JAL(OV_HELPER_ENTRY), OV_ADDIU(4, 4, 1), OV_JR(15), OV_ADDIU(2, 2, 1) }
#define OV_CALL_COUNT 5

/* self(): stores zero over its own last word (already zero). */
#define OV_SELF_ENTRY 0x80100100u
#define OV_SELF_WORDS                                                                                   \
  { OV_LUI(8, 0x8010), OV_ORI(8, 8, 0x0110), OV_SW(0, 0, 8), OV_JR(31), OV_NOP }
#define OV_SELF_COUNT 5

/* rec(n): returns n, recursing n deep through its own entry. */
#define OV_REC_ENTRY 0x80100200u
#define OV_REC_WORDS                                                                                \
  { OV_BEQ(4, 0, 9),     OV_ADDU(2, 0, 0), OV_ADDIU(29, 29, -8), OV_SW(31, 4, 29), OV_JAL(OV_REC_ENTRY), \
    OV_ADDIU(4, 4, -1),  OV_LW(31, 4, 29), OV_ADDIU(29, 29, 8),  OV_JR(31),        OV_ADDIU(2, 2, 1),   \
    OV_JR(31),           OV_NOP }
#define OV_REC_COUNT 12

/* The overlay_disc program's stop word, just above its eight results in the
 * results area: nonzero ends its repetition after the pass under way. */
#define OV_DISC_STOP 0x801F0040u

/* helper(x): 3 x (interpreted: no library has it). */
#define OV_HELPER_WORDS { OV_SLL(2, 4, 1), OV_JR(31), OV_ADDU(2, 2, 4) }
#define OV_HELPER_COUNT 3

#endif
