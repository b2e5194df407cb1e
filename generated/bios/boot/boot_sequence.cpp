// The BIOS main routine and the boot preamble that builds the two boot
// paths and starts the boot sequence, and the small routines of the boot
// sequence: the SPU mute, the pointer clear behind main's unreachable
// return, the string copy and append of the boot preamble, the
// interrupt-chain table set-up, the failure report and the hand-over to
// Exec.
//
// Timing basis: one cycle per instruction of each block (the routines'
// listed shapes), loads timed by their helpers.
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_boot_boot_sequence)

namespace {
constexpr uint32_t kZeroed = 0xBFC06084u, kExec = 0xBFC06634u, kChainSetup = 0xBFC06A38u;
constexpr uint32_t kPost = 0xBF802041u;
}  // namespace

// Named, so that constants the boot sequence's own code adds cannot clash.
namespace boot_start {
constexpr uint32_t kSpuMute = 0xBFC069F4u, kExpansionHook = 0xBFC0742Cu, kEmptyHook = 0xBFC07424u;
constexpr uint32_t kPreamble = 0xBFC07390u, kBootSequence = 0xBFC06C7Cu;
constexpr uint32_t kStrCopy = 0xBFC06A8Cu, kStrAppend = 0xBFC06AA8u;
constexpr uint32_t kPointerClear = 0xBFC0019Cu, kSetter = 0xBFC073E0u;
// Image data: the path prefix, the configuration file's name and the
// default executable's name, as offsets from 0xBFC10000 (the preamble keeps
// that base in v1 across the string routines).
constexpr uint32_t kRomBase = 0xBFC10000u;
constexpr uint32_t kPathPrefix = 0xBFC09C1Cu, kConfigName = 0xBFC09C24u, kDefaultExe = 0xBFC09C34u;
}  // namespace boot_start

// Main: the RAM words main owns, POST 0x0F, the SPU silenced, the expansion
// hook, POST 0x0E, then the boot preamble, which never returns (its return
// address is the next routine's entry).
HW_BIOS_ROM(1FC00144, 0xBFC0019Cu, HW_NO_RESULT,
            hw_call(boot_start::kSpuMute).returns_to(0xBFC00178u).with_args(0),
            hw_call(boot_start::kExpansionHook).returns_to(0xBFC00180u).with_args(0),
            hw_call(boot_start::kEmptyHook).returns_to(0xBFC00190u).with_args(0),
            hw_call(boot_start::kPreamble).returns_to(boot_start::kPointerClear).with_args(0).returns_elsewhere())
HW_BODY(VedoDAZU_func_1FC00144) {
  HW_BEGIN(VedoDAZU_func_1FC00144);
  r[sp] -= 24u;
  hw_sw(ctx, r[sp] + 20u, r[ra]);
  hw_sw(ctx, r[sp] + 16u, r[s0]);
  r[v0] = 0xFFu;
  hw_sw(ctx, 0x68u, r[v0]);
  hw_sw(ctx, 0x64u, 0);
  r[s0] = 0xBF800000u;
  r[v0] = 0x0Fu;
  hw_sb(ctx, r[s0] + 0x2041u, r[v0]);
  hw_cycles(ctx, 13);
  HW_CALL(0, boot_start::kSpuMute);
  hw_cycles(ctx, 2);
  HW_CALL(1, boot_start::kExpansionHook);
  r[v0] = 0x0Eu;
  hw_sb(ctx, r[s0] + 0x2041u, r[v0]);
  hw_cycles(ctx, 4);
  HW_CALL(2, boot_start::kEmptyHook);
  hw_sw(ctx, 0x4C68u, 0);  // in the call's delay slot
  hw_cycles(ctx, 3);
  HW_CALL_OUT(3, boot_start::kPreamble);
  HW_END();
}

// Boot preamble: the configuration path (prefix + name) at sp+16 and the
// default executable's path (prefix + name) at sp+96, then the boot
// sequence with both; it never returns (its return address is the
// configuration setter's entry).
HW_BIOS_ROM(1FC07390, 0xBFC073E0u, HW_NO_RESULT,
            hw_call(boot_start::kStrCopy).returns_to(0xBFC073A8u).with_args(2),
            hw_call(boot_start::kStrAppend).returns_to(0xBFC073B8u).with_args(2),
            hw_call(boot_start::kStrCopy).returns_to(0xBFC073C4u).with_args(2),
            hw_call(boot_start::kStrAppend).returns_to(0xBFC073D4u).with_args(2),
            hw_call(boot_start::kBootSequence).returns_to(boot_start::kSetter).with_args(2).returns_elsewhere())
