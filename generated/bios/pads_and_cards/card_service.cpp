// The card service's control routines: the initialisation (both interrupt
// records built, the ports idle, the block pump's call copied from the image
// into the exception entry's empty words at RAM 0x281C, A0 call 0x44 after
// the code change, pad polling set to the argument; the previous "done" word
// returned), the start (SIO0 reset; in a critical section the vertical-blank
// record linked once at priority 2, its line enabled without acknowledging a
// pending one, the kernel's vertical-blank flag off, the card scheduler on)
// and the stop (the flag back on, the record unlinked, the scheduler off; the
// last piece 0x4414 leaves the critical section).
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/pads_and_cards/sio0_registers.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_pads_and_cards_card_service)

namespace {
constexpr uint32_t kExceptionHookWords = 0x281Cu;  // the exception entry's first empty words
constexpr uint32_t kHookBytes = 16;
constexpr uint32_t kVblankPriority = 2;
constexpr uint32_t kVblankCounter = 3;
constexpr hw::Frame kInitFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kStartFrame{24, {{ra, 20}, {s0, 16}}};
constexpr hw::Frame kStopFrame{24, {{ra, 20}}};
}  // namespace

HW_BIOS_KERNEL(00004278, kCardStart, HW_NO_FLAGS, hw_label(0x430Cu), hw_label(0x4324u),
               hw_call_reg().returns_to(0x4334u).with_args(0))
