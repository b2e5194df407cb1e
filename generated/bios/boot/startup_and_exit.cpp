// The start-up routine the boot entry calls: the debug console's set-up and
// the banner, the image's initialisation hooks, the BIOS main routine, then
// the exit routine with main's result. Exit runs the registered exit
// handlers (registration order, the count re-read before each) and the
// termination table (last to first; empty in this image), then the final
// stop, which spins for ever (a nonzero status in the debug console's spin).
//
// Timing basis: one cycle per instruction of each block (the routines'
// listed shapes), loads timed by their helpers.
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_boot_startup_and_exit)

namespace {
constexpr uint32_t kMain = 0xBFC00144u, kExit = 0xBFC00084u, kStop = 0xBFC09108u;
constexpr uint32_t kBanner = 0xBFC09F4Cu;  // image data: the banner text
constexpr uint32_t kHandlerArgs = 0xB054u, kHandlers = 0xB0D4u, kHandlerCount = 0xB154u;
constexpr uint32_t kTermTable = 0xBFC00084u;  // both bounds of the empty termination table
constexpr uint32_t kSpin = 0xBFC08390u, kEmpty08388 = 0xBFC08388u;
}  // namespace

// Start-up: no arguments; never returns in a normal boot.
HW_BIOS_ROM(1FC0912C, 0xBFC09198u, HW_NO_RESULT,
            hw_call(0xBFC08370u).returns_to(0xBFC0913Cu).with_args(0),
            hw_call(0xBFC08398u).returns_to(0xBFC09144u).with_args(0),
            hw_call(0xBFC08330u).returns_to(0xBFC0914Cu).with_args(0),
            hw_call(0xBFC08338u).returns_to(0xBFC09158u).with_args(1),
            hw_call(0xBFC083B8u).returns_to(0xBFC09160u).with_args(0),
            hw_call(0xBFC08378u).returns_to(0xBFC09168u).with_args(0),
            hw_call(0xBFC083A0u).returns_to(0xBFC09170u).with_args(0),
            hw_call(0xBFC08380u).returns_to(0xBFC09178u).with_args(0),
            hw_call(0xBFC083A8u).returns_to(0xBFC09180u).with_args(0),
            hw_call(kMain).returns_to(0xBFC09190u).with_args(3),
            hw_call(kExit).returns_to(0xBFC09198u).with_args(1).returns_elsewhere())
HW_BODY(VedoDAZU_func_1FC0912C) {
  HW_BEGIN(VedoDAZU_func_1FC0912C);
  r[sp] -= 24u;
  hw_sw(ctx, r[sp] + 20u, r[ra]);
  hw_cycles(ctx, 3);
  HW_CALL(0, 0xBFC08370u);
  hw_cycles(ctx, 2);
  HW_CALL(1, 0xBFC08398u);
  hw_cycles(ctx, 2);
  HW_CALL(2, 0xBFC08330u);
  r[a0] = kBanner;
  hw_cycles(ctx, 3);
  HW_CALL(3, 0xBFC08338u);
  hw_cycles(ctx, 2);
  HW_CALL(4, 0xBFC083B8u);
  hw_cycles(ctx, 2);
  HW_CALL(5, 0xBFC08378u);
  hw_cycles(ctx, 2);
  HW_CALL(6, 0xBFC083A0u);
  hw_cycles(ctx, 2);
  HW_CALL(7, 0xBFC08380u);
  hw_cycles(ctx, 2);
  HW_CALL(8, 0xBFC083A8u);
  r[a0] = 0;
  r[a2] = 0;
  r[a1] = 0;
  hw_cycles(ctx, 4);
  HW_CALL(9, kMain);
  r[a0] = r[v0];
  hw_cycles(ctx, 2);
  HW_CALL_OUT(10, kExit);
  HW_END();
}

// Exit: a0 = status; never returns.
HW_BIOS_ROM(1FC00084, 0xBFC00144u, HW_NO_RESULT,
            hw_label(0xBFC000B8u), hw_label(0xBFC000CCu), hw_label(0xBFC000E4u), hw_label(0xBFC000E8u),
            hw_label(0xBFC000F0u), hw_call(kStop).returns_to(0xBFC000FCu).with_args(1),
            hw_call_reg().returns_to(0xBFC00118u), hw_label(0xBFC00120u), hw_label(0xBFC00134u),
            hw_call_reg().returns_to(0xBFC0013Cu))
