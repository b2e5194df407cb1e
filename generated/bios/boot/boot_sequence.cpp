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
  HW_LABEL_AT(0xBFC06AA0u);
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
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06AD0u);
  HW_LABEL_AT(0xBFC06AB8u);  // 0xBFC06AB8: to the destination's zero
  r[a0] += 1u;
  r[v0] = hw_lb(ctx, r[a0], v0);
  hw_cycles(ctx, 3);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06AB8u);
  HW_GOTO_AT(0xBFC06AD0u);
  HW_LABEL_AT(0xBFC06AC8u);
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_LABEL_AT(0xBFC06AD0u);  // 0xBFC06AD0: the copy, the zero included
  r[v0] = hw_lb(ctx, r[a1], v0);
  hw_sb(ctx, r[a0], r[v0]);
  r[a0] += 1u;
  hw_cycles(ctx, 3);
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06AC8u);
  HW_LABEL_AT(0xBFC06AD8u);
  r[a1] += 1u;
  hw_cycles(ctx, 2);
  HW_GOTO_AT(0xBFC06AD0u);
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
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06A7Cu);
  HW_LABEL_AT(0xBFC06A58u);
  r[a0] = r[v0];
  r[a1] = 32u;
  hw_cycles(ctx, 2);
  HW_CALL(2, kZeroed);
  r[v0] = hw_lw(ctx, r[sp] + 16u, v0);
  hw_sw(ctx, 0x100u, r[v0]);
  hw_sw(ctx, 0x104u, 32u);
  hw_cycles(ctx, 4);
  HW_LABEL_AT(0xBFC06A7Cu);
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

// The boot sequence: from the kernel's installation to the hand-over to the
// executable named by the boot configuration. Every stage writes its POST
// code, and most are guarded by a save into the one jump buffer at 0xAE58: a
// long jump back to it during a stage comes out as a nonzero save result and
// ends in the failure report with the code of the last check passed. The
// executable line of the configuration is parsed here; the three numbers by
// the parser at 0xBFC06AE4.
//
// Timing basis: one cycle per instruction of the stretch between two named
// resume points (their address difference), less the loads, which the load
// helpers time; the branch blocks of the loops and the line parser are
// estimates from their shapes.
namespace bs {
constexpr uint32_t kPrint = 0xBFC04F64u, kMute = 0xBFC069F4u, kCopy = 0xBFC085D8u, kFill = 0xBFC086C4u;
constexpr uint32_t kImageInstall = 0xBFC05E10u, kTableInstall = 0xBFC05E54u, kStubInstall = 0xBFC05B24u;
constexpr uint32_t kEventTable = 0xBFC05578u, kThreadTable = 0xBFC06728u, kChainSetup = 0xBFC06A38u;
constexpr uint32_t kSave = 0xBFC066B0u, kReport = 0xBFC06A10u, kShell = 0xBFC074DCu, kHook = 0xBFC07484u;
constexpr uint32_t kCdSetup = 0xBFC02FB8u, kCdSetup2 = 0xBFC02E70u, kStrCopy = 0xBFC06A8Cu;
constexpr uint32_t kLoad = 0xBFC063E4u, kHandOver = 0xBFC06C54u;
constexpr uint32_t kParse = 0xBFC06AE4u, kWhite = 0xBFC0699Cu, kCompare = 0xBFC069B8u;
constexpr uint32_t kMemFill = 0x540u;  // the kernel's fill, reached through a register
constexpr uint32_t kPostReg = 0xBF802041u, kIMask = 0x1F801074u, kIStat = 0x1F801070u;
// Kernel RAM.
constexpr uint32_t kArgs = 0x180u, kCnfText = 0x8598u, kCnfSize = 0x800u, kHeader = 0x8D98u;
constexpr uint32_t kKernelArea = 0x8DD8u, kExePath = 0xADD8u, kJmpBuf = 0xAE58u;
constexpr uint32_t kCnfThreads = 0xAE88u, kCnfEvents = 0xAE8Cu, kCnfStack = 0xAE90u;
// Header record fields.
constexpr uint32_t kEntry = 0, kTextAddr = 8, kTextSize = 12, kStackAddr = 32, kStackSize = 36;
// Image data: the default configuration words, texts, keys and print formats.
constexpr uint32_t kDefaults = 0xBFC095F8u, kIdText = 0xBFC09C14u, kIdTable = 0xBFC00080u;
constexpr uint32_t kFmtId = 0xBFC09AA4u, kFmtKernel = 0xBFC09B00u, kFmtHook = 0xBFC09B10u;
constexpr uint32_t kFmtCnf = 0xBFC09B24u, kFmtPath = 0xBFC09B54u, kFmtArgs = 0xBFC09B60u;
constexpr uint32_t kFmtBoot = 0xBFC09B70u, kFmtExe = 0xBFC09B84u, kFmtEntry = 0xBFC09BB0u;
constexpr uint32_t kFmtStack = 0xBFC09BD8u, kFmtReturned = 0xBFC09C04u;
constexpr uint32_t kKeyThreads = 0xBFC09B38u, kKeyEvents = 0xBFC09B3Cu, kKeyStack = 0xBFC09B44u;
constexpr uint32_t kKeyExe = 0xBFC09B4Cu;
// The path buffer holds 127 characters and the zero; the jump buffer follows it.
constexpr uint32_t kPathMax = 127u, kArgMax = 127u;

// Instructions from one named point to the next.
constexpr uint32_t blk(uint32_t from, uint32_t to) { return (to - from) / 4u; }

// The built-in configuration: the three ROM words to 0xAE88-0xAE90.
inline void copy_defaults(CPUState* ctx) {
  for (uint32_t i = 0; i < 12u; i += 4u) hw_sw(ctx, kCnfThreads + i, hw_lw(ctx, kDefaults + i, 2));
}
}  // namespace bs

