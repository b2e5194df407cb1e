// The kernel's threads: the process table (its first word names the running
// thread's block) and the table of 192-byte thread control blocks, both from
// the kernel heap at boot (RAM words 0x108/0x10C and 0x110/0x114), and the
// calls that find a free block, open, close and change to a thread. A handle
// is 0xFF000000 OR the block's index; close and change use its low 16 bits
// unchecked, as the guest does. The change itself is system call 3, which the
// runtime's scheduler performs: it saves the caller into the running block
// with the caller's ra as its resume point, so the switched-back thread
// continues straight in its caller.
//
// Timing basis: the instruction shapes the documentation gives, one cycle per
// instruction, loads and the divide timed by their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_services_threads)

namespace {
constexpr uint32_t kTcb = 192;
constexpr uint32_t kFree = 0x1000u, kInUse = 0x4000u;
constexpr uint32_t kSetupText = 0xBFC09A78u;  // the set-up's message
constexpr hw::Frame kSetupFrame{56, {{s3, 40}, {s1, 32}, {s0, 28}, {s2, 36}, {ra, 52}, {s5, 48}, {s4, 44}}};
constexpr hw::Frame kOpenFrame{24, {{ra, 20}}};

// The block a handle names: low 16 bits x 192 (x 3 by a shift and an add,
// then a shift) on the thread table's address.
uint32_t block_of(CPUState* ctx, uint32_t handle, uint32_t rt) {
  const uint32_t index = handle & 0xFFFFu;
  const uint32_t table = hw_lw(ctx, kThreadTable, rt);
  hw_cycles(ctx, 5);  // andi / sll / addu / sll / addu
  return table + ((index * 2u + index) << 6);
}
}  // namespace

// Table set-up: a0 processes, a1 threads; v0 = 4 x processes + 192 x threads,
// or 0 when either allocation fails (a failed second one leaves the process
// table allocated and the size words written).
HW_BIOS_ROM(1FC06728, kFindFreeThread, HW_NO_FLAGS,
            hw_call(kFormattedPrint).returns_to(0xBFC06768u), hw_call_reg().returns_to(0xBFC0677Cu),
            hw_label(0xBFC06784u), hw_label(0xBFC06788u), hw_label(0xBFC067ACu),
            hw_call_reg().returns_to(0xBFC067C8u), hw_label(0xBFC067D0u), hw_label(0xBFC067D4u),
            hw_label(0xBFC067E0u), hw_label(0xBFC067E8u), hw_label(0xBFC067F4u), hw_label(0xBFC06810u),
            hw_label(0xBFC06824u))
