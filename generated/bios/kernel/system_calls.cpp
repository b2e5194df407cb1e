// The kernel's system-call handler (a handler of the interrupt chain) and its
// installer. The handler reads the cause saved in
// the running thread's control block: an interrupt is not its business
// (returns 0 to the walk); a system call is answered by the code in the saved
// a0 (0 nothing, 1 enter a critical section, 2 leave it, 3 change the running
// thread, any other delivers event 0xF0000010 with spec 0x4000) and ends the
// exception through the kernel's exception return, after the SYSCALL; any
// other exception delivers 0xF0000010 with spec 0x1000 and hands over to A0
// call 0x40. The kernel splits the routine into pieces at the places the
// dispatcher can enter it; they are written as the same pieces.
//
// Timing basis: the kernel's listing, one cycle per instruction, loads timed
// by their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_system_calls)

namespace {
constexpr uint32_t kSavedV0 = 0x10u, kSavedA0 = 0x18u, kSavedA1 = 0x1Cu;
constexpr uint32_t kSavedPc = 0x88u, kSavedSr = 0x94u, kSavedCause = 0x98u;
constexpr uint32_t kCriticalBits = 0x404u;  // the status word's IEp and the mask bit of the interrupt line
constexpr uint32_t kNode = 0x463Cu;  // the handler's chain node
constexpr hw::Frame kFrame{24, {{ra, 20}}};
}  // namespace

// 0x1F6C-0x1FFC: the cause, the system call's code, codes 0 and unknown.
HW_BIOS_KERNEL(00001F6C, 0x2000u, HW_FALLS_INTO_NEXT,
               hw_label(0x1F94u), hw_label(0x1FA4u), hw_label(0x1FC4u), hw_label(0x1FCCu), hw_label(0x1FD4u),
               hw_call(kExceptionReturn).returns_to(0x1FDCu), hw_label(0x1FE8u),
               hw_call(kDeliverEvent).returns_to(0x1FF4u).with_args(2), hw_label(0x1FFCu))
HW_BODY(VedoDAZU_func_00001F6C) {
  HW_BEGIN(VedoDAZU_func_00001F6C);
  r[v0] = 0;
  r[a0] = hw_lw(ctx, kProcessTable, a0);
  r[v0] = hw_lw(ctx, r[a0], v0);
  r[v1] = hw_lw(ctx, r[v0] + kSavedCause, v1);
  r[v1] &= 0x3Cu;
  hw_cycles(ctx, 7);  // lui / nop x 3 / andi / beq / nop
  if (r[v1] == 0) HW_EXIT_TO(0x2074u);  // an interrupt: back to the walk with 0
  HW_LABEL_AT(0x1F94u);
  hw_frame_open(ctx, kFrame);
  r[a1] = 0x20u;
  hw_cycles(ctx, 2);  // addiu a1 / bne
  if (r[v1] != r[a1]) HW_EXIT_TO(0x2050u);  // not a system call
  HW_LABEL_AT(0x1FA4u);  // resume after the SYSCALL
  r[v1] = hw_lw(ctx, r[v0] + kSavedPc, v1);
  r[a1] = 2;
  r[v1] += 4u;
  hw_sw(ctx, r[v0] + kSavedPc, r[v1]);
  r[v1] = hw_lw(ctx, r[v0] + kSavedA0, v1);
  {
    const bool two = r[v1] == r[a1];
    r[a1] = r[v1] < 3u ? 1u : 0u;
    hw_cycles(ctx, 6);  // addiu / addiu / sw / nop / beq / sltiu (delay slot)
    if (two) HW_EXIT_TO(0x2024u);
  }
  HW_LABEL_AT(0x1FC4u);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[a1] == 0) {
    HW_BLOCK_END_AT(hw_self.res->at[5] + 8u);
    goto code_3_or_more;
  }
  HW_LABEL_AT(0x1FCCu);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[v1] != 0) HW_GOTO_AT(0x1FFCu);
  HW_LABEL_AT(0x1FD4u);  // every system call's end
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(5, kExceptionReturn);
code_3_or_more:  // the branch target, also the exception return's return address, which nothing uses
  r[a1] = 3;
  {
    const bool three = r[v1] == r[a1];
    r[a1] = 0x4000u;
    hw_cycles(ctx, 3);  // addiu / beq / addiu (delay slot)
    if (three) HW_EXIT_TO(0x2038u);
  }
  HW_LABEL_AT(0x1FE8u);  // an unknown code
  r[a0] = 0xF0000010u;
  hw_cycles(ctx, 3);  // lui / jal / addiu (delay slot)
  HW_CALL(7, kDeliverEvent);
  hw_cycles(ctx, 2);  // beq / nop
  HW_GOTO_AT(0x1FD4u);
  HW_LABEL_AT(0x1FFCu);  // code 1, the saved status word
  r[a0] = hw_lw(ctx, r[v0] + kSavedSr, a0);
  HW_FALL_INTO(0x2000u);
  HW_END();
}

