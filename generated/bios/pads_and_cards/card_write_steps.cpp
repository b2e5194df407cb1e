// The memory-card write step routine: one step of the write command per
// claimed SIO0 interrupt. The dispatcher opens a 24-byte frame (the caller's
// ra at +20) and jumps through the image's 10-word table to a piece; every
// piece leaves through the shared exit at 0x3004, which closes the frame. The
// code is cut into more pieces than steps: the exit, the acknowledge tail and
// stretches of step 3 are host functions of their own, each running on into
// the next. Step 3 keeps the card's flag byte and reports a card change; steps
// 5 and 6 start the checksum and hand the 128 data bytes to the block pump;
// step 7 sends the checksum; step 10 reports a recorded error flag and reads
// the end byte.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/pads_and_cards/sio0_registers.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_pads_and_cards_card_write_steps)

namespace {
constexpr uint32_t kStepTable = 0xBFC0A358u;      // 10 words of the image: the piece of step k at entry k - 1
constexpr uint32_t kStepTableHigh = 0xBFC10000u;  // the table address's upper half as lui leaves it
constexpr uint32_t kSteps = 10;
constexpr uint32_t kSpecCardError = 0x8001u;  // the write's error-flag report
}  // namespace

// The dispatcher: a0 = port, a1 = 4 x port, a3 = 0, v0 = the port's sector,
// v1 = 0x1F800000 and the frame open on the way into a piece.
HW_BIOS_KERNEL(00002F44, 0x2F9Cu, HW_LEAF, hw_label(0x2F78u))
HW_BODY(VedoDAZU_func_00002F44) {
  HW_BEGIN(VedoDAZU_func_00002F44);
  r[a3] = 0;
  r[v1] = 0;
  r[a0] = hw_lw(ctx, kCardTransferPort, a0);
  r[v1] = hw_lw(ctx, kTransferStep, v1);
  r[a1] = r[a0] << 2;
  r[v0] = hw_lw(ctx, kPortSectorWords + r[a1], v0);
  r[v1] -= 1;
  r[a2] = r[v1] < kSteps ? 1u : 0u;
  hw_cycles(ctx, 8);  // est: two address halves, the shift, the add, the decrement, sltiu, beq, lui (delay slot)
  if (r[a2] == 0) {
    r[a2] = kStepTableHigh;
    HW_EXIT_TO(0x3304u);  // step 0 or above 10: -1, no frame
  }
  HW_LABEL_AT(0x2F78u);
  r[a2] = kStepTable;
  r[v1] = r[a2] + (r[v1] << 2);
  r[a2] = hw_lw(ctx, r[v1], a2);
  r[sp] -= 24;
  r[v1] = sio0::kIo;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  hw_cycles(ctx, 8);  // est: lui / addiu / sll / addu / addiu sp / lui / sw / jr (a nop in the slot)
  HW_EXIT_TO(r[a2]);
  HW_END();
}

// Step 1: select the port, send 0x81 + slot, start the watchdog.
HW_BIOS_KERNEL(00002F9C, 0x3000u, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00002F9C) {
  HW_BEGIN(VedoDAZU_func_00002F9C);
  r[a0] = r[a0] != 0 ? sio0::kPort1 : 0u;
  r[v0] = 0;
  r[v1] = 0;
  hw_sw(ctx, kSioPortSelect, r[a0]);
  r[v1] = kPortArgumentWords;
  r[v0] = sio0::kIo;
  r[a0] |= sio0::kAckInterrupt | sio0::kSelect | sio0::kTxEnable;
  hw_sh(ctx, r[v0] + sio0::kCtrlOffset, r[a0]);
  hw_cycles(ctx, 10);  // est: sltu / sll / two lui / sw / addiu / lui / ori / sh / addu
  r[v1] = hw_lw(ctx, r[a1] + r[v1], v1);
  r[a0] = hw_lbu(ctx, r[v0] + sio0::kDataOffset, a0);
  r[v1] = (r[v1] & 0x0Fu) - 127u;
  hw_sb(ctx, r[v0] + sio0::kDataOffset, r[v1] & 0xFFu);
  hw_cycles(ctx, 3);  // est: andi / addiu / sb
  sio0::acknowledge(ctx, v1, v0, v0, v1);
  r[v0] = 0;
  r[v1] = 1;
  hw_sw(ctx, kCardWatchdog, r[v1]);
  hw_cycles(ctx, 3);  // est: lui / addiu / sw
  HW_FALL_INTO(0x3000u);
  HW_END();
}

