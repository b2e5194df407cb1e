// The kernel's CD-ROM driver at interrupt level: the test routine the
// interrupt chain calls for the CD-ROM line (it acknowledges the controller's
// flags and jumps to the handler of the cause through the image's cause
// table), the five cause handlers with the pieces they share (the event
// delivery, the epilogue, the play report), the acknowledge handler's
// command-table handlers, and the follow-up routine that ends the interrupt.
// Together they move the operation word from one step to the next and
// deliver the driver's events; the sector transfer a data-ready interrupt
// starts is in the sector transfer file, the track table steps and the read
// command's choice in the track table file.
//
// The handlers run inside the dispatch's 32-byte frame (ra, s1, s0) and
// leave through the shared epilogue (v0 = 1); a delivery (t1 = 7, a1 = the
// spec) goes through the shared call at 0xC24, whose return is the epilogue.
// The traps (an operation that must never be acknowledged) store 0 at guest
// address 0 and execute BREAK, which ends the run.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:, the blocks' lengths
// follow from the resume points' addresses), loads timed by their helpers.
#include "generated/bios/cdrom/cdrom_controller.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_cdrom_driver_interrupts)

using namespace bios_cdrom;

namespace {
constexpr hw::Frame kDispatchFrame{32, {{ra, 28}, {s1, 24}, {s0, 20}}};
constexpr uint32_t kDeliverSpecSet = 0xC2Cu;   // the delivery with a1 and t1 already set
constexpr uint32_t kReturnOne = 0x12B0u;       // the frameless returns the test routine shares
constexpr uint32_t kReturnZero = 0x12B4u;
constexpr uint32_t kTransferCall = 0xBF8u;     // the data-ready handler's transfer start
constexpr uint32_t kCommandWrite = 0xD74u;     // the operation word written as the command
constexpr uint32_t kResetStep = 0x1070u;       // the driver reset, then the epilogue
constexpr uint32_t kResumeStep = 0x10A8u;      // the saved operation resumed
constexpr uint32_t kReadAckStep = 0x10B8u;     // the read acknowledged flag set
constexpr uint32_t kReadCommandStep = 0x10C4u;  // the read command chosen by the mode
constexpr uint32_t kTrap0xF14 = 0x111Cu;       // a response byte, then the trap

// BREAK with `code` at kernel RAM `pc` (reported at its ROM copy): the run ends.
[[noreturn]] void trap(CPUState* ctx, uint32_t pc, uint32_t code) {
  psx_cyc_batch_flush();
  psx_break(ctx, code, hw_storage_address_of(HW_AREA_KERNEL, pc));
}

// A delivery through the shared call: t1, the spec (the caller then jumps to 0xC2C).
void delivery(CPUState* ctx, uint32_t spec) {
  ctx->gpr[t1] = kB0Deliver;
  ctx->gpr[a1] = spec;
  hw_cycles(ctx, 3);  // est: addiu t1 / b / the spec in its slot
}
}  // namespace

// ---- the test routine and the follow-up ------------------------------------------

// The CD-ROM line's follow-up.
constexpr FollowUp kCdFollowUp{kCdIrqExitFlag, kCdLine, 0xA28u, 0xA48u};
HW_BIOS_KERNEL(00000A14, kCdDmaFollowUp, HW_NO_RESULT, HW_CD_FOLLOW_UP_POINTS(kCdFollowUp))
HW_BODY(VedoDAZU_func_00000A14) {
  HW_BEGIN(VedoDAZU_func_00000A14);
  HW_CD_FOLLOW_UP(kCdFollowUp)
  HW_END();
}

// The CD-ROM line's test: 0 when the line is not enabled and pending; else
// the flags acknowledged (each acknowledge followed by four stores of 0 to
// guest address 0) and the handler of the cause entered through the image's
// table in the dispatch frame; a cause of 0, 6 or 7 returns 1.
HW_BIOS_KERNEL(00000A8C, kCdDataReady, HW_NO_FLAGS,
               hw_label(0xAA4u), hw_label(0xAB8u), hw_label(0xADCu), hw_label(0xAF8u), hw_label(0xB0Cu),
               hw_label(0xB38u), hw_label(0xB58u))
HW_BODY(VedoDAZU_func_00000A8C) {
  HW_BEGIN(VedoDAZU_func_00000A8C);
  r[v0] = hw_lw(ctx, kIMask, v0);
  r[v0] &= kCdLine;
  hw_cycles(ctx, 4);  // lui / nop / andi / beq, move v0 (delay slot)
  if (r[v0] == 0) HW_EXIT_TO(kReturnZero);
  HW_LABEL_AT(0xAA4u);
  r[v0] = hw_lw(ctx, kIStat, v0);
  r[v0] &= kCdLine;
  hw_cycles(ctx, 3);  // nop / andi / beq, move v0 (delay slot)
  if (r[v0] == 0) HW_EXIT_TO(kReturnZero);
  HW_LABEL_AT(0xAB8u);
  r[a0] = kIoBase;
  r[v1] = 1;
  hw_cycles(ctx, 2);  // lui a0 / addiu v1
  select_bank(ctx, 1);
  r[v0] = hw_lbu(ctx, kCdRequest, v0);
  hw_sb(ctx, kCdIrqFlags, r[v0]);
  r[v0] &= 7u;
  hw_cycles(ctx, 4);  // lui / sb / andi / beq, nop (delay slot)
  if (r[v0] == 0) HW_GOTO_AT(0xAF8u);
  HW_LABEL_AT(0xADCu);
  r[v0] = 7;
  hw_cycles(ctx, 1);  // addiu v0
  acknowledge_flags(ctx, r[v0]);
  HW_LABEL_AT(0xAF8u);
  r[v0] = hw_lbu(ctx, kCdIrqFlags, v0);
  r[v0] &= 0x18u;
  hw_cycles(ctx, 3);  // nop / andi / beq, nop (delay slot)
  if (r[v0] == 0) HW_GOTO_AT(0xB38u);
  HW_LABEL_AT(0xB0Cu);
  acknowledge_flags(ctx, r[v0]);
  hw_cycles(ctx, 5);  // est: the bases the stores use
  HW_LABEL_AT(0xB38u);
  r[v0] = hw_lbu(ctx, kCdIrqFlags, v0);
  r[v0] = ((r[v0] & 7u) - 1u) & 0xFFu;
  r[v1] = r[v0] < 5u ? 1u : 0u;
  hw_cycles(ctx, 7);  // nop / andi / addiu / andi / sltiu / beq / nop
  if (r[v1] == 0) HW_EXIT_TO(kReturnOne);
  HW_LABEL_AT(0xB58u);  // into the cause's handler, in the dispatch frame
  hw_frame_open(ctx, kDispatchFrame);
  r[v0] = hw_lw(ctx, kCdCauseTable + 4u * r[v0], v0);
  hw_cycles(ctx, 5);  // sll / lui / addu / jr / nop
  HW_EXIT_TO(r[v0]);
  HW_END();
}