HW_BODY(VedoDAZU_func_00004278) {
  HW_BEGIN(VedoDAZU_func_00004278);
  hw_frame_open(ctx, kInitFrame);
  r[v0] = kPadVblankRecord;
  hw_sw(ctx, r[v0], 0);
  r[v1] = kPadCardVblankService;
  hw_sw(ctx, r[v0] + 4, r[v1]);
  r[v1] = kPadVblankTest;
  hw_sw(ctx, r[v0] + 8, r[v1]);
  hw_sw(ctx, r[v0] + 12, 0);
  hw_sw(ctx, kCardWatchdog, 0);
  hw_sw(ctx, kCardTransferPort, 0);
  r[v1] = 0x0101u;
  hw_sh(ctx, kPortStateBytes, r[v1]);
  r[s0] = r[a0];
  r[v0] = kCardIrqRecord;
  r[v1] = kCardStepHandler;
  hw_sw(ctx, r[v0] + 4, r[v1]);
  r[v1] = kCardIrqTest;
  hw_sw(ctx, r[v0] + 8, r[v1]);
  hw_sw(ctx, r[v0], 0);
  hw_sw(ctx, r[v0] + 12, 0);
  r[a0] = 0;
  hw_cycles(ctx, 24);  // est: the records' bases and values (eight), their eight stores, two stores, addiu / sh, move s0, move a0
  HW_LABEL_AT(0x430Cu);  // the pump's call, word by word, ascending
  r[v0] = hw_lw(ctx, kCardPumpCallTemplate + r[a0], v0);
  hw_sw(ctx, kExceptionHookWords + r[a0], r[v0]);
  r[a0] += 4;
  r[v1] = r[a0] < kHookBytes ? 1u : 0u;
  hw_cycles(ctx, 6);  // est: lui / addu / addu / sw / addiu / sltiu
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v1] != 0) HW_GOTO_AT(0x430Cu);
  HW_LABEL_AT(0x4324u);
  r[t1] = 0x44u;
  r[v0] = kA0CallVector;
  hw_cycles(ctx, 4);  // est: addiu t1 / addiu v0 / jalr / nop
  HW_CALL_REG(2, r[v0]);
  r[v0] = hw_lw(ctx, kCardInitDone, v0);
  r[v1] = 1;
  hw_sw(ctx, kCardInitDone, r[v1]);
  hw_sw(ctx, kCardSettingExtraCall, r[s0]);
  hw_cycles(ctx, 4);  // est: lui / addiu / sw / sw
  hw_frame_close(ctx, kInitFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_BIOS_KERNEL(0000435C, kCardStop, HW_NO_FLAGS, hw_call(kSioReset).returns_to(0x436Cu).with_args(0), hw_syscall_site(),
               hw_call(kChainDequeue).returns_to(0x4384u).with_args(2),
               hw_call(kChainEnqueue).returns_to(0x4390u).with_args(2),
               hw_call(kExchangeCounterTail).returns_to(0x43B8u).with_args(2), hw_syscall_site())
HW_BODY(VedoDAZU_func_0000435C) {
  HW_BEGIN(VedoDAZU_func_0000435C);
  hw_frame_open(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: jal (the last save in its slot)
  HW_CALL(0, kSioReset);
  r[a0] = 1;
  hw_cycles(ctx, 2);  // est: addiu a0 / syscall
  HW_SYSCALL(1, 0);
  r[a0] = kVblankPriority;
  r[a1] = kPadVblankRecord;
  hw_cycles(ctx, 4);  // est: addiu a0 / lui a1 / jal / ori a1 (delay slot)
  HW_CALL(2, kChainDequeue);
  r[a0] = kVblankPriority;
  r[a1] = kPadVblankRecord;
  hw_cycles(ctx, 4);  // est: addiu a0 / lui a1 / jal / ori a1 (delay slot)
  HW_CALL(3, kChainEnqueue);
  r[v1] = sio0::kIoUncached;
  r[v0] = hw_lw(ctx, r[v1] + sio0::kIMaskOffset, v0) | sio0::kLineVblank;
  hw_sw(ctx, r[v1] + sio0::kIMaskOffset, r[v0]);
  r[v0] = 1;
  hw_sw(ctx, kPadVblankAck, r[v0]);
  r[a0] = kVblankCounter;
  r[a1] = 0;
  hw_cycles(ctx, 10);  // est: lui / nop / ori / sw / addiu / lui / sw / addiu a0 / jal / move a1 (delay slot)
  HW_CALL(4, kExchangeCounterTail);
  r[v0] = 1;
  hw_sw(ctx, kCardServiceOn, r[v0]);
  r[a0] = 2;
  hw_cycles(ctx, 5);  // est: addiu / lui / sw / addiu a0 / syscall
  HW_SYSCALL(5, 0);
  hw_frame_close(ctx, kStartFrame);
  r[v0] = 1;
  hw_cycles(ctx, 1);  // est: jr ra (the result in the slot with the frame)
  HW_RETURN();
  HW_END();
}

HW_BIOS_KERNEL(000043DC, 0x4414u, HW_FALLS_INTO_NEXT, hw_syscall_site(),
               hw_call(kExchangeCounterTail).returns_to(0x43F8u).with_args(2),
               hw_call(kChainDequeue).returns_to(0x4408u).with_args(2))
HW_BODY(VedoDAZU_func_000043DC) {
  HW_BEGIN(VedoDAZU_func_000043DC);
  hw_frame_open(ctx, kStopFrame);
  r[a0] = 1;
  hw_cycles(ctx, 2);  // est: addiu a0 / syscall
  HW_SYSCALL(0, 0);
  r[a0] = kVblankCounter;
  r[a1] = 1;
  hw_cycles(ctx, 3);  // est: addiu a0 / jal / addiu a1 (delay slot)
  HW_CALL(1, kExchangeCounterTail);
  r[a0] = kVblankPriority;
  r[a1] = kPadVblankRecord;
  hw_cycles(ctx, 4);  // est: addiu a0 / lui a1 / jal / ori a1 (delay slot)
  HW_CALL(2, kChainDequeue);
  hw_sw(ctx, kCardServiceOn, 0);
  hw_cycles(ctx, 2);  // est: lui / sw
  HW_FALL_INTO(0x4414u);
  HW_END();
}

HW_BIOS_KERNEL(00004414, kPadConvert, HW_LEAF | HW_PIECE, hw_syscall_site())
HW_BODY(VedoDAZU_func_00004414) {
  HW_BEGIN(VedoDAZU_func_00004414);
  r[a0] = 2;
  hw_cycles(ctx, 2);  // est: addiu a0 / syscall
  HW_SYSCALL(0, 0);
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[v0] = 1;
  r[sp] += 24;
  hw_cycles(ctx, 3);  // est: addiu v0 / jr ra / addiu sp (delay slot)
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_pads_and_cards_card_service)
