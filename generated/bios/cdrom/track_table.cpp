// The CD-ROM driver's track table reading, driven by the acknowledge
// interrupt: command 0x13 answers the first and last track (stored as plain
// numbers), then command 0x14 asks for each track's start, whose two bytes
// (BCD minute and second, as the drive sends them) go to the table entry of
// the track at guest address 3 x n; after the last track the operation
// finishes with spec 0x20. Whenever the controller cannot take the parameter
// the sequence gives way to the driver's own reset. The table has no bound of
// its own: the drive's track numbers decide how far it reaches.
//
// With it, the acknowledge steps that share the track count's routine in the
// kernel (from 0x10A8 on): the resumption of a saved operation, the read
// acknowledged flag, and the read command that follows command 0x0E (0x1B
// with bit 8 of the mode word, else 0x06; the code stored before the command).
//
// The handlers run in the dispatch frame with a1 = the status byte, v1 = 0
// and a0 = the controller's base, and leave through the shared epilogue.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:, the blocks' lengths
// follow from the pieces' and resume points' addresses), loads timed by their
// helpers.
#include "generated/bios/cdrom/cdrom_controller.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_cdrom_track_table)

using namespace bios_cdrom;

namespace {
constexpr uint32_t kDeliverSpecSet = 0xC2Cu;  // the delivery with a1 and t1 already set
constexpr uint32_t kCommandWrite = 0xD74u;    // the operation word written as the command
constexpr uint32_t kResetStep = 0x1070u;      // the driver reset, then the epilogue

// BCD to a plain number: (b >> 4) x 10 + (b AND 0xF), as the pieces make it
// (tens x 4, plus tens, doubled, plus units) in v1 from b in `from`.
void bcd_tens(CPUState* ctx, unsigned from) {
  uint32_t* r = ctx->gpr;
  r[v0] = r[from] >> 4;
  r[t1] = r[from] & 0xFu;
  hw_cycles(ctx, 2);  // srl / andi
}
}  // namespace

// ---- track start (command 0x14 answered) ------------------------------------------

// n = the next track number: its two bytes to entry n - 1; past the last
// track, finish; else command 0x14 for track n (BCD) with the next number n + 1.
HW_BIOS_KERNEL(00000F60, kCdTrackCode, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE,
               hw_label(0xFA0u), hw_label(0xFB4u), hw_label(0xFD4u), hw_label(0xFD8u))
HW_BODY(VedoDAZU_func_00000F60) {
  HW_BEGIN(VedoDAZU_func_00000F60);
  r[a2] = hw_lbu(ctx, kCdNextTrack, a2);
  r[t0] = (r[a2] << 1) + r[a2];
  r[v0] = hw_lbu(ctx, kCdCommand, v0);
  hw_sb(ctx, r[t0] - 3u, r[v0]);
  r[v0] = hw_lbu(ctx, kCdCommand, v0);
  hw_sb(ctx, r[t0] - 2u, r[v0]);
  r[v1] = hw_lbu(ctx, kCdLastTrack, v1);
  r[v1] = r[v1] < r[a2] ? 1u : 0u;
  hw_cycles(ctx, 9);  // est: lui / sll / addu / sb / sb / lui / sltu / beq / nop
  if (r[v1] == 0) HW_GOTO_AT(0xFB4u);
  HW_LABEL_AT(0xFA0u);  // past the last track: finish
  r[v0] = kIdle;
  hw_sw(ctx, kCdState, r[v0]);
  r[t1] = kB0Deliver;
  r[a1] = 0x20u;
  hw_cycles(ctx, 5);  // ori / sw / addiu t1 / b / addiu a1 (delay slot)
  HW_EXIT_TO(kDeliverSpecSet);
  HW_LABEL_AT(0xFB4u);  // the controller must take the parameter
  r[v0] = hw_lbu(ctx, kCdIndex, v0);
  r[v0] &= kParameterRoom;
  hw_cycles(ctx, 3);  // andi / beq / nop
  if (r[v0] == 0) HW_EXIT_TO(kResetStep);
  select_bank(ctx, 0);
  hw_sb(ctx, kCdNextTrack, r[a2] + 1u);
  hw_divu(ctx, r[a2], 10u);
  r[t2] = 10;
  hw_cycles(ctx, 5);  // addiu / sb / addiu t2 / divu / bne (the divisor's test)
  if (r[t2] != 0) HW_GOTO_AT(0xFD8u);
  HW_LABEL_AT(0xFD4u);  // a divisor of 0: never, the divisor is the constant 10
  psx_cyc_batch_flush();
  psx_break(ctx, 0x1C00u, hw_storage_address_of(HW_AREA_KERNEL, 0xFD4u));
  HW_LABEL_AT(0xFD8u);  // BCD(n) as the parameter
  r[a1] = hw_mflo(ctx) << 4;
  r[v0] = hw_mfhi(ctx) + r[a1];
  hw_sb(ctx, r[a0] + 0x1802u, r[v0]);
  r[v0] = 0x14u;
  hw_cycles(ctx, 4);  // sll / addu / sb / addiu v0
  HW_FALL_INTO(kCdTrackCode);
  HW_END();
}