// ---- cause 1: data ready -----------------------------------------------------------

// The status byte stays in v1 for the play report. A saved read with
// transfer takes the sector; a read without transfer (saved or current)
// delivers 0x40; a play-type operation stores its report and delivers 0x40;
// a read with transfer takes the sector; anything else delivers 0x200.
HW_BIOS_KERNEL(00000B7C, kCdHandlerExit, HW_PIECE,
               hw_label(0xB98u), hw_label(0xBA0u), hw_label(0xBA8u), hw_label(0xBB0u), hw_label(0xBB4u),
               hw_label(0xBC4u), hw_label(0xBCCu), hw_label(0xBD4u), hw_label(0xBE0u), hw_label(0xBE4u),
               hw_label(0xBECu), hw_label(0xBF8u),
               hw_call(kCdTransferStart).returns_to(kCdHandlerExit).with_args(0).returns_elsewhere())
HW_BODY(VedoDAZU_func_00000B7C) {
  HW_BEGIN(VedoDAZU_func_00000B7C);
  r[a0] = kIoBase;
  r[v1] = hw_lbu(ctx, kCdCommand, v1);
  r[v0] = hw_lw(ctx, kCdNextState, v0);
  r[a1] = 0xFBu;
  hw_cycles(ctx, 5);  // lui a0 / lui / addiu a1 / beq / nop
  if (r[v0] == r[a1]) HW_GOTO_AT(kTransferCall);
  HW_LABEL_AT(0xB98u);  // a saved read without transfer
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0xE6u) HW_EXIT_TO(kCdDeliver);
  HW_LABEL_AT(0xBA0u);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0xEBu) HW_EXIT_TO(kCdDeliver);
  HW_LABEL_AT(0xBA8u);  // by the current operation
  r[v0] = hw_lw(ctx, kCdState, v0);
  hw_cycles(ctx, 1);  // lui
  HW_LABEL_AT(0xBB0u);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0xEBu) HW_EXIT_TO(kCdDeliver);
  HW_LABEL_AT(0xBB4u);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0xE6u) HW_EXIT_TO(kCdDeliver);
  HW_LABEL_AT(0xBC4u);  // codes 3 to 5: the play report, its first byte at 0xC64
  r[a1] = r[v0] - 3u;
  hw_cycles(ctx, 1);  // addiu a1
  HW_LABEL_AT(0xBCCu);
  r[a1] = r[a1] < 3u ? 1u : 0u;
  hw_cycles(ctx, 2);  // sltiu / beq
  if (r[a1] != 0) {
    r[at] = 0;
    hw_cycles(ctx, 1);  // lui at (delay slot)
    HW_EXIT_TO(0xC64u);
  }
  HW_LABEL_AT(0xBD4u);
  r[a1] = 0xF6u;
  hw_cycles(ctx, 2);  // nop / addiu a1
  HW_LABEL_AT(0xBE0u);
  hw_cycles(ctx, 1);  // nop
  HW_LABEL_AT(0xBE4u);  // a read with transfer
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == r[a1]) HW_GOTO_AT(kTransferCall);
  HW_LABEL_AT(0xBECu);
  hw_cycles(ctx, 3);  // addiu a1 / beq / nop
  if (r[v0] != 0xFBu) HW_EXIT_TO(kCdDeliverUnexpected);
  HW_LABEL_AT(kTransferCall);  // one sector; the transfer start returns to the epilogue
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL_OUT(12, kCdTransferStart);
  HW_END();
}

// ---- the epilogue and the delivery ---------------------------------------------------

HW_BIOS_KERNEL(00000C00, kCdHandlerExitS1, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00000C00) {
  HW_BEGIN(VedoDAZU_func_00000C00);
  r[ra] = hw_lw(ctx, r[sp] + 28u, ra);
  HW_FALL_INTO(kCdHandlerExitS1);
  HW_END();
}

HW_BIOS_KERNEL(00000C04, kCdHandlerExitS0, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00000C04) {
  HW_BEGIN(VedoDAZU_func_00000C04);
  r[s1] = hw_lw(ctx, r[sp] + 24u, s1);
  HW_FALL_INTO(kCdHandlerExitS0);
  HW_END();
}

// s0, v0 = 1, the return with the frame's release in its delay slot (0xC14).
HW_BIOS_KERNEL(00000C08, kCdHandlerExitFrame, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00000C08) {
  HW_BEGIN(VedoDAZU_func_00000C08);
  r[s0] = hw_lw(ctx, r[sp] + 20u, s0);
  r[v0] = 1;
  r[sp] += 32u;
  hw_cycles(ctx, 3);  // addiu v0 / jr / addiu sp (delay slot)
  HW_RETURN();
  HW_END();
}

HW_BIOS_KERNEL(00000C14, kCdDeliverUnexpected, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00000C14) {
  HW_BEGIN(VedoDAZU_func_00000C14);
  r[sp] += 32u;
  hw_cycles(ctx, 1);  // addiu sp
  HW_FALL_INTO(kCdDeliverUnexpected);
  HW_END();
}

