// The memory-card transfer's interrupt path: the block pump, which the
// exception entry calls first on every exception once the card service has
// hooked it in (it moves a sector's data bytes, one per SIO0 interrupt, and
// ends the exception itself without saving more than at, v0, v1, ra and the
// return PC); the test routine of the card interrupt record, which claims the
// SIO0 interrupt for the step handler while the pump is off; and the step
// handler, which re-selects the port, waits, runs one step of the port's step
// routine and, when the routine reports the end, unlinks the record, masks
// the SIO0 line, deselects the port and (unless the step routine reported
// already) writes the status byte, makes A0 call 0xA7 or 0xA8 and delivers the
// card event 0x0004 or 0x8000.
//
// The step handler is cut into pieces at 0x3834, 0x3838, 0x3870, 0x3938,
// 0x39AC and 0x3A30, each running on into the next; 0x3938 is the delay slot
// of the event delivery call at 0x3934.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/pads_and_cards/sio0_registers.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_pads_and_cards_card_transfer_interrupts)

namespace {
constexpr uint32_t kIStatCached = 0x1F801070u, kIMaskCached = 0x1F801074u;  // the pump's view of the two
constexpr uint32_t kSendDirection = 4, kReceiveDirection = 2;
constexpr uint32_t kSendBytes = 128, kReceiveBytes = 127;
constexpr uint32_t kCardEventClassHigh = 0xF0000000u, kCardEventClassLow = 0x11u;
constexpr uint32_t kSpecFinished = 0x0004u, kSpecFailed = 0x8000u;
constexpr uint32_t kStatusDone = 1, kStatusFailed = 0x21u;
constexpr uint32_t kIrqPriority = 1;
// The thread block's words the exception entry saved: at, v0, v1, ra, the
// return PC (block + 12, 16, 20, 132, 136).
constexpr uint32_t kSavedAt = 12, kSavedV0 = 16, kSavedV1 = 20, kSavedRa = 132, kSavedPc = 136;
}  // namespace

// ---- the block pump ------------------------------------------------------------
// Only at, v0, v1 and k0: when the interrupt is not the pump's it returns
// with v0 and v1 changed; otherwise it moves one byte (or none for an unknown
// direction) and returns from the exception itself.
HW_BIOS_KERNEL(00003554, kCardIrqTest, HW_LEAF | HW_NO_RESULT, hw_label(0x3568u), hw_label(0x357Cu),
               hw_label(0x3590u), hw_label(0x35ACu), hw_entry(0x35B4u), hw_label(0x3620u), hw_label(0x3628u),
               hw_label(0x3694u), hw_entry(0x369Cu), hw_entry(0x36A4u))