// a0 = the configuration file's path, a1 = the default executable's path; never returns.
HW_BIOS_ROM(1FC06C7C, 0xBFC07390u, HW_NO_RESULT,
            hw_call(bs::kMute).returns_to(0xBFC06CC4u), hw_call(bs::kImageInstall).returns_to(0xBFC06CD0u),
            hw_call(bs::kTableInstall).returns_to(0xBFC06CDCu), hw_call(bs::kStubInstall).returns_to(0xBFC06CE4u),
            hw_call_reg().returns_to(0xBFC06CF4u), hw_call_reg().returns_to(0xBFC06CFCu),
            hw_call_reg().returns_to(0xBFC06D0Cu), hw_call(bs::kMute).returns_to(0xBFC06D18u),
            hw_call_reg().returns_to(0xBFC06D30u), hw_call(bs::kCopy).returns_to(0xBFC06D50u),
            hw_call(bs::kFill).returns_to(0xBFC06D60u), hw_label(0xBFC06D78u), hw_label(0xBFC06D8Cu),
            hw_label(0xBFC06D90u), hw_label(0xBFC06DB4u), hw_label(0xBFC06DBCu), hw_label(0xBFC06DC8u),
            hw_call(bs::kPrint).returns_to(0xBFC06DD8u), hw_call(bs::kMute).returns_to(0xBFC06DECu),
            hw_call(bs::kPrint).returns_to(0xBFC06E1Cu), hw_call_reg().returns_to(0xBFC06E34u),
            hw_call(bs::kChainSetup).returns_to(0xBFC06E3Cu), hw_call_reg().returns_to(0xBFC06E48u),
            hw_call_reg().returns_to(0xBFC06E54u), hw_call(bs::kEventTable).returns_to(0xBFC06E60u),
            hw_call(bs::kThreadTable).returns_to(0xBFC06E6Cu), hw_call_reg().returns_to(0xBFC06E78u),
            hw_call(bs::kMute).returns_to(0xBFC06E84u), hw_call(bs::kSave).returns_to(0xBFC06E8Cu), hw_label(0xBFC06E94u),
            hw_call(bs::kShell).returns_to(0xBFC06EA8u), hw_call(bs::kCdSetup).returns_to(0xBFC06EBCu),
            hw_call(bs::kSave).returns_to(0xBFC06EC8u), hw_label(0xBFC06ED0u), hw_call(bs::kReport).returns_to(0xBFC06ED8u),
            hw_label(0xBFC06F0Cu), hw_call(bs::kHook).returns_to(0xBFC06F14u), hw_call(bs::kPrint).returns_to(0xBFC06F20u),
            hw_call(bs::kSave).returns_to(0xBFC06F2Cu), hw_label(0xBFC06F34u), hw_call(bs::kSave).returns_to(0xBFC06F4Cu),
            hw_label(0xBFC06F54u), hw_call_reg().returns_to(0xBFC06F68u), hw_label(0xBFC06F70u),
            hw_call(bs::kSave).returns_to(0xBFC06F7Cu), hw_label(0xBFC06F84u), hw_label(0xBFC06F88u),
            hw_call(bs::kStrCopy).returns_to(0xBFC06FC0u), hw_label(0xBFC06FC4u), hw_call(bs::kSave).returns_to(0xBFC06FCCu),
            hw_label(0xBFC06FD4u), hw_call(bs::kPrint).returns_to(0xBFC06FE0u), hw_call_reg().returns_to(0xBFC06FF8u),
            hw_call(bs::kChainSetup).returns_to(0xBFC07000u), hw_call_reg().returns_to(0xBFC0700Cu),
            hw_call_reg().returns_to(0xBFC0701Cu), hw_call(bs::kEventTable).returns_to(0xBFC0702Cu),
            hw_call(bs::kThreadTable).returns_to(0xBFC07038u), hw_call_reg().returns_to(0xBFC07044u),
            hw_call(bs::kCdSetup2).returns_to(0xBFC0704Cu), hw_call(bs::kPrint).returns_to(0xBFC07060u),
            hw_call(bs::kSave).returns_to(0xBFC0706Cu), hw_label(0xBFC07074u), hw_call_reg().returns_to(0xBFC070A0u),
            hw_call(bs::kLoad).returns_to(0xBFC070B4u), hw_label(0xBFC070BCu), hw_call(bs::kPrint).returns_to(0xBFC070E0u),
            hw_call(bs::kPrint).returns_to(0xBFC070F4u), hw_call(bs::kPrint).returns_to(0xBFC07110u), hw_syscall_site(),
            hw_call(bs::kSave).returns_to(0xBFC07124u), hw_label(0xBFC0712Cu),
            hw_call(bs::kHandOver).returns_to(0xBFC07140u), hw_call(bs::kPrint).returns_to(0xBFC0714Cu),
            hw_label(0xBFC07154u), hw_call(bs::kPrint).returns_to(0xBFC07164u), hw_call(bs::kSave).returns_to(0xBFC07170u),
            hw_label(0xBFC07178u), hw_call_reg().returns_to(0xBFC07194u), hw_label(0xBFC0719Cu),
            hw_call_reg().returns_to(0xBFC071B4u), hw_call(bs::kSave).returns_to(0xBFC071C0u), hw_label(0xBFC071C8u),
            hw_call(bs::kFill).returns_to(0xBFC071DCu), hw_call(bs::kParse).returns_to(0xBFC071F8u),
            hw_call(bs::kParse).returns_to(0xBFC0720Cu), hw_call(bs::kParse).returns_to(0xBFC07220u), hw_label(0xBFC07238u),
            hw_call(bs::kCompare).returns_to(0xBFC07240u), hw_label(0xBFC07248u), hw_label(0xBFC07250u),
            hw_label(0xBFC07260u), hw_label(0xBFC0726Cu), hw_call(bs::kWhite).returns_to(0xBFC0727Cu),
            hw_label(0xBFC07284u), hw_label(0xBFC0728Cu), hw_label(0xBFC07294u), hw_label(0xBFC0729Cu),
            hw_label(0xBFC072A4u), hw_label(0xBFC072ACu), hw_label(0xBFC072B8u), hw_label(0xBFC072C0u),
            hw_label(0xBFC072C8u), hw_label(0xBFC072D8u), hw_label(0xBFC072E0u), hw_label(0xBFC072E8u),
            hw_call(bs::kWhite).returns_to(0xBFC072F0u), hw_label(0xBFC072F8u), hw_label(0xBFC07300u),
            hw_label(0xBFC0730Cu), hw_label(0xBFC07314u), hw_call(bs::kPrint).returns_to(0xBFC0732Cu),
            hw_call(bs::kPrint).returns_to(0xBFC0733Cu), hw_label(0xBFC07344u), hw_label(0xBFC07354u),
            hw_label(0xBFC07370u), hw_label(0xBFC0737Cu), hw_label(0xBFC07384u))
