// The pad service's control routines: the setter of the vertical-blank
// acknowledge word, the setter of the two send buffers (a0 for port 0, a2 for
// port 1; a1 is not used), the initialisation with the two caller receive
// buffers (their addresses stored, each cleared over its length unless null
// or of length 0 or less, the vertical-blank record built, polling on; the
// record is not linked), the start (SIO0 reset; in a critical section the
// record linked exactly once at priority 2, a pending vertical blank
// acknowledged and its line enabled, the kernel's own vertical-blank flag off)
// and the stop (the flag back on, the record unlinked).
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers; the clears charge their byte loop
// per pass.
#include "generated/bios/pads_and_cards/sio0_registers.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_pads_and_cards_pad_service)

namespace {
constexpr uint32_t kInitMessage = 0xBFC09B80u;  // the image's format text
constexpr uint32_t kInitArgument = 0xBFC09C70u;  // an address in the image, the format's argument
constexpr uint32_t kVblankPriority = 2;
constexpr uint32_t kVblankCounter = 3;  // the kernel's per-counter flag of the vertical blank
constexpr hw::Frame kInitFrame{32, {{s1, 24}, {s0, 20}, {ra, 28}}};
constexpr hw::Frame kStartFrame{24, {{ra, 20}, {s0, 16}}};
constexpr hw::Frame kStopFrame{24, {{ra, 20}}};
}  // namespace

HW_BIOS_KERNEL(000040A0, kSetCardHookWords, HW_LEAF)
HW_BODY(VedoDAZU_func_000040A0) {
  HW_BEGIN(VedoDAZU_func_000040A0);
  r[v0] = hw_lw(ctx, kPadVblankAck, v0);
  hw_sw(ctx, kPadVblankAck, r[a0]);
  hw_cycles(ctx, 4);  // est: lui / jr ra / sw (delay slot) / the address's second half
  HW_RETURN();
  HW_END();
}

HW_BIOS_KERNEL(000040B0, kPadInit, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_000040B0) {
  HW_BEGIN(VedoDAZU_func_000040B0);
  r[v0] = kPadSendPtrs;
  hw_sw(ctx, r[v0], r[a0]);
  hw_sw(ctx, r[v0] + 4, r[a2]);
  hw_cycles(ctx, 5);  // est: lui / addiu / sw / jr ra / sw (delay slot)
  HW_RETURN();
  HW_END();
}

HW_BIOS_KERNEL(000040C4, kPadStart, HW_NO_FLAGS, hw_call(kKernelA0Call3FForwarder).returns_to(0x40F8u).with_args(2),
               hw_label(0x412Cu), hw_label(0x4134u), hw_label(0x4138u), hw_label(0x4148u), hw_label(0x4150u),
               hw_label(0x4158u), hw_label(0x415Cu), hw_label(0x416Cu))
