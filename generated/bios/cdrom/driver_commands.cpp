// The kernel's CD-ROM driver, its normal-level half: the routines that take
// back the driver's events before an operation, the entry points that start
// one (start-up, status request, seek, read, set mode), the driver's own
// reset and the resumption of a saved operation. Every entry point accepts
// work only while the operation word is idle (0xFFFF), the seek also while a
// read without transfer runs once it is acknowledged; completion and failure
// arrive later through the events the interrupt half delivers.
//
// The kernel splits several of these routines where other code enters them
// (the event clearing after its frame, the read after its busy test), so they
// are written as the same pieces. Table calls: t1 = the number, a call
// through a register holding 0xB0; the clearing's last call is a jump.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:, the blocks' lengths
// follow from the resume points' addresses), loads timed by their helpers.
#include "generated/bios/cdrom/cdrom_controller.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_cdrom_driver_commands)

using namespace bios_cdrom;

namespace {
constexpr hw::Frame kClearFrame{32, {{ra, 28}, {s1, 24}, {s0, 20}}};
constexpr hw::Frame kEntryFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kStartupFrame{24, {{ra, 20}}};
constexpr uint32_t kClassHigh = 0xF0000000u;  // s1 while the events are taken back
constexpr uint32_t kStartupPolls = 30000u;

// One take-back call's set-up: t1, the spec, a0 = s1 OR 3 (the call's delay slot).
void undeliver_args(CPUState* ctx, uint32_t spec) {
  uint32_t* r = ctx->gpr;
  r[t1] = kB0Undeliver;
  r[a1] = spec;
  r[a0] = r[s1] | 3u;
  hw_cycles(ctx, 4);  // addiu t1 / addiu a1 / jalr s0 / ori a0 (delay slot)
}

// Clears bits of the interrupt mask or status register (read, mask, write back).
void io_and(CPUState* ctx, uint32_t reg, uint32_t mask) {
  uint32_t* r = ctx->gpr;
  r[v0] = hw_lw(ctx, reg, v0);
  r[v0] &= mask;
  hw_sw(ctx, reg, r[v0]);
  hw_cycles(ctx, 3);  // est: the mask, and, sw
}
void io_or(CPUState* ctx, uint32_t reg, uint32_t bits) {
  uint32_t* r = ctx->gpr;
  r[v0] = hw_lw(ctx, reg, v0);
  r[v0] |= bits;
  hw_sw(ctx, reg, r[v0]);
  hw_cycles(ctx, 2);  // est: ori, sw
}

}  // namespace

// ---- taking back the events ---------------------------------------------------

// Takes back specs 0x20, 0x80, 0x8000, 0x100 and 0x200 (the seek's set): the
// frame and t1 here, the calls in the next piece.
HW_BIOS_KERNEL(000006F8, kCdClearOperationEventsCalls, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_000006F8) {
  HW_BEGIN(VedoDAZU_func_000006F8);
  hw_frame_open(ctx, kClearFrame);
  r[t1] = kB0Undeliver;
  hw_cycles(ctx, 1);  // addiu t1
  HW_FALL_INTO(kCdClearOperationEventsCalls);
  HW_END();
}

HW_BIOS_KERNEL(0000070C, kCdClearAllEvents, HW_NO_RESULT | HW_PIECE,
               hw_call_reg().returns_to(0x720u), hw_call_reg().returns_to(0x730u),
               hw_call_reg().returns_to(0x740u), hw_call_reg().returns_to(0x750u))