// Spec 0x200 (an interrupt the operation does not expect).
HW_BIOS_KERNEL(00000C18, kCdDeliverUnexpectedJump, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00000C18) {
  HW_BEGIN(VedoDAZU_func_00000C18);
  r[a1] = 0x200u;
  hw_cycles(ctx, 1);  // addiu a1
  HW_FALL_INTO(kCdDeliverUnexpectedJump);
  HW_END();
}

HW_BIOS_KERNEL(00000C1C, kCdDeliver, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00000C1C) {
  HW_BEGIN(VedoDAZU_func_00000C1C);
  r[t1] = kB0Deliver;
  hw_cycles(ctx, 2);  // b / addiu t1 (delay slot)
  HW_EXIT_TO(kDeliverSpecSet);
  HW_END();
}

// The delivery: from 0xC24 spec 0x40 with t1 = 7, from 0xC28 spec 0x40 with
// the caller's t1, from 0xC2C the caller's spec and t1. The call's delay slot
// is the next piece's word (the class's low bits); it returns to 0xC3C.
HW_BIOS_KERNEL(00000C24, kCdDeliverClass, HW_PIECE, hw_entry(0xC28u), hw_entry(kDeliverSpecSet),
               hw_call_reg().returns_to(kCdDeliverReturn).with_args(2).returns_elsewhere())
HW_BODY(VedoDAZU_func_00000C24) {
  HW_BEGIN(VedoDAZU_func_00000C24);
  r[t1] = kB0Deliver;
  hw_cycles(ctx, 1);  // addiu t1
  HW_ENTRY_AT(0xC28u);
  r[a1] = 0x40u;
  hw_cycles(ctx, 1);  // addiu a1
  HW_ENTRY_AT(kDeliverSpecSet);
  r[a0] = 0xF0000000u;
  r[v0] = kB0CallVector;
  r[a0] |= 3u;
  hw_cycles(ctx, 4);  // lui a0 / addiu v0 / jalr / ori a0 (delay slot)
  HW_CALL_OUT(2, r[v0]);
  HW_END();
}

HW_BIOS_KERNEL(00000C38, kCdDeliverReturn, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00000C38) {
  HW_BEGIN(VedoDAZU_func_00000C38);
  r[a0] |= 3u;
  hw_cycles(ctx, 1);  // ori a0
  HW_FALL_INTO(kCdDeliverReturn);
  HW_END();
}

// The delivery's return: on to the epilogue; the branch's delay slot is the
// next piece's load of the operation word.
HW_BIOS_KERNEL(00000C3C, kCdTestReadOp, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00000C3C) {
  HW_BEGIN(VedoDAZU_func_00000C3C);
  r[v0] = hw_lw(ctx, kCdState, v0);
  hw_cycles(ctx, 1);  // b
  HW_EXIT_TO(kCdHandlerExit);
  HW_END();
}

// The operation word against 0xF6, then (next piece) 0xFB: a read with
// transfer takes the sector, anything else delivers 0x200.
HW_BIOS_KERNEL(00000C40, kCdTestReadOpAgain, HW_LEAF | HW_PIECE, hw_entry(0xC44u))
HW_BODY(VedoDAZU_func_00000C40) {
  HW_BEGIN(VedoDAZU_func_00000C40);
  r[v0] = hw_lw(ctx, kCdState, v0);
  HW_ENTRY_AT(0xC44u);
  r[v1] = 0xF6u;
  hw_cycles(ctx, 3);  // addiu v1 / beq / nop (the delay slot, the next piece's word)
  HW_EXIT_TO(r[v0] == r[v1] ? kTransferCall : 0xC50u);
  HW_END();
}

HW_BIOS_KERNEL(00000C4C, kCdNoTransfer, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE, hw_entry(0xC50u, kCdTestReadOp))
HW_BODY(VedoDAZU_func_00000C4C) {
  HW_BEGIN(VedoDAZU_func_00000C4C);
  hw_cycles(ctx, 1);  // nop
  HW_ENTRY_AT(0xC50u);
  r[v1] = 0xFBu;
  r[t1] = kB0Deliver;
  hw_cycles(ctx, 3);  // addiu v1 / beq / addiu t1 (delay slot)
  if (r[v0] == r[v1]) HW_EXIT_TO(kTransferCall);
  HW_FALL_INTO(kCdNoTransfer);
  HW_END();
}

// On to spec 0x200; the branch's delay slot is the next piece's first word.
HW_BIOS_KERNEL(00000C5C, kCdPlayReportStore, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00000C5C) {
  HW_BEGIN(VedoDAZU_func_00000C5C);
  r[at] = 0;
  hw_cycles(ctx, 2);  // b / lui at (delay slot)
  HW_EXIT_TO(kCdDeliverUnexpected);
  HW_END();
}

// The play report: the status byte (v1), then seven response bytes, then 0x40.
HW_BIOS_KERNEL(00000C60, kCdPlayReportBytes, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE,
               hw_entry(0xC64u, kCdDataReady))
HW_BODY(VedoDAZU_func_00000C60) {
  HW_BEGIN(VedoDAZU_func_00000C60);
  r[at] = 0;
  hw_cycles(ctx, 1);  // lui at
  HW_ENTRY_AT(0xC64u);
  hw_sb(ctx, kCdPlayReport, r[v1]);
  r[a0] = kIoBase;
  hw_cycles(ctx, 3);  // sb / lui a0 / nop
  HW_FALL_INTO(kCdPlayReportBytes);
  HW_END();
}

HW_BIOS_KERNEL(00000C70, kCdComplete, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00000C70) {
  HW_BEGIN(VedoDAZU_func_00000C70);
  for (uint32_t i = 1; i < 8; i++) {
    r[v0] = hw_lbu(ctx, kCdCommand, v0);
    hw_sb(ctx, kCdPlayReport + i, r[v0]);
  }
  hw_cycles(ctx, 13);  // est: seven sb, the bases, b / nop
  HW_EXIT_TO(kCdDeliver);
  HW_END();
}

