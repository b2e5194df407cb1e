/* The guest CPU context shared by the runtime, generated code and native
 * overlay libraries. C-compatible: generated code may be C or C++.
 *
 * The first 131 words (gpr .. cop2_ctrl) are the CPU section of a save state
 * and the binary interface of native overlay code: every offset is checked. */
#ifndef TESSARIN_CPU_STATE_H
#define TESSARIN_CPU_STATE_H

#include "runtime/core/psx_c_api.h"

PSX_EXTERN_C_BEGIN

typedef uint32_t (*PsxReadFn)(uint32_t addr);
typedef void (*PsxWriteFn)(uint32_t addr, uint32_t value);

typedef struct CPUState {
  uint32_t gpr[32];       /* r0..r31; r0 always 0, r29 sp, r31 ra */
  uint32_t pc;            /* resume PC; 0 = none */
  uint32_t hi;
  uint32_t lo;
  uint32_t cop0[32];      /* 12 SR, 13 CAUSE, 14 EPC */
  uint32_t cop2_data[32]; /* GTE data registers, in MFC2 form */
  uint32_t cop2_ctrl[32]; /* GTE control registers, in CFC2 form */
  PsxReadFn read_word;
  PsxWriteFn write_word;
  PsxReadFn read_half;
  PsxWriteFn write_half;
  PsxReadFn read_byte;
  PsxWriteFn write_byte;
  uint64_t muldiv_ready_cycle; /* cycle at which HI/LO are ready */
  uint64_t gte_ready_cycle;    /* cycle at which the GTE finishes */
  uint8_t load_absorb[33];     /* per register; 32 = no register */
  uint8_t absorb_reg;
  uint8_t last_load_reg;
  uint8_t pending_load_reg;    /* 32 = none */
  uint32_t pending_absorb;
} CPUState;

enum {
  PSX_CPU_SAVE_WORDS = 131,
  PSX_CPU_SAVE_BYTES = 524,
  PSX_COP0_SR = 12,
  PSX_COP0_CAUSE = 13,
  PSX_COP0_EPC = 14,
  PSX_NO_REG = 32
};