// The shared exit: result 0 (0x3000), the caller's ra back (0x3004), the
// load's delay (0x3008), the return with the frame closed in its delay slot
// (0x300C).
HW_BIOS_KERNEL(00003000, 0x3004u, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003000) {
  HW_BEGIN(VedoDAZU_func_00003000);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: move
  HW_FALL_INTO(0x3004u);
  HW_END();
}

HW_BIOS_KERNEL(00003004, 0x3008u, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003004) {
  HW_BEGIN(VedoDAZU_func_00003004);
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  HW_FALL_INTO(0x3008u);
  HW_END();
}

HW_BIOS_KERNEL(00003008, 0x300Cu, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003008) {
  HW_BEGIN(VedoDAZU_func_00003008);
  hw_cycles(ctx, 1);  // est: nop
  HW_FALL_INTO(0x300Cu);
  HW_END();
}

HW_BIOS_KERNEL(0000300C, 0x3010u, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_0000300C) {
  HW_BEGIN(VedoDAZU_func_0000300C);
  r[sp] += 24;
  hw_cycles(ctx, 2);  // est: jr ra / addiu sp (delay slot)
  HW_RETURN();
  HW_END();
}

// The exit's delay slot as an entry of its own: no code continues here.
HW_BIOS_KERNEL(00003010, 0x3014u, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003010) {
  HW_BEGIN(VedoDAZU_func_00003010);
  r[sp] += 24;
  hw_cycles(ctx, 1);  // est: addiu sp
  HW_FALL_INTO(0x3014u);
  HW_END();
}

// Step 2: the write command byte, whatever the card answered to 0x81; then
// the acknowledge tail (0x3024 to 0x3047) that steps 7 and 8 share.
HW_BIOS_KERNEL(00003014, 0x3018u, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003014) {
  HW_BEGIN(VedoDAZU_func_00003014);
  r[v0] = sio0::kIo;
  hw_cycles(ctx, 1);  // est: lui
  HW_FALL_INTO(0x3018u);
  HW_END();
}

HW_BIOS_KERNEL(00003018, 0x3030u, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT, hw_entry(0x3024u))
HW_BODY(VedoDAZU_func_00003018) {
  HW_BEGIN(VedoDAZU_func_00003018);
  r[a0] = hw_lbu(ctx, r[v0] + sio0::kDataOffset, a0);
  r[a0] = 0x57u;
  hw_sb(ctx, r[v0] + sio0::kDataOffset, r[a0]);
  hw_cycles(ctx, 2);  // est: addiu / sb
  HW_ENTRY_AT(0x3024u);
  r[v0] = hw_lhu(ctx, r[v1] + sio0::kCtrlOffset, v0) | sio0::kAcknowledge;
  hw_cycles(ctx, 2);  // est: nop / ori
  HW_FALL_INTO(0x3030u);
  HW_END();
}

HW_BIOS_KERNEL(00003030, 0x3040u, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003030) {
  HW_BEGIN(VedoDAZU_func_00003030);
  hw_sh(ctx, r[v1] + sio0::kCtrlOffset, r[v0]);
  r[v0] = sio0::kIoUncached;
  r[v1] = sio0::kAckSio;
  hw_sw(ctx, r[v0] + sio0::kIStatOffset, r[v1]);
  hw_cycles(ctx, 4);  // est: sh / lui / addiu / sw
  HW_FALL_INTO(0x3040u);
  HW_END();
}

HW_BIOS_KERNEL(00003040, 0x3048u, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00003040) {
  HW_BEGIN(VedoDAZU_func_00003040);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: j / move (delay slot)
  HW_EXIT_TO(0x3004u);
  HW_END();
}

// Step 3, in pieces: the flag byte, kept for step 10; its change bit (unless
// the change is acknowledged) is reported here: status 1, A0 call 0xAA, event
// spec 0x2000, quiet, result -1.
HW_BIOS_KERNEL(00003048, 0x304Cu, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003048) {
  HW_BEGIN(VedoDAZU_func_00003048);
  r[v0] = sio0::kIo;
  hw_cycles(ctx, 1);  // est: lui
  HW_FALL_INTO(0x304Cu);
  HW_END();
}

HW_BIOS_KERNEL(0000304C, 0x3058u, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_0000304C) {
  HW_BEGIN(VedoDAZU_func_0000304C);
  sio0::exchange(ctx, a1, 0);
  r[v0] = hw_lhu(ctx, r[v1] + sio0::kCtrlOffset, v0);
  hw_cycles(ctx, 1);  // est: sb
  HW_FALL_INTO(0x3058u);
  HW_END();
}

