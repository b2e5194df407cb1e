// Four small kernel routines of the card layer: the probe step routine (the
// start of a read command, stopped after the card's 0x5A answer; it
// dispatches on the step with compares and reports the flag byte's error and
// change bits itself), the query of a port's card status byte, the wait until
// bit 0 of that byte is set (no time-out: interrupt-level code sets it while
// the routine polls), and the counted delay loop the SIO0 routines use, which
// counts in the word at its caller's 0(sp).
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/pads_and_cards/sio0_registers.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_pads_and_cards_card_probe_and_waits)

namespace {
constexpr uint32_t kFlagBits = sio0::kCardChangeFlag | sio0::kCardErrorFlag;
constexpr uint32_t kSpecCardError = 0x8000u;  // the probe's error-flag report
constexpr hw::Frame kReportFrame{24, {{ra, 20}}};
}  // namespace

// The probe: v0 = step, v1 = port on the way into steps 1 and 3.
HW_BIOS_KERNEL(0000330C, kCardStatusQuery, HW_NO_FLAGS, hw_label(0x3328u), hw_label(0x3330u), hw_label(0x3338u),
               hw_label(0x3344u), hw_label(0x334Cu), hw_label(0x3358u), hw_label(0x3370u), hw_label(0x3374u),
               hw_label(0x33A0u), hw_label(0x33A8u), hw_label(0x3404u), hw_label(0x340Cu), hw_label(0x3440u),
               hw_label(0x347Cu), hw_label(0x3488u), hw_label(0x34B8u), hw_call_reg().returns_to(0x34C8u),
               hw_label(0x34CCu), hw_call(kDeliverEvent).returns_to(0x34D8u).with_args(2), hw_label(0x34F4u),
               hw_call_reg().returns_to(0x3504u))
