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
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_services_threads)

namespace {
constexpr uint32_t kDirectory = 0x100u;  // +8/+12 process table, +16/+20 thread table
constexpr uint32_t kTcb = 192;
constexpr uint32_t kFree = 0x1000u, kInUse = 0x4000u;
constexpr uint32_t kPrintf = 0xBFC04F64u;
constexpr uint32_t kSetupText = 0xBFC09A78u;
constexpr uint32_t kFreeSearch = 0xBFC06834u;

// The block a handle names: low 16 bits x 192 (x 3 by a shift and an add,
// then a shift) on the thread table's address.
uint32_t block_of(CPUState* ctx, uint32_t handle, uint32_t rt) {
  const uint32_t index = handle & 0xFFFFu;
  const uint32_t table = hw_lw(ctx, kDirectory + 16, rt);
  hw_cycles(ctx, 5);  // andi / sll / addu / sll / addu
  return table + ((index * 2u + index) << 6);
}
}  // namespace

// Table set-up: a0 processes, a1 threads; v0 = 4 x processes + 192 x threads,
// or 0 when either allocation fails (a failed second one leaves the process
// table allocated and the size words written).
HW_BIOS_ROM(1FC06728, 0xBFC06834u, 0,
            hw_call(kPrintf).returns_to(0xBFC06768u), hw_call_reg().returns_to(0xBFC0677Cu),
            hw_label(0xBFC06784u), hw_label(0xBFC06788u), hw_label(0xBFC067ACu),
            hw_call_reg().returns_to(0xBFC067C8u), hw_label(0xBFC067D0u), hw_label(0xBFC067D4u),
            hw_label(0xBFC067E0u), hw_label(0xBFC067E8u), hw_label(0xBFC067F4u), hw_label(0xBFC06810u),
            hw_label(0xBFC06824u))
HW_BODY(VedoDAZU_func_1FC06728) {
  HW_BEGIN(VedoDAZU_func_1FC06728);
  r[sp] -= 56;
  hw_sw(ctx, r[sp] + 40, r[s3]);
  hw_sw(ctx, r[sp] + 32, r[s1]);
  hw_sw(ctx, r[sp] + 28, r[s0]);
  hw_sw(ctx, r[sp] + 36, r[s2]);
  hw_sw(ctx, r[sp] + 52, r[ra]);
  hw_sw(ctx, r[sp] + 48, r[s5]);
  hw_sw(ctx, r[sp] + 44, r[s4]);
  r[s3] = r[a0];
  r[s1] = kDirectory;
  r[s0] = r[a0] << 2;
  r[a0] = kSetupText;
  r[s2] = r[a1];  // the call's delay slot; a1-a3 reach the print as the caller left them
  hw_cycles(ctx, 16);
  HW_CALL(0, kPrintf);
  hw_sw(ctx, r[s1] + 12, r[s0]);
  r[t1] = 0;
  r[s5] = 0xB0u;
  r[a0] = r[s0];
  hw_cycles(ctx, 5);  // sw / addiu / addiu / jalr / move (delay slot)
  HW_CALL_REG(1, r[s5]);  // B0 call 0x00: the process table
  r[s4] = r[v0];
  hw_cycles(ctx, 2);  // beq / move (delay slot)
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06788u);
  HW_LABEL_AT(0xBFC06784u);
  hw_cycles(ctx, 2);  // b / its delay slot
  HW_GOTO_AT(0xBFC067ACu);
  HW_LABEL_AT(0xBFC06788u);  // 0xBFC06788: an allocation failed; v0 is 0
  r[ra] = hw_lw(ctx, r[sp] + 52, ra);
  r[s5] = hw_lw(ctx, r[sp] + 48, s5);
  r[s4] = hw_lw(ctx, r[sp] + 44, s4);
  r[s3] = hw_lw(ctx, r[sp] + 40, s3);
  r[s2] = hw_lw(ctx, r[sp] + 36, s2);
  r[s1] = hw_lw(ctx, r[sp] + 32, s1);
  r[s0] = hw_lw(ctx, r[sp] + 28, s0);
  r[sp] += 56;
  hw_cycles(ctx, 2);  // jr / addiu (delay slot)
  HW_RETURN();
  HW_LABEL_AT(0xBFC067ACu);  // 0xBFC067AC: the thread table
  r[a0] = ((r[s2] << 1) + r[s2]) << 6;
  hw_sw(ctx, r[s1] + 20, r[a0]);
  r[t1] = 0;
  hw_sw(ctx, r[sp] + 16, r[a0]);  // the call's delay slot
  hw_cycles(ctx, 7);
  HW_CALL_REG(5, r[s5]);  // B0 call 0x00
  r[v1] = 0;
  hw_cycles(ctx, 2);  // beq / move (delay slot)
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06788u);
  HW_LABEL_AT(0xBFC067D0u);  // 0xBFC067D0: the process words
  r[a0] = r[s4];
  hw_cycles(ctx, 1);
  HW_LABEL_AT(0xBFC067D4u);
  hw_cycles(ctx, 3);  // slt / beq / nop
  if (!(static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[s3]))) HW_GOTO_AT(0xBFC067E8u);
  HW_LABEL_AT(0xBFC067E0u);
  hw_sw(ctx, r[a0], 0);
  r[a0] += 4;
  r[v1] += 1;
  hw_cycles(ctx, 4);  // sw / addiu / b / addiu (delay slot)
  HW_GOTO_AT(0xBFC067D4u);
  HW_LABEL_AT(0xBFC067E8u);  // 0xBFC067E8: every block free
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
  HW_LABEL_AT(0xBFC06810u);  // 0xBFC06810: thread 0 runs
  r[v1] = kInUse;
  hw_sw(ctx, r[v0], r[v1]);
  hw_sw(ctx, r[s4], r[v0]);
  hw_sw(ctx, r[s1] + 16, r[v0]);
  hw_sw(ctx, r[s1] + 8, r[s4]);
  hw_cycles(ctx, 5);
  HW_LABEL_AT(0xBFC06824u);
  r[v1] = ((r[s2] << 1) + r[s2]) << 6;
  r[ra] = hw_lw(ctx, r[sp] + 52, ra);
  r[s5] = hw_lw(ctx, r[sp] + 48, s5);
  r[s4] = hw_lw(ctx, r[sp] + 44, s4);
  r[s3] = hw_lw(ctx, r[sp] + 40, s3);
  r[s2] = hw_lw(ctx, r[sp] + 36, s2);
  r[s1] = hw_lw(ctx, r[sp] + 32, s1);
  r[v0] = r[s0] + r[v1];  // the return path's delay slot
  r[s0] = hw_lw(ctx, r[sp] + 28, s0);
  r[sp] += 56;
  hw_cycles(ctx, 6);  // est: the size, jr, addu, addiu
  HW_RETURN();
  HW_END();
}