HW_BIOS_KERNEL(00003058, 0x3060u, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003058) {
  HW_BEGIN(VedoDAZU_func_00003058);
  r[v0] |= sio0::kAcknowledge;
  hw_cycles(ctx, 2);  // est: nop / ori
  HW_FALL_INTO(0x3060u);
  HW_END();
}

HW_BIOS_KERNEL(00003060, 0x3070u, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003060) {
  HW_BEGIN(VedoDAZU_func_00003060);
  hw_sh(ctx, r[v1] + sio0::kCtrlOffset, r[v0]);
  r[v0] = sio0::kIoUncached;
  r[v1] = sio0::kAckSio;
  hw_sw(ctx, r[v0] + sio0::kIStatOffset, r[v1]);
  hw_cycles(ctx, 4);  // est: sh / lui / addiu / sw
  HW_FALL_INTO(0x3070u);
  HW_END();
}

HW_BIOS_KERNEL(00003070, 0x3078u, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003070) {
  HW_BEGIN(VedoDAZU_func_00003070);
  r[v0] = kCardFlagBytes;
  hw_cycles(ctx, 2);  // est: lui / addiu
  HW_FALL_INTO(0x3078u);
  HW_END();
}

HW_BIOS_KERNEL(00003078, 0x30ECu, HW_PIECE, hw_label(0x3094u), hw_label(0x309Cu),
               hw_call_reg().returns_to(0x30C8u), hw_call(kDeliverEvent).returns_to(0x30D8u).with_args(2),
               hw_entry(0x30E4u))
HW_BODY(VedoDAZU_func_00003078) {
  HW_BEGIN(VedoDAZU_func_00003078);
  r[v0] += r[a0];
  hw_sb(ctx, r[v0], r[a1]);
  r[v0] = hw_lw(ctx, kCardTransferFlag, v0);
  r[a1] &= sio0::kCardChangeFlag;
  hw_cycles(ctx, 6);  // est: addu / sb / lui / andi / bne / nop
  if (r[v0] != 0) HW_EXIT_TO(0x3000u);
  HW_LABEL_AT(0x3094u);
  r[v1] = 1;
  hw_cycles(ctx, 2);  // est: beq / addiu (delay slot)
  if (r[a1] == 0) HW_EXIT_TO(0x3004u);  // v0 is 0
  HW_LABEL_AT(0x309Cu);
  r[v0] = kPortStateBytes + r[a0];
  hw_sb(ctx, r[v0], r[v1]);
  r[v1] = hw_lw(ctx, kCardTransferPort, v1);
  r[v0] = 0;
  hw_sw(ctx, kCurrentPort, r[v1]);
  r[t1] = 0xAAu;
  r[v0] = kA0CallVector;
  hw_cycles(ctx, 8);  // est: lui / addu / sb / lui / sw / addiu t1 / addiu v0 / jalr
  HW_CALL_REG(2, r[v0]);
  r[a1] = sio0::kSpecCardChanged;
  r[a0] = sio0::kCardEventClass;
  hw_cycles(ctx, 4);  // est: addiu / lui / jal / ori (delay slot)
  HW_CALL(3, kDeliverEvent);
  r[v0] = 0;
  r[v1] = 1;
  hw_sw(ctx, kCardQuiet, r[v1]);
  hw_cycles(ctx, 3);  // est: lui / addiu / sw
  HW_ENTRY_AT(0x30E4u);  // the shared result -1
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: j / addiu (delay slot)
  HW_EXIT_TO(0x3004u);
  HW_END();
}

// Steps 4 and 9: the fixed answers 0x5A and 0x5C; result -(answer differs).
HW_BIOS_KERNEL(000030EC, 0x3120u, HW_LEAF | HW_PIECE, hw_entry(0x3118u))
HW_BODY(VedoDAZU_func_000030EC) {
  HW_BEGIN(VedoDAZU_func_000030EC);
  r[a0] = sio0::kIo;
  sio0::exchange(ctx, v0, 0);
  hw_cycles(ctx, 2);  // est: lui / sb
  r[v0] ^= 0x5Au;
  sio0::acknowledge(ctx, a0, v1, v1, a0);
  r[v0] = r[v0] != 0 ? 1u : 0u;
  hw_cycles(ctx, 2);  // est: xori / sltu
  HW_ENTRY_AT(0x3118u);  // the shared result -v0
  r[v0] = 0u - r[v0];
  hw_cycles(ctx, 2);  // est: j / negu (delay slot)
  HW_EXIT_TO(0x3004u);
  HW_END();
}