HW_BODY(VedoDAZU_func_1FC07390) {
  HW_BEGIN(VedoDAZU_func_1FC07390);
  r[sp] -= 184u;
  hw_sw(ctx, r[sp] + 180u, r[ra]);
  r[v1] = boot_start::kRomBase;
  r[a0] = r[sp] + 16u;
  r[a1] = r[v1] + (boot_start::kPathPrefix - boot_start::kRomBase);  // in the call's delay slot
  hw_cycles(ctx, 6);
  HW_CALL(0, boot_start::kStrCopy);
  r[a0] = r[sp] + 16u;
  r[a1] = r[v1] + (boot_start::kConfigName - boot_start::kRomBase);
  hw_cycles(ctx, 4);
  HW_CALL(1, boot_start::kStrAppend);
  r[a0] = r[sp] + 96u;
  r[a1] = r[v1] + (boot_start::kPathPrefix - boot_start::kRomBase);
  hw_cycles(ctx, 3);
  HW_CALL(2, boot_start::kStrCopy);
  r[a0] = r[sp] + 96u;
  r[a1] = r[v1] + (boot_start::kDefaultExe - boot_start::kRomBase);
  hw_cycles(ctx, 4);
  HW_CALL(3, boot_start::kStrAppend);
  r[a0] = r[sp] + 16u;
  r[a1] = r[sp] + 96u;
  hw_cycles(ctx, 3);
  HW_CALL_OUT(4, boot_start::kBootSequence);
  HW_END();
}

// SPU mute: the reverb output and main volumes, right and left, to 0; a0-a3 untouched.
HW_BIOS_ROM(1FC069F4, 0xBFC06A10u, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC069F4) {
  HW_BEGIN(VedoDAZU_func_1FC069F4);
  r[v0] = 0x1F800000u;
  hw_sh(ctx, 0x1F801D86u, 0);
  hw_sh(ctx, 0x1F801D84u, 0);
  hw_sh(ctx, 0x1F801D82u, 0);
  hw_sh(ctx, 0x1F801D80u, 0);
  hw_cycles(ctx, 7);
  HW_RETURN();
  HW_END();
}

// v0 = the word at 0x4B88; the word it points at becomes 0.
HW_BIOS_ROM(1FC0019C, 0xBFC001ACu, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC0019C) {
  HW_BEGIN(VedoDAZU_func_1FC0019C);
  r[v0] = hw_lw(ctx, 0x4B88u, v0);
  hw_cycles(ctx, 2);
  hw_sw(ctx, r[v0], 0);
  HW_RETURN();
  HW_END();
}

// String copy: a0 destination, a1 source, the zero included; v1 and a2 untouched.
HW_BIOS_ROM(1FC06A8C, 0xBFC06AA8u, HW_LEAF | HW_NO_RESULT, hw_label(0xBFC06AA0u))
HW_BODY(VedoDAZU_func_1FC06A8C) {
  HW_BEGIN(VedoDAZU_func_1FC06A8C);
  for (;;) {
    r[v0] = hw_lb(ctx, r[a1], v0);
    hw_sb(ctx, r[a0], r[v0]);
    r[a0] += 1u;
    r[a1] += 1u;
    hw_cycles(ctx, 5);
    if (r[v0] == 0) break;
    HW_LOOP_SAFE_POINT();
  }
  HW_LABEL(0);  // 0xBFC06AA0
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_END();
}

// String append: a0 destination, a1 source; v1 and a2 untouched.
HW_BIOS_ROM(1FC06AA8, 0xBFC06AE4u, HW_LEAF | HW_NO_RESULT,
            hw_label(0xBFC06AB8u), hw_label(0xBFC06AC8u), hw_label(0xBFC06AD0u), hw_label(0xBFC06AD8u))