// Free block search: v0 the index of the first block with status 0x1000, or -1.
HW_BIOS_ROM(1FC06834, 0xBFC0688Cu, HW_LEAF,
            hw_label(0xBFC0684Cu), hw_label(0xBFC06850u), hw_label(0xBFC0685Cu), hw_label(0xBFC06868u),
            hw_label(0xBFC0686Cu), hw_label(0xBFC06874u), hw_label(0xBFC06884u))
HW_BODY(VedoDAZU_func_1FC06834) {
  HW_BEGIN(VedoDAZU_func_1FC06834);
  r[v0] = kDirectory;
  r[v1] = hw_lw(ctx, r[v0] + 20, v1);
  r[a0] = kTcb;
  hw_divu(ctx, r[v1], r[a0]);
  hw_cycles(ctx, 4);  // est: lui-addiu / addiu / divu / bnez (the guard's nop follows)
  HW_LABEL_AT(0xBFC0684Cu);  // 0xBFC0684C: past the zero-divisor guard
  hw_cycles(ctx, 1);
  HW_LABEL_AT(0xBFC06850u);
  r[v1] = hw_lw(ctx, r[v0] + 16, v1);
  r[a0] = kFree;
  r[v0] = 0;
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0xBFC0685Cu);  // 0xBFC0685C: the quotient again every pass
  r[a1] = hw_mflo(ctx);
  hw_cycles(ctx, 3);  // mflo / beq / nop
  if (r[v0] == r[a1]) HW_GOTO_AT(0xBFC06884u);
  HW_LABEL_AT(0xBFC06868u);  // 0xBFC06868: a free block?
  r[a1] = hw_lw(ctx, r[v1], a1);
  hw_cycles(ctx, 1);
  if (r[a1] != r[a0]) HW_GOTO_AT(0xBFC06874u);
  HW_LABEL_AT(0xBFC0686Cu);  // 0xBFC0686C: this one
  r[v1] += kTcb;  // the return's delay slot
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_LABEL_AT(0xBFC06874u);  // 0xBFC06874: the next
  r[v1] += kTcb;
  r[v0] += 1;
  hw_cycles(ctx, 4);
  HW_GOTO_AT(0xBFC0685Cu);
  HW_LABEL_AT(0xBFC06884u);  // 0xBFC06884: none
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_END();
}

// Open: a0 entry address, a1 stack pointer (also fp), a2 global pointer;
// v0 the handle, or -1 when no block is free (nothing written then).
HW_BIOS_ROM(1FC0688C, 0xBFC068F8u, 0,
            hw_call(kFreeSearch).with_args(0).returns_to(0xBFC068A0u), hw_label(0xBFC068ACu), hw_label(0xBFC068E8u))
HW_BODY(VedoDAZU_func_1FC0688C) {
  HW_BEGIN(VedoDAZU_func_1FC0688C);
  r[sp] -= 24;
  r[t1] = r[a0];
  hw_sw(ctx, r[sp] + 20, r[ra]);
  r[t0] = r[a1];
  hw_cycles(ctx, 5);  // addiu / move / sw / jal / move (delay slot)
  HW_CALL(0, kFreeSearch);
  r[v1] = 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // addiu / beq / nop
  if (r[v0] == r[v1]) HW_GOTO_AT(0xBFC068E8u);
  HW_LABEL_AT(0xBFC068ACu);  // 0xBFC068AC: fill the block, status first
  r[v1] = hw_lw(ctx, kDirectory + 16, v1);
  r[v1] += ((r[v0] << 1) + r[v0]) << 6;
  hw_sw(ctx, r[v1] + 0, kInUse);
  hw_sw(ctx, r[v1] + 4, kFree);
  hw_sw(ctx, r[v1] + 124, r[t0]);
  hw_sw(ctx, r[v1] + 128, r[t0]);
  hw_sw(ctx, r[v1] + 136, r[t1]);
  hw_sw(ctx, r[v1] + 120, r[a2]);
  r[v0] |= 0xFF000000u;
  hw_cycles(ctx, 14);
  HW_LABEL_AT(0xBFC068E8u);
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[sp] += 24;
  hw_cycles(ctx, 3);  // nop / jr / addiu (delay slot)
  HW_RETURN();
  HW_END();
}

// Close: a0 the handle; the block becomes free, the running one included. v0 = 1.
HW_BIOS_ROM(1FC068F8, 0xBFC06924u, HW_LEAF)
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
HW_BIOS_ROM(1FC06924, 0xBFC06950u, HW_LEAF, hw_syscall_site())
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