HW_BIOS_KERNEL(00002000, 0x2004u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00002000) {
  HW_BEGIN(VedoDAZU_func_00002000);
  hw_cycles(ctx, 1);  // nop
  HW_FALL_INTO(0x2004u);
  HW_END();
}

HW_BIOS_KERNEL(00002004, 0x2008u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00002004) {
  HW_BEGIN(VedoDAZU_func_00002004);
  r[v1] = r[a0] & kCriticalBits;
  hw_cycles(ctx, 1);  // andi v1
  HW_FALL_INTO(0x2008u);
  HW_END();
}

HW_BIOS_KERNEL(00002008, 0x200Cu, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00002008) {
  HW_BEGIN(VedoDAZU_func_00002008);
  r[v1] ^= kCriticalBits;
  hw_cycles(ctx, 1);  // xori v1
  HW_FALL_INTO(0x200Cu);
  HW_END();
}

HW_BIOS_KERNEL(0000200C, 0x2010u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_0000200C) {
  HW_BEGIN(VedoDAZU_func_0000200C);
  r[v1] = r[v1] < 1u ? 1u : 0u;  // 1 when both bits were set
  hw_cycles(ctx, 1);  // sltiu v1
  HW_FALL_INTO(0x2010u);
  HW_END();
}

HW_BIOS_KERNEL(00002010, 0x2014u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00002010) {
  HW_BEGIN(VedoDAZU_func_00002010);
  hw_sw(ctx, r[v0] + kSavedV0, r[v1]);
  hw_cycles(ctx, 1);  // sw
  HW_FALL_INTO(0x2014u);
  HW_END();
}

// Code 1's end: both bits cleared, the status word stored in the branch's delay slot.
HW_BIOS_KERNEL(00002014, 0x2020u, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00002014) {
  HW_BEGIN(VedoDAZU_func_00002014);
  r[v1] = ~kCriticalBits;
  r[a0] &= r[v1];
  hw_sw(ctx, r[v0] + kSavedSr, r[a0]);
  hw_cycles(ctx, 4);  // addiu / and / beq / sw (delay slot)
  HW_EXIT_TO(0x1FD4u);
  HW_END();
}

// 0x2020 (a delay slot, entered only at 0x2024 here) and code 2.
HW_BIOS_KERNEL(00002020, 0x2030u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE,
               hw_entry(0x2024u, kSystemCallHandler))
HW_BODY(VedoDAZU_func_00002020) {
  HW_BEGIN(VedoDAZU_func_00002020);
  hw_sw(ctx, r[v0] + kSavedSr, r[a0]);
  hw_cycles(ctx, 1);  // sw (the delay slot at 0x2020)
  HW_ENTRY_AT(0x2024u);  // code 2, both bits set
  r[v1] = hw_lw(ctx, r[v0] + kSavedSr, v1);
  r[v1] |= kCriticalBits;
  hw_cycles(ctx, 2);  // nop / ori
  HW_FALL_INTO(0x2030u);
  HW_END();
}

