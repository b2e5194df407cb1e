// The kernel's exception entry (split into pieces at 0x2810 and 0x296C where
// the dispatcher can enter it), its cause reader and its return from
// exception. The entry saves the running thread's
// registers into its control block (the process table's first word names it;
// the routines address it through block + 8), skips a GTE command an
// interrupt stopped at, walks the interrupt handler chain on the kernel's
// exception stack and leaves through the exception-exit jump buffer. The
// return restores the thread the process table names at that moment and
// resumes it at its saved PC with RFE.
//
// Timing basis: the listing and the instruction counts the documentation
// gives, one cycle per instruction, loads timed by their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_exception_entry)

namespace {
constexpr uint32_t kExceptionStack = 0x4B84u;  // word: the kernel's exception stack
}  // namespace

// The cause reader: v0 = cause, v1 = EPC.
HW_BIOS_KERNEL(0000279C, kExceptionEntry, HW_LEAF)
HW_BODY(VedoDAZU_func_0000279C) {
  HW_BEGIN(VedoDAZU_func_0000279C);
  r[v0] = ctx->cop0[PSX_COP0_CAUSE];
  r[v1] = ctx->cop0[PSX_COP0_EPC];
  hw_cycles(ctx, 4);  // mfc0 / mfc0 / jr / nop
  HW_RETURN();
  HW_END();
}

// The entry: the first saves, the cause, the GTE test (with the delay slot at
// 0x2810); on to 0x2814 (after a GTE command) or 0x2818.
HW_BIOS_KERNEL(000027AC, 0x2810u, HW_NO_RESULT, hw_call(kCauseReader).returns_to(0x27ECu), hw_label(0x27F8u))
HW_BODY(VedoDAZU_func_000027AC) {
  HW_BEGIN(VedoDAZU_func_000027AC);
  r[k0] = kKernelTableDirectory;
  r[k0] = hw_lw(ctx, kProcessTable, k0);
  r[k0] = hw_lw(ctx, r[k0], k0);
  r[k0] = hw_add_trapping(ctx, r[k0], 8);
  hw_sw(ctx, r[k0] + 4, r[at]);
  hw_sw(ctx, r[k0] + 8, r[v0]);
  hw_sw(ctx, r[k0] + 12, r[v1]);
  hw_sw(ctx, r[k0] + 124, r[ra]);
  hw_cycles(ctx, 14);  // nop x 4 / addiu / nop / nop / add / sw x 4 / jal / nop
  HW_CALL(0, kCauseReader);
  r[v0] &= 0x3Cu;
  hw_cycles(ctx, 3);  // andi / bne / nop
  if (r[v0] != 0) HW_EXIT_TO(0x2818u);  // not an interrupt
  HW_LABEL_AT(0x27F8u);  // the interrupted instruction
  r[v0] = hw_lw(ctx, r[v1], v0);
  r[v0] = (r[v0] >> 24) & 0xFEu;
  r[at] = 0x4Au;
  hw_cycles(ctx, 6);  // nop / srl / andi / addiu / bne / nop (delay slot)
  HW_EXIT_TO(r[at] != r[v0] ? 0x2818u : 0x2814u);
  HW_END();
}

// The saved PC, the full save, the stack switch and the chain walk.
HW_BIOS_KERNEL(00002810, 0x296Cu, HW_NO_RESULT | HW_PIECE,
               hw_label(0x2814u), hw_label(0x2818u), hw_label(0x2914u), hw_label(0x2924u), hw_label(0x2934u),
               hw_call_reg().returns_to(0x293Cu), hw_label(0x2944u), hw_label(0x294Cu),
               hw_call_reg().returns_to(0x2954u), hw_label(0x2964u))