HW_BODY(VedoDAZU_func_0000330C) {
  HW_BEGIN(VedoDAZU_func_0000330C);
  r[v0] = hw_lw(ctx, kTransferStep, v0);
  r[a2] = 0;
  r[a0] = 3;
  r[v1] = hw_lw(ctx, kCardTransferPort, v1);
  {
    const bool third = r[v0] == r[a0];
    r[a0] = static_cast<int32_t>(r[v0]) < 4 ? 1u : 0u;
    hw_cycles(ctx, 5);  // est: lui / move a2 / addiu a0 / beq / slti (delay slot)
    if (third) HW_GOTO_AT(0x3440u);
  }
  HW_LABEL_AT(0x3328u);
  {
    const bool above = r[a0] == 0;
    r[a0] = 1;
    hw_cycles(ctx, 2);  // est: beq / addiu a0 (delay slot)
    if (above) HW_GOTO_AT(0x334Cu);
  }
  HW_LABEL_AT(0x3330u);
  r[a1] = 0;
  hw_cycles(ctx, 2);  // est: beq / move a1 (delay slot)
  if (r[v0] == 1) HW_GOTO_AT(0x33A8u);
  HW_LABEL_AT(0x3338u);
  r[v1] = 2;
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[v0] == r[v1]) HW_GOTO_AT(0x340Cu);
  HW_LABEL_AT(0x3344u);  // the result -1
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: jr ra / addiu (delay slot)
  HW_RETURN();

  HW_LABEL_AT(0x334Cu);
  r[v1] = 4;
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0x3344u);
  // Step 4: the 0x5A answer; the last byte is not sent when the kernel
  // word says so, the interrupt acknowledged all the same.
  HW_LABEL_AT(0x3358u);
  r[v1] = hw_lw(ctx, kCardSkipDataWrite, v1);
  r[v0] = sio0::kIo;
  r[a0] = hw_lbu(ctx, r[v0] + sio0::kDataOffset, a0);
  hw_cycles(ctx, 4);  // est: lui / lui / bne / nop
  if (r[v1] != 0) HW_GOTO_AT(0x3374u);
  HW_LABEL_AT(0x3370u);
  hw_sb(ctx, r[v0] + sio0::kDataOffset, 0);
  hw_cycles(ctx, 1);  // est: sb
  HW_LABEL_AT(0x3374u);
  r[v1] = sio0::kIo;
  r[v0] = hw_lhu(ctx, r[v1] + sio0::kCtrlOffset, v0) | sio0::kAcknowledge;
  hw_sh(ctx, r[v1] + sio0::kCtrlOffset, r[v0]);
  r[v0] = sio0::kIoUncached;
  r[v1] = sio0::kAckSio;
  hw_sw(ctx, r[v0] + sio0::kIStatOffset, r[v1]);
  r[v1] = 0x5Au;
  r[v0] = 1;
  hw_cycles(ctx, 11);  // est: lui / nop / ori / sh / lui / addiu / sw / addiu / addiu / bne / nop
  if (r[a0] != r[v1]) HW_GOTO_AT(0x3344u);
  HW_LABEL_AT(0x33A0u);  // return with v0 as it is
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();

  // Step 1: select the port, send 0x81 + slot, start the watchdog (with the
  // step number, 1).
  HW_LABEL_AT(0x33A8u);
  r[a0] = r[v1] != 0 ? sio0::kPort1 : 0u;
  hw_sw(ctx, kSioPortSelect, r[a0]);
  r[a1] = sio0::kIo;
  hw_sh(ctx, r[a1] + sio0::kCtrlOffset, r[a0] | sio0::kAckInterrupt | sio0::kSelect | sio0::kTxEnable);
  r[a0] = kPortArgumentWords;
  hw_cycles(ctx, 9);  // est: sltu / sll / lui / sw / lui / ori / sh / addiu a0 / sll and addu of the port
  r[v1] = hw_lw(ctx, r[a0] + (r[v1] << 2), v1);
  r[a0] = hw_lbu(ctx, r[a1] + sio0::kDataOffset, a0);
  r[v1] = (r[v1] & 0x0Fu) - 127u;
  hw_sb(ctx, r[a1] + sio0::kDataOffset, r[v1] & 0xFFu);
  r[v1] = hw_lhu(ctx, r[a1] + sio0::kCtrlOffset, v1);
  r[a0] = sio0::kAckSio;
  r[v1] |= sio0::kAcknowledge;
  hw_sh(ctx, r[a1] + sio0::kCtrlOffset, r[v1]);
  r[v1] = sio0::kIoUncached;
  hw_sw(ctx, r[v1] + sio0::kIStatOffset, r[a0]);
  r[v1] = 0;
  hw_sw(ctx, kCardWatchdog, r[v0]);
  hw_cycles(ctx, 12);  // est: andi / addiu / sb / addiu / ori / sh / lui / sw / lui / sw / j / nop
  HW_LABEL_AT(0x3404u);  // the result 0
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: jr ra / move (delay slot)
  HW_RETURN();

  // Step 2: the read command byte.
  HW_LABEL_AT(0x340Cu);
  r[v0] = sio0::kIo;
  r[v1] = hw_lbu(ctx, r[v0] + sio0::kDataOffset, v1);
  r[v1] = 0x52u;
  hw_sb(ctx, r[v0] + sio0::kDataOffset, r[v1]);
  r[v1] = hw_lhu(ctx, r[v0] + sio0::kCtrlOffset, v1) | sio0::kAcknowledge;
  hw_sh(ctx, r[v0] + sio0::kCtrlOffset, r[v1]);
  r[v0] = sio0::kIoUncached;
  r[v1] = sio0::kAckSio;
  hw_sw(ctx, r[v0] + sio0::kIStatOffset, r[v1]);
  hw_cycles(ctx, 11);  // est: lui / addiu / sb / nop / ori / sh / lui / addiu / sw / j / nop
  HW_GOTO_AT(0x3404u);

  // Step 3: the flag byte; its error bit, else its change bit, reported
  // here unless the change is acknowledged.
  HW_LABEL_AT(0x3440u);
  r[v0] = sio0::kIo;
  r[a0] = hw_lbu(ctx, r[v0] + sio0::kDataOffset, a0);
  hw_sb(ctx, r[v0] + sio0::kDataOffset, 0);
  r[a1] = hw_lhu(ctx, r[v0] + sio0::kCtrlOffset, a1) | sio0::kAcknowledge;
  hw_sh(ctx, r[v0] + sio0::kCtrlOffset, r[a1]);
  r[v0] = sio0::kIoUncached;
  r[a1] = sio0::kAckSio;
  hw_sw(ctx, r[v0] + sio0::kIStatOffset, r[a1]);
  r[v0] = hw_lw(ctx, kCardTransferFlag, v0);
  hw_cycles(ctx, 11);  // est: lui / sb / nop / ori / sh / lui / addiu / sw / lui / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0x3404u);
  HW_LABEL_AT(0x347Cu);
  r[a1] = r[a0] & kFlagBits;
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if (r[a1] == 0) HW_GOTO_AT(0x33A0u);  // v0 is 0
  HW_LABEL_AT(0x3488u);
  r[v0] = kPortStateBytes;
  hw_frame_open(ctx, kReportFrame);
  r[v1] = r[v1] + r[v0];
  r[v0] = 1;
  hw_sb(ctx, r[v1], r[v0]);
  r[v1] = hw_lw(ctx, kCardTransferPort, v1);
  r[v0] = 0;
  r[a0] &= sio0::kCardErrorFlag;
  hw_sw(ctx, kCurrentPort, r[v1]);
  hw_cycles(ctx, 9);  // est: lui / addiu / addu / addiu / sb / lui / andi / beq / sw (delay slot)
  if (r[a0] == 0) HW_GOTO_AT(0x34F4u);
  HW_LABEL_AT(0x34B8u);  // the error bit: A0 call 0xA8, spec 0x8000
  r[t1] = 0xA8u;
  r[v0] = kA0CallVector;
  hw_cycles(ctx, 4);  // est: addiu t1 / addiu v0 / jalr / nop
  HW_CALL_REG(16, r[v0]);
  r[a1] = kSpecCardError;
  hw_cycles(ctx, 1);  // est: ori
  HW_LABEL_AT(0x34CCu);
  r[a0] = sio0::kCardEventClass;
  hw_cycles(ctx, 3);  // est: lui / jal / ori (delay slot)
  HW_CALL(18, kDeliverEvent);
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[v0] = 0;
  r[v1] = 1;
  hw_sw(ctx, kCardQuiet, r[v1]);
  r[v0] = 0xFFFFFFFFu;
  r[sp] += 24;
  hw_cycles(ctx, 6);  // est: lui / addiu / sw / addiu v0 / jr / addiu sp (delay slot)
  HW_RETURN();
  HW_LABEL_AT(0x34F4u);  // the change bit alone: A0 call 0xAA, spec 0x2000
  r[t1] = 0xAAu;
  r[v0] = kA0CallVector;
  hw_cycles(ctx, 4);  // est: addiu t1 / addiu v0 / jalr / nop
  HW_CALL_REG(20, r[v0]);
  r[a1] = sio0::kSpecCardChanged;
  hw_cycles(ctx, 2);  // est: j / addiu (delay slot)
  HW_GOTO_AT(0x34CCu);
  HW_END();
}