HW_BODY(VedoDAZU_func_00003554) {
  HW_BEGIN(VedoDAZU_func_00003554);
  r[v0] = hw_lw(ctx, kCardPumpActive, v0);
  hw_cycles(ctx, 3);  // est: nop / bne / nop
  if (r[v0] == 0) {
    hw_cycles(ctx, 2);  // est: jr ra / nop
    HW_RETURN();
  }
  HW_LABEL_AT(0x3568u);
  r[v0] = sio0::kIo;
  r[v0] = hw_lw(ctx, kIStatCached, v0) & sio0::kLineSio;
  hw_cycles(ctx, 4);  // est: lui / nop / andi / bne
  if (r[v0] == 0) {
    hw_cycles(ctx, 3);  // est: nop / jr ra / nop
    HW_RETURN();
  }
  HW_LABEL_AT(0x357Cu);
  r[v0] = sio0::kIo;
  r[v0] = hw_lw(ctx, kIMaskCached, v0) & sio0::kLineSio;
  hw_cycles(ctx, 4);  // est: lui / nop / andi / bne
  if (r[v0] == 0) {
    hw_cycles(ctx, 3);  // est: nop / jr ra / nop
    HW_RETURN();
  }
  HW_LABEL_AT(0x3590u);  // the direction byte
  r[v0] = hw_lw(ctx, kCardPumpDirPtr, v0);
  r[v0] = hw_lbu(ctx, r[v0], v0);
  r[v1] = kSendDirection;
  hw_cycles(ctx, 4);  // est: lui / addiu / bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0x3620u);
  HW_LABEL_AT(0x35ACu);  // send: the next byte of the buffer
  r[v1] = hw_lw(ctx, kCardPumpDataPtr, v1);
  hw_cycles(ctx, 1);  // est: lui
  HW_ENTRY_AT(0x35B4u);
  r[v0] = hw_lbu(ctx, r[v1], v0);
  r[v1] += 1;
  hw_sw(ctx, kCardPumpDataPtr, r[v1]);
  r[v1] = sio0::kIo;
  r[at] = hw_lbu(ctx, r[v1] + sio0::kDataOffset, at);  // the answer, dropped
  hw_sb(ctx, r[v1] + sio0::kDataOffset, r[v0]);
  r[at] = hw_lhu(ctx, r[v1] + sio0::kCtrlOffset, at) | sio0::kAcknowledge;
  hw_sh(ctx, r[v1] + sio0::kCtrlOffset, r[at]);
  hw_cycles(ctx, 8);  // est: addiu / lui / sw / lui / sb / nop / ori / sh
  r[v1] = hw_lw(ctx, kCardPumpSumPtr, v1);
  r[at] = hw_lw(ctx, r[v1], at) ^ r[v0];
  hw_sw(ctx, r[v1], r[at]);
  r[v1] = sio0::kIoUncached;
  r[v0] = sio0::kAckSio;
  hw_sw(ctx, r[v1] + sio0::kIStatOffset, r[v0]);
  r[v1] = hw_lw(ctx, kCardPumpCount, v1) + 1;
  hw_sw(ctx, kCardPumpCount, r[v1]);
  r[v0] = r[v1] < kSendBytes ? 1u : 0u;
  hw_cycles(ctx, 14);  // est: lui / nop / xor / sw / lui / addiu / sw / lui / nop / addiu / sw / sltiu / bne / nop
  if (r[v0] == 0) hw_sw(ctx, kCardPumpActive, 0);
  hw_cycles(ctx, 3);  // est: sw / j / nop
  HW_GOTO_AT(0x3694u);

  HW_LABEL_AT(0x3620u);
  r[v1] = kReceiveDirection;
  hw_cycles(ctx, 2);  // est: bne / addiu (delay slot)
  if (r[v0] != r[v1]) HW_GOTO_AT(0x3694u);
  HW_LABEL_AT(0x3628u);  // receive: the answer into the buffer, 0x00 clocks the next
  r[v1] = sio0::kIo;
  r[v0] = hw_lbu(ctx, r[v1] + sio0::kDataOffset, v0);
  r[v1] = hw_lw(ctx, kCardPumpDataPtr, v1);
  hw_sb(ctx, r[v1], r[v0]);
  r[v1] += 1;
  hw_sw(ctx, kCardPumpDataPtr, r[v1]);
  r[v1] = sio0::kIo;
  hw_sb(ctx, r[v1] + sio0::kDataOffset, 0);
  r[at] = hw_lhu(ctx, r[v1] + sio0::kCtrlOffset, at) | sio0::kAcknowledge;
  hw_sh(ctx, r[v1] + sio0::kCtrlOffset, r[at]);
  hw_cycles(ctx, 11);  // est: lui / lui / sb / addiu / sw / lui / sb / nop / ori / sh / lui
  r[v1] = hw_lw(ctx, kCardPumpSumPtr, v1);
  r[at] = hw_lw(ctx, r[v1], at) ^ r[v0];
  hw_sw(ctx, r[v1], r[at]);
  r[v1] = sio0::kIoUncached;
  r[v0] = sio0::kAckSio;
  hw_sw(ctx, r[v1] + sio0::kIStatOffset, r[v0]);
  r[v1] = hw_lw(ctx, kCardPumpCount, v1) + 1;
  hw_sw(ctx, kCardPumpCount, r[v1]);
  r[v0] = r[v1] < kReceiveBytes ? 1u : 0u;
  hw_cycles(ctx, 13);  // est: nop / xor / sw / lui / addiu / sw / lui / nop / addiu / sw / sltiu / bne / nop
  if (r[v0] == 0) hw_sw(ctx, kCardPumpActive, 0);
  hw_cycles(ctx, 1);  // est: sw
  HW_LABEL_AT(0x3694u);  // the exception's end
  r[k0] = hw_lw(ctx, kProcessTable, k0);
  hw_cycles(ctx, 1);  // est: nop
  HW_ENTRY_AT(0x369Cu);
  r[k0] = hw_lw(ctx, r[k0], k0);
  hw_cycles(ctx, 1);  // est: nop
  HW_ENTRY_AT(0x36A4u);
  r[at] = hw_lw(ctx, r[k0] + kSavedAt, at);
  r[v0] = hw_lw(ctx, r[k0] + kSavedV0, v0);
  r[v1] = hw_lw(ctx, r[k0] + kSavedV1, v1);
  r[ra] = hw_lw(ctx, r[k0] + kSavedRa, ra);
  r[k0] = hw_lw(ctx, r[k0] + kSavedPc, k0);
  hw_cycles(ctx, 3);  // est: nop / jr k0 / rfe (delay slot)
  hw_rfe(ctx);
  HW_EXIT_TO(r[k0]);
  HW_END();
}

