// The controller port's vertical-blank service, the handler of the pad
// vertical-blank record: the pad exchanges on both ports and the button word
// (while pad polling is on), the vertical-blank acknowledge (unless it is
// disabled or not asked for), then, while the card service is on, the card
// scheduler: the card events of the last frame undelivered; a transfer still
// running from an earlier vertical blank aborted as timed out (status 0x11,
// A0 call 0xA9, event spec 0x100, the card record unlinked, SIO0 reset);
// otherwise the other port's pending transfer started: the pump prepared,
// the card record linked once, and the step handler entered by a jump for the
// first step (it returns to this service's caller).
//
// The routine runs on into the pieces 0x4000 to 0x4060 of the port switch
// and the transfer start.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/pads_and_cards/sio0_registers.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_pads_and_cards_vblank_service)

namespace {
constexpr hw::Frame kServiceFrame{32, {{ra, 28}, {s1, 24}, {s0, 20}}};
constexpr uint32_t kEventClassHigh = 0xF0000000u, kCardClassLow = 0x11u;
constexpr uint32_t kSpecFinished = 0x0004u, kSpecFailed = 0x8000u, kSpecTimedOut = 0x0100u, kSpecUnused = 0x0200u,
                   kSpecChanged = 0x2000u;
constexpr uint32_t kStatusTimedOut = 0x11u;
constexpr uint32_t kCardIrqPriority = 1;
constexpr uint32_t kBaudReload = 0x0088u, kModeValue = 0x000Du;
}  // namespace

HW_BIOS_KERNEL(00003E6C, 0x4000u, HW_NO_RESULT | HW_FALLS_INTO_NEXT, hw_label(0x3E88u),
               hw_call(kPadExchange).returns_to(0x3E90u).with_args(1),
               hw_call(kPadExchange).returns_to(0x3E98u).with_args(1), hw_label(0x3EACu),
               hw_call(kPadButtonWordFill).returns_to(0x3EB4u).with_args(0), hw_label(0x3EC8u), hw_label(0x3ED8u),
               hw_label(0x3EE0u), hw_label(0x3EF4u), hw_call(kRearmEvents).returns_to(0x3F00u).with_args(2),
               hw_call(kRearmEvents).returns_to(0x3F0Cu).with_args(2),
               hw_call(kRearmEvents).returns_to(0x3F18u).with_args(2),
               hw_call(kRearmEvents).returns_to(0x3F24u).with_args(2),
               hw_call(kRearmEvents).returns_to(0x3F30u).with_args(2), hw_label(0x3F48u),
               hw_call_reg().returns_to(0x3FA4u).with_args(1), hw_call(kDeliverEvent).returns_to(0x3FB0u).with_args(2),
               hw_call(kChainDequeue).returns_to(0x3FC0u).with_args(2), hw_label(0x3FDCu), hw_label(0x3FF0u))