HW_BODY(VedoDAZU_func_1FC06728) {
  HW_BEGIN(VedoDAZU_func_1FC06728);
  hw_frame_open(ctx, kSetupFrame);
  r[s3] = r[a0];
  r[s1] = kKernelTableDirectory;  // the base of the directory's stores below
  r[s0] = r[a0] << 2;
  r[a0] = kSetupText;
  r[s2] = r[a1];  // the call's delay slot; a1-a3 reach the print as the caller left them
  hw_cycles(ctx, 8);  // est: the copies, the base, the size shift, the text's halves, the call
  HW_CALL(0, kFormattedPrint);
  hw_sw(ctx, r[s1] + 12, r[s0]);  // kProcessTableSize
  r[t1] = 0;
  r[s5] = kB0CallVector;
  r[a0] = r[s0];
  hw_cycles(ctx, 5);  // sw / addiu / addiu / jalr / move (delay slot)
  HW_CALL_REG(1, r[s5]);  // B0 call 0x00: the process table
  r[s4] = r[v0];
  hw_cycles(ctx, 2);  // beq / move (delay slot)
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06788u);
  HW_LABEL_AT(0xBFC06784u);
  hw_cycles(ctx, 2);  // b / its delay slot
  HW_GOTO_AT(0xBFC067ACu);
  HW_LABEL_AT(0xBFC06788u);  // an allocation failed; v0 is 0
  hw_frame_close(ctx, kSetupFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC067ACu);  // the thread table
  r[a0] = ((r[s2] << 1) + r[s2]) << 6;
  hw_sw(ctx, r[s1] + 20, r[a0]);  // kThreadTableSize
  r[t1] = 0;
  hw_sw(ctx, r[sp] + 16, r[a0]);  // the call's delay slot
  hw_cycles(ctx, 7);  // sll / addu / sll / sw / move / jalr / sw
  HW_CALL_REG(5, r[s5]);  // B0 call 0x00
  r[v1] = 0;
  hw_cycles(ctx, 2);  // beq / move (delay slot)
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06788u);
  HW_LABEL_AT(0xBFC067D0u);  // the process words
  r[a0] = r[s4];
  hw_cycles(ctx, 1);  // move
  HW_LABEL_AT(0xBFC067D4u);
  hw_cycles(ctx, 3);  // slt / beq / nop
  if (!(static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[s3]))) HW_GOTO_AT(0xBFC067E8u);
  HW_LABEL_AT(0xBFC067E0u);
  hw_sw(ctx, r[a0], 0);
  r[a0] += 4;
  r[v1] += 1;
  hw_cycles(ctx, 4);  // sw / addiu / b / addiu (delay slot)
  HW_GOTO_AT(0xBFC067D4u);
  HW_LABEL_AT(0xBFC067E8u);  // every block free
  r[v1] = 0;
  r[a0] = r[v0];
  r[a1] = kFree;
  hw_cycles(ctx, 5);  // move / move / addiu / blez / nop
  if (!(static_cast<int32_t>(r[s2]) > 0)) HW_GOTO_AT(0xBFC06810u);
  HW_LABEL_AT(0xBFC067F4u);
  hw_sw(ctx, r[a0], r[a1]);
  r[v1] += 1;
  r[a0] += kTcb;
  hw_cycles(ctx, 5);  // sw / addiu / slt / bne / addiu (delay slot)
  if (static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[s2])) HW_GOTO_AT(0xBFC067F4u);
  HW_LABEL_AT(0xBFC06810u);  // thread 0 runs
  r[v1] = kInUse;
  hw_sw(ctx, r[v0], r[v1]);
  hw_sw(ctx, r[s4], r[v0]);
  hw_sw(ctx, r[s1] + 16, r[v0]);  // kThreadTable
  hw_sw(ctx, r[s1] + 8, r[s4]);   // kProcessTable
  hw_cycles(ctx, 5);  // addiu / sw / sw / sw / sw
  HW_LABEL_AT(0xBFC06824u);
  r[v1] = ((r[s2] << 1) + r[s2]) << 6;
  r[v0] = r[s0] + r[v1];  // the return path's delay slot, before s0 is restored
  hw_frame_close(ctx, kSetupFrame);
  hw_cycles(ctx, 5);  // est: the size, jr, addu
  HW_RETURN();
  HW_END();
}

// Free block search: v0 the index of the first block with status 0x1000, or -1.
HW_BIOS_ROM(1FC06834, kOpenThread, HW_LEAF,
            hw_label(0xBFC0684Cu), hw_label(0xBFC06850u), hw_label(0xBFC0685Cu), hw_label(0xBFC06868u),
            hw_label(0xBFC0686Cu), hw_label(0xBFC06874u), hw_label(0xBFC06884u))
HW_BODY(VedoDAZU_func_1FC06834) {
  HW_BEGIN(VedoDAZU_func_1FC06834);
  r[v0] = kKernelTableDirectory;
  r[v1] = hw_lw(ctx, kThreadTableSize, v1);  // v0 + 20
  r[a0] = kTcb;
  hw_divu(ctx, r[v1], r[a0]);
  hw_cycles(ctx, 4);  // est: lui-addiu / addiu / divu / bnez (the guard's nop follows)
  HW_LABEL_AT(0xBFC0684Cu);  // past the zero-divisor guard
  hw_cycles(ctx, 1);  // est: the one instruction before the next label
  HW_LABEL_AT(0xBFC06850u);
  r[v1] = hw_lw(ctx, kThreadTable, v1);  // v0 + 16
  r[a0] = kFree;
  r[v0] = 0;
  hw_cycles(ctx, 2);  // addiu / move
  HW_LABEL_AT(0xBFC0685Cu);  // the quotient again every pass
  r[a1] = hw_mflo(ctx);
  hw_cycles(ctx, 3);  // mflo / beq / nop
  if (r[v0] == r[a1]) HW_GOTO_AT(0xBFC06884u);
  HW_LABEL_AT(0xBFC06868u);  // a free block?
  r[a1] = hw_lw(ctx, r[v1], a1);
  hw_cycles(ctx, 1);  // est: the branch on the status
  if (r[a1] != r[a0]) HW_GOTO_AT(0xBFC06874u);
  HW_LABEL_AT(0xBFC0686Cu);  // this one
  r[v1] += kTcb;  // the return's delay slot
  hw_cycles(ctx, 2);  // jr / addiu
  HW_RETURN();
  HW_LABEL_AT(0xBFC06874u);  // the next
  r[v1] += kTcb;
  r[v0] += 1;
  hw_cycles(ctx, 4);  // est: the two increments, the branch back and its delay slot
  HW_GOTO_AT(0xBFC0685Cu);
  HW_LABEL_AT(0xBFC06884u);  // none
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // jr / addiu
  HW_RETURN();
  HW_END();
}