// ---- the test routine --------------------------------------------------------
// 1 when the SIO0 line is enabled, pending and the pump is off.
HW_BIOS_KERNEL(000036D8, kPadVblankTest, HW_LEAF, hw_label(0x36F0u), hw_label(0x3704u), hw_label(0x3714u))
HW_BODY(VedoDAZU_func_000036D8) {
  HW_BEGIN(VedoDAZU_func_000036D8);
  r[v1] = sio0::kIoUncached;
  r[v0] = hw_lw(ctx, r[v1] + sio0::kIMaskOffset, v0) & sio0::kLineSio;
  hw_cycles(ctx, 4);  // est: lui / nop / andi / beq
  if (r[v0] == 0) HW_GOTO_AT(0x3714u);
  HW_LABEL_AT(0x36F0u);
  r[v0] = hw_lw(ctx, r[v1] + sio0::kIStatOffset, v0) & sio0::kLineSio;
  hw_cycles(ctx, 4);  // est: nop / nop / andi / beq
  if (r[v0] == 0) HW_GOTO_AT(0x3714u);
  HW_LABEL_AT(0x3704u);
  r[v0] = hw_lw(ctx, kCardPumpActive, v0) == 0 ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: nop / sltiu / jr ra / nop
  HW_RETURN();
  HW_LABEL_AT(0x3714u);  // v0 is 0
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_END();
}

// ---- the step handler ----------------------------------------------------------
// s0 = the port, s1 = 0x1F800000, s3 = the step routine's result.
HW_BIOS_KERNEL(00003834, 0x3838u, HW_LEAF | HW_NO_RESULT | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003834) {
  HW_BEGIN(VedoDAZU_func_00003834);
  r[sp] -= 40;
  hw_cycles(ctx, 1);  // est: addiu sp
  HW_FALL_INTO(0x3838u);
  HW_END();
}

HW_BIOS_KERNEL(00003838, 0x3870u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003838) {
  HW_BEGIN(VedoDAZU_func_00003838);
  hw_sw(ctx, r[sp] + 24, r[s2]);
  hw_sw(ctx, r[sp] + 36, r[ra]);
  hw_sw(ctx, r[sp] + 32, r[s4]);
  hw_sw(ctx, r[sp] + 28, r[s3]);
  hw_sw(ctx, r[sp] + 20, r[s1]);
  hw_sw(ctx, r[sp] + 16, r[s0]);
  r[s0] = hw_lw(ctx, kCardTransferPort, s0);
  r[v0] = r[s0] != 0 ? sio0::kPort1 : 0u;
  hw_sw(ctx, kSioPortSelect, r[v0]);
  r[s1] = sio0::kIo;
  hw_cycles(ctx, 12);  // est: six sw / nop / sltu / sll / sw / lui / lui
  r[v1] = hw_lhu(ctx, r[s1] + sio0::kCtrlOffset, v1);
  r[v1] |= r[v0];
  r[v1] |= sio0::kAcknowledge | sio0::kSelect;
  hw_sh(ctx, r[s1] + sio0::kCtrlOffset, r[v1]);
  r[v0] = hw_lw(ctx, kSerialBusyWait, v0);  // read once
  r[a0] = 0;
  hw_cycles(ctx, 5);  // est: or / ori / sh / lui / move
  HW_FALL_INTO(0x3870u);
  HW_END();
}

// The wait, the step, and the ends other than a finished transfer.
HW_BIOS_KERNEL(00003870, 0x3938u, HW_NO_RESULT | HW_PIECE, hw_call_reg().returns_to(0x388Cu), hw_label(0x3894u),
               hw_label(0x38C0u), hw_label(0x38C8u), hw_label(0x38E0u), hw_entry(0x38F8u),
               hw_call_reg().returns_to(0x392Cu), hw_call(kDeliverEvent).returns_to(0x393Cu).returns_elsewhere())
