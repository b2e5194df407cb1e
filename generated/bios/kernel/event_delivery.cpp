// The kernel's event delivery (RAM 0x2610): every enabled event control block
// of the table (RAM words 0x120 address, 0x124 size, 28-byte blocks) whose
// class and spec match is marked ready (mode 0x2000) or has its handler called
// (mode 0x1000). The re-arm call (RAM 0x26E4) returns the ready mark-ready
// blocks of a class and spec to enabled.
//
// Timing basis: the blocks between the resume points the documentation
// names, one cycle per instruction (a load's delay slot a no-op), loads timed
// by their helpers.
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_event_delivery)

namespace {
constexpr uint32_t kTableWords = 0x100u;  // +32: the event table's address, +36: its size in bytes
constexpr uint32_t kBlock = 28;
constexpr uint32_t kClass = 0, kStatus = 4, kSpec = 8, kMode = 12, kHandler = 16;
constexpr uint32_t kEnabled = 0x2000u, kReady = 0x4000u;
constexpr uint32_t kMarkReady = 0x2000u, kCallHandler = 0x1000u;
}  // namespace

// DeliverEvent: a0 class, a1 spec, both kept (across handler calls in the
// caller's argument words at sp+32 and sp+36).
HW_BIOS_KERNEL(00002610, 0x26E4u, HW_NO_RESULT,
               hw_label(0x263Cu), hw_label(0x2648u), hw_label(0x2660u), hw_label(0x2670u), hw_label(0x2680u),
               hw_label(0x2690u), hw_label(0x26A0u), hw_label(0x26A8u), hw_label(0x26B0u), hw_label(0x26B8u),
               hw_label(0x26C8u), hw_call_reg().returns_to(0x26D4u))
HW_BODY(VedoDAZU_func_00002610) {
  HW_BEGIN(VedoDAZU_func_00002610);
  r[sp] -= 32;
  r[v0] = kTableWords;
  hw_sw(ctx, r[sp] + 24, r[s2]);
  hw_sw(ctx, r[sp] + 28, r[ra]);
  hw_sw(ctx, r[sp] + 20, r[s1]);
  hw_sw(ctx, r[sp] + 16, r[s0]);
  r[s0] = hw_lw(ctx, r[v0] + 32, s0);
  r[s1] = hw_lw(ctx, r[v0] + 36, s1);
  r[s2] = kEnabled;
  r[s1] += r[s0];
  hw_cycles(ctx, 9);  // addiu / lui / addiu / four sw / addiu / addu
  HW_LABEL_AT(0x263Cu);  // 0x263C: the loop over the blocks
  r[v0] = r[s0] < r[s1] ? 1u : 0u;
  hw_cycles(ctx, 3);  // sltu / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0x2660u);
  HW_LABEL_AT(0x2648u);  // 0x2648: the end
  r[ra] = hw_lw(ctx, r[sp] + 28, ra);
  r[s2] = hw_lw(ctx, r[sp] + 24, s2);
  r[s1] = hw_lw(ctx, r[sp] + 20, s1);
  r[s0] = hw_lw(ctx, r[sp] + 16, s0);
  r[sp] += 32;
  hw_cycles(ctx, 2);  // jr / addiu (delay slot)
  HW_RETURN();

  HW_LABEL_AT(0x2660u);  // 0x2660: enabled?
  r[v0] = hw_lw(ctx, r[s0] + kStatus, v0);
  hw_cycles(ctx, 3);  // nop / bne / nop
  if (r[s2] != r[v0]) HW_GOTO_AT(0x26A8u);
  HW_LABEL_AT(0x2670u);  // 0x2670: the class
  r[v0] = hw_lw(ctx, r[s0] + kClass, v0);
  hw_cycles(ctx, 3);
  if (r[a0] != r[v0]) HW_GOTO_AT(0x26A8u);
  HW_LABEL_AT(0x2680u);  // 0x2680: the spec
  r[v0] = hw_lw(ctx, r[s0] + kSpec, v0);
  hw_cycles(ctx, 3);
  if (r[a1] != r[v0]) HW_GOTO_AT(0x26A8u);
  HW_LABEL_AT(0x2690u);  // 0x2690: the mode
  r[v0] = hw_lw(ctx, r[s0] + kMode, v0);
  r[v1] = kCallHandler;
  hw_cycles(ctx, 3);  // nop / bne / addiu (delay slot)
  if (r[v0] != r[s2]) HW_GOTO_AT(0x26B0u);
  HW_LABEL_AT(0x26A0u);  // 0x26A0: mark ready
  r[v0] = kReady;
  hw_sw(ctx, r[s0] + kStatus, r[v0]);
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0x26A8u);  // 0x26A8: the next block
  r[s0] += kBlock;
  hw_cycles(ctx, 2);  // b / addiu (delay slot)
  HW_GOTO_AT(0x263Cu);

  HW_LABEL_AT(0x26B0u);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0x26A8u);
  HW_LABEL_AT(0x26B8u);  // 0x26B8: the handler, if any
  r[v0] = hw_lw(ctx, r[s0] + kHandler, v0);
  hw_cycles(ctx, 3);  // nop / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0x26A8u);
  HW_LABEL_AT(0x26C8u);
  hw_sw(ctx, r[sp] + 36, r[a1]);
  hw_sw(ctx, r[sp] + 32, r[a0]);  // the call's delay slot
  hw_cycles(ctx, 3);              // sw / jalr / sw
  HW_CALL_REG(11, r[v0]);
  r[a1] = hw_lw(ctx, r[sp] + 36, a1);
  r[a0] = hw_lw(ctx, r[sp] + 32, a0);
  r[s0] += kBlock;
  hw_cycles(ctx, 2);  // b / addiu (delay slot)
  HW_GOTO_AT(0x263Cu);
  HW_END();
}

