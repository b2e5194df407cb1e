/* The R3000 interpreter: executes one fetched guest word at a time on the
 * CPUState, timed and trapped exactly like compiled code. The loops that fetch,
 * follow control transfers and hand control back to compiled code live in
 * interpreted_dispatch.cpp and precise_slice.cpp. C-compatible. */
#ifndef TESSARIN_INTERPRETER_H
#define TESSARIN_INTERPRETER_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN

/* Refusal record: written when a word cannot be executed. The driving loops
 * clear g_unsupported_seen. */
extern int g_unsupported_seen;
extern uint32_t g_unsupported_pc;
extern uint32_t g_unsupported_insn;
extern const char* g_unsupported_reason;
extern uint64_t g_dirty_ram_aborts;

/* Interpreted instructions, delay slots included. */
extern uint64_t g_dirty_ram_insns_run;

/* Exported variables here without the g_ prefix keep the names the rest of
 * the system knows them by. */

/* Pending-load record of the load-delay slot emulation. */
extern int s_ld_pend_armed;
extern int s_ld_pend_age;
extern uint32_t s_ld_pend_rt;
extern uint32_t s_ld_pend_val;

/* Reason texts. */
extern const char* const PSX_REFUSE_PRIMARY;      /* "primary opcode" */
extern const char* const PSX_REFUSE_SPECIAL;      /* "SPECIAL funct" */
extern const char* const PSX_REFUSE_REGIMM;       /* "REGIMM rt" */
extern const char* const PSX_REFUSE_COP0;         /* "COP0 op" */
extern const char* const PSX_REFUSE_COP2;         /* "COP2 op" */
extern const char* const PSX_REFUSE_DELAY_SLOT;   /* "control-transfer in delay slot" */
extern const char* const PSX_REFUSE_FETCH;        /* "instruction fetch" */

/* Execute the word insn fetched at pc. *next_pc is set to pc + 4 first.
 * 0: continue at *next_pc. 1: the straight line ends; ctx->pc says where, or
 * g_unsupported_seen is set, or a call bail is in flight. */
int exec_one_fetched_inner(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t* next_pc);
/* The same, with the load-delay slot emulation of kernel RAM and ROM code. */
int exec_one_fetched(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t* next_pc);
/* Fetch the word at pc and execute it (exec_one_fetched); -1 when the fetch
 * was refused ("instruction fetch"). */
int interp_fetch_exec(CPUState* ctx, uint32_t pc, uint32_t* insn, uint32_t* next_pc);
/* Fetch and run the delay slot at slot_pc (refuses branches and jumps). */
void exec_delay_slot(CPUState* ctx, uint32_t slot_pc);

/* The little-endian RAM word at a physical address (masked into the 2 MiB
 * mirror: it never reads outside the RAM array). */
uint32_t fetch_word(uint32_t phys);
/* Instruction fetch at a guest PC from RAM (mirrored), the scratchpad or the
 * BIOS ROM. 0 when pc lies elsewhere: nothing is read then. */
int interp_fetch(uint32_t pc, uint32_t* word);
/* Fetch the word at pc, refusing it ("instruction fetch") when pc is not
 * fetchable. 0 when refused. */
int interp_fetch_or_refuse(uint32_t pc, uint32_t* word);

int dirty_ram_word_looks_decodable(uint32_t word);
void dirty_ram_ld_delay_discard(void);
uint32_t dirty_ram_ld_delay_flush(uint32_t* regs);
/* Write a still-pending load into the context's register file. */
void interp_ld_delay_commit(CPUState* ctx);

/* Record a refusal of insn at pc (pc unchanged, returns 1). */
int interp_refuse(uint32_t pc, uint32_t insn, const char* reason);

/* Call hand-off of JAL and JALR after the link and the delay slot: target,
 * return PC R, stack pointer S after the slot. link_reg is the register the
 * call linked into. Same result contract as exec_one_fetched_inner. */
int interp_call_handoff(CPUState* ctx, uint32_t call_pc, uint32_t target, uint32_t ret_pc, uint32_t sp_before,
                        int is_jalr, uint32_t link_reg, uint32_t* next_pc);

PSX_EXTERN_C_END

#endif
