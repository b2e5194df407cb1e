// The start-up routine the boot entry calls: the debug console's set-up and
// the banner, the image's initialisation hooks, the BIOS main routine, then
// the exit routine with main's result. Exit runs the registered exit
// handlers (registration order, the count re-read before each) and the
// termination table (last to first; empty in this image), then the final
// stop, which spins for ever (a nonzero status in the debug console's spin).
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:), loads timed by their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_boot_startup_and_exit)

namespace {
constexpr uint32_t kBanner = 0xBFC09F4Cu;  // image data: the banner text
constexpr uint32_t kHandlerArgs = 0xB054u, kHandlers = 0xB0D4u, kHandlerCount = 0xB154u;
constexpr uint32_t kTermTable = 0xBFC00084u;  // both bounds of the empty termination table
constexpr hw::Frame kStartupFrame{24, {{ra, 20}}};
constexpr hw::Frame kExitFrame{40, {{ra, 36}, {s3, 32}, {s2, 28}, {s1, 24}, {s0, 20}}};
constexpr hw::Frame kStopFrame{24, {{ra, 20}}};
}  // namespace

// Start-up: no arguments; never returns in a normal boot.
HW_BIOS_ROM(1FC0912C, 0xBFC09198u, HW_NO_RESULT,
            hw_call(kStartupHook1).returns_to(0xBFC0913Cu).with_args(0),
            hw_call(kStartupHook2).returns_to(0xBFC09144u).with_args(0),
            hw_call(kStartupHook3).returns_to(0xBFC0914Cu).with_args(0),
            hw_call(kDebugPutString).returns_to(0xBFC09158u).with_args(1),
            hw_call(kStartupTableWalk).returns_to(0xBFC09160u).with_args(0),
            hw_call(kStartupHook4).returns_to(0xBFC09168u).with_args(0),
            hw_call(kStartupHook5).returns_to(0xBFC09170u).with_args(0),
            hw_call(kStartupHook6).returns_to(0xBFC09178u).with_args(0),
            hw_call(kStartupHook7).returns_to(0xBFC09180u).with_args(0),
            hw_call(kBiosMain).returns_to(0xBFC09190u).with_args(3),
            hw_call(kBiosExit).returns_to(0xBFC09198u).with_args(1).returns_elsewhere())
HW_BODY(VedoDAZU_func_1FC0912C) {
  HW_BEGIN(VedoDAZU_func_1FC0912C);
  hw_frame_open(ctx, kStartupFrame);
  hw_cycles(ctx, 1);  // est: the call
  HW_CALL(0, kStartupHook1);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kStartupHook2);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kStartupHook3);
  r[a0] = kBanner;
  hw_cycles(ctx, 3);  // est: the banner's address in two, the call
  HW_CALL(3, kDebugPutString);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(4, kStartupTableWalk);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(5, kStartupHook4);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(6, kStartupHook5);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(7, kStartupHook6);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(8, kStartupHook7);
  r[a0] = 0;
  r[a2] = 0;
  r[a1] = 0;
  hw_cycles(ctx, 4);  // est: three clears, the call
  HW_CALL(9, kBiosMain);
  r[a0] = r[v0];
  hw_cycles(ctx, 2);  // est: the call, the status in its delay slot
  HW_CALL_OUT(10, kBiosExit);
  HW_END();
}

// Exit: a0 = status; never returns.
HW_BIOS_ROM(1FC00084, 0xBFC00144u, HW_NO_RESULT,
            hw_label(0xBFC000B8u), hw_label(0xBFC000CCu), hw_label(0xBFC000E4u), hw_label(0xBFC000E8u),
            hw_label(0xBFC000F0u), hw_call(kFinalStop).returns_to(0xBFC000FCu).with_args(1),
            hw_call_reg().returns_to(0xBFC00118u), hw_label(0xBFC00120u), hw_label(0xBFC00134u),
            hw_call_reg().returns_to(0xBFC0013Cu))