// ---- cause 2: complete ---------------------------------------------------------------

// One response byte read and dropped.
HW_BIOS_KERNEL(00000CC0, kCdCompleteOps, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00000CC0) {
  HW_BEGIN(VedoDAZU_func_00000CC0);
  r[a0] = kIoBase;
  r[v0] = hw_lbu(ctx, kCdCommand, v0);
  hw_cycles(ctx, 2);  // lui a0 / nop
  HW_FALL_INTO(kCdCompleteOps);
  HW_END();
}

// By the operation word: 0x1A traps, above it the resets and idle, 0x12 the
// track step, 8 and 9 finish (v0 left 1 for the next piece), the rest on.
HW_BIOS_KERNEL(00000CCC, kCdCompleteTest, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE,
               hw_label(0xCDCu), hw_label(0xCE4u), hw_label(0xCECu), hw_label(0xCF8u), hw_entry(0xCFCu))
HW_BODY(VedoDAZU_func_00000CCC) {
  HW_BEGIN(VedoDAZU_func_00000CCC);
  r[v0] = hw_lw(ctx, kCdState, v0);
  r[v1] = 0x1Au;
  hw_cycles(ctx, 4);  // lui / addiu v1 / beq / nop
  if (r[v0] == r[v1]) HW_EXIT_TO(0xDC8u);
  HW_LABEL_AT(0xCDCu);
  r[at] = r[v0] < 0x1Bu ? 1u : 0u;
  hw_cycles(ctx, 2);  // sltiu / beq
  if (r[at] == 0) HW_EXIT_TO(0xD24u);
  HW_LABEL_AT(0xCE4u);
  r[v1] = 0x12u;
  hw_cycles(ctx, 2);  // beq / addiu v1 (delay slot)
  if (r[v0] == r[v1]) HW_EXIT_TO(0xD50u);
  HW_LABEL_AT(0xCECu);
  r[a0] = r[v0] < 19u ? 1u : 0u;
  hw_cycles(ctx, 3);  // sltiu a0 / beq / nop
  if (r[a0] == 0) HW_EXIT_TO(0xD1Cu);
  HW_LABEL_AT(0xCF8u);
  r[v0] -= 8u;
  hw_cycles(ctx, 1);  // addiu v0
  HW_ENTRY_AT(0xCFCu);
  r[v0] = r[v0] < 2u ? 1u : 0u;
  hw_cycles(ctx, 1);  // sltiu v0
  HW_FALL_INTO(kCdCompleteTest);
  HW_END();
}

HW_BIOS_KERNEL(00000D00, kCdCompleteSteps, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00000D00) {
  HW_BEGIN(VedoDAZU_func_00000D00);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_EXIT_TO(0xD1Cu);
  HW_FALL_INTO(kCdCompleteSteps);
  HW_END();
}

// The steps that follow a completion. From the entry: finish (idle, spec
// 0x20). Labels below: the codes above 0x1A (the driver's reset, idle, the
// start-up reset, any other), the track step after command 0x12, the codes
// below 0x1A that drop a saved play or read without transfer, the trap of 0x1A.
HW_BIOS_KERNEL(00000D08, kCdAcknowledge, HW_LEAF | HW_PIECE,
               hw_label(0xD0Cu), hw_label(0xD10u), hw_label(0xD1Cu), hw_label(0xD24u), hw_label(0xD30u),
               hw_label(0xD38u), hw_label(0xD40u), hw_label(0xD48u), hw_label(0xD50u), hw_label(0xD64u),
               hw_label(kCommandWrite), hw_label(0xD80u), hw_label(0xD90u), hw_label(0xD98u), hw_label(0xDA8u),
               hw_label(0xDB4u), hw_label(0xDC0u), hw_label(0xDC8u), hw_label(0xDD4u), hw_label(0xDE0u))