HW_BODY(VedoDAZU_func_00002810) {
  HW_BEGIN(VedoDAZU_func_00002810);
  hw_cycles(ctx, 1);  // nop (the delay slot at 0x2810)
  HW_LABEL_AT(0x2814u);  // skip the GTE command
  r[v1] = hw_add_trapping(ctx, r[v1], 4);
  hw_cycles(ctx, 1);  // addi v1
  HW_LABEL_AT(0x2818u);
  hw_sw(ctx, r[k0] + 128, r[v1]);
  for (uint32_t i = 0; i < 4; i++) hw_sw(ctx, r[k0] + 16 + 4 * i, r[a0 + i]);
  hw_cycles(ctx, 21);  // sw / nop x 16 / sw x 4
  r[a0] = ctx->cop0[PSX_COP0_SR];
  hw_sw(ctx, r[k0] + 140, r[a0]);
  r[a1] = ctx->cop0[PSX_COP0_CAUSE];
  hw_sw(ctx, r[k0] + 144, r[a1]);
  hw_sw(ctx, r[k0] + 108, r[k1]);
  for (uint32_t i = 0; i < 8; i++) hw_sw(ctx, r[k0] + 64 + 4 * i, r[s0 + i]);
  for (uint32_t i = 0; i < 8; i++) hw_sw(ctx, r[k0] + 32 + 4 * i, r[t0 + i]);
  hw_sw(ctx, r[k0] + 96, r[t8]);
  hw_sw(ctx, r[k0] + 100, r[t9]);
  hw_sw(ctx, r[k0] + 112, r[gp]);
  hw_sw(ctx, r[k0] + 116, r[sp]);
  hw_sw(ctx, r[k0] + 120, r[fp]);
  hw_cycles(ctx, 28);  // mfc0 / nop / sw / mfc0 / nop / sw / sw x 22
  r[a0] = hw_mfhi(ctx);
  hw_sw(ctx, r[k0] + 132, r[a0]);
  r[a0] = hw_mflo(ctx);
  hw_sw(ctx, r[k0] + 136, r[a0]);
  hw_cycles(ctx, 6);  // mfhi / nop / sw / mflo / nop / sw
  r[sp] = 0;
  r[s3] = kKernelTableDirectory;
  r[sp] = hw_lw(ctx, r[sp] + kExceptionStack, sp);
  r[s3] = hw_lw(ctx, r[s3], s3);
  r[gp] = 0;
  r[fp] = r[sp];
  r[s4] = hw_add_trapping(ctx, r[s3], 32);
  hw_cycles(ctx, 6);  // addiu / addiu / two on gp / move / addi
  HW_LABEL_AT(0x2914u);  // a slot
  r[s6] = hw_lw(ctx, r[s3], s6);
  hw_cycles(ctx, 3);  // nop / beq / nop
  if (r[s6] == 0) HW_GOTO_AT(0x2964u);
  HW_LABEL_AT(0x2924u);  // a node; both handlers read before any call
  r[s1] = hw_lw(ctx, r[s6] + 8, s1);
  r[s0] = hw_lw(ctx, r[s6] + 4, s0);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[s1] == 0) goto next_node;
  HW_LABEL_AT(0x2934u);
  hw_cycles(ctx, 2);  // jalr / nop
  HW_CALL_REG(5, r[s1]);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) goto next_node;
  HW_LABEL_AT(0x2944u);
  r[a0] = r[v0];
  hw_cycles(ctx, 2);  // beq / move (delay slot)
  if (r[s0] == 0) goto next_node;
  HW_LABEL_AT(0x294Cu);  // the second handler gets the first's result
  hw_cycles(ctx, 2);  // jalr / nop
  HW_CALL_REG(8, r[s0]);
  goto after_second;
next_node:  // 0x2954, also the second handler's return
  HW_BLOCK_END_AT(hw_self.res->at[8] + 8u);
after_second:
  r[s6] = hw_lw(ctx, r[s6], s6);  // read after the calls
  hw_cycles(ctx, 3);              // nop / bne / nop
  if (r[s6] != 0) HW_GOTO_AT(0x2924u);
  HW_LABEL_AT(0x2964u);  // the next slot
  r[s3] = hw_add_trapping(ctx, r[s3], 8);
  hw_cycles(ctx, 3);  // addi / bne / nop (delay slot at 0x296C)
  if (r[s3] != r[s4]) HW_GOTO_AT(0x2914u);
  HW_EXIT_TO(0x2970u);
  HW_END();
}