HW_BIOS_KERNEL(00002030, 0x203Cu, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE, hw_label(0x2038u))
HW_BODY(VedoDAZU_func_00002030) {
  HW_BEGIN(VedoDAZU_func_00002030);
  hw_sw(ctx, r[v0] + kSavedSr, r[v1]);  // the caller's v0 is left as saved
  hw_cycles(ctx, 2);                    // beq / sw (delay slot)
  HW_EXIT_TO(0x1FD4u);
  HW_LABEL_AT(0x2038u);  // code 3, the new block
  r[v1] = hw_lw(ctx, r[v0] + kSavedA1, v1);
  HW_FALL_INTO(0x203Cu);
  HW_END();
}

HW_BIOS_KERNEL(0000203C, 0x2040u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_0000203C) {
  HW_BEGIN(VedoDAZU_func_0000203C);
  hw_cycles(ctx, 1);  // nop
  HW_FALL_INTO(0x2040u);
  HW_END();
}

HW_BIOS_KERNEL(00002040, 0x2044u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00002040) {
  HW_BEGIN(VedoDAZU_func_00002040);
  hw_sw(ctx, r[a0], r[v1]);  // it becomes the running thread
  hw_cycles(ctx, 1);  // sw
  HW_FALL_INTO(0x2044u);
  HW_END();
}

// Code 3's end (the old thread's v0 = 1), and at 0x2050 the other exceptions' event.
HW_BIOS_KERNEL(00002044, 0x2058u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE, hw_label(0x2050u))
HW_BODY(VedoDAZU_func_00002044) {
  HW_BEGIN(VedoDAZU_func_00002044);
  r[v1] = 1;
  hw_sw(ctx, r[v0] + kSavedV0, r[v1]);
  hw_cycles(ctx, 3);  // addiu / beq / sw (delay slot)
  HW_EXIT_TO(0x1FD4u);
  HW_LABEL_AT(0x2050u);
  r[a0] = 0xF0000000u;
  r[a1] = 0x1000u;
  hw_cycles(ctx, 2);  // lui a0 / addiu a1
  HW_FALL_INTO(0x2058u);
  HW_END();
}

// The delivery of 0xF0000010, spec 0x1000; it returns to the next piece.
HW_BIOS_KERNEL(00002058, 0x2060u, HW_NO_RESULT | HW_PIECE,
               hw_call(kDeliverEvent).returns_to(0x2060u).with_args(2).returns_elsewhere())
HW_BODY(VedoDAZU_func_00002058) {
  HW_BEGIN(VedoDAZU_func_00002058);
  r[a0] += 0x10u;
  hw_cycles(ctx, 2);  // jal / addiu (delay slot)
  HW_CALL_OUT(0, kDeliverEvent);
  HW_END();
}

// A0 call 0x40 with the event's class and spec as its arguments, returning to the walk.
HW_BIOS_KERNEL(00002060, 0x2070u, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00002060) {
  HW_BEGIN(VedoDAZU_func_00002060);
  r[t1] = 0x40u;
  hw_frame_close(ctx, kFrame);
  r[t9] = kA0CallVector;
  hw_cycles(ctx, 3);  // addiu t1 / addiu t9 / jr
  HW_EXIT_TO(r[t9]);
  HW_END();
}

// 0x2070 (a delay slot, entered only at 0x2074 here): the interrupt's return 0.
HW_BIOS_KERNEL(00002070, kInstallSystemCallHandler, HW_LEAF | HW_PIECE, hw_entry(0x2074u, kSystemCallHandler))
HW_BODY(VedoDAZU_func_00002070) {
  HW_BEGIN(VedoDAZU_func_00002070);
  r[sp] += 24;
  hw_cycles(ctx, 1);  // addiu sp (the delay slot at 0x2070)
  HW_ENTRY_AT(0x2074u);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // jr ra / addu (delay slot)
  HW_RETURN();
  HW_END();
}

// The installer: jumps to enqueue with the handler's node.
HW_BIOS_KERNEL(0000207C, kHeapAllocate, HW_LEAF)
HW_BODY(VedoDAZU_func_0000207C) {
  HW_BEGIN(VedoDAZU_func_0000207C);
  r[a1] = kNode;
  hw_cycles(ctx, 3);  // lui / j / addiu (delay slot)
  HW_EXIT_TO(kChainEnqueue);
  HW_END();
}

HW_PART_END(bios_kernel_system_calls)