HW_BODY(VedoDAZU_func_00003870) {
  HW_BEGIN(VedoDAZU_func_00003870);
  while (r[a0] != r[v0]) {  // one empty pass per count
    r[a0] += 1;
    hw_cycles(ctx, 3);  // est: addiu / bne / nop
    HW_LOOP_SAFE_POINT();
  }
  r[v1] = hw_lw(ctx, kTransferStep, v1) + 1;
  hw_sw(ctx, kTransferStep, r[v1]);
  r[v1] = hw_lw(ctx, kPortHandlerWords + (r[s0] << 2), v1);
  r[a1] = r[s1];
  hw_cycles(ctx, 10);  // est: bne / nop / lui / nop / addiu / sw / sll / lui / addu / jalr (a nop in the slot)
  HW_CALL_REG(0, r[v1]);
  r[s3] = r[v0];
  hw_cycles(ctx, 3);  // est: move / bne / nop
  if (r[s3] != 0) HW_GOTO_AT(0x38C0u);
  HW_LABEL_AT(0x3894u);  // the transfer goes on: the line acknowledged and enabled again
  r[v0] = sio0::kIoUncached;
  r[v1] = sio0::kAckSio;
  hw_sw(ctx, r[v0] + sio0::kIStatOffset, r[v1]);
  r[v1] = hw_lw(ctx, r[v0] + sio0::kIMaskOffset, v1) | sio0::kLineSio;
  hw_cycles(ctx, 8);  // est: lui / addiu / sw / nop / ori / j / nop / one address half
  HW_EXIT_TO(0x3970u);
  HW_LABEL_AT(0x38C0u);
  r[v0] = 1;
  hw_cycles(ctx, 2);  // est: beq / addiu (delay slot)
  if (r[s3] == r[v0]) HW_EXIT_TO(0x39ACu);
  HW_LABEL_AT(0x38C8u);  // failed
  hw_sw(ctx, kCardWatchdog, 0);
  hw_sh(ctx, r[s1] + sio0::kCtrlOffset, 0);
  r[v0] = hw_lw(ctx, kCardQuiet, v0);
  hw_cycles(ctx, 6);  // est: lui / sw / sh / lui / bne / nop
  if (r[v0] != 0) HW_EXIT_TO(0x393Cu);
  HW_LABEL_AT(0x38E0u);
  r[v1] = hw_lw(ctx, kCardTransferPort, v1);
  hw_sw(ctx, kCardTransferFlag, 0);
  r[v0] = kPortStateBytes + r[v1];
  r[a0] = kStatusFailed;
  hw_sb(ctx, r[v0], r[a0]);
  hw_cycles(ctx, 6);  // est: lui / sw / lui / addu / addiu / sb
  HW_ENTRY_AT(0x38F8u);
  hw_sw(ctx, kCurrentPort, r[v1]);
  r[t1] = 0xA8u;
  r[v0] = kA0CallVector;
  hw_cycles(ctx, 5);  // est: lui / sw / addiu t1 / addiu v0 / jalr (a nop in the slot)
  HW_CALL_REG(6, r[v0]);
  r[a0] = kCardEventClassHigh;
  r[a1] = kSpecFailed;
  r[a0] += kCardEventClassLow;  // the delay slot at 0x3938
  hw_cycles(ctx, 4);  // est: lui / ori / jal / addiu (delay slot)
  HW_CALL_OUT(7, kDeliverEvent);
  HW_END();
}

// The delivery's delay slot, then the failure's end: the record unlinked, the
// line acknowledged and masked; the shared epilogue.
HW_BIOS_KERNEL(00003938, 0x39ACu, HW_NO_RESULT | HW_PIECE, hw_entry(0x393Cu),
               hw_call(kChainDequeue).returns_to(0x3950u).with_args(2), hw_entry(0x3968u), hw_entry(0x3970u),
               hw_entry(0x3988u), hw_entry(0x398Cu))
HW_BODY(VedoDAZU_func_00003938) {
  HW_BEGIN(VedoDAZU_func_00003938);
  r[a0] += kCardEventClassLow;
  hw_cycles(ctx, 1);  // est: addiu a0
  HW_ENTRY_AT(0x393Cu);  // the delivery's return, and a quiet failure
  hw_sw(ctx, kTransferStep, 0);
  hw_sw(ctx, kCardQuiet, 0);
  r[a0] = kIrqPriority;
  r[a1] = kCardIrqRecord;
  hw_cycles(ctx, 7);  // est: lui / sw / sw / addiu a0 / lui / jal / ori a1 (delay slot)
  HW_CALL(1, kChainDequeue);
  r[v0] = sio0::kIoUncached;
  r[v1] = sio0::kAckSio;
  hw_sw(ctx, r[v0] + sio0::kIStatOffset, r[v1]);
  hw_cycles(ctx, 3);  // est: lui / addiu / sw
  HW_ENTRY_AT(0x3968u);
  r[v0] = sio0::kIoUncached;
  r[v1] = hw_lw(ctx, r[v0] + sio0::kIMaskOffset, v1) & sio0::kAckSio;
  hw_cycles(ctx, 2);  // est: nop / and
  HW_ENTRY_AT(0x3970u);  // I_MASK from v1
  r[v0] = sio0::kIoUncached;
  hw_sw(ctx, r[v0] + sio0::kIMaskOffset, r[v1]);
  hw_cycles(ctx, 2);  // est: lui / sw
  HW_ENTRY_AT(0x3988u);  // the epilogue
  r[ra] = hw_lw(ctx, r[sp] + 36, ra);
  HW_ENTRY_AT(0x398Cu);
  r[s4] = hw_lw(ctx, r[sp] + 32, s4);
  r[s3] = hw_lw(ctx, r[sp] + 28, s3);
  r[s2] = hw_lw(ctx, r[sp] + 24, s2);
  r[s1] = hw_lw(ctx, r[sp] + 20, s1);
  r[s0] = hw_lw(ctx, r[sp] + 16, s0);
  r[sp] += 40;
  hw_cycles(ctx, 2);  // est: jr ra / addiu sp (delay slot)
  HW_RETURN();
  HW_END();
}