HW_BODY(VedoDAZU_func_000040C4) {
  HW_BEGIN(VedoDAZU_func_000040C4);
  hw_frame_open(ctx, kInitFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_sw(ctx, r[sp] + 40, r[a2]);
  hw_sw(ctx, r[sp] + 44, r[a3]);
  r[a0] = kInitMessage;
  r[a1] = kInitArgument;
  hw_cycles(ctx, 9);  // est: move / move / sw / sw / lui / lui / jal / two addiu (one in the delay slot)
  HW_CALL(0, kKernelA0Call3FForwarder);
  hw_sw(ctx, kPadWordPtr, 0);
  r[v0] = kPadSendPtrs;
  hw_sw(ctx, r[v0], 0);
  hw_sw(ctx, r[v0] + 4, 0);
  r[a2] = hw_lw(ctx, r[sp] + 40, a2);
  r[a3] = hw_lw(ctx, r[sp] + 44, a3);
  r[v0] = kPadBufferPtrs;
  hw_sw(ctx, r[v0], r[s0]);
  hw_sw(ctx, r[v0] + 4, r[a2]);
  hw_cycles(ctx, 11);  // est: sw / lui / addiu / sw / sw / lui / addiu / sw / sw / beq / nop
  if (r[s0] == 0) HW_GOTO_AT(0x4148u);
  HW_LABEL_AT(0x412Cu);
  hw_cycles(ctx, 2);  // est: blez / nop
  if (static_cast<int32_t>(r[s1]) <= 0) HW_GOTO_AT(0x4148u);
  HW_LABEL_AT(0x4134u);
  r[v0] = r[s0];
  r[v1] = r[s1];
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0x4138u);  // port 0's bytes, lowest first
  hw_sb(ctx, r[v0], 0);
  r[v1] -= 1;
  r[v0] += 1;
  hw_cycles(ctx, 4);  // est: sb / addiu / bgtz / addiu (delay slot)
  if (static_cast<int32_t>(r[v1]) > 0) HW_GOTO_AT(0x4138u);
  HW_LABEL_AT(0x4148u);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[a2] == 0) HW_GOTO_AT(0x416Cu);
  HW_LABEL_AT(0x4150u);
  hw_cycles(ctx, 2);  // est: blez / nop
  if (static_cast<int32_t>(r[a3]) <= 0) HW_GOTO_AT(0x416Cu);
  HW_LABEL_AT(0x4158u);
  r[v0] = r[a2];
  r[v1] = r[a3];
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0x415Cu);  // port 1's bytes
  hw_sb(ctx, r[v0], 0);
  r[v1] -= 1;
  r[v0] += 1;
  hw_cycles(ctx, 4);  // est: sb / addiu / bgtz / addiu (delay slot)
  if (static_cast<int32_t>(r[v1]) > 0) HW_GOTO_AT(0x415Cu);
  HW_LABEL_AT(0x416Cu);  // the record, not linked
  r[v0] = kPadVblankRecord;
  hw_sw(ctx, r[v0], 0);
  r[v1] = kPadCardVblankService;
  hw_sw(ctx, r[v0] + 4, r[v1]);
  r[v1] = kPadVblankTest;
  hw_sw(ctx, r[v0] + 8, r[v1]);
  hw_sw(ctx, r[v0] + 12, 0);
  r[v1] = 1;
  hw_sw(ctx, kCardSettingExtraCall, r[v1]);
  hw_cycles(ctx, 10);  // est: lui / addiu / sw / addiu / sw / addiu / sw / sw / addiu / sw
  hw_frame_close(ctx, kInitFrame);
  r[v0] = 1;
  hw_cycles(ctx, 1);  // est: jr ra (the result in the slot with the frame)
  HW_RETURN();
  HW_END();
}

HW_BIOS_KERNEL(000041B8, kPadStop, HW_NO_FLAGS, hw_call(kSioReset).returns_to(0x41C8u).with_args(0), hw_syscall_site(),
               hw_call(kChainDequeue).returns_to(0x41E0u).with_args(2),
               hw_call(kChainEnqueue).returns_to(0x41ECu).with_args(2),
               hw_call(kExchangeCounterTail).returns_to(0x421Cu).with_args(2), hw_syscall_site())
HW_BODY(VedoDAZU_func_000041B8) {
  HW_BEGIN(VedoDAZU_func_000041B8);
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
  r[v0] = sio0::kAckVblank;
  hw_sw(ctx, r[v1] + sio0::kIStatOffset, r[v0]);
  r[v0] = hw_lw(ctx, r[v1] + sio0::kIMaskOffset, v0) | sio0::kLineVblank;
  hw_sw(ctx, r[v1] + sio0::kIMaskOffset, r[v0]);
  r[v0] = 1;
  hw_sw(ctx, kPadVblankAck, r[v0]);
  r[a0] = kVblankCounter;
  r[a1] = 0;
  hw_cycles(ctx, 12);  // est: lui / addiu / sw / nop / ori / sw / addiu / lui / sw / addiu a0 / jal / move a1 (delay slot)
  HW_CALL(4, kExchangeCounterTail);
  r[a0] = 2;
  hw_cycles(ctx, 2);  // est: addiu a0 / syscall
  HW_SYSCALL(5, 0);
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_BIOS_KERNEL(00004234, kCardInit, HW_NO_FLAGS, hw_syscall_site(),
               hw_call(kExchangeCounterTail).returns_to(0x4250u).with_args(2),
               hw_call(kChainDequeue).returns_to(0x4260u).with_args(2), hw_syscall_site())
HW_BODY(VedoDAZU_func_00004234) {
  HW_BEGIN(VedoDAZU_func_00004234);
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
  r[a0] = 2;
  hw_cycles(ctx, 2);  // est: addiu a0 / syscall
  HW_SYSCALL(3, 0);
  hw_frame_close(ctx, kStopFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_pads_and_cards_pad_service)