HW_BIOS_KERNEL(0000350C, kCardWaitIdle, HW_LEAF)
HW_BODY(VedoDAZU_func_0000350C) {
  HW_BEGIN(VedoDAZU_func_0000350C);
  r[v0] = kPortStateBytes + r[a0];
  r[v0] = hw_lbu(ctx, r[v0], v0);
  hw_cycles(ctx, 4);  // est: lui / addu / jr / nop
  HW_RETURN();
  HW_END();
}

// Each round ends two blocks (the branch out, the jump back), where the
// interrupt-level code that ends a transfer can run.
HW_BIOS_KERNEL(00003524, kCardBlockPump, HW_LEAF, hw_label(0x3530u), hw_label(0x3544u), hw_label(0x354Cu))
HW_BODY(VedoDAZU_func_00003524) {
  HW_BEGIN(VedoDAZU_func_00003524);
  r[v0] = kPortStateBytes;
  r[a0] += r[v0];
  hw_cycles(ctx, 2);  // est: lui / addiu, addu
  HW_LABEL_AT(0x3530u);
  r[v0] = hw_lbu(ctx, r[a0], v0);
  r[v1] = r[v0] & 1u;
  hw_cycles(ctx, 4);  // est: nop / andi / beq / nop
  if (r[v1] == 0) HW_GOTO_AT(0x354Cu);
  HW_LABEL_AT(0x3544u);
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_LABEL_AT(0x354Cu);
  hw_cycles(ctx, 2);  // est: j / nop
  HW_GOTO_AT(0x3530u);
  HW_END();
}

// The delay: a0 + 1 passes (2^32 for a0 = 0xFFFFFFFF), each reading the word
// twice and writing it once; every pass ends a block.
HW_BIOS_KERNEL(00002B20, kFirstTransferHandler, HW_LEAF, hw_label(0x2B3Cu), hw_label(0x2B54u))
HW_BODY(VedoDAZU_func_00002B20) {
  HW_BEGIN(VedoDAZU_func_00002B20);
  hw_sw(ctx, r[sp], r[a0]);
  r[v0] = hw_lw(ctx, r[sp], v0);
  r[v1] = hw_lw(ctx, r[sp], v1);
  r[v1] -= 1;
  hw_sw(ctx, r[sp], r[v1]);
  hw_cycles(ctx, 5);  // est: sw / nop / addiu / beq / sw (delay slot)
  if (r[v0] == 0) HW_GOTO_AT(0x2B54u);
  HW_LABEL_AT(0x2B3Cu);
  r[v0] = hw_lw(ctx, r[sp], v0);
  r[v1] = hw_lw(ctx, r[sp], v1);
  r[v1] -= 1;
  hw_sw(ctx, r[sp], r[v1]);
  hw_cycles(ctx, 4);  // est: nop / addiu / bne / sw (delay slot)
  if (r[v0] != 0) HW_GOTO_AT(0x2B3Cu);
  HW_LABEL_AT(0x2B54u);
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_pads_and_cards_card_probe_and_waits)