HW_BODY(VedoDAZU_func_00000D08) {
  HW_BEGIN(VedoDAZU_func_00000D08);
  r[v0] = kIdle;
  hw_cycles(ctx, 1);  // ori v0
  HW_LABEL_AT(0xD0Cu);  // finish: v0 into the operation word, spec 0x20
  hw_sw(ctx, kCdState, r[v0]);
  hw_cycles(ctx, 1);  // sw
  HW_LABEL_AT(0xD10u);
  delivery(ctx, 0x20u);
  HW_EXIT_TO(kDeliverSpecSet);

  HW_LABEL_AT(0xD1Cu);  // below 0x1A and none of 8, 9, 0x12
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xDD4u);

  HW_LABEL_AT(0xD24u);  // above 0x1A
  r[v1] = kDriverResetCode;
  hw_cycles(ctx, 3);  // ori v1 / beq / nop
  if (r[v0] == r[v1]) HW_GOTO_AT(0xD80u);
  HW_LABEL_AT(0xD30u);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == kIdle) HW_GOTO_AT(0xD98u);
  HW_LABEL_AT(0xD38u);
  {
    const bool other = r[v0] != kStartupReset;
    r[v0] = kIdle;
    hw_cycles(ctx, 2);  // bne / ori v0 (delay slot)
    if (other) HW_GOTO_AT(0xD0Cu);
  }
  HW_LABEL_AT(0xD40u);  // the start-up reset completed: idle, result 1, no event
  hw_sw(ctx, kCdState, r[v0]);
  r[v1] = 1;
  hw_cycles(ctx, 2);  // sw / addiu v1
  HW_LABEL_AT(0xD48u);
  hw_sw(ctx, kCdStartupResult, r[v1]);
  hw_cycles(ctx, 2);  // b / sw (delay slot)
  HW_EXIT_TO(kCdHandlerExit);

  HW_LABEL_AT(0xD50u);  // after command 0x12: command 0x14 for track 0, code 0xF14
  r[v0] = hw_lbu(ctx, kCdIndex, v0);
  r[v0] &= kParameterRoom;
  hw_cycles(ctx, 3);  // andi / beq / nop
  if (r[v0] == 0) HW_EXIT_TO(kResetStep);
  HW_LABEL_AT(0xD64u);
  hw_sw(ctx, kCdState, 0xF14u);
  select_bank(ctx, 0);
  hw_sb(ctx, kCdParameter, 0);
  r[v0] = 0x14u;
  hw_cycles(ctx, 4);  // ori / sw / sb / addiu v0
  HW_LABEL_AT(kCommandWrite);  // the command v0, then the epilogue
  hw_sb(ctx, kCdCommand, r[v0]);
  hw_cycles(ctx, 3);  // sb / b / nop
  HW_EXIT_TO(kCdHandlerExit);

  HW_LABEL_AT(0xD80u);  // the driver's own reset completed: spec 0x8000
  hw_sw(ctx, kCdResetFlag, 0);
  hw_sw(ctx, kCdState, kIdle);
  hw_cycles(ctx, 4);  // sw / ori / sw / addiu t1
  HW_LABEL_AT(0xD90u);
  delivery(ctx, 0x8000u);
  HW_EXIT_TO(kDeliverSpecSet);
  HW_LABEL_AT(0xD98u);  // idle: unexpected
  delivery(ctx, 0x200u);
  hw_cycles(ctx, 1);  // nop
  HW_EXIT_TO(kDeliverSpecSet);

  HW_LABEL_AT(0xDA8u);  // a saved play or read without transfer is dropped
  r[v1] = hw_lw(ctx, kCdNextState, v1);
  r[v0] = r[v1] - 3u;
  hw_cycles(ctx, 3);  // addiu / sltiu / bne
  if (r[v0] < 3u) HW_GOTO_AT(0xDC0u);
  HW_LABEL_AT(0xDB4u);
  {
    const bool read = r[v1] == 0xE6u || r[v1] == 0xEBu;
    r[v0] = kIdle;
    hw_cycles(ctx, 3);  // beq / beq / ori v0 (delay slot)
    if (!read) HW_GOTO_AT(0xD0Cu);
  }
  HW_LABEL_AT(0xDC0u);
  hw_sw(ctx, kCdNextState, kIdle);
  r[v0] = kIdle;
  hw_cycles(ctx, 2);  // b / sw (delay slot)
  HW_GOTO_AT(0xD0Cu);

  HW_LABEL_AT(0xDC8u);  // 0x1A: a response byte, then the trap
  r[v0] = hw_lbu(ctx, kCdCommand, v0);
  hw_sb(ctx, 0, 0);
  hw_cycles(ctx, 1);  // sb
  trap(ctx, 0xDD0u, 0);

  HW_LABEL_AT(0xDD4u);  // 0x15 and 0x16 finish as they are
  r[v0] = hw_lw(ctx, kCdState, v0);
  r[v0] -= 0x15u;
  r[v0] = r[v0] < 2u ? 1u : 0u;
  hw_cycles(ctx, 3);  // addiu / sltiu / bne
  if (r[v0] != 0) {
    r[v0] = kIdle;
    hw_cycles(ctx, 1);  // ori v0 (delay slot)
    HW_GOTO_AT(0xD0Cu);
  }
  HW_LABEL_AT(0xDE0u);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xDA8u);
  HW_END();
}

// ---- cause 3: acknowledge ------------------------------------------------------------

// Codes 0x10 and 0x11 trap; then the status byte (a1, with v1 = 0 and a0 =
// the controller's base) for the handlers: 0 returns, 1-0x19 through the
// command table, 0x50 resumes the saved operation, 0xE2 and 0xF2 send their
// second command, the reads are acknowledged or get their read command,
// 0xF14 traps, idle delivers 0x200, anything else returns 1.
HW_BIOS_KERNEL(00000DF0, kCdAckOpRead, HW_LEAF | HW_PIECE,
               hw_label(0xE04u), hw_label(0xE0Cu), hw_label(0xE1Cu), hw_label(0xE24u), hw_label(0xE34u),
               hw_label(0xE50u), hw_label(0xE60u), hw_label(0xE90u), hw_label(0xEACu), hw_label(0xEBCu),
               hw_label(0xEC4u), hw_label(0xECCu), hw_label(0xED8u), hw_label(0xEE0u), hw_label(0xEECu),
               hw_label(0xEF4u), hw_label(0xEF8u))