HW_BODY(VedoDAZU_func_1FC06C7C) {
  HW_BEGIN(VedoDAZU_func_1FC06C7C);
  r[sp] -= 112u;
  hw_sw(ctx, r[sp] + 96u, r[s0]);
  hw_sw(ctx, r[sp] + 100u, r[s1]);
  hw_sw(ctx, r[sp] + 104u, r[s2]);
  hw_sw(ctx, r[sp] + 108u, r[ra]);
  hw_sw(ctx, r[sp] + 112u, r[a0]);
  hw_sw(ctx, r[sp] + 116u, r[a1]);
  r[s0] = 0xBF800000u;
  hw_sb(ctx, bs::kPostReg, 0x01u);
  r[v0] = ctx->cop0[PSX_COP0_SR] & 0xFFFFFBFEu;  // interrupts off
  ctx->cop0[PSX_COP0_SR] = r[v0];
  hw_cycles(ctx, bs::blk(0xBFC06C7Cu, 0xBFC06CC4u));
  HW_CALL(0, bs::kMute);
  hw_sb(ctx, bs::kPostReg, 0x02u);
  hw_cycles(ctx, bs::blk(0xBFC06CC4u, 0xBFC06CD0u));
  HW_CALL(1, bs::kImageInstall);
  hw_sb(ctx, bs::kPostReg, 0x03u);
  hw_cycles(ctx, bs::blk(0xBFC06CD0u, 0xBFC06CDCu));
  HW_CALL(2, bs::kTableInstall);
  hw_cycles(ctx, bs::blk(0xBFC06CDCu, 0xBFC06CE4u));
  HW_CALL(3, bs::kStubInstall);
  r[s1] = 0xC0u;
  r[t1] = 0x1Cu;
  hw_cycles(ctx, bs::blk(0xBFC06CE4u, 0xBFC06CF4u));
  HW_CALL_REG(4, r[s1]);
  r[t1] = 0x07u;
  hw_cycles(ctx, bs::blk(0xBFC06CF4u, 0xBFC06CFCu));
  HW_CALL_REG(5, r[s1]);
  r[v0] = 0xB0u;
  r[t1] = 0x18u;
  hw_cycles(ctx, bs::blk(0xBFC06CFCu, 0xBFC06D0Cu));
  HW_CALL_REG(6, r[v0]);
  hw_sb(ctx, bs::kPostReg, 0x04u);
  hw_cycles(ctx, bs::blk(0xBFC06D0Cu, 0xBFC06D18u));
  HW_CALL(7, bs::kMute);
  hw_sw(ctx, bs::kIMask, 0);
  hw_sw(ctx, bs::kIStat, 0);
  hw_sw(ctx, 0x4C68u, 0);
  r[t1] = 0x12u;
  hw_cycles(ctx, bs::blk(0xBFC06D18u, 0xBFC06D30u));
  HW_CALL_REG(8, r[s1]);

  // The identification text at sp+16: 8 bytes, then 57 zeros.
  hw_sb(ctx, bs::kPostReg, 0x05u);
  r[a0] = r[sp] + 16u;
  r[a1] = bs::kIdText;
  r[a2] = 8u;
  hw_cycles(ctx, bs::blk(0xBFC06D30u, 0xBFC06D50u));
  HW_CALL(9, bs::kCopy);
  r[a0] = r[sp] + 24u;
  r[a1] = 0;
  r[a2] = 57u;
  hw_cycles(ctx, bs::blk(0xBFC06D50u, 0xBFC06D60u));
  HW_CALL(10, bs::kFill);
  // The hex digits of a ROM table would follow the text; the table's bounds
  // are equal, so this loop never runs.
  r[v1] = bs::kIdTable;
  r[v0] = bs::kIdTable;
  r[a0] = r[sp] + 24u;
  hw_cycles(ctx, bs::blk(0xBFC06D60u, 0xBFC06D78u));
  if (!(r[v1] < r[v0])) HW_GOTO_AT(0xBFC06DC8u);
  HW_LABEL_AT(0xBFC06D78u);  // 0xBFC06D78: one table byte, its high digit
  r[t0] = hw_lbu(ctx, r[v1], t0);
  r[t1] = (r[t0] >> 4) + 0x30u;
  hw_cycles(ctx, 4);
  if (r[t1] < 0x3Au) HW_GOTO_AT(0xBFC06D90u);
  HW_LABEL_AT(0xBFC06D8Cu);
  r[t1] += 7u;
  hw_cycles(ctx, 1);
  HW_LABEL_AT(0xBFC06D90u);  // 0xBFC06D90: its low digit
  hw_sb(ctx, r[a0], r[t1]);
  r[t1] = (r[t0] & 0xFu) + 0x30u;
  hw_cycles(ctx, 8);
  if (r[t1] < 0x3Au) HW_GOTO_AT(0xBFC06DBCu);
  HW_LABEL_AT(0xBFC06DB4u);
  r[t1] += 7u;
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0xBFC06DBCu);
  hw_sb(ctx, r[a0] + 1u, r[t1]);
  r[a0] += 2u;
  r[v1] += 1u;
  hw_cycles(ctx, 3);
  if (r[v1] < r[v0]) HW_GOTO_AT(0xBFC06D78u);
  HW_LABEL_AT(0xBFC06DC8u);
  r[a0] = bs::kFmtId;
  r[a1] = r[sp] + 16u;
  hw_cycles(ctx, bs::blk(0xBFC06DC8u, 0xBFC06DD8u));
  HW_CALL(17, bs::kPrint);

  // The built-in configuration, and the kernel tables built from it.
  hw_sb(ctx, bs::kPostReg, 0x06u);
  r[s1] = 0x10000u;
  hw_cycles(ctx, bs::blk(0xBFC06DD8u, 0xBFC06DECu));
  HW_CALL(18, bs::kMute);
  bs::copy_defaults(ctx);
  r[s2] = bs::kCnfThreads;
  r[a0] = bs::kFmtKernel;
  hw_cycles(ctx, bs::blk(0xBFC06DECu, 0xBFC06E1Cu) - 3u);
  HW_CALL(19, bs::kPrint);
  r[s0] = 0xC0u;
  r[a0] = bs::kKernelArea;
  r[a1] = 0x2000u;
  r[t1] = 0x08u;
  hw_cycles(ctx, bs::blk(0xBFC06E1Cu, 0xBFC06E34u));
  HW_CALL_REG(20, r[s0]);
  hw_cycles(ctx, bs::blk(0xBFC06E34u, 0xBFC06E3Cu));
  HW_CALL(21, bs::kChainSetup);
  r[a0] = 0;
  r[t1] = 0x01u;
  hw_cycles(ctx, bs::blk(0xBFC06E3Cu, 0xBFC06E48u));
  HW_CALL_REG(22, r[s0]);
  r[a0] = 3u;
  r[t1] = 0x0Cu;
  hw_cycles(ctx, bs::blk(0xBFC06E48u, 0xBFC06E54u));
  HW_CALL_REG(23, r[s0]);
  r[a0] = hw_lw(ctx, bs::kCnfEvents, a0);
  hw_cycles(ctx, bs::blk(0xBFC06E54u, 0xBFC06E60u) - 1u);
  HW_CALL(24, bs::kEventTable);
  r[a0] = 1u;
  r[a1] = hw_lw(ctx, bs::kCnfThreads, a1);
  hw_cycles(ctx, bs::blk(0xBFC06E60u, 0xBFC06E6Cu) - 1u);
  HW_CALL(25, bs::kThreadTable);
  r[a0] = 1u;
  r[t1] = 0x00u;
  hw_cycles(ctx, bs::blk(0xBFC06E6Cu, 0xBFC06E78u));
  HW_CALL_REG(26, r[s0]);
  r[a0] = bs::kJmpBuf;  // in the mute's delay slot; the mute keeps it
  hw_cycles(ctx, bs::blk(0xBFC06E78u, 0xBFC06E84u));
  HW_CALL(27, bs::kMute);
  r[a0] = bs::kJmpBuf;
  hw_cycles(ctx, bs::blk(0xBFC06E84u, 0xBFC06E8Cu));
  HW_CALL(28, bs::kSave);
  r[a0] = 901u;
  hw_cycles(ctx, 2);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);

  // The shell, the CD-ROM drive, the expansion hook.
  HW_LABEL_AT(0xBFC06E94u);
  r[s0] = 0xBF800000u;
  hw_sb(ctx, bs::kPostReg, 0x07u);
  r[a0] = 7u;
  hw_cycles(ctx, bs::blk(0xBFC06E94u, 0xBFC06EA8u));
  HW_CALL(30, bs::kShell);
  hw_sb(ctx, bs::kPostReg, 0x08u);
  hw_sw(ctx, bs::kIMask, 0);
  hw_sw(ctx, bs::kIStat, 0);  // in the call's delay slot
  hw_cycles(ctx, bs::blk(0xBFC06EA8u, 0xBFC06EBCu));
  HW_CALL(31, bs::kCdSetup);
  r[a0] = bs::kJmpBuf;
  hw_cycles(ctx, bs::blk(0xBFC06EBCu, 0xBFC06EC8u));
  HW_CALL(32, bs::kSave);
  r[a0] = 921u;
  hw_cycles(ctx, 2);
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06F0Cu);
  HW_LABEL_AT(0xBFC06ED0u);  // 0xBFC06ED0: the failure report of every stage, a0 = its code
  hw_cycles(ctx, 2);
  HW_CALL(34, bs::kReport);
  // Not expected back; the code after it runs on into the next stage.
  hw_cycles(ctx, bs::blk(0xBFC06ED8u, 0xBFC06F0Cu));
  HW_LABEL_AT(0xBFC06F0Cu);
  hw_cycles(ctx, 2);
  HW_CALL(36, bs::kHook);
  r[a0] = bs::kFmtHook;
  hw_cycles(ctx, bs::blk(0xBFC06F14u, 0xBFC06F20u));
  HW_CALL(37, bs::kPrint);
  r[a0] = bs::kJmpBuf;
  hw_cycles(ctx, bs::blk(0xBFC06F20u, 0xBFC06F2Cu));
  HW_CALL(38, bs::kSave);
  r[a0] = 902u;
  hw_cycles(ctx, 2);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);
  HW_LABEL_AT(0xBFC06F34u);
  hw_sb(ctx, bs::kPostReg, 0x09u);
  r[a0] = bs::kJmpBuf;
  hw_cycles(ctx, bs::blk(0xBFC06F34u, 0xBFC06F4Cu));
  HW_CALL(40, bs::kSave);
  r[a0] = 903u;
  hw_cycles(ctx, 2);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);

  // The configuration file.
  HW_LABEL_AT(0xBFC06F54u);
  r[a0] = hw_lw(ctx, r[sp] + 112u, a0);
  r[a1] = 1u;
  r[v0] = 0xB0u;
  r[t1] = 0x32u;
  hw_cycles(ctx, bs::blk(0xBFC06F54u, 0xBFC06F68u) - 1u);
  HW_CALL_REG(42, r[v0]);
  hw_sw(ctx, r[sp] + 88u, r[v0]);
  hw_cycles(ctx, 2);
  if (static_cast<int32_t>(r[v0]) >= 0) HW_GOTO_AT(0xBFC07154u);
  HW_LABEL_AT(0xBFC06F70u);  // 0xBFC06F70: not opened
  r[a0] = bs::kJmpBuf;
  hw_cycles(ctx, bs::blk(0xBFC06F70u, 0xBFC06F7Cu));
  HW_CALL(44, bs::kSave);
  r[a0] = 913u;
  hw_cycles(ctx, 2);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);
  HW_LABEL_AT(0xBFC06F84u);
  hw_sw(ctx, bs::kArgs, 0);
  hw_cycles(ctx, 1);
  HW_LABEL_AT(0xBFC06F88u);  // 0xBFC06F88: the built-in values and the default executable
  bs::copy_defaults(ctx);
  r[a0] = bs::kExePath;
  r[a1] = hw_lw(ctx, r[sp] + 116u, a1);
  hw_cycles(ctx, bs::blk(0xBFC06F88u, 0xBFC06FC0u) - 4u);
  HW_CALL(47, bs::kStrCopy);
  hw_cycles(ctx, 1);

  // The kernel tables again, with the configured sizes.
  HW_LABEL_AT(0xBFC06FC4u);
  r[a0] = bs::kJmpBuf;
  hw_cycles(ctx, 2);
  HW_CALL(49, bs::kSave);
  r[a0] = 904u;
  hw_cycles(ctx, 2);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);
  HW_LABEL_AT(0xBFC06FD4u);
  r[a0] = bs::kFmtKernel;
  hw_cycles(ctx, bs::blk(0xBFC06FD4u, 0xBFC06FE0u));
  HW_CALL(51, bs::kPrint);
  r[s0] = 0xC0u;
  r[a0] = bs::kKernelArea;
  r[a1] = 0x2000u;
  r[t1] = 0x08u;
  hw_cycles(ctx, bs::blk(0xBFC06FE0u, 0xBFC06FF8u));
  HW_CALL_REG(52, r[s0]);
  hw_cycles(ctx, bs::blk(0xBFC06FF8u, 0xBFC07000u));
  HW_CALL(53, bs::kChainSetup);
  r[a0] = 0;
  r[t1] = 0x01u;
  hw_cycles(ctx, bs::blk(0xBFC07000u, 0xBFC0700Cu));
  HW_CALL_REG(54, r[s0]);
  r[a0] = 3u;
  r[t1] = 0x0Cu;
  hw_cycles(ctx, bs::blk(0xBFC0700Cu, 0xBFC0701Cu));
  HW_CALL_REG(55, r[s0]);
  r[a0] = hw_lw(ctx, bs::kCnfEvents, a0);
  hw_cycles(ctx, bs::blk(0xBFC0701Cu, 0xBFC0702Cu) - 1u);
  HW_CALL(56, bs::kEventTable);
  r[a0] = 1u;
  r[a1] = hw_lw(ctx, bs::kCnfThreads, a1);
  hw_cycles(ctx, bs::blk(0xBFC0702Cu, 0xBFC07038u) - 1u);
  HW_CALL(57, bs::kThreadTable);
  r[a0] = 1u;
  r[t1] = 0x00u;
  hw_cycles(ctx, bs::blk(0xBFC07038u, 0xBFC07044u));
  HW_CALL_REG(58, r[s0]);
  hw_cycles(ctx, bs::blk(0xBFC07044u, 0xBFC0704Cu));
  HW_CALL(59, bs::kCdSetup2);
  r[a0] = bs::kFmtBoot;
  r[a1] = bs::kExePath;
  hw_cycles(ctx, bs::blk(0xBFC0704Cu, 0xBFC07060u));
  HW_CALL(60, bs::kPrint);
  r[a0] = bs::kJmpBuf;
  hw_cycles(ctx, bs::blk(0xBFC07060u, 0xBFC0706Cu));
  HW_CALL(61, bs::kSave);
  r[a0] = 905u;
  hw_cycles(ctx, 2);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);

  // User RAM from physical 0x10000 up to the byte below the stack.
  HW_LABEL_AT(0xBFC07074u);
  r[v0] = bs::kMemFill;
  r[a0] = 0xA0010000u;
  r[a1] = 0;
  r[a2] = (r[sp] & 0x3FFFFFFFu) - 0x10000u;
  hw_cycles(ctx, bs::blk(0xBFC07074u, 0xBFC070A0u));
  HW_CALL_REG(63, r[v0]);
  r[a0] = bs::kExePath;
  r[a1] = bs::kHeader;
  hw_cycles(ctx, bs::blk(0xBFC070A0u, 0xBFC070B4u));
  HW_CALL(64, bs::kLoad);
  r[a0] = 906u;
  hw_cycles(ctx, 2);
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06ED0u);
  HW_LABEL_AT(0xBFC070BCu);  // 0xBFC070BC: loaded
  r[a1] = hw_lw(ctx, bs::kHeader + bs::kEntry, a1);
  r[a2] = hw_lw(ctx, bs::kHeader + bs::kTextAddr, a2);
  r[a3] = hw_lw(ctx, bs::kHeader + bs::kTextSize, a3);
  r[a0] = bs::kFmtExe;
  hw_cycles(ctx, bs::blk(0xBFC070BCu, 0xBFC070E0u) - 3u);
  HW_CALL(66, bs::kPrint);
  r[a1] = hw_lw(ctx, bs::kHeader + bs::kEntry, a1);
  r[a2] = hw_lw(ctx, bs::kCnfStack, a2);
  r[a0] = bs::kFmtEntry;
  hw_cycles(ctx, bs::blk(0xBFC070E0u, 0xBFC070F4u) - 2u);
  HW_CALL(67, bs::kPrint);
  r[v0] = hw_lw(ctx, bs::kCnfStack, v0);
  hw_sw(ctx, bs::kHeader + bs::kStackAddr, r[v0]);
  hw_sw(ctx, bs::kHeader + bs::kStackSize, 0);
  r[a1] = r[v0];
  r[a2] = 0;
  r[a0] = bs::kFmtStack;
  hw_cycles(ctx, bs::blk(0xBFC070F4u, 0xBFC07110u) - 1u);
  HW_CALL(68, bs::kPrint);
  r[a0] = 1u;  // enter the critical section
  hw_cycles(ctx, 2);
  HW_SYSCALL(69, 0);
  r[a0] = bs::kJmpBuf;
  hw_cycles(ctx, 3);
  HW_CALL(70, bs::kSave);
  r[a0] = 907u;
  hw_cycles(ctx, 2);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);
  HW_LABEL_AT(0xBFC0712Cu);
  r[a0] = bs::kHeader;
  r[a1] = 1u;
  r[a2] = 0;
  hw_cycles(ctx, bs::blk(0xBFC0712Cu, 0xBFC07140u));
  HW_CALL(72, bs::kHandOver);
  r[a0] = bs::kFmtReturned;
  hw_cycles(ctx, bs::blk(0xBFC07140u, 0xBFC0714Cu));
  HW_CALL(73, bs::kPrint);
  r[a0] = 908u;
  hw_cycles(ctx, 2);
  HW_GOTO_AT(0xBFC06ED0u);

  // The file is open: read its first 2,048 bytes, close it, parse them.
  HW_LABEL_AT(0xBFC07154u);
  r[a0] = bs::kFmtCnf;
  r[a1] = hw_lw(ctx, r[sp] + 112u, a1);
  hw_cycles(ctx, bs::blk(0xBFC07154u, 0xBFC07164u) - 1u);
  HW_CALL(75, bs::kPrint);
  r[a0] = bs::kJmpBuf;
  hw_cycles(ctx, bs::blk(0xBFC07164u, 0xBFC07170u));
  HW_CALL(76, bs::kSave);
  r[a0] = 911u;
  hw_cycles(ctx, 2);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);
  HW_LABEL_AT(0xBFC07178u);
  r[a0] = hw_lw(ctx, r[sp] + 88u, a0);
  r[a1] = bs::kCnfText;
  r[a2] = bs::kCnfSize;
  r[v0] = 0xB0u;
  r[t1] = 0x34u;
  hw_cycles(ctx, bs::blk(0xBFC07178u, 0xBFC07194u) - 1u);
  HW_CALL_REG(78, r[v0]);
  hw_cycles(ctx, 2);
  // Nothing read: the built-in values, the file left open. A failed read
  // (a negative count) is taken as nothing read: its zero would land below
  // the buffer.
  if (static_cast<int32_t>(r[v0]) <= 0) HW_GOTO_AT(0xBFC06F88u);
  HW_LABEL_AT(0xBFC0719Cu);
  if (r[v0] > bs::kCnfSize) r[v0] = bs::kCnfSize;  // never past the buffer's last byte
  hw_sb(ctx, bs::kCnfText + r[v0], 0);
  r[a0] = hw_lw(ctx, r[sp] + 88u, a0);
  r[v0] = 0xB0u;
  r[t1] = 0x36u;
  hw_cycles(ctx, bs::blk(0xBFC0719Cu, 0xBFC071B4u) - 1u);
  HW_CALL_REG(80, r[v0]);
  r[a0] = bs::kJmpBuf;
  hw_cycles(ctx, bs::blk(0xBFC071B4u, 0xBFC071C0u));
  HW_CALL(81, bs::kSave);
  r[a0] = 912u;
  hw_cycles(ctx, 2);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);
  HW_LABEL_AT(0xBFC071C8u);
  r[a0] = bs::kCnfThreads;
  r[a1] = 0;
  r[a2] = 12u;
  hw_cycles(ctx, bs::blk(0xBFC071C8u, 0xBFC071DCu));
  HW_CALL(83, bs::kFill);
  hw_sb(ctx, bs::kExePath, 0);
  hw_sb(ctx, bs::kArgs, 0);
  r[a0] = bs::kCnfThreads;
  r[a1] = bs::kKeyThreads;
  hw_cycles(ctx, bs::blk(0xBFC071DCu, 0xBFC071F8u));
  HW_CALL(84, bs::kParse);
  r[a0] = bs::kCnfEvents;
  r[a1] = bs::kKeyEvents;
  hw_cycles(ctx, bs::blk(0xBFC071F8u, 0xBFC0720Cu));
  HW_CALL(85, bs::kParse);
  r[a0] = bs::kCnfStack;
  r[a1] = bs::kKeyStack;
  hw_cycles(ctx, bs::blk(0xBFC0720Cu, 0xBFC07220u));
  HW_CALL(86, bs::kParse);

  // The executable line: s0 walks the text, s1 is where the next path or
  // argument byte goes, s2 counts the bytes copied.
  r[s0] = bs::kCnfText;
  r[s1] = bs::kExePath;
  hw_cycles(ctx, bs::blk(0xBFC07220u, 0xBFC07238u));
  HW_LABEL_AT(0xBFC07238u);  // 0xBFC07238: the key at a line start?
  r[a0] = r[s0];
  r[a1] = bs::kKeyExe;
  r[a2] = 4u;
  hw_cycles(ctx, 2);
  HW_CALL(88, bs::kCompare);
  hw_cycles(ctx, 2);
  if (r[v0] == 0) HW_GOTO_AT(0xBFC07260u);
  HW_LABEL_AT(0xBFC07248u);  // 0xBFC07248: on to the next line start
  r[v1] = hw_lb(ctx, r[s0], v1);
  hw_cycles(ctx, 1);
  if (r[v1] == 0) HW_GOTO_AT(0xBFC07314u);  // no such line: path and argument stay empty
  HW_LABEL_AT(0xBFC07250u);
  r[s0] += 1u;
  hw_cycles(ctx, 3);
  if (r[v1] == 0x0Au || r[v1] == 0x0Du) HW_GOTO_AT(0xBFC07238u);
  HW_GOTO_AT(0xBFC07248u);
  HW_LABEL_AT(0xBFC07260u);  // 0xBFC07260: found; the blanks up to an equal sign
  r[s0] += 4u;
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0xBFC0726Cu);
  r[v1] = hw_lb(ctx, r[s0], v1);
  hw_cycles(ctx, 2);
  // The text's zero starts an empty path; the copy stays at it rather than
  // reading on past the end of the text.
  if (r[v1] == 0) HW_GOTO_AT(0xBFC07294u);
  if (r[v1] == 0x3Du) HW_GOTO_AT(0xBFC0728Cu);
  r[a0] = r[v1];
  HW_CALL(93, bs::kWhite);
  hw_cycles(ctx, 2);
  if (r[v0] == 0) HW_GOTO_AT(0xBFC07314u);  // another byte: no path
  HW_LABEL_AT(0xBFC07284u);
  r[s0] += 1u;
  hw_cycles(ctx, 2);
  HW_GOTO_AT(0xBFC0726Cu);
  HW_LABEL_AT(0xBFC0728Cu);  // 0xBFC0728C: past the equal sign
  r[s0] += 1u;
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0xBFC07294u);  // 0xBFC07294: the path copy
  r[s2] = 0;
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0xBFC0729Cu);  // 0xBFC0729C: the next byte
  r[v1] = hw_lb(ctx, r[s0], v1);
  r[s0] += 1u;
  hw_cycles(ctx, 1);
  if (r[s2] == 0) HW_GOTO_AT(0xBFC072D8u);
  HW_LABEL_AT(0xBFC072A4u);
  hw_cycles(ctx, 2);
  if (r[v1] == 0) HW_GOTO_AT(0xBFC07300u);
  HW_LABEL_AT(0xBFC072ACu);
  hw_cycles(ctx, 3);
  if (r[v1] == 0x0Au || r[v1] == 0x0Du) HW_GOTO_AT(0xBFC07300u);
  HW_LABEL_AT(0xBFC072B8u);
  hw_cycles(ctx, 2);
  if (r[v1] == 0x09u) HW_GOTO_AT(0xBFC0730Cu);
  HW_LABEL_AT(0xBFC072C0u);
  hw_cycles(ctx, 2);
  if (r[v1] == 0x20u) HW_GOTO_AT(0xBFC0730Cu);
  HW_LABEL_AT(0xBFC072C8u);  // 0xBFC072C8: a path byte; past 127 they are dropped
  if (r[s2] < bs::kPathMax) {
    hw_sb(ctx, r[s1], r[v1]);
    r[s1] += 1u;
  }
  r[s2] += 1u;
  hw_cycles(ctx, 4);
  HW_GOTO_AT(0xBFC0729Cu);
  HW_LABEL_AT(0xBFC072D8u);  // 0xBFC072D8: nothing copied yet: blanks and line breaks are skipped
  r[a0] = r[v1];
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0xBFC072E0u);
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0xBFC072E8u);
  HW_CALL(106, bs::kWhite);
  hw_cycles(ctx, 2);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC0729Cu);
  HW_LABEL_AT(0xBFC072F8u);  // 0xBFC072F8: the byte again, the call kept no copy
  r[v1] = hw_lb(ctx, r[s0] - 1u, v1);
  hw_cycles(ctx, 1);
  HW_GOTO_AT(0xBFC072A4u);
  HW_LABEL_AT(0xBFC07300u);  // 0xBFC07300: the path ends, no argument
  hw_sb(ctx, r[s1], 0);
  hw_cycles(ctx, 3);
  HW_GOTO_AT(0xBFC07314u);
  HW_LABEL_AT(0xBFC0730Cu);  // 0xBFC0730C: the path ends at a blank; the argument follows
  hw_sb(ctx, r[s1], 0);
  hw_cycles(ctx, 2);
  HW_GOTO_AT(0xBFC07344u);
  HW_LABEL_AT(0xBFC07314u);
  r[a0] = bs::kFmtPath;
  r[a1] = bs::kExePath;
  hw_cycles(ctx, bs::blk(0xBFC07314u, 0xBFC0732Cu));
  HW_CALL(111, bs::kPrint);
  r[a0] = bs::kFmtArgs;
  r[a1] = bs::kArgs;
  hw_cycles(ctx, bs::blk(0xBFC0732Cu, 0xBFC0733Cu));
  HW_CALL(112, bs::kPrint);
  hw_cycles(ctx, 2);
  HW_GOTO_AT(0xBFC06FC4u);
  HW_LABEL_AT(0xBFC07344u);  // 0xBFC07344: the argument, up to 127 bytes before a zero or line break
  r[s1] = bs::kArgs;
  r[s2] = 0;
  hw_cycles(ctx, 4);
  HW_LABEL_AT(0xBFC07354u);
  r[v1] = hw_lb(ctx, r[s0], v1);
  hw_cycles(ctx, 6);
  if (r[v1] < 14u && ((0x2401u >> r[v1]) & 1u)) HW_GOTO_AT(0xBFC0737Cu);
  HW_LABEL_AT(0xBFC07370u);
  hw_sb(ctx, r[s1], r[v1]);
  r[s1] += 1u;
  r[s0] += 1u;
  r[s2] += 1u;
  hw_cycles(ctx, 3);
  if (r[s2] < bs::kArgMax) HW_GOTO_AT(0xBFC07354u);
  HW_LABEL_AT(0xBFC0737Cu);
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0xBFC07384u);
  hw_sb(ctx, r[s1], 0);
  hw_cycles(ctx, 3);
  HW_GOTO_AT(0xBFC07314u);
  HW_END();
}

HW_PART_END(bios_boot_boot_sequence)
