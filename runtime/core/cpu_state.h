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

/* The layout the save-state CPU section and the native-overlay ABI rely on:
 * the 131 saved words (the register arrays are contiguous by their type), then
 * the accessors and the timing fields. */
PSX_STATIC_ASSERT(offsetof(CPUState, gpr) == 0, "CPUState layout: gpr");
PSX_STATIC_ASSERT(offsetof(CPUState, pc) == 4 * 32, "CPUState layout: pc");
PSX_STATIC_ASSERT(offsetof(CPUState, hi) == 4 * 33, "CPUState layout: hi");
PSX_STATIC_ASSERT(offsetof(CPUState, lo) == 4 * 34, "CPUState layout: lo");
PSX_STATIC_ASSERT(offsetof(CPUState, cop0) == 4 * 35, "CPUState layout: cop0");
PSX_STATIC_ASSERT(offsetof(CPUState, cop2_data) == 4 * 67, "CPUState layout: cop2_data");
PSX_STATIC_ASSERT(offsetof(CPUState, cop2_ctrl) == 4 * 99, "CPUState layout: cop2_ctrl");
PSX_STATIC_ASSERT(offsetof(CPUState, cop2_ctrl) + sizeof(uint32_t) * 32 == PSX_CPU_SAVE_BYTES,
                  "CPUState layout: the saved words end where the save block ends");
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