// Open: a0 entry address, a1 stack pointer (also fp), a2 global pointer;
// v0 the handle, or -1 when no block is free (nothing written then).
HW_BIOS_ROM(1FC0688C, kCloseThread, HW_NO_FLAGS,
            hw_call(kFindFreeThread).with_args(0).returns_to(0xBFC068A0u), hw_label(0xBFC068ACu),
            hw_label(0xBFC068E8u))
HW_BODY(VedoDAZU_func_1FC0688C) {
  HW_BEGIN(VedoDAZU_func_1FC0688C);
  hw_frame_open(ctx, kOpenFrame);
  r[t1] = r[a0];
  r[t0] = r[a1];
  hw_cycles(ctx, 3);  // move / jal / move (delay slot)
  HW_CALL(0, kFindFreeThread);
  r[v1] = 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // addiu / beq / nop
  if (r[v0] == r[v1]) HW_GOTO_AT(0xBFC068E8u);
  HW_LABEL_AT(0xBFC068ACu);  // fill the block, status first
  r[v1] = hw_lw(ctx, kThreadTable, v1);
  r[v1] += ((r[v0] << 1) + r[v0]) << 6;
  hw_sw(ctx, r[v1] + 0, kInUse);
  hw_sw(ctx, r[v1] + 4, kFree);
  hw_sw(ctx, r[v1] + 124, r[t0]);
  hw_sw(ctx, r[v1] + 128, r[t0]);
  hw_sw(ctx, r[v1] + 136, r[t1]);
  hw_sw(ctx, r[v1] + 120, r[a2]);
  r[v0] |= 0xFF000000u;
  hw_cycles(ctx, 14);  // sll / addu / sll / addu / addiu / sw / addiu / sw / sw / sw / sw / sw / lui / or
  HW_LABEL_AT(0xBFC068E8u);
  hw_frame_close(ctx, kOpenFrame);
  hw_cycles(ctx, 2);  // nop / jr
  HW_RETURN();
  HW_END();
}

// Close: a0 the handle; the block becomes free, the running one included. v0 = 1.
HW_BIOS_ROM(1FC068F8, kChangeThread, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC068F8) {
  HW_BEGIN(VedoDAZU_func_1FC068F8);
  r[v0] = block_of(ctx, r[a0], v0);
  r[v1] = kFree;
  hw_sw(ctx, r[v0], r[v1]);
  r[v0] = 1;
  hw_cycles(ctx, 4);  // addiu / sw / jr / addiu (delay slot)
  HW_RETURN();
  HW_END();
}

// Change: a0 the handle; a1 = its block, then system call 3. The runtime's
// switch decides where execution goes on; a change to the running thread, or
// to a block that is not in use, comes straight back here.
HW_BIOS_ROM(1FC06924, kExceptionStub, HW_LEAF, hw_syscall_site())
HW_BODY(VedoDAZU_func_1FC06924) {
  HW_BEGIN(VedoDAZU_func_1FC06924);
  r[a1] = block_of(ctx, r[a0], a1);
  r[a0] = 3;
  hw_cycles(ctx, 2);  // addiu / syscall
  HW_SYSCALL(0, 0);
  hw_cycles(ctx, 2);  // jr / nop
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_kernel_services_threads)