HW_BODY(VedoDAZU_func_0000070C) {
  HW_BEGIN(VedoDAZU_func_0000070C);
  r[s1] = kClassHigh;
  r[a0] = r[s1] | 3u;
  r[s0] = kB0CallVector;
  r[a1] = 0x20u;
  hw_cycles(ctx, 5);  // lui s1 / ori a0 / addiu s0 / jalr s0 / addiu a1 (delay slot)
  HW_CALL_REG(0, r[s0]);
  undeliver_args(ctx, 0x80u);
  HW_CALL_REG(1, r[s0]);
  undeliver_args(ctx, 0x8000u);
  HW_CALL_REG(2, r[s0]);
  undeliver_args(ctx, 0x100u);
  HW_CALL_REG(3, r[s0]);
  r[t1] = kB0Undeliver;
  r[a1] = 0x200u;
  r[a0] = r[s1] | 3u;
  hw_cycles(ctx, 3);  // addiu t1 / addiu a1 / ori a0
  hw_frame_close(ctx, kClearFrame);
  hw_cycles(ctx, 2);  // est: the jump to the vector, one no-op
  HW_EXIT_TO(kB0CallVector);  // the last take-back returns to the caller
  HW_END();
}

// Takes back all seven specs: 0x40, 0x10, 0x20, 0x80, 0x8000, 0x100, then
// 0x200 in the two pieces after it.
HW_BIOS_KERNEL(00000774, kCdClearAllEventsTail, HW_FALLS_INTO_NEXT | HW_NO_RESULT,
               hw_call_reg().returns_to(0x79Cu), hw_call_reg().returns_to(0x7ACu),
               hw_call_reg().returns_to(0x7BCu), hw_call_reg().returns_to(0x7CCu),
               hw_call_reg().returns_to(0x7DCu), hw_call_reg().returns_to(0x7ECu))
HW_BODY(VedoDAZU_func_00000774) {
  HW_BEGIN(VedoDAZU_func_00000774);
  hw_frame_open(ctx, kClearFrame);
  r[s1] = kClassHigh;
  r[s0] = kB0CallVector;
  hw_cycles(ctx, 2);  // lui s1 / addiu s0
  undeliver_args(ctx, 0x40u);
  HW_CALL_REG(0, r[s0]);
  undeliver_args(ctx, 0x10u);
  HW_CALL_REG(1, r[s0]);
  undeliver_args(ctx, 0x20u);
  HW_CALL_REG(2, r[s0]);
  undeliver_args(ctx, 0x80u);
  HW_CALL_REG(3, r[s0]);
  undeliver_args(ctx, 0x8000u);
  HW_CALL_REG(4, r[s0]);
  undeliver_args(ctx, 0x100u);
  HW_CALL_REG(5, r[s0]);
  r[t1] = kB0Undeliver;
  r[a0] = r[s1] | 3u;
  r[ra] = hw_lw(ctx, r[sp] + 28u, ra);
  r[s1] = hw_lw(ctx, r[sp] + 24u, s1);
  hw_cycles(ctx, 3);  // addiu t1 / ori a0 / nop
  HW_FALL_INTO(kCdClearAllEventsTail);
  HW_END();
}

HW_BIOS_KERNEL(00000800, kCdClearAllEventsJump, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00000800) {
  HW_BEGIN(VedoDAZU_func_00000800);
  r[s0] = hw_lw(ctx, r[sp] + 20u, s0);
  r[a1] = 0x200u;
  hw_cycles(ctx, 1);  // addiu a1
  HW_FALL_INTO(kCdClearAllEventsJump);
  HW_END();
}

HW_BIOS_KERNEL(00000808, kCdTransferStart, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00000808) {
  HW_BEGIN(VedoDAZU_func_00000808);
  r[sp] += 32u;
  hw_cycles(ctx, 2);  // j / addiu sp (delay slot)
  HW_EXIT_TO(kB0CallVector);
  HW_END();
}

// ---- the driver's own reset and the saved operation -------------------------------

// Command 0x0A without a status test, marked as the driver's own reset; the
// error bytes say "reset" until a real error report replaces them.
HW_BIOS_KERNEL(000008F8, kCdResumeSaved, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_000008F8) {
  HW_BEGIN(VedoDAZU_func_000008F8);
  select_bank(ctx, 0);
  hw_sb(ctx, kCdCommand, 0x0Au);
  hw_sw(ctx, kCdState, kDriverResetCode);
  hw_sw(ctx, kCdNextState, kIdle);
  hw_sb(ctx, kCdErrorStatus, 1u);
  hw_sb(ctx, kCdErrorCode, 0x80u);
  hw_sw(ctx, kCdResetFlag, 1u);
  hw_cycles(ctx, 19);  // est: the base, the constants and the stores, jr / nop
  HW_RETURN();
  HW_END();
}