HW_BODY(VedoDAZU_func_1FC06AA8) {
  HW_BEGIN(VedoDAZU_func_1FC06AA8);
  r[v0] = hw_lb(ctx, r[a0], v0);
  hw_cycles(ctx, 3);
  if (r[v0] == 0) HW_GOTO(2);
  HW_LABEL(0);  // 0xBFC06AB8: to the destination's zero
  r[a0] += 1u;
  r[v0] = hw_lb(ctx, r[a0], v0);
  hw_cycles(ctx, 3);
  if (r[v0] != 0) HW_GOTO(0);
  HW_GOTO(2);
  HW_LABEL(1);  // 0xBFC06AC8
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_LABEL(2);  // 0xBFC06AD0: the copy, the zero included
  r[v0] = hw_lb(ctx, r[a1], v0);
  hw_sb(ctx, r[a0], r[v0]);
  r[a0] += 1u;
  hw_cycles(ctx, 3);
  if (r[v0] == 0) HW_GOTO(1);
  HW_LABEL(3);  // 0xBFC06AD8
  r[a1] += 1u;
  hw_cycles(ctx, 2);
  HW_GOTO(2);
  HW_END();
}

// The failure report: POST 0x0F, then A0 call 0xA1 with a0 = 0x42 and the
// code; its return address is the next routine's entry, never reached.
HW_BIOS_ROM(1FC06A10, 0xBFC06A38u, HW_NO_RESULT,
            hw_call_reg().returns_to(kChainSetup).with_args(2).returns_elsewhere())
HW_BODY(VedoDAZU_func_1FC06A10) {
  HW_BEGIN(VedoDAZU_func_1FC06A10);
  r[sp] -= 24u;
  hw_sw(ctx, r[sp] + 20u, r[ra]);
  r[a1] = r[a0];
  hw_sb(ctx, kPost, 0x0Fu);
  r[t1] = 0xA1u;
  r[a0] = 0x42u;
  r[t2] = 0xA0u;
  hw_cycles(ctx, 8);
  HW_CALL_OUT(0, r[t2]);
  HW_END();
}

// The interrupt-chain table: a 32-byte zeroed block from the kernel heap,
// its address and size at 0x100 and 0x104.
HW_BIOS_ROM(1FC06A38, 0xBFC06A8Cu, HW_NO_RESULT,
            hw_call_reg().returns_to(0xBFC06A50u).with_args(1), hw_label(0xBFC06A58u),
            hw_call(kZeroed).returns_to(0xBFC06A64u).with_args(2), hw_label(0xBFC06A7Cu))
HW_BODY(VedoDAZU_func_1FC06A38) {
  HW_BEGIN(VedoDAZU_func_1FC06A38);
  r[sp] -= 32u;
  hw_sw(ctx, r[sp] + 24u, r[ra]);
  r[a0] = 32u;
  r[t1] = 0x00u;
  r[t2] = 0xB0u;
  hw_cycles(ctx, 6);
  HW_CALL_REG(0, r[t2]);
  hw_sw(ctx, r[sp] + 16u, r[v0]);
  hw_cycles(ctx, 2);
  if (r[v0] == 0) HW_GOTO(3);
  HW_LABEL(1);  // 0xBFC06A58
  r[a0] = r[v0];
  r[a1] = 32u;
  hw_cycles(ctx, 2);
  HW_CALL(2, kZeroed);
  r[v0] = hw_lw(ctx, r[sp] + 16u, v0);
  hw_sw(ctx, 0x100u, r[v0]);
  hw_sw(ctx, 0x104u, 32u);
  hw_cycles(ctx, 4);
  HW_LABEL(3);  // 0xBFC06A7C
  r[ra] = hw_lw(ctx, r[sp] + 24u, ra);
  r[sp] += 32u;
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_END();
}

// The hand-over: leave and enter the critical section again, enable the
// display, then jump to Exec with a0 = the header and a1, a2 as given.
HW_BIOS_ROM(1FC06C54, 0xBFC06C7Cu, HW_NO_RESULT, hw_syscall_site(), hw_syscall_site())
HW_BODY(VedoDAZU_func_1FC06C54) {
  HW_BEGIN(VedoDAZU_func_1FC06C54);
  r[v1] = r[a0];
  r[a0] = 2;
  hw_cycles(ctx, 2);
  HW_SYSCALL(0, 0);
  r[a0] = 1;
  hw_cycles(ctx, 1);
  HW_SYSCALL(1, 0);
  hw_sw(ctx, 0x1F801814u, 0x03000000u);
  r[a0] = r[v1];
  hw_cycles(ctx, 4);
  HW_EXIT_TO(kExec);
  HW_END();
}

HW_PART_END(bios_boot_boot_sequence)