#define PSX_CPU_WORD_AT(member, word) \
  PSX_STATIC_ASSERT(offsetof(CPUState, member) == 4 * (word), "CPUState layout: " #member)
PSX_CPU_WORD_AT(gpr[0], 0);
PSX_CPU_WORD_AT(gpr[1], 1);
PSX_CPU_WORD_AT(gpr[2], 2);
PSX_CPU_WORD_AT(gpr[3], 3);
PSX_CPU_WORD_AT(gpr[4], 4);
PSX_CPU_WORD_AT(gpr[5], 5);
PSX_CPU_WORD_AT(gpr[6], 6);
PSX_CPU_WORD_AT(gpr[7], 7);
PSX_CPU_WORD_AT(gpr[8], 8);
PSX_CPU_WORD_AT(gpr[9], 9);
PSX_CPU_WORD_AT(gpr[10], 10);
PSX_CPU_WORD_AT(gpr[11], 11);
PSX_CPU_WORD_AT(gpr[12], 12);
PSX_CPU_WORD_AT(gpr[13], 13);
PSX_CPU_WORD_AT(gpr[14], 14);
PSX_CPU_WORD_AT(gpr[15], 15);
PSX_CPU_WORD_AT(gpr[16], 16);
PSX_CPU_WORD_AT(gpr[17], 17);
PSX_CPU_WORD_AT(gpr[18], 18);
PSX_CPU_WORD_AT(gpr[19], 19);
PSX_CPU_WORD_AT(gpr[20], 20);
PSX_CPU_WORD_AT(gpr[21], 21);
PSX_CPU_WORD_AT(gpr[22], 22);
PSX_CPU_WORD_AT(gpr[23], 23);
PSX_CPU_WORD_AT(gpr[24], 24);
PSX_CPU_WORD_AT(gpr[25], 25);
PSX_CPU_WORD_AT(gpr[26], 26);
PSX_CPU_WORD_AT(gpr[27], 27);
PSX_CPU_WORD_AT(gpr[28], 28);
PSX_CPU_WORD_AT(gpr[29], 29);
PSX_CPU_WORD_AT(gpr[30], 30);
PSX_CPU_WORD_AT(gpr[31], 31);
PSX_CPU_WORD_AT(cop0[0], 35);
PSX_CPU_WORD_AT(cop0[1], 36);
PSX_CPU_WORD_AT(cop0[2], 37);
PSX_CPU_WORD_AT(cop0[3], 38);
PSX_CPU_WORD_AT(cop0[4], 39);
PSX_CPU_WORD_AT(cop0[5], 40);
PSX_CPU_WORD_AT(cop0[6], 41);
PSX_CPU_WORD_AT(cop0[7], 42);
PSX_CPU_WORD_AT(cop0[8], 43);
PSX_CPU_WORD_AT(cop0[9], 44);
PSX_CPU_WORD_AT(cop0[10], 45);
PSX_CPU_WORD_AT(cop0[11], 46);
PSX_CPU_WORD_AT(cop0[12], 47);
PSX_CPU_WORD_AT(cop0[13], 48);
PSX_CPU_WORD_AT(cop0[14], 49);
PSX_CPU_WORD_AT(cop0[15], 50);
PSX_CPU_WORD_AT(cop0[16], 51);
PSX_CPU_WORD_AT(cop0[17], 52);
PSX_CPU_WORD_AT(cop0[18], 53);
PSX_CPU_WORD_AT(cop0[19], 54);
PSX_CPU_WORD_AT(cop0[20], 55);
PSX_CPU_WORD_AT(cop0[21], 56);
PSX_CPU_WORD_AT(cop0[22], 57);
PSX_CPU_WORD_AT(cop0[23], 58);
PSX_CPU_WORD_AT(cop0[24], 59);
PSX_CPU_WORD_AT(cop0[25], 60);
PSX_CPU_WORD_AT(cop0[26], 61);
PSX_CPU_WORD_AT(cop0[27], 62);
PSX_CPU_WORD_AT(cop0[28], 63);
PSX_CPU_WORD_AT(cop0[29], 64);
PSX_CPU_WORD_AT(cop0[30], 65);
PSX_CPU_WORD_AT(cop0[31], 66);
PSX_CPU_WORD_AT(cop2_data[0], 67);
PSX_CPU_WORD_AT(cop2_data[1], 68);
PSX_CPU_WORD_AT(cop2_data[2], 69);
PSX_CPU_WORD_AT(cop2_data[3], 70);
PSX_CPU_WORD_AT(cop2_data[4], 71);
PSX_CPU_WORD_AT(cop2_data[5], 72);
PSX_CPU_WORD_AT(cop2_data[6], 73);
PSX_CPU_WORD_AT(cop2_data[7], 74);
PSX_CPU_WORD_AT(cop2_data[8], 75);
PSX_CPU_WORD_AT(cop2_data[9], 76);
PSX_CPU_WORD_AT(cop2_data[10], 77);
PSX_CPU_WORD_AT(cop2_data[11], 78);
PSX_CPU_WORD_AT(cop2_data[12], 79);
PSX_CPU_WORD_AT(cop2_data[13], 80);
PSX_CPU_WORD_AT(cop2_data[14], 81);
PSX_CPU_WORD_AT(cop2_data[15], 82);
PSX_CPU_WORD_AT(cop2_data[16], 83);
PSX_CPU_WORD_AT(cop2_data[17], 84);
PSX_CPU_WORD_AT(cop2_data[18], 85);
PSX_CPU_WORD_AT(cop2_data[19], 86);
PSX_CPU_WORD_AT(cop2_data[20], 87);
PSX_CPU_WORD_AT(cop2_data[21], 88);
PSX_CPU_WORD_AT(cop2_data[22], 89);
PSX_CPU_WORD_AT(cop2_data[23], 90);
PSX_CPU_WORD_AT(cop2_data[24], 91);
PSX_CPU_WORD_AT(cop2_data[25], 92);
PSX_CPU_WORD_AT(cop2_data[26], 93);
PSX_CPU_WORD_AT(cop2_data[27], 94);
PSX_CPU_WORD_AT(cop2_data[28], 95);
PSX_CPU_WORD_AT(cop2_data[29], 96);
PSX_CPU_WORD_AT(cop2_data[30], 97);
PSX_CPU_WORD_AT(cop2_data[31], 98);
PSX_CPU_WORD_AT(cop2_ctrl[0], 99);
PSX_CPU_WORD_AT(cop2_ctrl[1], 100);
PSX_CPU_WORD_AT(cop2_ctrl[2], 101);
PSX_CPU_WORD_AT(cop2_ctrl[3], 102);
PSX_CPU_WORD_AT(cop2_ctrl[4], 103);
PSX_CPU_WORD_AT(cop2_ctrl[5], 104);
PSX_CPU_WORD_AT(cop2_ctrl[6], 105);
PSX_CPU_WORD_AT(cop2_ctrl[7], 106);
PSX_CPU_WORD_AT(cop2_ctrl[8], 107);
PSX_CPU_WORD_AT(cop2_ctrl[9], 108);
PSX_CPU_WORD_AT(cop2_ctrl[10], 109);
PSX_CPU_WORD_AT(cop2_ctrl[11], 110);
PSX_CPU_WORD_AT(cop2_ctrl[12], 111);
PSX_CPU_WORD_AT(cop2_ctrl[13], 112);
PSX_CPU_WORD_AT(cop2_ctrl[14], 113);
PSX_CPU_WORD_AT(cop2_ctrl[15], 114);
PSX_CPU_WORD_AT(cop2_ctrl[16], 115);
PSX_CPU_WORD_AT(cop2_ctrl[17], 116);
PSX_CPU_WORD_AT(cop2_ctrl[18], 117);
PSX_CPU_WORD_AT(cop2_ctrl[19], 118);
PSX_CPU_WORD_AT(cop2_ctrl[20], 119);
PSX_CPU_WORD_AT(cop2_ctrl[21], 120);
PSX_CPU_WORD_AT(cop2_ctrl[22], 121);
PSX_CPU_WORD_AT(cop2_ctrl[23], 122);
PSX_CPU_WORD_AT(cop2_ctrl[24], 123);
PSX_CPU_WORD_AT(cop2_ctrl[25], 124);
PSX_CPU_WORD_AT(cop2_ctrl[26], 125);
PSX_CPU_WORD_AT(cop2_ctrl[27], 126);
PSX_CPU_WORD_AT(cop2_ctrl[28], 127);
PSX_CPU_WORD_AT(cop2_ctrl[29], 128);
PSX_CPU_WORD_AT(cop2_ctrl[30], 129);
PSX_CPU_WORD_AT(cop2_ctrl[31], 130);
PSX_CPU_WORD_AT(pc, 32);
PSX_CPU_WORD_AT(hi, 33);
PSX_CPU_WORD_AT(lo, 34);
PSX_STATIC_ASSERT(offsetof(CPUState, read_word) == 528, "CPUState layout: read_word");
PSX_STATIC_ASSERT(offsetof(CPUState, write_byte) == 568, "CPUState layout: write_byte");
PSX_STATIC_ASSERT(offsetof(CPUState, muldiv_ready_cycle) == 576, "CPUState layout: muldiv_ready_cycle");
PSX_STATIC_ASSERT(offsetof(CPUState, gte_ready_cycle) == 584, "CPUState layout: gte_ready_cycle");
PSX_STATIC_ASSERT(offsetof(CPUState, load_absorb) == 592, "CPUState layout: load_absorb");
PSX_STATIC_ASSERT(offsetof(CPUState, absorb_reg) == 625, "CPUState layout: absorb_reg");
PSX_STATIC_ASSERT(offsetof(CPUState, last_load_reg) == 626, "CPUState layout: last_load_reg");
PSX_STATIC_ASSERT(offsetof(CPUState, pending_load_reg) == 627, "CPUState layout: pending_load_reg");
PSX_STATIC_ASSERT(offsetof(CPUState, pending_absorb) == 628, "CPUState layout: pending_absorb");
PSX_STATIC_ASSERT(sizeof(CPUState) == 632, "CPUState layout: size");
#undef PSX_CPU_WORD_AT

/* Globals of the compiled-function contract (one instance each). */
extern int32_t g_psx_cyc_bb_defer;        /* nesting depth of running compiled functions */
extern uint32_t g_psx_last_fn_entry;      /* guest address of the last compiled function entered */
extern int32_t g_psx_precise_slice;       /* precise slices on */
extern uint32_t g_debug_last_store_pc;    /* guest PC of the last store by compiled code */
extern uint32_t g_debug_current_func_addr;/* guest function being executed */
extern uint8_t* g_psx_ram;                /* the 2 MiB RAM array */
extern int32_t g_psx_cps_mode;            /* static code is in continuation-passing form */

/* Fills a context with its start-up values: all zero, pending_load_reg = 32,
 * pc = 0xBFC00000, SR = 0x00400000 (BEV) and the six memory-map accessors. */
void psx_cpu_state_init(CPUState* ctx);

PSX_EXTERN_C_END

#endif