// The saved operation becomes current again; spec 0x20 is delivered by a
// jump to the B0 vector, which returns to the caller.
HW_BIOS_KERNEL(00000948, kCdDmaTest, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00000948) {
  HW_BEGIN(VedoDAZU_func_00000948);
  r[v0] = hw_lw(ctx, kCdNextState, v0);
  hw_sw(ctx, kCdState, r[v0]);
  hw_sw(ctx, kCdNextState, kIdle);
  r[t1] = kB0Deliver;
  r[a0] = kCdEventClass;
  r[a1] = 0x20u;
  hw_cycles(ctx, 11);  // est: the bases, the stores, the constants, j / addiu a1 (delay slot)
  HW_EXIT_TO(kB0CallVector);
  HW_END();
}

// ---- seek ------------------------------------------------------------------------

// a0 = three BCD bytes (minute, second, frame): command 0x02, then 0x15 on its
// acknowledge; 1 issued, 0 refused. Accepted while idle, or over an
// acknowledged read without transfer, whose code is then saved.
HW_BIOS_KERNEL(000012BC, kCdStatusRequest, HW_NO_FLAGS,
               hw_label(0x12D8u), hw_label(0x12E4u), hw_label(0x12F8u), hw_label(0x12FCu), hw_label(0x130Cu),
               hw_label(0x1314u), hw_label(0x1328u),
               hw_call(kCdClearOperationEvents).returns_to(0x1330u).with_args(0), hw_label(0x1344u),
               hw_label(0x134Cu), hw_label(0x1354u))