// The exit through the exception-exit buffer (entered at 0x2970): the long
// jump with v0 = 1.
HW_BIOS_KERNEL(0000296C, kExceptionReturn, HW_PIECE, hw_label(0x2970u))
HW_BODY(VedoDAZU_func_0000296C) {
  HW_BEGIN(VedoDAZU_func_0000296C);
  hw_cycles(ctx, 1);  // nop (the delay slot at 0x296C)
  HW_LABEL_AT(0x2970u);
  r[k0] = kKernelTableDirectory;
  r[k0] = hw_lw(ctx, kProcessTable, k0);
  r[a0] = 0;
  r[k0] = hw_lw(ctx, r[k0], k0);
  r[a0] += kExitBuffer;
  r[a0] = hw_lw(ctx, r[a0], a0);
  r[a1] = 1;
  r[k0] = hw_add_trapping(ctx, r[k0], 8);
  hw_cycles(ctx, 5);  // addiu / addiu / addiu / addiu / add
  r[ra] = hw_lw(ctx, r[a0], ra);
  r[gp] = hw_lw(ctx, r[a0] + 44, gp);
  r[sp] = hw_lw(ctx, r[a0] + 4, sp);
  r[fp] = hw_lw(ctx, r[a0] + 8, fp);
  for (uint32_t i = 0; i < 8; i++) r[s0 + i] = hw_lw(ctx, r[a0] + 12 + 4 * i, s0 + i);
  r[v0] = r[a1];
  hw_cycles(ctx, 3);  // move / jr / nop
  HW_LONGJMP_TO(r[ra]);
  HW_END();
}

// Return from exception: the thread the process table names now, restored,
// resumed at its saved PC with RFE. The cause is not restored; k0 keeps the
// saved PC.
HW_BIOS_KERNEL(000029CC, kA0Dispatcher, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_000029CC) {
  HW_BEGIN(VedoDAZU_func_000029CC);
  r[k1] = kKernelTableDirectory;
  r[k1] = hw_lw(ctx, kProcessTable, k1);
  r[k1] = hw_lw(ctx, r[k1], k1);
  hw_cycles(ctx, 3);  // addiu / nop / nop
  r[v0] = hw_lw(ctx, r[k1] + 144, v0);
  r[k1] += 8u;
  ctx->lo = r[v0];
  r[v1] = hw_lw(ctx, r[k1] + 132, v1);
  r[k0] = hw_lw(ctx, r[k1] + 128, k0);
  ctx->hi = r[v1];
  r[a1] = hw_lw(ctx, r[k1] + 140, a1);
  r[at] = hw_lw(ctx, r[k1] + 4, at);
  ctx->cop0[PSX_COP0_SR] = r[a1];
  hw_cycles(ctx, 4);  // addu / mtlo / mthi / mtc0
  r[v0] = hw_lw(ctx, r[k1] + 8, v0);
  r[v1] = hw_lw(ctx, r[k1] + 12, v1);
  for (uint32_t i = 0; i < 4; i++) r[a0 + i] = hw_lw(ctx, r[k1] + 16 + 4 * i, a0 + i);
  for (uint32_t i = 0; i < 8; i++) r[t0 + i] = hw_lw(ctx, r[k1] + 32 + 4 * i, t0 + i);
  for (uint32_t i = 0; i < 8; i++) r[s0 + i] = hw_lw(ctx, r[k1] + 64 + 4 * i, s0 + i);
  r[t8] = hw_lw(ctx, r[k1] + 96, t8);
  r[t9] = hw_lw(ctx, r[k1] + 100, t9);
  r[gp] = hw_lw(ctx, r[k1] + 112, gp);
  r[sp] = hw_lw(ctx, r[k1] + 116, sp);
  r[fp] = hw_lw(ctx, r[k1] + 120, fp);
  r[ra] = hw_lw(ctx, r[k1] + 124, ra);
  r[k1] = hw_lw(ctx, r[k1] + 108, k1);
  hw_cycles(ctx, 2);  // jr k0 / rfe
  hw_rfe(ctx);
  HW_EXIT_TO(r[k0]);
  HW_END();
}

HW_PART_END(bios_kernel_exception_entry)