// The code v0 stored, then the command write.
HW_BIOS_KERNEL(00000FF0, kCdAckResponseTrap, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00000FF0) {
  HW_BEGIN(VedoDAZU_func_00000FF0);
  hw_sw(ctx, kCdState, r[v0]);
  hw_cycles(ctx, 2);  // b / sw (delay slot)
  HW_EXIT_TO(kCommandWrite);
  HW_END();
}

// ---- track count (command 0x13 answered), piece by piece ------------------------------

// The first track's BCD byte stays in t0 for the parameter.
HW_BIOS_KERNEL(00001008, kCdTrackCountFirst, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001008) {
  HW_BEGIN(VedoDAZU_func_00001008);
  r[t0] = hw_lbu(ctx, kCdCommand, t0);
  hw_cycles(ctx, 1);  // nop
  HW_FALL_INTO(kCdTrackCountFirst);
  HW_END();
}

HW_BIOS_KERNEL(00001010, kCdTrackCountTens, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001010) {
  HW_BEGIN(VedoDAZU_func_00001010);
  bcd_tens(ctx, t0);
  HW_FALL_INTO(kCdTrackCountTens);
  HW_END();
}

HW_BIOS_KERNEL(00001018, kCdTrackCountTensFive, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001018) {
  HW_BEGIN(VedoDAZU_func_00001018);
  r[v1] = r[v0] << 2;
  hw_cycles(ctx, 1);  // sll
  HW_FALL_INTO(kCdTrackCountTensFive);
  HW_END();
}

HW_BIOS_KERNEL(0000101C, kCdTrackCountFirstStore, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_0000101C) {
  HW_BEGIN(VedoDAZU_func_0000101C);
  r[v1] += r[v0];
  hw_cycles(ctx, 1);  // addu
  HW_FALL_INTO(kCdTrackCountFirstStore);
  HW_END();
}

HW_BIOS_KERNEL(00001020, kCdTrackCountLast, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001020) {
  HW_BEGIN(VedoDAZU_func_00001020);
  r[v1] = (r[v1] << 1) + r[t1];
  hw_sb(ctx, kCdFirstTrack, r[v1]);
  r[t2] = hw_lbu(ctx, kCdCommand, t2);
  hw_cycles(ctx, 3);  // sll / addu / sb
  HW_FALL_INTO(kCdTrackCountLast);
  HW_END();
}

HW_BIOS_KERNEL(00001030, kCdTrackCountLastFive, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001030) {
  HW_BEGIN(VedoDAZU_func_00001030);
  bcd_tens(ctx, t2);
  r[v1] = r[v0] << 2;
  hw_cycles(ctx, 1);  // sll
  HW_FALL_INTO(kCdTrackCountLastFive);
  HW_END();
}

HW_BIOS_KERNEL(0000103C, kCdTrackCountLastStore, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_0000103C) {
  HW_BEGIN(VedoDAZU_func_0000103C);
  r[v1] += r[v0];
  hw_cycles(ctx, 1);  // addu
  HW_FALL_INTO(kCdTrackCountLastStore);
  HW_END();
}

// The last track stored; the controller must take the parameter (0x1080),
// else the next track number is the first and the driver resets (0x1060 on).
HW_BIOS_KERNEL(00001040, kCdAckSteps, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001040) {
  HW_BEGIN(VedoDAZU_func_00001040);
  r[v1] = (r[v1] << 1) + r[t1];
  hw_sb(ctx, kCdLastTrack, r[v1]);
  r[v0] = hw_lbu(ctx, kCdIndex, v0);
  r[v0] &= kParameterRoom;
  hw_cycles(ctx, 6);  // sll / addu / sb / andi / bne / nop
  if (r[v0] != 0) HW_EXIT_TO(0x1080u);
  HW_FALL_INTO(kCdAckSteps);
  HW_END();
}

// ---- the steps after an acknowledge ------------------------------------------------------

// From the entry: the next track number is the first, the driver reset
// (also entered at 0x1070 from the other track steps), the epilogue. From
// 0x1080: command 0x14 for the first track. From 0x10A8: the saved operation
// resumed; 0x10B8: the read acknowledged; 0x10C4: the read command by the mode.
HW_BIOS_KERNEL(00001060, kCdReadCommand, HW_PIECE,
               hw_label(0x106Cu), hw_entry(kResetStep, kCdCompleteSteps),
               hw_call(kCdDriverReset).returns_to(0x1078u).with_args(0), hw_label(0x1080u), hw_label(0x10A8u),
               hw_call(kCdResumeSaved).returns_to(0x10B0u).with_args(0), hw_label(0x10B8u), hw_label(0x10C4u),
               hw_label(0x10E0u), hw_label(0x10E8u), hw_label(0x10ECu))