// Finished: the port deselected, the record unlinked, the line acknowledged
// and masked; unless quiet, status 1, A0 call 0xA7 and the delivery of spec
// 0x0004 as a tail jump (its return goes to the handler's caller).
HW_BIOS_KERNEL(000039AC, 0x3A30u, HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT,
               hw_call(kChainDequeue).returns_to(0x39C4u).with_args(2), hw_label(0x39F0u),
               hw_call_reg().returns_to(0x3A20u))
HW_BODY(VedoDAZU_func_000039AC) {
  HW_BEGIN(VedoDAZU_func_000039AC);
  hw_sw(ctx, kCardWatchdog, 0);
  hw_sh(ctx, r[s1] + sio0::kCtrlOffset, 0);
  hw_sw(ctx, kTransferStep, 0);
  r[a0] = kIrqPriority;
  r[a1] = kCardIrqRecord;
  hw_cycles(ctx, 8);  // est: lui / sw / sh / sw / addiu a0 / lui / jal / ori a1 (delay slot)
  HW_CALL(0, kChainDequeue);
  r[v0] = sio0::kIoUncached;
  r[a0] = sio0::kAckSio;
  hw_sw(ctx, r[v0] + sio0::kIStatOffset, r[a0]);
  r[v1] = hw_lw(ctx, r[v0] + sio0::kIMaskOffset, v1) & r[a0];
  hw_sw(ctx, r[v0] + sio0::kIMaskOffset, r[v1]);
  r[v0] = hw_lw(ctx, kCardQuiet, v0);
  hw_cycles(ctx, 9);  // est: lui / addiu / sw / nop / and / sw / lui / bne / nop
  if (r[v0] != 0) HW_EXIT_TO(0x3988u);
  HW_LABEL_AT(0x39F0u);
  r[v1] = hw_lw(ctx, kCardTransferPort, v1);
  hw_sw(ctx, kCardTransferFlag, 0);
  r[v0] = kPortStateBytes + r[v1];
  hw_sb(ctx, r[v0], r[s3] & 0xFFu);
  hw_sw(ctx, kCurrentPort, r[v1]);
  r[t1] = 0xA7u;
  r[v0] = kA0CallVector;
  hw_cycles(ctx, 10);  // est: lui / sw / lui / addu / sb / sw / addiu t1 / addiu v0 / jalr / nop
  HW_CALL_REG(2, r[v0]);
  r[a0] = kCardEventClassHigh;
  r[a1] = kSpecFinished;
  hw_cycles(ctx, 2);  // est: lui / addiu
  HW_FALL_INTO(0x3A30u);
  HW_END();
}

HW_BIOS_KERNEL(00003A30, kPadExchange, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00003A30) {
  HW_BEGIN(VedoDAZU_func_00003A30);
  r[ra] = hw_lw(ctx, r[sp] + 36, ra);
  r[s4] = hw_lw(ctx, r[sp] + 32, s4);
  r[s3] = hw_lw(ctx, r[sp] + 28, s3);
  r[s2] = hw_lw(ctx, r[sp] + 24, s2);
  r[s1] = hw_lw(ctx, r[sp] + 20, s1);
  r[s0] = hw_lw(ctx, r[sp] + 16, s0);
  r[sp] += 40;
  r[a0] |= kCardEventClassLow;
  hw_cycles(ctx, 3);  // est: addiu sp / j / ori a0 (delay slot)
  HW_EXIT_TO(kDeliverEvent);
  HW_END();
}

HW_PART_END(bios_pads_and_cards_card_transfer_interrupts)
