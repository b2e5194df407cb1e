// The memory-card read step routine: one step of the read command per claimed
// SIO0 interrupt. The dispatcher looks the step up in the image's 13-word
// table and jumps to one of thirteen pieces; each reads the card's answer to
// the previous byte, sends the next, acknowledges the interrupt and returns 0
// (go on), 1 (the sector came in whole and checked) or -1. Step 3 reports a
// card change itself (status 1, A0 call 0xAA, event spec 0x2000, the quiet
// word set); step 11 hands the next 127 data bytes to the block pump; step 12
// stores the last data byte; step 13 checks the checksum and polls for the end
// byte.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/pads_and_cards/sio0_registers.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_pads_and_cards_card_read_steps)

namespace {
constexpr uint32_t kStepTable = 0xBFC0A324u;  // 13 words of the image: the piece of step k at entry k - 1
constexpr uint32_t kStepTableHigh = 0xBFC10000u;  // the table address's upper half as lui leaves it
constexpr uint32_t kSteps = 13;
constexpr hw::Frame kReportFrame{24, {{ra, 20}}};
}  // namespace

// The dispatcher: a0 = port, a2 = 4 x port, a3 = 0, v0 = the port's sector,
// v1 = 0x1F800000 on the way into a piece.
HW_BIOS_KERNEL(00002B5C, 0x2BACu, HW_LEAF, hw_label(0x2B90u))
HW_BODY(VedoDAZU_func_00002B5C) {
  HW_BEGIN(VedoDAZU_func_00002B5C);
  r[a3] = 0;
  r[v1] = 0;
  r[a0] = hw_lw(ctx, kCardTransferPort, a0);
  r[v1] = hw_lw(ctx, kTransferStep, v1);
  r[a2] = r[a0] << 2;
  r[v0] = hw_lw(ctx, kPortSectorWords + r[a2], v0);
  r[v1] -= 1;
  r[a1] = r[v1] < kSteps ? 1u : 0u;
  hw_cycles(ctx, 8);  // est: two address halves, the shift, the add, the decrement, sltiu, beq, lui (delay slot)
  if (r[a1] == 0) {
    r[a1] = kStepTableHigh;
    HW_EXIT_TO(0x2F38u);  // step 0 or above 13
  }
  HW_LABEL_AT(0x2B90u);
  r[a1] = kStepTable;
  r[v1] = r[a1] + (r[v1] << 2);
  r[a1] = hw_lw(ctx, r[v1], a1);
  r[v1] = sio0::kIo;
  hw_cycles(ctx, 6);  // est: lui / addiu / sll / addu / lui / jr (the load's delay in the slot)
  HW_EXIT_TO(r[a1]);
  HW_END();
}

// Step 1: select the port, send 0x81 + slot, start the watchdog.
HW_BIOS_KERNEL(00002BAC, 0x2C18u, HW_LEAF | HW_PIECE, hw_entry(0x2C10u))
HW_BODY(VedoDAZU_func_00002BAC) {
  HW_BEGIN(VedoDAZU_func_00002BAC);
  r[a0] = r[a0] != 0 ? sio0::kPort1 : 0u;
  hw_sw(ctx, kSioPortSelect, r[a0]);
  r[v0] = sio0::kIo;
  r[a0] |= sio0::kAckInterrupt | sio0::kSelect | sio0::kTxEnable;
  hw_sh(ctx, r[v0] + sio0::kCtrlOffset, r[a0]);
  hw_cycles(ctx, 7);  // est: sltu / sll / lui / sw / lui / ori / sh
  r[v1] = hw_lw(ctx, kPortArgumentWords + r[a2], v1);
  r[a0] = hw_lbu(ctx, r[v0] + sio0::kDataOffset, a0);
  r[v1] = (r[v1] & 0x0Fu) - 127u;
  hw_sb(ctx, r[v0] + sio0::kDataOffset, r[v1] & 0xFFu);
  hw_cycles(ctx, 4);  // est: addu / andi / addiu / sb
  sio0::acknowledge(ctx, v1, v0, v0, v1);
  r[v0] = 0;
  r[v1] = 1;
  hw_sw(ctx, kCardWatchdog, r[v1]);
  hw_cycles(ctx, 3);  // est: lui / addiu / sw
  HW_ENTRY_AT(0x2C10u);  // the shared return of 0
  r[v0] = 0;
  hw_cycles(ctx, 2);  // jr ra / move v0 (delay slot)
  HW_RETURN();
  HW_END();
}

