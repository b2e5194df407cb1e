// The report of a kernel call without a routine, reached from the kernel's
// default table entry with a0 the table (0xA0, 0xB0, 0xC0), a1 the call number
// and a2 the caller's return address: twelve debug-console prints (the call,
// then thread 0's saved registers, whichever thread runs), a break request on
// the debug port, and a loop that never ends while interrupts go on being
// delivered. With it the small entries of the same stretch that the call
// tables name.
//
// Timing basis: the instruction shapes the documentation gives, one cycle per
// instruction, loads timed by their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_services_unimplemented_calls)

namespace {
constexpr uint32_t kBreakRequest = 0x2081u;  // from 0x1F800000: the debug port's break request
constexpr hw::Frame kReportFrame{40, {{s0, 28}, {ra, 36}, {s1, 32}}};

// One register row of the dump: registers 4i..4i+3 of thread 0's block; the
// fourth goes on the stack. Eight instructions with the call, four loads timed.
void register_row(CPUState* ctx, uint32_t i) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lw(ctx, r[s0] + 20 + 16 * i, v0);
  r[a3] = hw_lw(ctx, r[s0] + 16 + 16 * i, a3);
  r[a2] = hw_lw(ctx, r[s0] + 12 + 16 * i, a2);
  r[a1] = hw_lw(ctx, r[s0] + 8 + 16 * i, a1);
  r[a0] = 0xBFC10000u;
  hw_sw(ctx, r[sp] + 16, r[v0]);
  r[a0] = 0xBFC09894u + 40 * i;
  hw_cycles(ctx, 4);  // lui / sw / jal / addiu (delay slot)
}
}  // namespace

// The saved registers at sp+28, +32 and +36 are never restored: it does not return.
HW_BIOS_ROM(1FC05C8C, kInstallKernelImage, HW_NO_RESULT,
            hw_call(kDebugPrint).returns_to(0xBFC05CBCu), hw_call(kDebugPrint).returns_to(0xBFC05CE0u),
            hw_call(kDebugPrint).returns_to(0xBFC05D00u), hw_call(kDebugPrint).returns_to(0xBFC05D20u),
            hw_call(kDebugPrint).returns_to(0xBFC05D40u), hw_call(kDebugPrint).returns_to(0xBFC05D60u),
            hw_call(kDebugPrint).returns_to(0xBFC05D80u), hw_call(kDebugPrint).returns_to(0xBFC05DA0u),
            hw_call(kDebugPrint).returns_to(0xBFC05DC0u), hw_call(kDebugPrint).returns_to(0xBFC05DE0u),
            hw_call(kDebugPrint).with_args(3).returns_to(0xBFC05DF4u),
            hw_call(kDebugPrint).with_args(1).returns_to(0xBFC05E00u), hw_label(0xBFC05E08u))
HW_BODY(VedoDAZU_func_1FC05C8C) {
  HW_BEGIN(VedoDAZU_func_1FC05C8C);
  hw_frame_open(ctx, kReportFrame);  // the last of its stores is the call's delay slot
  r[v0] = 0;
  r[a3] = r[a2];
  r[a2] = r[a1];
  r[s0] = hw_lw(ctx, kThreadTable, s0);
  r[a1] = r[a0];
  r[a0] = 0xBFC09830u;
  hw_cycles(ctx, 7);  // est: four moves, the text's halves, the call
  HW_CALL(0, kDebugPrint);  // table, call number, return address
  r[a3] = hw_lw(ctx, r[s0] + 152, a3);
  r[a2] = hw_lw(ctx, r[s0] + 148, a2);
  r[a1] = hw_lw(ctx, r[s0] + 136, a1);
  r[a0] = 0xBFC09860u;
  r[s1] = ctx->cop0[8];  // the bad virtual address, read live
  hw_sw(ctx, r[sp] + 16, r[s1]);
  hw_cycles(ctx, 6);  // lui / addiu / mfc0 / nop / jal / sw (delay slot)
  HW_CALL(1, kDebugPrint);  // saved PC, status, cause, bad address
  register_row(ctx, 0);
  HW_CALL(2, kDebugPrint);
  register_row(ctx, 1);
  HW_CALL(3, kDebugPrint);
  register_row(ctx, 2);
  HW_CALL(4, kDebugPrint);
  register_row(ctx, 3);
  HW_CALL(5, kDebugPrint);
  register_row(ctx, 4);
  HW_CALL(6, kDebugPrint);
  register_row(ctx, 5);
  HW_CALL(7, kDebugPrint);
  register_row(ctx, 6);
  HW_CALL(8, kDebugPrint);
  register_row(ctx, 7);
  HW_CALL(9, kDebugPrint);
  r[a2] = hw_lw(ctx, r[s0] + 140, a2);
  r[a1] = hw_lw(ctx, r[s0] + 136, a1);
  r[a0] = 0xBFC099D4u;
  hw_cycles(ctx, 3);  // lui / jal / addiu (delay slot)
  HW_CALL(10, kDebugPrint);  // saved PC and hi
  r[a0] = 0xBFC09670u;
  hw_cycles(ctx, 3);  // lui / jal / addiu (delay slot)
  HW_CALL(11, kDebugPrint);
  r[v0] = 0x1F800000u;
  hw_sb(ctx, r[v0] + kBreakRequest, 0);
  hw_cycles(ctx, 2);  // lui / sb
  HW_LABEL_AT(0xBFC05E08u);  // for ever; every pass a block end, so interrupts go on
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC05E08u);
  HW_END();
}

// Zeroes the word at a0 + 24.
HW_BIOS_ROM(1FC05B94, kReturnZero, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC05B94) {
  HW_BEGIN(VedoDAZU_func_1FC05B94);
  hw_sw(ctx, r[a0] + 24, 0);
  hw_cycles(ctx, 2);  // jr / sw (delay slot)
  HW_RETURN();
  HW_END();
}

// v0 = 0.
HW_BIOS_ROM(1FC05B9C, kRomExceptionVectorAddress, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC05B9C) {
  HW_BEGIN(VedoDAZU_func_1FC05B9C);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // jr / move (delay slot)
  HW_RETURN();
  HW_END();
}

// v0 = 0xBFC00080.
HW_BIOS_ROM(1FC05BA4, kGetB0Table, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC05BA4) {
  HW_BEGIN(VedoDAZU_func_1FC05BA4);
  r[v0] = 0xBFC00080u;
  hw_cycles(ctx, 3);  // lui / jr / addiu (delay slot)
  HW_RETURN();
  HW_END();
}

// Decimal conversion of the text at a0: the number parser with base 10 and
// no end pointer, returning straight to the kernel caller.
HW_BIOS_ROM(1FC05C00, kDecimalNumberAgain, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC05C00) {
  HW_BEGIN(VedoDAZU_func_1FC05C00);
  r[a2] = 10;
  r[a1] = 0;
  hw_cycles(ctx, 3);  // addiu / j / move (delay slot)
  HW_EXIT_TO(kParseNumber);
  HW_END();
}

// The second entry of the same conversion.
HW_BIOS_ROM(1FC05C0C, kFillA0FromB0, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC05C0C) {
  HW_BEGIN(VedoDAZU_func_1FC05C0C);
  hw_cycles(ctx, 2);  // j / nop
  HW_EXIT_TO(kDecimalNumber);
  HW_END();
}

HW_PART_END(bios_kernel_services_unimplemented_calls)