HW_BODY(VedoDAZU_func_000012BC) {
  HW_BEGIN(VedoDAZU_func_000012BC);
  hw_frame_open(ctx, kEntryFrame);
  r[v1] = hw_lw(ctx, kCdState, v1);
  r[a1] = 0xE6u;
  hw_cycles(ctx, 4);  // lui / addiu a1 / beq / nop
  if (r[v1] == r[a1]) HW_GOTO_AT(0x12F8u);
  HW_LABEL_AT(0x12D8u);
  r[a1] = 0xEBu;
  hw_cycles(ctx, 3);  // addiu a1 / beq / nop
  if (r[v1] == r[a1]) HW_GOTO_AT(0x12F8u);
  HW_LABEL_AT(0x12E4u);  // anything else must be idle
  r[a1] = kIdle;
  r[v0] = 0;
  hw_cycles(ctx, 5);  // ori a1 / bne / move v0 (delay slot) / b / nop
  if (r[v1] != r[a1]) HW_GOTO_AT(0x130Cu);
  HW_GOTO_AT(0x1314u);
  HW_LABEL_AT(0x12F8u);  // over a read without transfer: once it is acknowledged
  r[v0] = hw_lw(ctx, kCdReadAcknowledged, v0);
  HW_LABEL_AT(0x12FCu);
  hw_cycles(ctx, 4);  // nop / bne / nop / b
  if (r[v0] != 0) HW_GOTO_AT(0x1314u);
  r[v0] = 0;
  HW_LABEL_AT(0x130Cu);  // refused: v0 = 0
  hw_frame_close(ctx, kEntryFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();

  HW_LABEL_AT(0x1314u);  // the controller must take a parameter
  r[s0] = kIoBase;
  r[v0] = hw_lbu(ctx, kCdIndex, v0);
  r[v0] &= kParameterRoom;
  hw_cycles(ctx, 4);  // lui s0 / andi / beq / move v0 (delay slot)
  if (r[v0] == 0) HW_GOTO_AT(0x130Cu);
  HW_LABEL_AT(0x1328u);
  hw_sw(ctx, r[sp] + 24u, r[a0]);  // the position, kept in the caller's argument word
  hw_cycles(ctx, 2);  // jal / sw (delay slot)
  HW_CALL(7, kCdClearOperationEvents);
  r[v1] = hw_lw(ctx, kCdState, v1);
  r[a1] = 0xE6u;
  hw_cycles(ctx, 4);  // lui / addiu a1 / beq / nop
  if (r[v1] == r[a1]) HW_GOTO_AT(0x134Cu);
  HW_LABEL_AT(0x1344u);
  hw_cycles(ctx, 3);  // addiu a1 / bne / nop
  if (r[v1] != 0xEBu) HW_GOTO_AT(0x1354u);
  HW_LABEL_AT(0x134Cu);  // the read's code is kept for later
  hw_sw(ctx, kCdNextState, r[v1]);
  hw_cycles(ctx, 1);  // sw
  HW_LABEL_AT(0x1354u);
  r[a0] = hw_lw(ctx, r[sp] + 24u, a0);
  select_bank(ctx, 0);
  for (uint32_t i = 0; i < 3; i++) {
    r[v0] = hw_lbu(ctx, r[a0] + i, v0);
    hw_sb(ctx, kCdParameter, r[v0]);
  }
  hw_sb(ctx, kCdCommand, 0x02u);
  hw_sw(ctx, kCdState, 0xF2u);
  r[v0] = 1;
  hw_cycles(ctx, 9);  // est: three sb, the command and code constants, sb, sw, v0
  hw_frame_close(ctx, kEntryFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

// ---- status request -----------------------------------------------------------

// a0 = the byte that receives the drive status: command 0x01 whenever the
// driver is idle (the status register is not looked at); 1 issued, 0 refused.
HW_BIOS_KERNEL(00001398, kCdRead, HW_NO_FLAGS,
               hw_label(0x13B8u), hw_call(kCdClearAllEvents).returns_to(0x13C0u).with_args(0), hw_label(0x13E4u))
HW_BODY(VedoDAZU_func_00001398) {
  HW_BEGIN(VedoDAZU_func_00001398);
  hw_frame_open(ctx, kEntryFrame);
  r[v1] = hw_lw(ctx, kCdState, v1);
  r[v0] = 0;
  hw_cycles(ctx, 4);  // lui / ori / bne / move v0 (delay slot)
  if (r[v1] != kIdle) HW_GOTO_AT(0x13E4u);
  HW_LABEL_AT(0x13B8u);
  hw_sw(ctx, r[sp] + 24u, r[a0]);
  hw_cycles(ctx, 2);  // jal / sw (delay slot)
  HW_CALL(1, kCdClearAllEvents);
  r[s0] = kIoBase;
  select_bank(ctx, 0);
  r[v0] = 1;
  hw_sw(ctx, kCdState, r[v0]);
  hw_sb(ctx, kCdCommand, r[v0]);
  r[a0] = hw_lw(ctx, r[sp] + 24u, a0);
  hw_sw(ctx, kCdStatusDestination, r[a0]);
  hw_cycles(ctx, 6);  // lui s0 / addiu v0 / lui / sw / sb / sw
  HW_LABEL_AT(0x13E4u);
  hw_frame_close(ctx, kEntryFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

// ---- read -------------------------------------------------------------------------

// a0 = sectors, a1 = destination, a2 = read mode word; 1 issued, 0 refused.
// The head: the busy test; an idle driver goes on at the count test. The
// shared return at 0x1414 is where the read's later pieces leave with v0 set.
HW_BIOS_KERNEL(000013F4, kCdReadReturn, HW_FALLS_INTO_NEXT,
               hw_label(0x1410u), hw_entry(0x1414u, kCdReadCount))
HW_BODY(VedoDAZU_func_000013F4) {
  HW_BEGIN(VedoDAZU_func_000013F4);
  hw_frame_open(ctx, kEntryFrame);
  r[v1] = hw_lw(ctx, kCdState, v1);
  r[v0] = kIdle;
  hw_cycles(ctx, 4);  // lui / ori / beq / nop
  if (r[v1] == r[v0]) HW_EXIT_TO(kCdReadCount);
  HW_LABEL_AT(0x1410u);  // busy: refused
  r[v0] = 0;
  hw_cycles(ctx, 1);  // move v0
  HW_ENTRY_AT(0x1414u);
  r[ra] = hw_lw(ctx, r[sp] + 20u, ra);
  r[s0] = hw_lw(ctx, r[sp] + 16u, s0);
  HW_FALL_INTO(kCdReadReturn);
  HW_END();
}

HW_BIOS_KERNEL(0000141C, kCdReadCount, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_0000141C) {
  HW_BEGIN(VedoDAZU_func_0000141C);
  r[sp] += 24u;
  hw_cycles(ctx, 2);  // jr / addiu sp (delay slot)
  HW_RETURN();
  HW_END();
}

// A count of 0 or less is refused before anything else; the count and the
// destination go to the caller's argument words.
HW_BIOS_KERNEL(00001424, kCdReadStart, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE, hw_label(0x142Cu))
HW_BODY(VedoDAZU_func_00001424) {
  HW_BEGIN(VedoDAZU_func_00001424);
  hw_cycles(ctx, 2);  // blez / move v0 (delay slot)
  if (static_cast<int32_t>(r[a0]) <= 0) {
    r[v0] = 0;
    HW_EXIT_TO(0x1414u);
  }
  HW_LABEL_AT(0x142Cu);
  hw_sw(ctx, r[sp] + 24u, r[a0]);
  hw_sw(ctx, r[sp] + 28u, r[a1]);
  hw_cycles(ctx, 2);  // sw / sw
  HW_FALL_INTO(kCdReadStart);
  HW_END();
}

// The events taken back, the read's variables written (they stay even when
// the controller then cannot take the parameter), command 0x0E with the mode.
HW_BIOS_KERNEL(00001434, kCdSetMode, HW_PIECE,
               hw_call(kCdClearAllEvents).returns_to(0x143Cu).with_args(0), hw_label(0x1454u), hw_label(0x1460u),
               hw_label(0x1464u), hw_label(0x14ACu))
HW_BODY(VedoDAZU_func_00001434) {
  HW_BEGIN(VedoDAZU_func_00001434);
  hw_sw(ctx, r[sp] + 32u, r[a2]);
  hw_cycles(ctx, 2);  // jal / sw (delay slot)
  HW_CALL(0, kCdClearAllEvents);
  r[a2] = hw_lw(ctx, r[sp] + 32u, a2);
  hw_sw(ctx, kCdReadAcknowledged, 0);
  r[v1] = 0x246u;  // 2328 bytes
  r[v0] = r[a2] & 0x10u;
  hw_cycles(ctx, 5);  // lui / sw / andi / bne / addiu v1 (delay slot)
  if (r[v0] != 0) HW_GOTO_AT(0x1464u);
  HW_LABEL_AT(0x1454u);
  r[v1] = 0x249u;  // 2340 bytes
  r[v0] = r[a2] & 0x20u;
  hw_cycles(ctx, 3);  // andi / bne / addiu v1 (delay slot)
  if (r[v0] != 0) HW_GOTO_AT(0x1464u);
  HW_LABEL_AT(0x1460u);
  r[v1] = 0x200u;  // 2048 bytes
  hw_cycles(ctx, 1);  // addiu v1
  HW_LABEL_AT(0x1464u);
  hw_sw(ctx, kCdBlockWords, r[v1]);
  r[a0] = hw_lw(ctx, r[sp] + 24u, a0);
  hw_sw(ctx, kCdSectorsLeft, r[a0]);
  hw_sw(ctx, kCdBlocksLeft, r[a0]);
  r[a1] = hw_lw(ctx, r[sp] + 28u, a1);
  hw_sw(ctx, kCdDmaAddress, r[a1]);
  hw_sw(ctx, kCdMode, r[a2]);
  r[s0] = kIoBase;
  r[v0] = hw_lbu(ctx, kCdIndex, v0);
  r[v0] &= kParameterRoom;
  hw_cycles(ctx, 12);  // est: the bases, six sw, lui s0, andi, beq, move v0 (delay slot)
  if (r[v0] == 0) HW_EXIT_TO(0x1414u);
  HW_LABEL_AT(0x14ACu);
  hw_sw(ctx, kCdState, 0xFEu);
  select_bank(ctx, 0);
  hw_sb(ctx, kCdParameter, r[a2]);
  hw_sb(ctx, kCdCommand, 0x0Eu);
  r[v0] = 1;
  hw_cycles(ctx, 6);  // addiu / sw / sb / addiu / sb / b, addiu v0 (delay slot)
  HW_EXIT_TO(0x1414u);
  HW_END();
}

// ---- set mode -------------------------------------------------------------------

// a0 = read mode word: command 0x0E with its low byte; 1 issued, 0 refused.
HW_BIOS_KERNEL(000014C8, kCdAcknowledgeAll, HW_NO_FLAGS,
               hw_label(0x14E4u), hw_label(0x14E8u), hw_label(0x14F8u),
               hw_call(kCdClearAllEvents).returns_to(0x1500u).with_args(0), hw_label(0x1524u))
HW_BODY(VedoDAZU_func_000014C8) {
  HW_BEGIN(VedoDAZU_func_000014C8);
  hw_frame_open(ctx, kEntryFrame);
  r[v1] = hw_lw(ctx, kCdState, v1);
  r[v0] = kIdle;
  hw_cycles(ctx, 3);  // ori / beq / nop
  if (r[v1] == r[v0]) HW_GOTO_AT(0x14F8u);
  HW_LABEL_AT(0x14E4u);  // busy
  r[v0] = 0;
  hw_cycles(ctx, 1);  // move v0
  HW_LABEL_AT(0x14E8u);
  hw_frame_close(ctx, kEntryFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();

  HW_LABEL_AT(0x14F8u);
  hw_sw(ctx, r[sp] + 24u, r[a0]);
  hw_cycles(ctx, 2);  // jal / sw (delay slot)
  HW_CALL(3, kCdClearAllEvents);
  r[a0] = hw_lw(ctx, r[sp] + 24u, a0);
  hw_sw(ctx, kCdMode, r[a0]);
  r[s0] = kIoBase;
  r[v0] = hw_lbu(ctx, kCdIndex, v0);
  r[v0] &= kParameterRoom;
  hw_cycles(ctx, 6);  // lui / sw / lui s0 / andi / beq / move v0 (delay slot)
  if (r[v0] == 0) HW_GOTO_AT(0x14E8u);
  HW_LABEL_AT(0x1524u);
  select_bank(ctx, 0);
  hw_sb(ctx, kCdParameter, r[a0]);
  hw_sw(ctx, kCdState, 0x0Eu);
  hw_sb(ctx, kCdCommand, 0x0Eu);
  r[v0] = 1;
  hw_cycles(ctx, 5);  // sb / addiu / sw / sb / b, addiu v0 (delay slot)
  HW_GOTO_AT(0x14E8u);
  HW_END();
}

// ---- start-up -------------------------------------------------------------------

// Acknowledges every controller flag, then the four stores of 0 to 3 to
// guest address 0 that follow it.
HW_BIOS_KERNEL(0000153C, kCdEnableCauses, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_0000153C) {
  HW_BEGIN(VedoDAZU_func_0000153C);
  select_bank(ctx, 1);
  hw_sb(ctx, kCdRequest, 0x1Fu);
  for (uint32_t i = 0; i < 4; i++) hw_sw(ctx, 0, i);
  hw_cycles(ctx, 14);  // est: the base, the constants, five stores, jr / nop
  HW_RETURN();
  HW_END();
}

// Enables the five interrupt causes.
HW_BIOS_KERNEL(00001578, kCdStartup, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001578) {
  HW_BEGIN(VedoDAZU_func_00001578);
  select_bank(ctx, 1);
  hw_sb(ctx, kCdParameter, 0x1Fu);
  hw_cycles(ctx, 6);  // est: the base, the constants, sb, jr / nop
  HW_RETURN();
  HW_END();
}

// Programs the interrupt and DMA registers inside a critical section, resets
// the drive and polls the start-up result that the interrupt handlers set:
// 1 when the reset completed, 0 when it failed or 30,000 polls passed.
HW_BIOS_KERNEL(00001594, kInterruptEventRoutine, HW_NO_FLAGS,
               hw_syscall_site(), hw_call(kCdAcknowledgeAll).returns_to(0x1658u).with_args(0),
               hw_call(kCdEnableCauses).returns_to(0x1660u).with_args(0), hw_syscall_site(), hw_label(0x16ACu),
               hw_label(0x16BCu), hw_label(0x16C4u), hw_label(0x16D0u), hw_label(0x16D4u))
HW_BODY(VedoDAZU_func_00001594) {
  HW_BEGIN(VedoDAZU_func_00001594);
  hw_frame_open(ctx, kStartupFrame);
  hw_sw(ctx, kCdStartupResult, 0);
  hw_sw(ctx, kCdResetFlag, 0);
  r[a0] = 1;
  hw_cycles(ctx, 4);  // lui / sw / sw / addiu a0
  HW_SYSCALL(0, 0);
  io_and(ctx, kIMask, ~kCdLine);
  io_and(ctx, kIMask, ~kDmaLine);
  io_and(ctx, kIStat, ~kCdLine);
  io_and(ctx, kIStat, ~kDmaLine);
  hw_sw(ctx, kCdIrqExitFlag, 1u);
  hw_sw(ctx, kCdDmaExitFlag, 1u);
  hw_sw(ctx, kDmaControl, 0x00009099u);
  r[v0] = hw_lw(ctx, kDmaInterrupt, v0);
  r[v0] = (r[v0] & 0x00FFFFFFu) | 0x88000000u;
  hw_sw(ctx, kDmaInterrupt, r[v0]);
  hw_sw(ctx, kCdNextState, kIdle);
  hw_sw(ctx, kCdState, kStartupReset);
  hw_sw(ctx, kCdReadAcknowledged, 0);
  hw_cycles(ctx, 20);  // est: the bases and constants of the stores above, the call (slot: nop)
  HW_CALL(1, kCdAcknowledgeAll);
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(2, kCdEnableCauses);
  io_and(ctx, kIStat, ~kCdLine);
  io_or(ctx, kIMask, kCdLine);
  io_or(ctx, kIMask, kDmaLine);
  r[a0] = 2;
  hw_cycles(ctx, 2);  // est: the base, addiu a0
  HW_SYSCALL(3, 0);
  select_bank(ctx, 0);
  hw_sb(ctx, kCdCommand, 0x0Au);
  r[v1] = 0;  // polls made
  hw_cycles(ctx, 3);  // addiu / sb / move v1
  HW_LABEL_AT(0x16ACu);  // one poll
  r[v0] = hw_lw(ctx, kCdStartupResult, v0);
  r[a0] = 2;
  hw_cycles(ctx, 3);  // addiu a0 / beq / nop
  if (r[v0] == r[a0]) HW_GOTO_AT(0x16D0u);
  HW_LABEL_AT(0x16BCu);
  hw_cycles(ctx, 2);  // beq / nop (v0 is 1 on the way out)
  if (r[v0] == 1u) HW_GOTO_AT(0x16D4u);
  HW_LABEL_AT(0x16C4u);
  r[v1] += 1u;
  r[at] = r[v1] < kStartupPolls ? 1u : 0u;
  hw_cycles(ctx, 3);  // addiu / sltiu / bne (a no-op in its slot is counted at the head)
  if (r[at] != 0) HW_GOTO_AT(0x16ACu);
  HW_LABEL_AT(0x16D0u);  // failed or no answer
  r[v0] = 0;
  hw_cycles(ctx, 1);  // move v0
  HW_LABEL_AT(0x16D4u);
  hw_frame_close(ctx, kStartupFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_cdrom_driver_commands)