// Re-arm: ready blocks of class a0 and spec a1 whose mode is mark-ready become enabled.
HW_BIOS_KERNEL(000026E4, 0x275Cu, HW_LEAF | HW_NO_RESULT,
               hw_label(0x26FCu), hw_label(0x2708u), hw_label(0x2710u), hw_label(0x2720u), hw_label(0x2730u),
               hw_label(0x2740u), hw_label(0x2750u), hw_label(0x2754u))
HW_BODY(VedoDAZU_func_000026E4) {
  HW_BEGIN(VedoDAZU_func_000026E4);
  r[v1] = kTableWords;
  r[v0] = hw_lw(ctx, r[v1] + 32, v0);
  r[v1] = hw_lw(ctx, r[v1] + 36, v1);
  r[a3] = kReady;
  r[v1] += r[v0];
  hw_cycles(ctx, 4);  // lui / addiu / addiu / addu
  HW_LABEL_AT(0x26FCu);
  r[a2] = r[v0] < r[v1] ? 1u : 0u;
  hw_cycles(ctx, 3);  // sltu / bne / nop
  if (r[a2] != 0) HW_GOTO_AT(0x2710u);
  HW_LABEL_AT(0x2708u);
  hw_cycles(ctx, 2);  // jr ra / nop
  HW_RETURN();

  HW_LABEL_AT(0x2710u);  // 0x2710: ready?
  r[a2] = hw_lw(ctx, r[v0] + kStatus, a2);
  hw_cycles(ctx, 3);
  if (r[a3] != r[a2]) HW_GOTO_AT(0x2754u);
  HW_LABEL_AT(0x2720u);  // 0x2720: the class
  r[a2] = hw_lw(ctx, r[v0] + kClass, a2);
  hw_cycles(ctx, 3);
  if (r[a0] != r[a2]) HW_GOTO_AT(0x2754u);
  HW_LABEL_AT(0x2730u);  // 0x2730: the spec
  r[a2] = hw_lw(ctx, r[v0] + kSpec, a2);
  r[t0] = kMarkReady;  // the branch's delay slot
  hw_cycles(ctx, 3);
  if (r[a1] != r[a2]) HW_GOTO_AT(0x2754u);
  HW_LABEL_AT(0x2740u);  // 0x2740: the mode
  r[a2] = hw_lw(ctx, r[v0] + kMode, a2);
  hw_cycles(ctx, 3);
  if (r[t0] != r[a2]) HW_GOTO_AT(0x2754u);
  HW_LABEL_AT(0x2750u);  // 0x2750: enabled again (the mode's value is 0x2000)
  hw_sw(ctx, r[v0] + kStatus, r[a2]);
  hw_cycles(ctx, 1);
  HW_LABEL_AT(0x2754u);  // 0x2754: the next block
  r[v0] += kBlock;
  hw_cycles(ctx, 2);  // b / addiu (delay slot)
  HW_GOTO_AT(0x26FCu);
  HW_END();
}

HW_PART_END(bios_kernel_event_delivery)