HW_BODY(VedoDAZU_func_00000DF0) {
  HW_BEGIN(VedoDAZU_func_00000DF0);
  r[a0] = kIoBase;
  r[v0] = hw_lw(ctx, kCdState, v0);
  r[v1] = 0x10u;
  hw_cycles(ctx, 4);  // lui a0 / lui / beq / addiu v1 (delay slot)
  if (r[v0] == r[v1]) HW_GOTO_AT(0xE50u);
  HW_LABEL_AT(0xE04u);
  hw_cycles(ctx, 2);  // beq / addiu (delay slot)
  if (r[v0] == 0x11u) HW_GOTO_AT(0xE60u);
  HW_LABEL_AT(0xE0Cu);  // the status byte
  r[a1] = hw_lbu(ctx, kCdCommand, a1);
  r[v1] = 0;
  hw_cycles(ctx, 3);  // move v1 / beq / nop
  if (r[v0] == 0) HW_EXIT_TO(kCdHandlerExit);
  HW_LABEL_AT(0xE1Cu);
  r[t0] = r[v0] - 1u;
  hw_cycles(ctx, 3);  // addiu / sltiu / beq
  if (r[t0] >= 0x19u) HW_GOTO_AT(0xE34u);
  HW_LABEL_AT(0xE24u);  // through the command table
  r[t0] = hw_lw(ctx, kCdCommandTable + 4u * r[t0], t0);
  hw_cycles(ctx, 5);  // sll / lui / addu / jr / nop
  HW_EXIT_TO(r[t0]);
  HW_LABEL_AT(0xE34u);  // 0x1A up to 0xE5
  hw_cycles(ctx, 3);  // sltiu / beq / nop
  if (r[v0] >= 0xE6u) HW_GOTO_AT(0xEBCu);
  hw_cycles(ctx, 4);  // addiu / beq / nop / b
  if (r[v0] == 0x50u) HW_EXIT_TO(kResumeStep);
  HW_GOTO_AT(0xE90u);

  HW_LABEL_AT(0xE50u);  // 0x10: a response byte, then the trap
  r[v0] = hw_lbu(ctx, kCdCommand, v0);
  hw_sb(ctx, 0, 0);
  hw_cycles(ctx, 1);  // sb
  trap(ctx, 0xE5Cu, 0);
  HW_LABEL_AT(0xE60u);  // 0x11: the saved code back, five response bytes, the trap
  r[v0] = hw_lw(ctx, kCdNextState, v0);
  hw_sw(ctx, kCdState, r[v0]);
  for (int i = 0; i < 5; i++) r[v1] = hw_lbu(ctx, kCdCommand, v1);
  hw_sb(ctx, 0, 0);
  hw_cycles(ctx, 3);  // lui / sw / sb
  trap(ctx, 0xE8Cu, 0);

  HW_LABEL_AT(0xE90u);
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[v0] != 0xE2u) HW_EXIT_TO(kCdHandlerExit);
  HW_LABEL_AT(0xEACu);  // 0xE2: code 0x16, bank 0, its command written from the code
  hw_sw(ctx, kCdState, 0x16u);
  select_bank(ctx, 0);
  hw_cycles(ctx, 3);  // addiu / sw / b
  HW_EXIT_TO(kCdAckOpRead);

  HW_LABEL_AT(0xEBCu);  // 0xE6 and above: the bit of the code in two masks
  r[t0] = r[v0] - 0xE6u;
  hw_cycles(ctx, 3);  // addiu / sltiu / beq
  if (r[t0] >= 25u) HW_GOTO_AT(0xEECu);
  HW_LABEL_AT(0xEC4u);
  r[t1] = 1u << r[t0];
  hw_cycles(ctx, 4);  // addiu / sllv / lui, ori (the mask) / and / bne
  if (r[t1] & 0x00210021u) HW_EXIT_TO(kReadAckStep);
  HW_LABEL_AT(0xECCu);
  hw_cycles(ctx, 3);  // lui, ori (the mask) / and / bne
  if (r[t1] & 0x01000100u) HW_EXIT_TO(kReadCommandStep);
  HW_LABEL_AT(0xED8u);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[v0] != 0xF2u) HW_EXIT_TO(kCdHandlerExit);
  HW_LABEL_AT(0xEE0u);  // 0xF2: code 0x15, bank 0, its command
  hw_sw(ctx, kCdState, 0x15u);
  select_bank(ctx, 0);
  hw_cycles(ctx, 3);  // addiu / sw / b
  HW_EXIT_TO(kCdAckOpRead);

  HW_LABEL_AT(0xEECu);  // 0xFF and above
  hw_cycles(ctx, 3);  // ori / beq / nop
  if (r[v0] == 0xF14u) HW_EXIT_TO(kTrap0xF14);
  HW_LABEL_AT(0xEF4u);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[v0] != kIdle) HW_EXIT_TO(kCdHandlerExit);
  HW_LABEL_AT(0xEF8u);  // idle: unexpected
  delivery(ctx, 0x200u);
  HW_EXIT_TO(kDeliverSpecSet);
  HW_END();
}

// The operation word read back and written as the command (the second
// commands of 0xE2 and 0xF2); entered at 0xF0C, v1 = 0xF14 and the comparison.
HW_BIOS_KERNEL(00000F00, kCdAckOpCompare, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE, hw_entry(0xF0Cu))
HW_BODY(VedoDAZU_func_00000F00) {
  HW_BEGIN(VedoDAZU_func_00000F00);
  r[v0] = hw_lw(ctx, kCdState, v0);
  r[v1] = 0xF14u;
  hw_cycles(ctx, 3);  // nop / b / ori v1 (delay slot)
  HW_EXIT_TO(kCommandWrite);
  HW_ENTRY_AT(0xF0Cu);
  r[v1] = 0xF14u;
  hw_cycles(ctx, 1);  // ori v1
  HW_FALL_INTO(kCdAckOpCompare);
  HW_END();
}

// v0 against v1: equal goes on at 0xBE4 (t1 = 7), else the epilogue.
HW_BIOS_KERNEL(00000F10, kCdAckTrap, HW_LEAF | HW_PIECE, hw_label(0xF18u), hw_label(0xF20u))
HW_BODY(VedoDAZU_func_00000F10) {
  HW_BEGIN(VedoDAZU_func_00000F10);
  hw_cycles(ctx, 2);  // est: two no-ops
  HW_LABEL_AT(0xF18u);
  r[t1] = kB0Deliver;
  hw_cycles(ctx, 2);  // beq / addiu t1 (delay slot)
  if (r[v0] == r[v1]) HW_EXIT_TO(0xBE4u);
  HW_LABEL_AT(0xF20u);
  hw_cycles(ctx, 2);  // b / nop
  HW_EXIT_TO(kCdHandlerExit);
  HW_END();
}

// ---- the command table's handlers (status byte in a1) ------------------------------------

HW_BIOS_KERNEL(00000F28, kCdAckReadAcknowledged, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00000F28) {
  HW_BEGIN(VedoDAZU_func_00000F28);
  r[v0] = hw_lbu(ctx, 1, v0);
  trap(ctx, 0xF2Cu, 0);
  HW_END();
}