// Step 5: the sector's most significant byte out, which starts the checksum;
// the answer must be 0x5D.
HW_BIOS_KERNEL(00003120, 0x3130u, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003120) {
  HW_BEGIN(VedoDAZU_func_00003120);
  r[a0] = sio0::kIo;
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 8);
  sio0::exchange(ctx, a2, r[v0]);
  hw_cycles(ctx, 3);  // est: lui / sra / sb
  HW_FALL_INTO(0x3130u);
  HW_END();
}

HW_BIOS_KERNEL(00003130, 0x3168u, HW_LEAF | HW_PIECE, hw_label(0x3158u))
HW_BODY(VedoDAZU_func_00003130) {
  HW_BEGIN(VedoDAZU_func_00003130);
  sio0::acknowledge(ctx, a0, v1, v1, a0);
  {
    const bool differs = r[a2] != 0x5Du;
    r[v1] = 0;
    hw_cycles(ctx, 3);  // est: addiu v1 / bne / move v1 (delay slot)
    if (differs) HW_EXIT_TO(0x30E4u);
  }
  HW_LABEL_AT(0x3158u);
  r[v1] = kCardChecksumWords + r[a1];
  hw_sw(ctx, r[v1], r[v0]);
  hw_cycles(ctx, 5);  // est: lui / addu / sw / j / nop
  HW_EXIT_TO(0x3000u);
  HW_END();
}

// Step 6: the sector's least significant byte out and into the checksum; the
// pump takes the next 128 interrupts.
HW_BIOS_KERNEL(00003168, 0x31BCu, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00003168) {
  HW_BEGIN(VedoDAZU_func_00003168);
  r[a0] = sio0::kIo;
  sio0::exchange(ctx, a2, r[v0]);
  hw_cycles(ctx, 2);  // est: lui / sb
  r[v0] &= 0xFFu;
  sio0::acknowledge(ctx, a0, v1, v1, a0);
  r[v1] = kCardChecksumWords + r[a1];
  r[a0] = hw_lw(ctx, r[v1], a0);
  r[v0] ^= r[a0];
  hw_sw(ctx, r[v1], r[v0]);
  r[v0] = 0;
  r[v1] = 1;
  hw_sw(ctx, kCardPumpActive, r[v1]);
  hw_cycles(ctx, 12);  // est: andi / lui / addu / nop / xor / sw / lui / addiu / sw / j / nop / one more address half
  HW_EXIT_TO(0x3000u);
  HW_END();
}

// Step 7: the checksum out; the data register is read twice before it.
HW_BIOS_KERNEL(000031BC, 0x31E4u, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_000031BC) {
  HW_BEGIN(VedoDAZU_func_000031BC);
  r[a0] = sio0::kIo;
  r[v0] = hw_lbu(ctx, r[a0] + sio0::kDataOffset, v0);
  r[v0] = kCardChecksumWords + r[a1];
  r[v0] = hw_lw(ctx, r[v0], v0);
  r[a1] = hw_lbu(ctx, r[a0] + sio0::kDataOffset, a1);
  hw_sb(ctx, r[a0] + sio0::kDataOffset, r[v0] & 0xFFu);
  hw_cycles(ctx, 6);  // est: lui / lui / addu / sb / j / nop
  HW_EXIT_TO(0x3024u);
  HW_END();
}

// Step 8: 0x00 out, the answer not looked at.
HW_BIOS_KERNEL(000031E4, 0x31F8u, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_000031E4) {
  HW_BEGIN(VedoDAZU_func_000031E4);
  r[v0] = sio0::kIo;
  sio0::exchange(ctx, a0, 0);
  hw_cycles(ctx, 4);  // est: lui / sb / j / nop
  HW_EXIT_TO(0x3024u);
  HW_END();
}

HW_BIOS_KERNEL(000031F8, 0x3228u, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_000031F8) {
  HW_BEGIN(VedoDAZU_func_000031F8);
  r[a0] = sio0::kIo;
  sio0::exchange(ctx, v0, 0);
  hw_cycles(ctx, 2);  // est: lui / sb
  r[v0] ^= 0x5Cu;
  sio0::acknowledge(ctx, a0, v1, v1, a0);
  r[v0] = r[v0] != 0 ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: xori / sltu / j / nop
  HW_EXIT_TO(0x3118u);
  HW_END();
}