HW_BODY(VedoDAZU_func_1FC00084) {
  HW_BEGIN(VedoDAZU_func_1FC00084);
  hw_frame_open(ctx, kExitFrame);
  hw_sw(ctx, r[sp] + 40u, r[a0]);  // the status, in the caller's frame
  r[s0] = 0;
  r[s1] = kHandlers;
  r[s2] = kHandlerArgs;
  r[s3] = 0x10000u;
  hw_cycles(ctx, 7);  // est: the status's store, s0-s3 set, the count's address
  HW_LABEL_AT(0xBFC000B8u);  // the count is read again before each handler
  r[v0] = hw_lbu(ctx, kHandlerCount, v0);
  r[at] = r[s0] < r[v0] ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (r[at] != 0) {
    r[v1] = hw_lw(ctx, r[s1] + 4u * r[s0], v1);
    r[a0] = hw_lw(ctx, r[s2] + 4u * r[s0], a0);
    r[s0] += 1u;
    hw_cycles(ctx, 4);  // est: the index scaled, the two addresses, the call
    HW_CALL_REG(6, r[v1]);
    r[s0] &= 0xFFu;
    hw_cycles(ctx, 2);  // est: the mask, the jump back
    HW_GOTO_AT(0xBFC000B8u);
  }
  HW_LABEL_AT(0xBFC000CCu);  // the termination table, last entry first
  r[s1] = kTermTable;
  r[s0] = kTermTable;
  r[s0] = static_cast<uint32_t>(static_cast<int32_t>(r[s0] - r[s1]) >> 2) - 1u;
  hw_cycles(ctx, 6);  // est: both bounds in two each, the count, less one
  HW_LABEL_AT(0xBFC000E4u);
  hw_cycles(ctx, 1);  // est: the sign test
  if (static_cast<int32_t>(r[s0]) < 0) HW_GOTO_AT(0xBFC000F0u);
  HW_LABEL_AT(0xBFC000E8u);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(0xBFC00120u);
  HW_LABEL_AT(0xBFC000F0u);  // the final stop
  r[a0] = hw_lw(ctx, r[sp] + 40u, a0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(5, kFinalStop);
  hw_frame_close(ctx, kExitFrame);  // never comes back
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_LABEL_AT(0xBFC00120u);  // an entry
  r[v0] = hw_lw(ctx, r[s1] + 4u * r[s0], v0);
  hw_cycles(ctx, 4);  // est: the index scaled, the address, the test and its slot
  if (r[v0] != 0) {
    r[s0] -= 1u;
    hw_cycles(ctx, 1);  // est: the call (the count in its delay slot)
    HW_CALL_REG(9, r[v0]);
    HW_GOTO_AT(0xBFC000E4u);
  }
  HW_LABEL_AT(0xBFC00134u);  // an empty entry
  r[s0] -= 1u;
  hw_cycles(ctx, 2);  // est: the decrement, the jump back
  HW_GOTO_AT(0xBFC000E4u);
  HW_END();
}

// Final stop: a0 = status; never returns.
HW_BIOS_ROM(1FC09108, 0xBFC0912Cu, HW_NO_RESULT,
            hw_label(0xBFC09114u), hw_call(kEndlessWait).returns_to(0xBFC0911Cu).with_args(0),
            hw_call(kProgramEndHook).returns_to(0xBFC09124u).with_args(0))
HW_BODY(VedoDAZU_func_1FC09108) {
  HW_BEGIN(VedoDAZU_func_1FC09108);
  hw_frame_open(ctx, kStopFrame);
  hw_cycles(ctx, 1);  // est: the status test
  if (r[a0] != 0) {
    HW_LABEL_AT(0xBFC09114u);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kEndlessWait);
  }
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kProgramEndHook);
  for (;;) {  // a branch to itself at 0xBFC09124; interrupts still come
    hw_cycles(ctx, 2);  // est: the branch and its no-op
    HW_LOOP_SAFE_POINT();
  }
  HW_END();
}

HW_PART_END(bios_boot_startup_and_exit)
