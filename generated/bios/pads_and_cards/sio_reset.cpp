// The SIO0 reset the pad and card service starts call first (control reset,
// baud-rate reload 0x88, mode 0x0D, a select pulse on each port in turn, both
// ports deselected, the card-change acknowledgement cleared), cut at 0x3810,
// which makes the third wait and finishes; and the test routine of the
// vertical-blank record: 1 when IRQ0 is enabled and pending (I_STAT is read
// only when the mask lets the line through).
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/pads_and_cards/sio0_registers.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_pads_and_cards_sio_reset)

namespace {
constexpr hw::Frame kResetFrame{24, {{s0, 16}, {ra, 20}}};
constexpr uint32_t kBaudReload = 0x0088u, kModeValue = 0x000Du;
}  // namespace

HW_BIOS_KERNEL(000037C0, 0x3810u, HW_FALLS_INTO_NEXT, hw_call(kSioDelay).returns_to(0x37F8u).with_args(1),
               hw_call(kSioDelay).returns_to(0x3808u).with_args(1))
HW_BODY(VedoDAZU_func_000037C0) {
  HW_BEGIN(VedoDAZU_func_000037C0);
  hw_frame_open(ctx, kResetFrame);
  r[s0] = sio0::kIo;
  r[v0] = sio0::kReset;
  hw_sh(ctx, r[s0] + sio0::kCtrlOffset, r[v0]);
  r[v0] = kBaudReload;
  hw_sh(ctx, r[s0] + (sio0::kBaud - sio0::kIo), r[v0]);
  r[v0] = kModeValue;
  hw_sh(ctx, r[s0] + (sio0::kMode - sio0::kIo), r[v0]);
  hw_sh(ctx, r[s0] + sio0::kCtrlOffset, 0);
  r[a0] = 10;
  hw_cycles(ctx, 10);  // est: lui / addiu / sh / addiu / sh / addiu / sh / sh / jal / addiu a0 (delay slot)
  HW_CALL(0, kSioDelay);
  r[v0] = sio0::kSelect;
  hw_sh(ctx, r[s0] + sio0::kCtrlOffset, r[v0]);
  r[a0] = 10;
  hw_cycles(ctx, 4);  // est: addiu / sh / jal / addiu a0 (delay slot)
  HW_CALL(1, kSioDelay);
  r[v0] = sio0::kPort1 | sio0::kSelect;
  hw_sh(ctx, r[s0] + sio0::kCtrlOffset, r[v0]);
  hw_cycles(ctx, 2);  // est: addiu / sh
  HW_FALL_INTO(0x3810u);
  HW_END();
}

HW_BIOS_KERNEL(00003810, kCardStepHandler, HW_NO_FLAGS, hw_call(kSioDelay).returns_to(0x3818u).with_args(1))
HW_BODY(VedoDAZU_func_00003810) {
  HW_BEGIN(VedoDAZU_func_00003810);
  r[a0] = 10;
  hw_cycles(ctx, 2);  // est: jal / addiu a0 (delay slot)
  HW_CALL(0, kSioDelay);
  hw_sh(ctx, r[s0] + sio0::kCtrlOffset, 0);
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[s0] = hw_lw(ctx, r[sp] + 16, s0);
  hw_sw(ctx, kCardTransferFlag, 0);
  r[v0] = 0;
  r[sp] += 24;
  hw_cycles(ctx, 5);  // est: sh / sw / move / jr / addiu sp (delay slot)
  HW_RETURN();
  HW_END();
}

HW_BIOS_KERNEL(0000371C, kPadExchangeFailure, HW_LEAF, hw_label(0x3734u), hw_label(0x3740u))
HW_BODY(VedoDAZU_func_0000371C) {
  HW_BEGIN(VedoDAZU_func_0000371C);
  r[v1] = sio0::kIoUncached;
  r[v0] = hw_lw(ctx, r[v1] + sio0::kIMaskOffset, v0) & sio0::kLineVblank;
  hw_cycles(ctx, 4);  // est: lui / nop / andi / beq
  if (r[v0] == 0) {
    hw_cycles(ctx, 1);  // est: nop (delay slot)
    HW_GOTO_AT(0x3740u);
  }
  HW_LABEL_AT(0x3734u);
  r[v0] = hw_lw(ctx, r[v1] + sio0::kIStatOffset, v0) & sio0::kLineVblank;
  hw_cycles(ctx, 2);  // est: nop / andi
  HW_LABEL_AT(0x3740u);
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_pads_and_cards_sio_reset)