// Step 10: the answer 0x5D, the end-byte poll without a limit, the error
// flag of step 3 reported (unless the change is acknowledged: status 1, A0
// call 0xAA, event spec 0x8001, quiet), then the end byte decides the result.
// 0x3304 is the dispatcher's return of -1.
HW_BIOS_KERNEL(00003228, 0x330Cu, HW_PIECE, hw_label(0x325Cu), hw_label(0x3270u), hw_label(0x3280u),
               hw_label(0x329Cu), hw_call_reg().returns_to(0x32CCu),
               hw_call(kDeliverEvent).returns_to(0x32DCu).with_args(2), hw_label(0x32E8u), hw_label(0x32FCu),
               hw_label(0x3304u))
HW_BODY(VedoDAZU_func_00003228) {
  HW_BEGIN(VedoDAZU_func_00003228);
  r[a1] = sio0::kIo;
  sio0::exchange(ctx, a2, 0);
  hw_cycles(ctx, 2);  // est: lui / sb
  sio0::acknowledge(ctx, v0, v1, v0, v1);
  r[v0] = 0x5Du;
  hw_cycles(ctx, 3);  // est: addiu / bne / addiu v0 (delay slot)
  if (r[a2] != 0x5Du) {
    r[v0] = 0xFFFFFFFFu;
    HW_EXIT_TO(0x3004u);
  }
  HW_LABEL_AT(0x325Cu);  // the end-byte poll
  {
    const bool received = (hw_lhu(ctx, r[a1] + sio0::kStatOffset, v0) & sio0::kStatReceived) != 0;
    r[v0] = 0;
    hw_cycles(ctx, 3);  // est: andi / beq / move (delay slot)
    if (!received) HW_GOTO_AT(0x325Cu);
  }
  HW_LABEL_AT(0x3270u);
  {
    const bool acknowledged = hw_lw(ctx, kCardTransferFlag, v0) != 0;
    r[v0] = 0x10000u;
    hw_cycles(ctx, 3);  // est: lui / bne / lui (delay slot)
    if (acknowledged) HW_GOTO_AT(0x32E8u);
  }
  HW_LABEL_AT(0x3280u);
  r[v0] = kCardFlagBytes;
  r[a0] = r[v0] + r[a0];
  r[v0] = hw_lbu(ctx, r[a0], v0) & sio0::kCardErrorFlag;
  r[v1] = 0;
  hw_cycles(ctx, 6);  // est: addiu / addu / nop / andi / beq / move (delay slot)
  if (r[v0] == 0) HW_GOTO_AT(0x32E8u);
  HW_LABEL_AT(0x329Cu);  // the error flag
  r[v0] = hw_lw(ctx, kCardTransferPort, v0);
  hw_sw(ctx, kCurrentPort, r[v0]);
  r[v0] = kPortStateBytes + r[v0];
  r[v1] = 1;
  hw_sb(ctx, r[v0], r[v1]);
  r[t1] = 0xAAu;
  r[v0] = kA0CallVector;
  hw_cycles(ctx, 9);  // est: lui / sw / lui / addu / addiu / sb / addiu t1 / addiu v0 / jalr
  HW_CALL_REG(4, r[v0]);
  r[a1] = kSpecCardError;
  r[a0] = sio0::kCardEventClass;
  hw_cycles(ctx, 4);  // est: ori / lui / jal / ori (delay slot)
  HW_CALL(5, kDeliverEvent);
  r[v0] = 0;
  r[v1] = 1;
  hw_sw(ctx, kCardQuiet, r[v1]);
  hw_cycles(ctx, 3);  // est: lui / addiu / sw
  HW_LABEL_AT(0x32E8u);  // the end byte
  r[v0] = sio0::kIo;
  r[a0] = hw_lbu(ctx, r[v0] + sio0::kDataOffset, a0);
  r[v1] = sio0::kCardEndByte;
  r[v0] = 1;
  hw_cycles(ctx, 5);  // est: lui / addiu / addiu / bne / nop
  if (r[a0] != sio0::kCardEndByte) HW_EXIT_TO(0x30E4u);
  HW_LABEL_AT(0x32FCu);
  hw_cycles(ctx, 2);  // est: j / nop
  HW_EXIT_TO(0x3004u);
  HW_LABEL_AT(0x3304u);  // the dispatcher's -1
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: jr ra / addiu (delay slot)
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_pads_and_cards_card_write_steps)