// Step 2: the read command byte, whatever the card answered to 0x81; its
// acknowledge tail is shared by steps 6 and 7.
HW_BIOS_KERNEL(00002C18, 0x2C4Cu, HW_LEAF | HW_PIECE, hw_entry(0x2C28u))
HW_BODY(VedoDAZU_func_00002C18) {
  HW_BEGIN(VedoDAZU_func_00002C18);
  r[v0] = sio0::kIo;
  r[a0] = hw_lbu(ctx, r[v0] + sio0::kDataOffset, a0);
  r[a0] = 0x52u;
  hw_sb(ctx, r[v0] + sio0::kDataOffset, r[a0]);
  hw_cycles(ctx, 3);  // est: lui / addiu / sb
  HW_ENTRY_AT(0x2C28u);
  sio0::acknowledge(ctx, v0, v1, v0, v1);
  hw_cycles(ctx, 2);  // est: j / nop
  HW_EXIT_TO(0x2C10u);
  HW_END();
}

// Step 3: the flag byte. Its change bit (unless the change is acknowledged)
// is reported here: status 1, A0 call 0xAA, event spec 0x2000, quiet.
HW_BIOS_KERNEL(00002C4C, 0x2CF8u, HW_PIECE, hw_label(0x2C88u), hw_label(0x2C94u),
               hw_call_reg().returns_to(0x2CCCu), hw_call(kDeliverEvent).returns_to(0x2CDCu).with_args(2))
HW_BODY(VedoDAZU_func_00002C4C) {
  HW_BEGIN(VedoDAZU_func_00002C4C);
  r[v0] = sio0::kIo;
  sio0::exchange(ctx, a1, 0);
  hw_cycles(ctx, 2);  // est: lui / sb
  sio0::acknowledge(ctx, v0, v1, v0, v1);
  r[v0] = hw_lw(ctx, kCardTransferFlag, v0);
  hw_cycles(ctx, 3);  // est: lui / bne / nop
  if (r[v0] != 0) HW_EXIT_TO(0x2C10u);
  HW_LABEL_AT(0x2C88u);
  r[v1] = r[a1] & sio0::kCardChangeFlag;
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if (r[v1] == 0) HW_EXIT_TO(0x2F3Cu);  // v0 is 0
  HW_LABEL_AT(0x2C94u);
  r[v0] = kPortStateBytes + r[a0];
  hw_frame_open(ctx, kReportFrame);
  r[v1] = 1;
  hw_sb(ctx, r[v0], r[v1]);
  r[v1] = hw_lw(ctx, kCardTransferPort, v1);
  r[v0] = 0;
  hw_sw(ctx, kCurrentPort, r[v1]);
  r[t1] = 0xAAu;
  r[v0] = kA0CallVector;
  hw_cycles(ctx, 8);  // est: lui / addu / addiu / sb / lui / sw / addiu t1 / jalr's address
  HW_CALL_REG(2, r[v0]);
  r[a1] = sio0::kSpecCardChanged;
  r[a0] = sio0::kCardEventClass;
  hw_cycles(ctx, 4);  // est: addiu / lui / jal / ori (delay slot)
  HW_CALL(3, kDeliverEvent);
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[v0] = 0;
  r[v1] = 1;
  hw_sw(ctx, kCardQuiet, r[v1]);
  r[v0] = 0xFFFFFFFFu;
  r[sp] += 24;
  hw_cycles(ctx, 6);  // est: lui / addiu / sw / addiu v0 / jr / addiu sp (delay slot)
  HW_RETURN();
  HW_END();
}

// Steps 4 and 8: the fixed answers 0x5A and 0x5C; result -(answer differs).
HW_BIOS_KERNEL(00002CF8, 0x2D2Cu, HW_LEAF | HW_PIECE, hw_entry(0x2D24u))
HW_BODY(VedoDAZU_func_00002CF8) {
  HW_BEGIN(VedoDAZU_func_00002CF8);
  r[a0] = sio0::kIo;
  sio0::exchange(ctx, v0, 0);
  hw_cycles(ctx, 2);  // est: lui / sb
  r[v0] ^= 0x5Au;
  sio0::acknowledge(ctx, a0, v1, v1, a0);
  r[v0] = r[v0] != 0 ? 1u : 0u;
  hw_cycles(ctx, 2);  // est: xori / sltu
  HW_ENTRY_AT(0x2D24u);  // the shared return of -v0
  r[v0] = 0u - r[v0];
  hw_cycles(ctx, 2);  // jr ra / negu v0 (delay slot)
  HW_RETURN();
  HW_END();
}