HW_BODY(VedoDAZU_func_1FC00084) {
  HW_BEGIN(VedoDAZU_func_1FC00084);
  r[sp] -= 40u;
  hw_sw(ctx, r[sp] + 40u, r[a0]);  // the status, in the caller's frame
  hw_sw(ctx, r[sp] + 36u, r[ra]);
  hw_sw(ctx, r[sp] + 32u, r[s3]);
  hw_sw(ctx, r[sp] + 28u, r[s2]);
  hw_sw(ctx, r[sp] + 24u, r[s1]);
  hw_sw(ctx, r[sp] + 20u, r[s0]);
  r[s0] = 0;
  r[s1] = kHandlers;
  r[s2] = kHandlerArgs;
  r[s3] = 0x10000u;
  hw_cycles(ctx, 13);
  HW_LABEL_AT(0xBFC000B8u);  // 0xBFC000B8: the count is read again before each handler
  r[v0] = hw_lbu(ctx, kHandlerCount, v0);
  r[at] = r[s0] < r[v0] ? 1u : 0u;
  hw_cycles(ctx, 3);
  if (r[at] != 0) {
    r[v1] = hw_lw(ctx, r[s1] + 4u * r[s0], v1);
    r[a0] = hw_lw(ctx, r[s2] + 4u * r[s0], a0);
    r[s0] += 1u;
    hw_cycles(ctx, 4);
    HW_CALL_REG(6, r[v1]);
    r[s0] &= 0xFFu;
    hw_cycles(ctx, 2);
    HW_GOTO_AT(0xBFC000B8u);
  }
  HW_LABEL_AT(0xBFC000CCu);  // 0xBFC000CC: the termination table, last entry first
  r[s1] = kTermTable;
  r[s0] = kTermTable;
  r[s0] = static_cast<uint32_t>(static_cast<int32_t>(r[s0] - r[s1]) >> 2) - 1u;
  hw_cycles(ctx, 6);
  HW_LABEL_AT(0xBFC000E4u);
  hw_cycles(ctx, 1);
  if (static_cast<int32_t>(r[s0]) < 0) HW_GOTO_AT(0xBFC000F0u);
  HW_LABEL_AT(0xBFC000E8u);
  hw_cycles(ctx, 2);
  HW_GOTO_AT(0xBFC00120u);
  HW_LABEL_AT(0xBFC000F0u);  // 0xBFC000F0: the final stop
  r[a0] = hw_lw(ctx, r[sp] + 40u, a0);
  hw_cycles(ctx, 2);
  HW_CALL(5, kStop);
  r[ra] = hw_lw(ctx, r[sp] + 36u, ra);  // never comes back
  r[s3] = hw_lw(ctx, r[sp] + 32u, s3);
  r[s2] = hw_lw(ctx, r[sp] + 28u, s2);
  r[s1] = hw_lw(ctx, r[sp] + 24u, s1);
  r[s0] = hw_lw(ctx, r[sp] + 20u, s0);
  r[sp] += 40u;
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_LABEL_AT(0xBFC00120u);  // 0xBFC00120: an entry
  r[v0] = hw_lw(ctx, r[s1] + 4u * r[s0], v0);
  hw_cycles(ctx, 4);
  if (r[v0] != 0) {
    r[s0] -= 1u;
    hw_cycles(ctx, 1);
    HW_CALL_REG(9, r[v0]);
    HW_GOTO_AT(0xBFC000E4u);
  }
  HW_LABEL_AT(0xBFC00134u);  // 0xBFC00134: an empty entry
  r[s0] -= 1u;
  hw_cycles(ctx, 2);
  HW_GOTO_AT(0xBFC000E4u);
  HW_END();
}

// Final stop: a0 = status; never returns.
HW_BIOS_ROM(1FC09108, 0xBFC0912Cu, HW_NO_RESULT,
            hw_label(0xBFC09114u), hw_call(kSpin).returns_to(0xBFC0911Cu).with_args(0),
            hw_call(kEmpty08388).returns_to(0xBFC09124u).with_args(0))
HW_BODY(VedoDAZU_func_1FC09108) {
  HW_BEGIN(VedoDAZU_func_1FC09108);
  r[sp] -= 24u;
  hw_sw(ctx, r[sp] + 20u, r[ra]);
  hw_cycles(ctx, 3);
  if (r[a0] != 0) {
    HW_LABEL_AT(0xBFC09114u);
    hw_cycles(ctx, 2);
    HW_CALL(1, kSpin);
  }
  hw_cycles(ctx, 2);
  HW_CALL(2, kEmpty08388);
  for (;;) {  // 0xBFC09124: a branch to itself; interrupts still come
    hw_cycles(ctx, 2);
    HW_LOOP_SAFE_POINT();
  }
  HW_END();
}

HW_PART_END(bios_boot_startup_and_exit)