HW_BODY(VedoDAZU_func_00003E6C) {
  HW_BEGIN(VedoDAZU_func_00003E6C);
  hw_frame_open(ctx, kServiceFrame);
  r[v0] = hw_lw(ctx, kCardSettingExtraCall, v0);
  hw_cycles(ctx, 3);  // est: lui / beq / nop
  if (r[v0] == 0) {
    HW_BLOCK_END_AT(hw_self.res->at[4] + 8u);
    goto acknowledge;
  }
  HW_LABEL_AT(0x3E88u);  // the pads, port 0 then port 1
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(1, kPadExchange);
  r[a0] = 1;
  hw_cycles(ctx, 2);  // est: jal / addiu a0 (delay slot)
  HW_CALL(2, kPadExchange);
  r[v0] = hw_lw(ctx, kPadWordPtr, v0);
  hw_cycles(ctx, 4);  // est: lui / nop / beq / nop
  if (r[v0] == 0) {
    HW_BLOCK_END_AT(hw_self.res->at[4] + 8u);
    goto acknowledge;
  }
  HW_LABEL_AT(0x3EACu);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(4, kPadButtonWordFill);
acknowledge:  // 0x3EB4
  r[v0] = hw_lw(ctx, kCardSettingNoAcknowledge, v0);
  hw_cycles(ctx, 4);  // est: lui / nop / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0x3EE0u);
  HW_LABEL_AT(0x3EC8u);
  r[v0] = hw_lw(ctx, kPadVblankAck, v0);
  hw_cycles(ctx, 3);  // est: lui / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0x3EE0u);
  HW_LABEL_AT(0x3ED8u);
  r[v1] = sio0::kIoUncached;
  r[v0] = sio0::kAckVblank;
  hw_sw(ctx, r[v1] + sio0::kIStatOffset, r[v0]);
  hw_cycles(ctx, 3);  // est: lui / addiu / sw
  HW_LABEL_AT(0x3EE0u);  // the card scheduler
  r[v0] = hw_lw(ctx, kCardServiceOn, v0);
  hw_cycles(ctx, 4);  // est: lui / nop / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0x3FDCu);
  HW_LABEL_AT(0x3EF4u);  // the last frame's card events undelivered
  r[s0] = kEventClassHigh;
  r[a0] = r[s0] | kCardClassLow;
  r[a1] = kSpecFinished;
  hw_cycles(ctx, 3);  // est: lui s0 / jal / ori a0 (the spec before it)
  HW_CALL(9, kRearmEvents);
  r[a0] = r[s0] | kCardClassLow;
  r[a1] = kSpecFailed;
  hw_cycles(ctx, 3);  // est: ori a0 / jal / ori a1 (delay slot)
  HW_CALL(10, kRearmEvents);
  r[a0] = r[s0] | kCardClassLow;
  r[a1] = kSpecTimedOut;
  hw_cycles(ctx, 3);  // est: ori a0 / jal / addiu a1 (delay slot)
  HW_CALL(11, kRearmEvents);
  r[a0] = r[s0] | kCardClassLow;
  r[a1] = kSpecUnused;
  hw_cycles(ctx, 3);  // est: ori a0 / jal / addiu a1 (delay slot)
  HW_CALL(12, kRearmEvents);
  r[a0] = r[s0] | kCardClassLow;
  r[a1] = kSpecChanged;
  hw_cycles(ctx, 3);  // est: ori a0 / jal / addiu a1 (delay slot)
  HW_CALL(13, kRearmEvents);
  r[v0] = hw_lw(ctx, kCardWatchdog, v0);
  hw_cycles(ctx, 4);  // est: lui / nop / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0x3FF0u);
  HW_LABEL_AT(0x3F48u);  // the running transfer timed out
  hw_sw(ctx, kCardWatchdog, 0);
  hw_sw(ctx, kTransferStep, 0);
  r[v1] = sio0::kIoUncached;
  r[v0] = sio0::kAckSio;
  hw_sw(ctx, r[v1] + sio0::kIStatOffset, r[v0]);
  r[a0] = hw_lw(ctx, r[v1] + sio0::kIMaskOffset, a0) & r[v0];
  hw_sw(ctx, r[v1] + sio0::kIMaskOffset, r[a0]);
  hw_sh(ctx, sio0::kCtrl, 0);
  hw_sw(ctx, kCardTransferFlag, 0);
  r[v1] = hw_lw(ctx, kCardTransferPort, v1);
  r[a0] = kStatusTimedOut;
  hw_sb(ctx, kPortStateBytes + r[v1], r[a0]);
  hw_sw(ctx, kCurrentPort, r[v1]);
  r[t1] = 0xA9u;
  r[v0] = kA0CallVector;
  hw_cycles(ctx, 22);  // est: the stores' address halves and the stores (eleven), and, addiu t1 / addiu v0 / jalr / nop
  HW_CALL_REG(15, r[v0]);
  r[a0] = r[s0] | kCardClassLow;
  r[a1] = kSpecTimedOut;
  hw_cycles(ctx, 3);  // est: ori a0 / jal / addiu a1 (delay slot)
  HW_CALL(16, kDeliverEvent);
  r[a0] = kCardIrqPriority;
  r[a1] = kCardIrqRecord;
  hw_cycles(ctx, 4);  // est: addiu a0 / lui a1 / jal / ori a1 (delay slot)
  HW_CALL(17, kChainDequeue);
  r[v1] = sio0::kIo;
  r[v0] = sio0::kReset;
  hw_sh(ctx, r[v1] + sio0::kCtrlOffset, r[v0]);
  r[v0] = kBaudReload;
  hw_sh(ctx, r[v1] + (sio0::kBaud - sio0::kIo), r[v0]);
  r[v0] = kModeValue;
  hw_sh(ctx, r[v1] + (sio0::kMode - sio0::kIo), r[v0]);
  hw_sh(ctx, r[v1] + sio0::kCtrlOffset, 0);
  hw_cycles(ctx, 8);  // est: lui / addiu / sh / addiu / sh / addiu / sh / sh
  HW_LABEL_AT(0x3FDCu);  // the epilogue
  hw_frame_close(ctx, kServiceFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_LABEL_AT(0x3FF0u);  // the other port
  r[v1] = hw_lw(ctx, kCardTransferPort, v1);
  r[v0] = 1;
  r[v1] = r[v0] - r[v1];
  hw_cycles(ctx, 2);  // est: addiu / subu
  HW_FALL_INTO(0x4000u);
  HW_END();
}

// The port switch and the status byte's test, one word a piece.
HW_BIOS_KERNEL(00004000, 0x4004u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00004000) {
  HW_BEGIN(VedoDAZU_func_00004000);
  hw_sw(ctx, kCardTransferPort, r[v1]);
  hw_cycles(ctx, 1);  // est: sw
  HW_FALL_INTO(0x4004u);
  HW_END();
}

HW_BIOS_KERNEL(00004004, 0x4008u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00004004) {
  HW_BEGIN(VedoDAZU_func_00004004);
  r[v0] = kPortStateBytes;
  hw_cycles(ctx, 1);  // est: addiu
  HW_FALL_INTO(0x4008u);
  HW_END();
}

HW_BIOS_KERNEL(00004008, 0x400Cu, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00004008) {
  HW_BEGIN(VedoDAZU_func_00004008);
  r[v0] += r[v1];
  hw_cycles(ctx, 1);  // est: addu
  HW_FALL_INTO(0x400Cu);
  HW_END();
}

HW_BIOS_KERNEL(0000400C, 0x4010u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_0000400C) {
  HW_BEGIN(VedoDAZU_func_0000400C);
  r[v0] = hw_lbu(ctx, r[v0], v0) & 1u;
  hw_cycles(ctx, 1);  // est: andi
  HW_FALL_INTO(0x4010u);
  HW_END();
}

// Nothing pending on the new port: the epilogue. Else the pump prepared.
HW_BIOS_KERNEL(00004010, 0x4020u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT, hw_label(0x4018u))
HW_BODY(VedoDAZU_func_00004010) {
  HW_BEGIN(VedoDAZU_func_00004010);
  r[s1] = r[v1] << 2;
  hw_cycles(ctx, 2);  // est: bne / sll s1 (delay slot)
  if (r[v0] != 0) HW_EXIT_TO(0x3FDCu);
  HW_LABEL_AT(0x4018u);
  hw_sw(ctx, kCardPumpCount, 0);
  hw_sw(ctx, kCardPumpActive, 0);
  hw_cycles(ctx, 2);  // est: sw / sw
  HW_FALL_INTO(0x4020u);
  HW_END();
}

HW_BIOS_KERNEL(00004020, 0x4030u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00004020) {
  HW_BEGIN(VedoDAZU_func_00004020);
  r[v0] = hw_lw(ctx, kPortBufferWords + r[s1], v0);
  hw_sw(ctx, kCardPumpDataPtr, r[v0]);
  hw_cycles(ctx, 3);  // est: addu / nop / sw
  HW_FALL_INTO(0x4030u);
  HW_END();
}

HW_BIOS_KERNEL(00004030, 0x4040u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00004030) {
  HW_BEGIN(VedoDAZU_func_00004030);
  r[v0] = kPortStateBytes + r[v1];
  hw_sw(ctx, kCardPumpDirPtr, r[v0]);
  hw_cycles(ctx, 4);  // est: addiu / addu / lui / sw
  HW_FALL_INTO(0x4040u);
  HW_END();
}

HW_BIOS_KERNEL(00004040, 0x404Cu, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00004040) {
  HW_BEGIN(VedoDAZU_func_00004040);
  r[v0] = kCardChecksumWords + r[s1];
  hw_sw(ctx, kCardPumpSumPtr, r[v0]);
  hw_cycles(ctx, 3);  // est: addiu / addu / sw
  HW_FALL_INTO(0x404Cu);
  HW_END();
}

HW_BIOS_KERNEL(0000404C, 0x4060u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_0000404C) {
  HW_BEGIN(VedoDAZU_func_0000404C);
  r[a0] = kCardIrqPriority;
  r[a1] = kCardIrqRecord;
  hw_cycles(ctx, 3);  // est: addiu a0 / lui a1 / ori a1
  HW_FALL_INTO(0x4060u);
  HW_END();
}

// The card record linked exactly once; the frame released; the step handler
// entered by a jump with a0 = 1.
HW_BIOS_KERNEL(00004060, kSetPadVblankAck, HW_NO_RESULT | HW_PIECE,
               hw_call(kChainDequeue).returns_to(0x406Cu).with_args(2),
               hw_call(kChainEnqueue).returns_to(0x4078u).with_args(2))
HW_BODY(VedoDAZU_func_00004060) {
  HW_BEGIN(VedoDAZU_func_00004060);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(0, kChainDequeue);
  r[a0] = kCardIrqPriority;
  r[a1] = kCardIrqRecord;
  hw_cycles(ctx, 4);  // est: addiu a0 / lui a1 / jal / ori a1 (delay slot)
  HW_CALL(1, kChainEnqueue);
  hw_frame_close(ctx, kServiceFrame);
  hw_sw(ctx, kTransferStep, 0);
  hw_sw(ctx, kCardQuiet, 0);
  r[a0] = 1;
  hw_cycles(ctx, 5);  // est: sw / lui / sw / j / addiu a0 (delay slot)
  HW_EXIT_TO(kCardStepHandler);
  HW_END();
}

HW_PART_END(bios_pads_and_cards_vblank_service)