// The read acknowledged; spec 0x20 with the operation word unchanged.
HW_BIOS_KERNEL(00000F30, kCdAckStoreStatus, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00000F30) {
  HW_BEGIN(VedoDAZU_func_00000F30);
  r[v0] = 1;
  hw_sw(ctx, kCdReadAcknowledged, r[v0]);
  hw_cycles(ctx, 2);  // addiu v0 / sw
  delivery(ctx, 0x20u);
  HW_EXIT_TO(kDeliverSpecSet);
  HW_END();
}

// A status request answered: the status byte to its destination, finish.
HW_BIOS_KERNEL(00000F40, kCdAckResumeSaved, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00000F40) {
  HW_BEGIN(VedoDAZU_func_00000F40);
  r[v0] = hw_lw(ctx, kCdStatusDestination, v0);
  hw_sb(ctx, r[v0], r[a1]);
  hw_cycles(ctx, 3);  // nop / b / sb (delay slot)
  HW_EXIT_TO(kCdCompleteSteps);
  HW_END();
}

HW_BIOS_KERNEL(00000F50, kCdTrackStart, HW_PIECE, hw_call(kCdResumeSaved).returns_to(0xF58u).with_args(0))
HW_BODY(VedoDAZU_func_00000F50) {
  HW_BEGIN(VedoDAZU_func_00000F50);
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(0, kCdResumeSaved);
  hw_cycles(ctx, 2);  // b / nop
  HW_EXIT_TO(kCdHandlerExit);
  HW_END();
}

// A response byte, the store to guest address 0, BREAK.
HW_BIOS_KERNEL(00000FF8, kCdAckResponseTrapStore, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00000FF8) {
  HW_BEGIN(VedoDAZU_func_00000FF8);
  r[v0] = hw_lbu(ctx, kCdCommand, v0);
  hw_cycles(ctx, 1);  // nop
  HW_FALL_INTO(kCdAckResponseTrapStore);
  HW_END();
}

HW_BIOS_KERNEL(00001000, kCdAckResponseTrapBreak, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001000) {
  HW_BEGIN(VedoDAZU_func_00001000);
  hw_sb(ctx, 0, 0);
  hw_cycles(ctx, 1);  // sb
  HW_FALL_INTO(kCdAckResponseTrapBreak);
  HW_END();
}

HW_BIOS_KERNEL(00001004, kCdTrackCount, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00001004) {
  HW_BEGIN(VedoDAZU_func_00001004);
  trap(ctx, 0x1004u, 0);
  HW_END();
}

// ---- causes 4 and 5 ---------------------------------------------------------------

// Data end. A read with transfer (saved or current) delivers 0x80 while
// transfers are outstanding; a current one becomes idle, a saved one is
// dropped. A read without transfer becomes idle with 0x200. A play-type
// operation delivers 0x80 and becomes idle; anything else delivers 0x200.
HW_BIOS_KERNEL(00001128, kCdError, HW_PIECE,
               hw_label(0x113Cu), hw_label(0x1148u), hw_label(0x1158u), hw_label(0x1160u), hw_label(0x1174u),
               hw_call_reg().returns_to(0x1188u).with_args(2), hw_label(0x1198u), hw_label(0x11A0u),
               hw_label(0x11A8u), hw_label(0x11B8u), hw_label(0x11C0u), hw_label(0x11C8u), hw_label(0x11D8u),
               hw_call_reg().returns_to(0x11ECu).with_args(2), hw_label(0x11F8u), hw_label(0x1200u),
               hw_label(0x1208u), hw_label(0x1210u))
HW_BODY(VedoDAZU_func_00001128) {
  HW_BEGIN(VedoDAZU_func_00001128);
  r[v0] = hw_lw(ctx, kCdNextState, v0);
  r[v1] = 0xF6u;
  hw_cycles(ctx, 4);  // lui / addiu v1 / beq / nop
  if (r[v0] == r[v1]) HW_GOTO_AT(0x1160u);
  HW_LABEL_AT(0x113Cu);
  r[v1] = 0xFBu;
  hw_cycles(ctx, 3);  // addiu v1 / beq / nop
  if (r[v0] == r[v1]) HW_GOTO_AT(0x1160u);
  HW_LABEL_AT(0x1148u);
  r[v1] = hw_lw(ctx, kCdState, v1);
  hw_cycles(ctx, 3);  // lui / beq / addiu (delay slot)
  if (r[v1] == 0xF6u) HW_GOTO_AT(0x1160u);
  HW_LABEL_AT(0x1158u);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[v1] != 0xFBu) HW_GOTO_AT(0x11C0u);
  HW_LABEL_AT(0x1160u);  // a read with transfer: 0x80 while transfers are outstanding
  r[v0] = hw_lw(ctx, kCdBlocksLeft, v0);
  hw_cycles(ctx, 4);  // lui / nop / blez / nop
  if (static_cast<int32_t>(r[v0]) <= 0) HW_GOTO_AT(0x1198u);
  HW_LABEL_AT(0x1174u);
  r[t1] = kB0Deliver;
  r[a0] = kCdEventClass;
  r[a1] = 0x80u;
  r[v0] = kB0CallVector;
  hw_cycles(ctx, 5);  // addiu t1 / lui, ori a0 / addiu v0 / jalr, addiu a1 (delay slot)
  HW_CALL_REG(5, r[v0]);
  hw_cycles(ctx, 4);  // est: the bases the next block reloads
  HW_LABEL_AT(0x1198u);
  r[v1] = hw_lw(ctx, kCdState, v1);
  hw_cycles(ctx, 1);  // beq (its no-op counted below)
  if (r[v1] == 0xF6u) HW_GOTO_AT(0x11B8u);
  HW_LABEL_AT(0x11A0u);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v1] == 0xFBu) HW_GOTO_AT(0x11B8u);
  HW_LABEL_AT(0x11A8u);  // a saved one: dropped
  hw_sw(ctx, kCdNextState, kIdle);
  r[a2] = r[v1];
  hw_cycles(ctx, 4);  // ori / sw / move a2 / b
  if (r[v1] == 0xE6u || r[v1] == 0xEBu) HW_GOTO_AT(0x11C8u);
  HW_GOTO_AT(0x11F8u);
  HW_LABEL_AT(0x11B8u);  // a current one: idle, the value idle
  r[a2] = kIdle;
  hw_sw(ctx, kCdState, r[a2]);
  hw_cycles(ctx, 2);  // b / sw (delay slot)
  HW_GOTO_AT(0x11F8u);
  HW_LABEL_AT(0x11C0u);  // no read with transfer
  r[a2] = r[v1];
  hw_cycles(ctx, 2);  // beq / move a2 (delay slot)
  if (r[v1] != 0xE6u && r[v1] != 0xEBu) HW_GOTO_AT(0x11F8u);
  HW_LABEL_AT(0x11C8u);  // a read without transfer: idle, 0x200
  hw_sw(ctx, kCdState, kIdle);
  delivery(ctx, 0x200u);
  hw_cycles(ctx, 1);  // sw
  HW_EXIT_TO(kDeliverSpecSet);
  HW_LABEL_AT(0x11D8u);  // a play-type operation: 0x80, then idle
  r[t1] = kB0Deliver;
  r[a0] = kCdEventClass;
  r[a1] = 0x80u;
  r[v0] = kB0CallVector;
  hw_cycles(ctx, 5);  // addiu t1 / lui, ori a0 / addiu v0 / jalr, addiu a1 (delay slot)
  HW_CALL_REG(13, r[v0]);
  hw_sw(ctx, kCdState, kIdle);
  hw_cycles(ctx, 3);  // ori / b / sw (delay slot)
  HW_EXIT_TO(kCdHandlerExit);
  HW_LABEL_AT(0x11F8u);  // a saved read without transfer is dropped too
  r[v0] = hw_lw(ctx, kCdNextState, v0);
  hw_cycles(ctx, 1);  // beq (its no-op counted below)
  if (r[v0] == 0xE6u) HW_GOTO_AT(0x1208u);
  HW_LABEL_AT(0x1200u);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[v0] != 0xEBu) HW_GOTO_AT(0x1210u);
  HW_LABEL_AT(0x1208u);
  hw_sw(ctx, kCdNextState, kIdle);
  hw_cycles(ctx, 2);  // ori / sw
  HW_LABEL_AT(0x1210u);  // by the value: codes 3 to 5 deliver 0x80, the rest 0x200
  r[v0] = r[a2] - 3u;
  hw_cycles(ctx, 2);  // addiu / sltiu
  if (r[v0] < 3u) HW_GOTO_AT(0x11D8u);
  delivery(ctx, 0x200u);
  HW_EXIT_TO(kDeliverSpecSet);
  HW_END();
}