// Step 5: the sector's most significant byte out; the answer must be 0x5D
// (the compare tail is shared by step 9).
HW_BIOS_KERNEL(00002D2C, 0x2D60u, HW_LEAF | HW_PIECE, hw_entry(0x2D3Cu))
HW_BODY(VedoDAZU_func_00002D2C) {
  HW_BEGIN(VedoDAZU_func_00002D2C);
  r[a1] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 8);
  r[a0] = sio0::kIo;
  sio0::exchange(ctx, v0, r[a1]);
  hw_cycles(ctx, 3);  // est: sra / lui / sb
  HW_ENTRY_AT(0x2D3Cu);
  r[a0] = hw_lhu(ctx, r[v1] + sio0::kCtrlOffset, a0);
  r[v0] ^= 0x5Du;
  r[a0] |= sio0::kAcknowledge;
  hw_sh(ctx, r[v1] + sio0::kCtrlOffset, r[a0]);
  r[v1] = sio0::kIoUncached;
  r[a0] = sio0::kAckSio;
  hw_sw(ctx, sio0::kIStat, r[a0]);
  r[v0] = r[v0] != 0 ? 1u : 0u;
  hw_cycles(ctx, 9);  // est: xori / ori / sh / lui / addiu / sw / sltu / j / nop
  HW_EXIT_TO(0x2D24u);
  HW_END();
}

// Steps 6 and 7: the sector's least significant byte, then 0x00; answers
// not looked at.
HW_BIOS_KERNEL(00002D60, 0x2D74u, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00002D60) {
  HW_BEGIN(VedoDAZU_func_00002D60);
  r[a0] = sio0::kIo;
  sio0::exchange(ctx, a1, r[v0]);
  hw_cycles(ctx, 4);  // est: lui / sb / j / nop
  HW_EXIT_TO(0x2C28u);
  HW_END();
}

HW_BIOS_KERNEL(00002D74, 0x2D88u, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00002D74) {
  HW_BEGIN(VedoDAZU_func_00002D74);
  r[v0] = sio0::kIo;
  sio0::exchange(ctx, a0, 0);
  hw_cycles(ctx, 4);  // est: lui / sb / j / nop
  HW_EXIT_TO(0x2C28u);
  HW_END();
}

HW_BIOS_KERNEL(00002D88, 0x2DB8u, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00002D88) {
  HW_BEGIN(VedoDAZU_func_00002D88);
  r[a0] = sio0::kIo;
  sio0::exchange(ctx, v0, 0);
  hw_cycles(ctx, 2);  // est: lui / sb
  r[v0] ^= 0x5Cu;
  sio0::acknowledge(ctx, a0, v1, v1, a0);
  r[v0] = r[v0] != 0 ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: xori / sltu / j / nop
  HW_EXIT_TO(0x2D24u);
  HW_END();
}

// Step 9: the answer must be 0x5D.
HW_BIOS_KERNEL(00002DB8, 0x2DCCu, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00002DB8) {
  HW_BEGIN(VedoDAZU_func_00002DB8);
  r[a0] = sio0::kIo;
  sio0::exchange(ctx, v0, 0);
  hw_cycles(ctx, 4);  // est: lui / sb / j / nop
  HW_EXIT_TO(0x2D3Cu);
  HW_END();
}

// Step 10: the echo of the sector's most significant byte; the checksum
// starts as MSB XOR LSB and the byte of step 11 is 0.
HW_BIOS_KERNEL(00002DCC, 0x2E28u, HW_LEAF | HW_PIECE, hw_label(0x2E00u))
HW_BODY(VedoDAZU_func_00002DCC) {
  HW_BEGIN(VedoDAZU_func_00002DCC);
  r[a3] = sio0::kIo;
  sio0::exchange(ctx, a1, 0);
  hw_cycles(ctx, 2);  // est: lui / sb
  sio0::acknowledge(ctx, a3, v1, v1, a3);
  r[v1] = r[v0] >> 8;
  {
    const bool differs = r[v1] != r[a1];
    r[a1] ^= r[v0];
    hw_cycles(ctx, 3);  // est: srl / bne / xor (delay slot)
    if (differs) HW_EXIT_TO(0x2F38u);
  }
  HW_LABEL_AT(0x2E00u);
  r[v0] = kCardReadFillBytes + r[a0];
  r[v1] = kCardChecksumWords + r[a2];
  r[a1] &= 0xFFu;
  hw_sw(ctx, r[v1], r[a1]);
  hw_sb(ctx, r[v0], 0);
  hw_cycles(ctx, 8);  // est: lui / addu / lui / addu / andi / sw / j / sb (delay slot)
  HW_EXIT_TO(0x2C10u);
  HW_END();
}

