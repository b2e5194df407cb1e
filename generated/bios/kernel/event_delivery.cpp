// The kernel's event delivery (DeliverEvent): every enabled event control
// block of the table (the directory's event table and size words, 28-byte
// blocks) whose class and spec match is marked ready (mode 0x2000) or has its
// handler called (mode 0x1000). The re-arm call returns the ready mark-ready
// blocks of a class and spec to enabled.
//
// Timing basis: the described steps, which name their instructions block by
// block between the resume points, one cycle per instruction (a load's delay
// slot a no-op), loads timed by their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_event_delivery)

namespace {
constexpr uint32_t kBlock = 28;
constexpr uint32_t kClass = 0, kStatus = 4, kSpec = 8, kMode = 12, kHandler = 16;
constexpr uint32_t kEnabled = 0x2000u, kReady = 0x4000u;
constexpr uint32_t kMarkReady = 0x2000u, kCallHandler = 0x1000u;
constexpr hw::Frame kFrame{32, {{s2, 24}, {ra, 28}, {s1, 20}, {s0, 16}}};
}  // namespace

// DeliverEvent: a0 class, a1 spec, both kept (across handler calls in the
// caller's argument words at sp+32 and sp+36).
HW_BIOS_KERNEL(00002610, kRearmEvents, HW_NO_RESULT,
               hw_label(0x263Cu), hw_label(0x2648u), hw_label(0x2660u), hw_label(0x2670u), hw_label(0x2680u),
               hw_label(0x2690u), hw_label(0x26A0u), hw_label(0x26A8u), hw_label(0x26B0u), hw_label(0x26B8u),
               hw_label(0x26C8u), hw_call_reg().returns_to(0x26D4u))
HW_BODY(VedoDAZU_func_00002610) {
  HW_BEGIN(VedoDAZU_func_00002610);
  hw_frame_open(ctx, kFrame);
  r[v0] = kKernelTableDirectory;
  r[s0] = hw_lw(ctx, kEventTable, s0);
  r[s1] = hw_lw(ctx, kEventTableSize, s1);
  r[s2] = kEnabled;
  r[s1] += r[s0];
  hw_cycles(ctx, 4);  // lui / addiu / addiu / addu
  HW_LABEL_AT(0x263Cu);  // the loop over the blocks
  r[v0] = r[s0] < r[s1] ? 1u : 0u;
  hw_cycles(ctx, 3);  // sltu / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0x2660u);
  HW_LABEL_AT(0x2648u);  // the end
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();

  HW_LABEL_AT(0x2660u);  // enabled?
  r[v0] = hw_lw(ctx, r[s0] + kStatus, v0);
  hw_cycles(ctx, 3);  // nop / bne / nop
  if (r[s2] != r[v0]) HW_GOTO_AT(0x26A8u);
  HW_LABEL_AT(0x2670u);  // the class
  r[v0] = hw_lw(ctx, r[s0] + kClass, v0);
  hw_cycles(ctx, 3);  // nop / bne / nop
  if (r[a0] != r[v0]) HW_GOTO_AT(0x26A8u);
  HW_LABEL_AT(0x2680u);  // the spec
  r[v0] = hw_lw(ctx, r[s0] + kSpec, v0);
  hw_cycles(ctx, 3);  // nop / bne / nop
  if (r[a1] != r[v0]) HW_GOTO_AT(0x26A8u);
  HW_LABEL_AT(0x2690u);  // the mode
  r[v0] = hw_lw(ctx, r[s0] + kMode, v0);
  r[v1] = kCallHandler;
  hw_cycles(ctx, 3);  // nop / bne / addiu (delay slot)
  if (r[v0] != r[s2]) HW_GOTO_AT(0x26B0u);
  HW_LABEL_AT(0x26A0u);  // mark ready
  r[v0] = kReady;
  hw_sw(ctx, r[s0] + kStatus, r[v0]);
  hw_cycles(ctx, 2);  // addiu / sw
  HW_LABEL_AT(0x26A8u);  // the next block
  r[s0] += kBlock;
  hw_cycles(ctx, 2);  // b / addiu (delay slot)
  HW_GOTO_AT(0x263Cu);

  HW_LABEL_AT(0x26B0u);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0x26A8u);
  HW_LABEL_AT(0x26B8u);  // the handler, if any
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
HW_BIOS_KERNEL(000026E4, kZeroedArrayAllocate, HW_LEAF | HW_NO_RESULT,
               hw_label(0x26FCu), hw_label(0x2708u), hw_label(0x2710u), hw_label(0x2720u), hw_label(0x2730u),
               hw_label(0x2740u), hw_label(0x2750u), hw_label(0x2754u))
HW_BODY(VedoDAZU_func_000026E4) {
  HW_BEGIN(VedoDAZU_func_000026E4);
  r[v1] = kKernelTableDirectory;
  r[v0] = hw_lw(ctx, kEventTable, v0);
  r[v1] = hw_lw(ctx, kEventTableSize, v1);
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

  HW_LABEL_AT(0x2710u);  // ready?
  r[a2] = hw_lw(ctx, r[v0] + kStatus, a2);
  hw_cycles(ctx, 3);  // nop / bne / nop
  if (r[a3] != r[a2]) HW_GOTO_AT(0x2754u);
  HW_LABEL_AT(0x2720u);  // the class
  r[a2] = hw_lw(ctx, r[v0] + kClass, a2);
  hw_cycles(ctx, 3);  // nop / bne / nop
  if (r[a0] != r[a2]) HW_GOTO_AT(0x2754u);
  HW_LABEL_AT(0x2730u);  // the spec
  r[a2] = hw_lw(ctx, r[v0] + kSpec, a2);
  r[t0] = kMarkReady;
  hw_cycles(ctx, 3);  // nop / bne / addiu t0 (delay slot)
  if (r[a1] != r[a2]) HW_GOTO_AT(0x2754u);
  HW_LABEL_AT(0x2740u);  // the mode
  r[a2] = hw_lw(ctx, r[v0] + kMode, a2);
  hw_cycles(ctx, 3);  // nop / bne / nop
  if (r[t0] != r[a2]) HW_GOTO_AT(0x2754u);
  HW_LABEL_AT(0x2750u);  // enabled again (the mode's value is 0x2000)
  hw_sw(ctx, r[v0] + kStatus, r[a2]);
  hw_cycles(ctx, 1);  // sw
  HW_LABEL_AT(0x2754u);  // the next block
  r[v0] += kBlock;
  hw_cycles(ctx, 2);  // b / addiu (delay slot)
  HW_GOTO_AT(0x26FCu);
  HW_END();
}

HW_PART_END(bios_kernel_event_delivery)