HW_BODY(VedoDAZU_func_00001060) {
  HW_BEGIN(VedoDAZU_func_00001060);
  r[v0] = hw_lbu(ctx, kCdFirstTrack, v0);
  hw_sb(ctx, kCdNextTrack, r[v0]);
  hw_cycles(ctx, 2);  // nop / sb
  HW_LABEL_AT(0x106Cu);
  hw_cycles(ctx, 1);  // nop
  HW_ENTRY_AT(kResetStep);  // the driver's own reset, then return 1
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(2, kCdDriverReset);
  hw_cycles(ctx, 2);  // b / nop
  HW_EXIT_TO(kCdHandlerExit);

  HW_LABEL_AT(0x1080u);  // the first command 0x14: the first track's byte as received
  select_bank(ctx, 0);
  r[v0] = hw_lbu(ctx, kCdFirstTrack, v0);
  r[v0] += 1u;
  hw_sb(ctx, kCdNextTrack, r[v0]);
  hw_sb(ctx, kCdParameter, r[t0]);
  r[v0] = 0x14u;
  hw_sw(ctx, kCdState, r[v0]);
  hw_cycles(ctx, 7);  // lui / nop / addiu / sb / sb / addiu v0 / b, sw (delay slot)
  HW_EXIT_TO(kCommandWrite);

  HW_LABEL_AT(0x10A8u);  // code 0x50: the saved operation resumed
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(5, kCdResumeSaved);
  hw_cycles(ctx, 2);  // b / nop
  HW_EXIT_TO(kCdHandlerExit);

  HW_LABEL_AT(0x10B8u);  // a read acknowledged
  r[v0] = 1;
  hw_sw(ctx, kCdReadAcknowledged, r[v0]);
  hw_cycles(ctx, 3);  // addiu v0 / b / sw (delay slot)
  HW_EXIT_TO(kCdHandlerExit);

  HW_LABEL_AT(0x10C4u);  // command 0x0E acknowledged: the read command by bit 8 of the mode
  r[v0] = kIoBase;
  hw_cycles(ctx, 1);  // lui v0
  select_bank(ctx, 0);
  r[a2] = hw_lw(ctx, kCdMode, a2);
  r[a2] &= 0x100u;
  r[v1] = 0x06u;
  hw_cycles(ctx, 4);  // lui / andi / beq / addiu v1 (delay slot)
  if (r[a2] == 0) HW_GOTO_AT(0x10E8u);
  HW_LABEL_AT(0x10E0u);
  r[v1] = 0x1Bu;
  hw_cycles(ctx, 2);  // addiu v1 / nop
  HW_LABEL_AT(0x10E8u);
  r[a3] = hw_lw(ctx, kCdState, a3);
  HW_LABEL_AT(0x10ECu);
  hw_cycles(ctx, 1);  // lui
  HW_FALL_INTO(kCdReadCommand);
  HW_END();
}

// The code for the read command in v1, from the code acknowledged (a3): 0xFE
// becomes 0xF6 or 0xFB, 0xEE becomes 0xE6 or 0xEB; the code is stored, then
// the command written. Entered at 0x111C: the acknowledge of 0xF14 traps.
HW_BIOS_KERNEL(000010F0, kCdDataEnd, HW_LEAF | HW_PIECE,
               hw_label(0x10F8u), hw_label(0x1100u), hw_label(0x1108u), hw_label(0x110Cu), hw_entry(0x111Cu))
HW_BODY(VedoDAZU_func_000010F0) {
  HW_BEGIN(VedoDAZU_func_000010F0);
  hw_cycles(ctx, 2);  // bne / addiu (delay slot)
  if (r[a3] == 0xFEu) HW_GOTO_AT(0x1100u);
  HW_GOTO_AT(0x1108u);
  HW_LABEL_AT(0x10F8u);  // the command
  hw_sb(ctx, r[v0] + 0x1801u, r[v1]);
  hw_cycles(ctx, 3);  // sb / b / nop
  HW_EXIT_TO(kCdHandlerExit);
  HW_LABEL_AT(0x1100u);  // a read with transfer
  r[a3] = r[v1] == 0x1Bu ? 0xFBu : 0xF6u;
  hw_cycles(ctx, 2);  // est: the choice, b
  HW_GOTO_AT(0x110Cu);
  HW_LABEL_AT(0x1108u);  // a read without transfer
  r[a3] = r[v1] == 0x1Bu ? 0xEBu : 0xE6u;
  hw_cycles(ctx, 1);  // est: the choice
  HW_LABEL_AT(0x110Cu);
  hw_sw(ctx, kCdState, r[a3]);
  hw_cycles(ctx, 3);  // lui / b / sw (delay slot)
  HW_GOTO_AT(0x10F8u);
  HW_ENTRY_AT(0x111Cu);  // a response byte, the store to guest address 0, BREAK
  r[v0] = hw_lbu(ctx, r[a0] + 0x1801u, v0);
  hw_sb(ctx, 0, 0);
  hw_cycles(ctx, 1);  // sb
  psx_cyc_batch_flush();
  psx_break(ctx, 0, hw_storage_address_of(HW_AREA_KERNEL, 0x1124u));
  HW_END();
}

HW_PART_END(bios_cdrom_track_table)