// Step 11: the echo of the least significant byte; the pump takes the next
// 127 interrupts.
HW_BIOS_KERNEL(00002E28, 0x2E74u, HW_LEAF | HW_PIECE, hw_label(0x2E68u))
HW_BODY(VedoDAZU_func_00002E28) {
  HW_BEGIN(VedoDAZU_func_00002E28);
  r[v1] = kCardReadFillBytes;
  r[a0] = hw_lbu(ctx, r[v1] + r[a0], a0);
  r[v1] = sio0::kIo;
  sio0::exchange(ctx, a1, r[a0]);
  hw_cycles(ctx, 4);  // est: lui / addu / lui / sb
  r[v0] &= 0xFFu;
  sio0::acknowledge(ctx, a0, v1, v1, a0);
  r[v1] = 1;
  hw_cycles(ctx, 4);  // est: andi / addiu / bne / nop
  if (r[v0] != r[a1]) HW_EXIT_TO(0x2F38u);
  HW_LABEL_AT(0x2E68u);
  r[v0] = 0;
  hw_sw(ctx, kCardPumpActive, r[v1]);
  hw_cycles(ctx, 4);  // est: lui / sw / j / nop
  HW_EXIT_TO(0x2C10u);
  HW_END();
}

// Step 12: data byte 127, stored by the step (the pump stopped before it)
// and XORed into the checksum.
HW_BIOS_KERNEL(00002E74, 0x2ED0u, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_00002E74) {
  HW_BEGIN(VedoDAZU_func_00002E74);
  r[a1] = hw_lw(ctx, kPortBufferWords + r[a2], a1);
  r[v0] = sio0::kIo;
  sio0::exchange(ctx, a0, 0);
  hw_cycles(ctx, 4);  // est: lui / addu / lui / sb
  sio0::acknowledge(ctx, v1, v0, v0, v1);
  hw_sb(ctx, r[a1] + 127u, r[a0]);
  r[v0] = kCardChecksumWords + r[a2];
  r[v1] = hw_lw(ctx, r[v0], v1) ^ r[a0];
  hw_sw(ctx, r[v0], r[v1]);
  hw_cycles(ctx, 7);  // est: sb / lui / addu / xor / sw / j / nop
  HW_EXIT_TO(0x2C10u);
  HW_END();
}

// Step 13: the checksum byte against the whole checksum word, then the end
// byte, polled for without a limit and not acknowledged.
HW_BIOS_KERNEL(00002ED0, 0x2F44u, HW_LEAF | HW_PIECE, hw_label(0x2F14u), hw_label(0x2F28u), hw_label(0x2F38u),
               hw_label(0x2F3Cu))
HW_BODY(VedoDAZU_func_00002ED0) {
  HW_BEGIN(VedoDAZU_func_00002ED0);
  r[v0] = sio0::kIo;
  sio0::exchange(ctx, a0, 0);
  hw_cycles(ctx, 2);  // est: lui / sb
  sio0::acknowledge(ctx, v0, v1, v0, v1);
  r[v0] = hw_lw(ctx, kCardChecksumWords + r[a2], v0);
  r[v1] = sio0::kIo;
  hw_cycles(ctx, 5);  // est: lui / addu / lui / bne / nop
  if (r[a0] != r[v0]) HW_GOTO_AT(0x2F38u);
  HW_LABEL_AT(0x2F14u);  // the end-byte poll
  r[v0] = hw_lhu(ctx, r[v1] + sio0::kStatOffset, v0) & sio0::kStatReceived;
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0x2F14u);
  HW_LABEL_AT(0x2F28u);
  r[a0] = hw_lbu(ctx, r[v1] + sio0::kDataOffset, a0);
  r[v1] = sio0::kCardEndByte;
  r[v0] = 1;
  hw_cycles(ctx, 4);  // est: addiu / addiu / beq / nop
  if (r[a0] == sio0::kCardEndByte) HW_GOTO_AT(0x2F3Cu);
  HW_LABEL_AT(0x2F38u);  // the shared result -1
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0x2F3Cu);  // the shared return
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_pads_and_cards_card_read_steps)