// Error: the two report bytes kept; 0x1A traps; during the start-up reset
// only its result says so; otherwise the drive is reset once (code 0xDDD),
// and an error during that reset ends the recovery with spec 0x8000.
HW_BIOS_KERNEL(0000121C, kCdSeek, HW_LEAF | HW_PIECE,
               hw_label(0x124Cu), hw_label(0x1254u), hw_label(0x1264u), hw_label(0x128Cu), hw_label(0x1294u),
               hw_label(0x12A0u), hw_entry(kReturnOne, kCdIrqTest), hw_entry(kReturnZero, kCdIrqTest))
HW_BODY(VedoDAZU_func_0000121C) {
  HW_BEGIN(VedoDAZU_func_0000121C);
  r[a0] = kIoBase;
  r[v0] = hw_lbu(ctx, kCdCommand, v0);
  hw_sb(ctx, kCdErrorStatus, r[v0]);
  r[v0] = hw_lbu(ctx, kCdCommand, v0);
  hw_sb(ctx, kCdErrorCode, r[v0]);
  r[v1] = hw_lw(ctx, kCdState, v1);
  hw_cycles(ctx, 7);  // lui a0 / lui / sb / sb / addiu / beq / nop
  if (r[v1] == 0x1Au) HW_GOTO_AT(0x128Cu);
  HW_LABEL_AT(0x124Cu);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v1] == kStartupReset) HW_GOTO_AT(0x1294u);
  HW_LABEL_AT(0x1254u);
  r[v0] = hw_lw(ctx, kCdResetFlag, v0);
  hw_cycles(ctx, 3);  // nop / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0x12A0u);
  HW_LABEL_AT(0x1264u);  // reset the drive once
  hw_sw(ctx, kCdResetFlag, 1u);
  hw_sw(ctx, kCdNextState, kIdle);
  select_bank(ctx, 0);
  hw_sb(ctx, kCdCommand, 0x0Au);
  hw_sw(ctx, kCdState, kDriverResetCode);
  hw_cycles(ctx, 9);  // est: the constants and the four stores, b / nop
  HW_EXIT_TO(kCdHandlerExit);
  HW_LABEL_AT(0x128Cu);  // 0x1A: the trap
  hw_sb(ctx, 0, 0);
  hw_cycles(ctx, 1);  // sb
  trap(ctx, 0x1290u, 0);
  HW_LABEL_AT(0x1294u);  // the start-up reset failed
  hw_sw(ctx, kCdStartupResult, 2u);
  hw_cycles(ctx, 3);  // addiu / b / sw (delay slot)
  HW_EXIT_TO(kCdHandlerExit);
  HW_LABEL_AT(0x12A0u);  // an error during the driver's own reset
  hw_sw(ctx, kCdResetFlag, 0);
  hw_sw(ctx, kCdNextState, kIdle);
  hw_sw(ctx, kCdState, kIdle);
  delivery(ctx, 0x8000u);
  hw_cycles(ctx, 2);  // est: the stores' constant
  HW_EXIT_TO(kDeliverSpecSet);
  HW_ENTRY_AT(kReturnOne);  // the test routine's returns, without a frame
  r[v0] = 1;
  hw_cycles(ctx, 1);  // addiu v0
  HW_ENTRY_AT(kReturnZero);
  hw_cycles(ctx, 2);  // jr / nop
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_cdrom_driver_interrupts)
