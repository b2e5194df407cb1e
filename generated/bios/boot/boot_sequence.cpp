// The BIOS main routine and the boot preamble that builds the two boot
// paths and starts the boot sequence; the boot sequence itself, from the
// kernel's installation to the hand-over to the executable named by the boot
// configuration; and its small routines: the SPU mute, the pointer clear
// behind main's unreachable return, the string copy and append of the boot
// preamble, the interrupt-chain table set-up, the failure report and the
// hand-over to Exec.
//
// Every stage of the boot sequence writes its POST code, and most are guarded
// by a save into the one jump buffer at 0xAE58: a long jump back to it during
// a stage comes out as a nonzero save result and ends in the failure report
// with the code of the last check passed. The executable line of the
// configuration is parsed here; the three numbers by the number parser.
//
// Timing basis: the described steps (est:). In the boot sequence, one cycle
// per instruction of the stretch between two named resume points (their
// address difference) less the loads, which the load helpers time; its loop
// and line-parser blocks and the small routines one cycle per instruction a
// compiler makes of each step.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_boot_boot_sequence)

namespace {
constexpr uint32_t kPost = 0xBF802041u;  // the POST byte register
constexpr uint32_t kIMask = 0x1F801074u, kIStat = 0x1F801070u;
constexpr uint32_t kGp1 = 0x1F801814u;
constexpr uint32_t kBootWord = 0x4C68u;  // set to 0 by main and again by the boot sequence
constexpr uint32_t kKernelPointer = 0x4B88u;  // a pointer in the kernel image's data
// Image data: the path prefix, the configuration file's name and the default
// executable's name, as offsets from 0xBFC10000 (the preamble keeps that base
// in v1 across the string routines).
constexpr uint32_t kRomBase = 0xBFC10000u;
constexpr uint32_t kPathPrefix = 0xBFC09C1Cu, kConfigName = 0xBFC09C24u, kDefaultExe = 0xBFC09C34u;

// Kernel RAM of the boot sequence.
constexpr uint32_t kArgs = 0x180u, kCnfSize = 0x800u, kHeader = 0x8D98u;
constexpr uint32_t kKernelArea = 0x8DD8u, kExePath = 0xADD8u, kJmpBuf = 0xAE58u;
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

constexpr hw::Frame kMainFrame{24, {{ra, 20}, {s0, 16}}};
constexpr hw::Frame kPreambleFrame{184, {{ra, 180}}};
constexpr hw::Frame kReportFrame{24, {{ra, 20}}};
constexpr hw::Frame kChainFrame{32, {{ra, 24}}};
constexpr hw::Frame kBootFrame{112, {{s0, 96}, {s1, 100}, {s2, 104}, {ra, 108}}};

// Instructions from one named point to the next.
constexpr uint32_t blk(uint32_t from, uint32_t to) { return (to - from) / 4u; }

// The built-in configuration: the three ROM words to the configured values.
inline void copy_defaults(CPUState* ctx) {
  for (uint32_t i = 0; i < 12u; i += 4u) hw_sw(ctx, kConfigThreadCount + i, hw_lw(ctx, kDefaults + i, 2));
}
}  // namespace

// Main: the RAM words main owns, POST 0x0F, the SPU silenced, the expansion
// hook, POST 0x0E, then the boot preamble, which never returns (its return
// address is the next routine's entry).
HW_BIOS_ROM(1FC00144, 0xBFC0019Cu, HW_NO_RESULT,
            hw_call(kSpuMute).returns_to(0xBFC00178u).with_args(0),
            hw_call(kExpansionHook1).returns_to(0xBFC00180u).with_args(0),
            hw_call(kEmptyBootHook).returns_to(0xBFC00190u).with_args(0),
            hw_call(kBootPreamble).returns_to(kBootPointerClear).with_args(0).returns_elsewhere())
HW_BODY(VedoDAZU_func_1FC00144) {
  HW_BEGIN(VedoDAZU_func_1FC00144);
  hw_frame_open(ctx, kMainFrame);
  r[v0] = 0xFFu;
  hw_sw(ctx, 0x68u, r[v0]);
  hw_sw(ctx, 0x64u, 0);
  r[s0] = 0xBF800000u;
  r[v0] = 0x0Fu;
  hw_sb(ctx, r[s0] + 0x2041u, r[v0]);
  hw_cycles(ctx, 10);  // est: 0xFF, its store, the clear, the I/O base, POST 0x0F and its store, the call and slots
  HW_CALL(0, kSpuMute);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kExpansionHook1);
  r[v0] = 0x0Eu;
  hw_sb(ctx, r[s0] + 0x2041u, r[v0]);
  hw_cycles(ctx, 4);  // est: POST 0x0E and its store, the call and its slot
  HW_CALL(2, kEmptyBootHook);
  hw_sw(ctx, kBootWord, 0);  // in the call's delay slot
  hw_cycles(ctx, 3);  // est: the call, the store in its slot, one no-op
  HW_CALL_OUT(3, kBootPreamble);
  HW_END();
}

// Boot preamble: the configuration path (prefix + name) at sp+16 and the
// default executable's path (prefix + name) at sp+96, then the boot
// sequence with both; it never returns (its return address is the
// configuration setter's entry).
HW_BIOS_ROM(1FC07390, 0xBFC073E0u, HW_NO_RESULT,
            hw_call(kBootStringCopy).returns_to(0xBFC073A8u).with_args(2),
            hw_call(kBootStringAppend).returns_to(0xBFC073B8u).with_args(2),
            hw_call(kBootStringCopy).returns_to(0xBFC073C4u).with_args(2),
            hw_call(kBootStringAppend).returns_to(0xBFC073D4u).with_args(2),
            hw_call(kBootSequence).returns_to(kSetBootConfig).with_args(2).returns_elsewhere())
HW_BODY(VedoDAZU_func_1FC07390) {
  HW_BEGIN(VedoDAZU_func_1FC07390);
  hw_frame_open(ctx, kPreambleFrame);
  r[v1] = kRomBase;
  r[a0] = r[sp] + 16u;
  r[a1] = r[v1] + (kPathPrefix - kRomBase);  // in the call's delay slot
  hw_cycles(ctx, 4);  // est: the base, the destination, the call, the source in its slot
  HW_CALL(0, kBootStringCopy);
  r[a0] = r[sp] + 16u;
  r[a1] = r[v1] + (kConfigName - kRomBase);
  hw_cycles(ctx, 4);  // est: the destination, the source, the call and its slot
  HW_CALL(1, kBootStringAppend);
  r[a0] = r[sp] + 96u;
  r[a1] = r[v1] + (kPathPrefix - kRomBase);
  hw_cycles(ctx, 3);  // est: the destination, the call, the source in its slot
  HW_CALL(2, kBootStringCopy);
  r[a0] = r[sp] + 96u;
  r[a1] = r[v1] + (kDefaultExe - kRomBase);
  hw_cycles(ctx, 4);  // est: the destination, the source, the call and its slot
  HW_CALL(3, kBootStringAppend);
  r[a0] = r[sp] + 16u;
  r[a1] = r[sp] + 96u;
  hw_cycles(ctx, 3);  // est: the two paths, the call
  HW_CALL_OUT(4, kBootSequence);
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
  hw_cycles(ctx, 7);  // est: the base, the four stores, the return and its slot (the last store)
  HW_RETURN();
  HW_END();
}

// v0 = the word at 0x4B88; the word it points at becomes 0.
HW_BIOS_ROM(1FC0019C, 0xBFC001ACu, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC0019C) {
  HW_BEGIN(VedoDAZU_func_1FC0019C);
  r[v0] = hw_lw(ctx, kKernelPointer, v0);
  hw_cycles(ctx, 2);  // est: one no-op, the return (the store in its slot)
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
    hw_cycles(ctx, 5);  // est: the store, two steps, the test and its slot
    if (r[v0] == 0) break;
    HW_LOOP_SAFE_POINT();
  }
  HW_LABEL_AT(0xBFC06AA0u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// String append: a0 destination, a1 source; v1 and a2 untouched.
HW_BIOS_ROM(1FC06AA8, 0xBFC06AE4u, HW_LEAF | HW_NO_RESULT,
            hw_label(0xBFC06AB8u), hw_label(0xBFC06AC8u), hw_label(0xBFC06AD0u), hw_label(0xBFC06AD8u))
HW_BODY(VedoDAZU_func_1FC06AA8) {
  HW_BEGIN(VedoDAZU_func_1FC06AA8);
  r[v0] = hw_lb(ctx, r[a0], v0);
  hw_cycles(ctx, 3);  // est: one no-op, the test and its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06AD0u);
  HW_LABEL_AT(0xBFC06AB8u);  // to the destination's zero
  r[a0] += 1u;
  r[v0] = hw_lb(ctx, r[a0], v0);
  hw_cycles(ctx, 3);  // est: the step, one no-op, the test
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06AB8u);
  HW_GOTO_AT(0xBFC06AD0u);
  HW_LABEL_AT(0xBFC06AC8u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_LABEL_AT(0xBFC06AD0u);  // the copy, the zero included
  r[v0] = hw_lb(ctx, r[a1], v0);
  hw_sb(ctx, r[a0], r[v0]);
  r[a0] += 1u;
  hw_cycles(ctx, 3);  // est: the store, the test, the step in its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06AC8u);
  HW_LABEL_AT(0xBFC06AD8u);
  r[a1] += 1u;
  hw_cycles(ctx, 2);  // est: the jump back, the step in its slot
  HW_GOTO_AT(0xBFC06AD0u);
  HW_END();
}

// The failure report: POST 0x0F, then A0 call 0xA1 with a0 = 0x42 and the
// code; its return address is the next routine's entry, never reached.
HW_BIOS_ROM(1FC06A10, 0xBFC06A38u, HW_NO_RESULT,
            hw_call_reg().returns_to(kChainTableSetup).with_args(2).returns_elsewhere())
HW_BODY(VedoDAZU_func_1FC06A10) {
  HW_BEGIN(VedoDAZU_func_1FC06A10);
  hw_frame_open(ctx, kReportFrame);
  r[a1] = r[a0];
  hw_sb(ctx, kPost, 0x0Fu);
  r[t1] = 0xA1u;
  r[a0] = 0x42u;
  r[t2] = kA0CallVector;
  hw_cycles(ctx, 6);  // est: the code, POST 0x0F and its store, the number, the 0x42, the vector
  HW_CALL_OUT(0, r[t2]);
  HW_END();
}

// The interrupt-chain table: a 32-byte zeroed block from the kernel heap,
// its address and size at 0x100 and 0x104.
HW_BIOS_ROM(1FC06A38, 0xBFC06A8Cu, HW_NO_RESULT,
            hw_call_reg().returns_to(0xBFC06A50u).with_args(1), hw_label(0xBFC06A58u),
            hw_call(kGuardedZeroFill).returns_to(0xBFC06A64u).with_args(2), hw_label(0xBFC06A7Cu))
HW_BODY(VedoDAZU_func_1FC06A38) {
  HW_BEGIN(VedoDAZU_func_1FC06A38);
  hw_frame_open(ctx, kChainFrame);
  r[a0] = 32u;
  r[t1] = 0x00u;
  r[t2] = kB0CallVector;
  hw_cycles(ctx, 4);  // est: the size, the number, the vector, the call
  HW_CALL_REG(0, r[t2]);
  hw_sw(ctx, r[sp] + 16u, r[v0]);
  hw_cycles(ctx, 2);  // est: the block kept, the test
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06A7Cu);
  HW_LABEL_AT(0xBFC06A58u);
  r[a0] = r[v0];
  r[a1] = 32u;
  hw_cycles(ctx, 2);  // est: the size, the call (the block in its slot)
  HW_CALL(2, kGuardedZeroFill);
  r[v0] = hw_lw(ctx, r[sp] + 16u, v0);
  hw_sw(ctx, kKernelTableDirectory, r[v0]);
  hw_sw(ctx, kKernelTableDirectory + 4u, 32u);
  hw_cycles(ctx, 4);  // est: the size, the two stores, one no-op
  HW_LABEL_AT(0xBFC06A7Cu);
  hw_frame_close(ctx, kChainFrame);
  hw_cycles(ctx, 1);  // est: the return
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
  hw_cycles(ctx, 2);  // est: the header kept, the 2
  HW_SYSCALL(0, 0);
  r[a0] = 1;
  hw_cycles(ctx, 1);  // est: the 1
  HW_SYSCALL(1, 0);
  hw_sw(ctx, kGp1, 0x03000000u);
  r[a0] = r[v1];
  hw_cycles(ctx, 4);  // est: the register's address, the value, the store, the jump (a0 in its slot)
  HW_EXIT_TO(kExec);
  HW_END();
}

// a0 = the configuration file's path, a1 = the default executable's path; never returns.
HW_BIOS_ROM(1FC06C7C, 0xBFC07390u, HW_NO_RESULT,
            hw_call(kSpuMute).returns_to(0xBFC06CC4u), hw_call(kInstallKernelImage).returns_to(0xBFC06CD0u),
            hw_call(kInstallA0Table).returns_to(0xBFC06CDCu), hw_call(kInstallCallVectors).returns_to(0xBFC06CE4u),
            hw_call_reg().returns_to(0xBFC06CF4u), hw_call_reg().returns_to(0xBFC06CFCu),
            hw_call_reg().returns_to(0xBFC06D0Cu), hw_call(kSpuMute).returns_to(0xBFC06D18u),
            hw_call_reg().returns_to(0xBFC06D30u), hw_call(kBlockCopy).returns_to(0xBFC06D50u),
            hw_call(kBlockFill).returns_to(0xBFC06D60u), hw_label(0xBFC06D78u), hw_label(0xBFC06D8Cu),
            hw_label(0xBFC06D90u), hw_label(0xBFC06DB4u), hw_label(0xBFC06DBCu), hw_label(0xBFC06DC8u),
            hw_call(kFormattedPrint).returns_to(0xBFC06DD8u), hw_call(kSpuMute).returns_to(0xBFC06DECu),
            hw_call(kFormattedPrint).returns_to(0xBFC06E1Cu), hw_call_reg().returns_to(0xBFC06E34u),
            hw_call(kChainTableSetup).returns_to(0xBFC06E3Cu), hw_call_reg().returns_to(0xBFC06E48u),
            hw_call_reg().returns_to(0xBFC06E54u), hw_call(kEventTableSetup).returns_to(0xBFC06E60u),
            hw_call(kThreadTableSetup).returns_to(0xBFC06E6Cu), hw_call_reg().returns_to(0xBFC06E78u),
            hw_call(kSpuMute).returns_to(0xBFC06E84u), hw_call(kSaveJumpBuffer).returns_to(0xBFC06E8Cu),
            hw_label(0xBFC06E94u), hw_call(kShellLaunch).returns_to(0xBFC06EA8u),
            hw_call(kCdDriveStartup).returns_to(0xBFC06EBCu), hw_call(kSaveJumpBuffer).returns_to(0xBFC06EC8u),
            hw_label(0xBFC06ED0u), hw_call(kBootFailure).returns_to(0xBFC06ED8u), hw_label(0xBFC06F0Cu),
            hw_call(kExpansionHook2).returns_to(0xBFC06F14u), hw_call(kFormattedPrint).returns_to(0xBFC06F20u),
            hw_call(kSaveJumpBuffer).returns_to(0xBFC06F2Cu), hw_label(0xBFC06F34u),
            hw_call(kSaveJumpBuffer).returns_to(0xBFC06F4Cu), hw_label(0xBFC06F54u),
            hw_call_reg().returns_to(0xBFC06F68u), hw_label(0xBFC06F70u),
            hw_call(kSaveJumpBuffer).returns_to(0xBFC06F7Cu), hw_label(0xBFC06F84u), hw_label(0xBFC06F88u),
            hw_call(kBootStringCopy).returns_to(0xBFC06FC0u), hw_label(0xBFC06FC4u),
            hw_call(kSaveJumpBuffer).returns_to(0xBFC06FCCu), hw_label(0xBFC06FD4u),
            hw_call(kFormattedPrint).returns_to(0xBFC06FE0u), hw_call_reg().returns_to(0xBFC06FF8u),
            hw_call(kChainTableSetup).returns_to(0xBFC07000u), hw_call_reg().returns_to(0xBFC0700Cu),
            hw_call_reg().returns_to(0xBFC0701Cu), hw_call(kEventTableSetup).returns_to(0xBFC0702Cu),
            hw_call(kThreadTableSetup).returns_to(0xBFC07038u), hw_call_reg().returns_to(0xBFC07044u),
            hw_call(kCdEventSetup).returns_to(0xBFC0704Cu), hw_call(kFormattedPrint).returns_to(0xBFC07060u),
            hw_call(kSaveJumpBuffer).returns_to(0xBFC0706Cu), hw_label(0xBFC07074u),
            hw_call_reg().returns_to(0xBFC070A0u), hw_call(kLoadExe).returns_to(0xBFC070B4u), hw_label(0xBFC070BCu),
            hw_call(kFormattedPrint).returns_to(0xBFC070E0u), hw_call(kFormattedPrint).returns_to(0xBFC070F4u),
            hw_call(kFormattedPrint).returns_to(0xBFC07110u), hw_syscall_site(),
            hw_call(kSaveJumpBuffer).returns_to(0xBFC07124u), hw_label(0xBFC0712Cu),
            hw_call(kBootHandOver).returns_to(0xBFC07140u), hw_call(kFormattedPrint).returns_to(0xBFC0714Cu),
            hw_label(0xBFC07154u), hw_call(kFormattedPrint).returns_to(0xBFC07164u),
            hw_call(kSaveJumpBuffer).returns_to(0xBFC07170u), hw_label(0xBFC07178u),
            hw_call_reg().returns_to(0xBFC07194u), hw_label(0xBFC0719Cu), hw_call_reg().returns_to(0xBFC071B4u),
            hw_call(kSaveJumpBuffer).returns_to(0xBFC071C0u), hw_label(0xBFC071C8u),
            hw_call(kBlockFill).returns_to(0xBFC071DCu), hw_call(kParseConfigNumber).returns_to(0xBFC071F8u),
            hw_call(kParseConfigNumber).returns_to(0xBFC0720Cu), hw_call(kParseConfigNumber).returns_to(0xBFC07220u),
            hw_label(0xBFC07238u), hw_call(kBoundedCompare).returns_to(0xBFC07240u), hw_label(0xBFC07248u),
            hw_label(0xBFC07250u), hw_label(0xBFC07260u), hw_label(0xBFC0726Cu),
            hw_call(kIsWhiteSpace).returns_to(0xBFC0727Cu), hw_label(0xBFC07284u), hw_label(0xBFC0728Cu),
            hw_label(0xBFC07294u), hw_label(0xBFC0729Cu), hw_label(0xBFC072A4u), hw_label(0xBFC072ACu),
            hw_label(0xBFC072B8u), hw_label(0xBFC072C0u), hw_label(0xBFC072C8u), hw_label(0xBFC072D8u),
            hw_label(0xBFC072E0u), hw_label(0xBFC072E8u), hw_call(kIsWhiteSpace).returns_to(0xBFC072F0u),
            hw_label(0xBFC072F8u), hw_label(0xBFC07300u), hw_label(0xBFC0730Cu), hw_label(0xBFC07314u),
            hw_call(kFormattedPrint).returns_to(0xBFC0732Cu), hw_call(kFormattedPrint).returns_to(0xBFC0733Cu),
            hw_label(0xBFC07344u), hw_label(0xBFC07354u), hw_label(0xBFC07370u), hw_label(0xBFC0737Cu),
            hw_label(0xBFC07384u))
HW_BODY(VedoDAZU_func_1FC06C7C) {
  HW_BEGIN(VedoDAZU_func_1FC06C7C);
  hw_frame_open(ctx, kBootFrame);
  hw_sw(ctx, r[sp] + 112u, r[a0]);  // the two paths, in the caller's argument slots
  hw_sw(ctx, r[sp] + 116u, r[a1]);
  r[s0] = 0xBF800000u;
  hw_sb(ctx, kPost, 0x01u);
  r[v0] = ctx->cop0[PSX_COP0_SR] & 0xFFFFFBFEu;  // interrupts off
  ctx->cop0[PSX_COP0_SR] = r[v0];
  hw_cycles(ctx, blk(0xBFC06C7Cu, 0xBFC06CC4u) - 5u);  // est: less the frame: arguments, POST 0x01, status
  HW_CALL(0, kSpuMute);
  hw_sb(ctx, kPost, 0x02u);
  hw_cycles(ctx, blk(0xBFC06CC4u, 0xBFC06CD0u));  // est: POST 0x02, the call and its slot
  HW_CALL(1, kInstallKernelImage);
  hw_sb(ctx, kPost, 0x03u);
  hw_cycles(ctx, blk(0xBFC06CD0u, 0xBFC06CDCu));  // est: POST 0x03, the call and its slot
  HW_CALL(2, kInstallA0Table);
  hw_cycles(ctx, blk(0xBFC06CDCu, 0xBFC06CE4u));  // est: the call and its slot
  HW_CALL(3, kInstallCallVectors);
  r[s1] = kC0CallVector;
  r[t1] = 0x1Cu;
  hw_cycles(ctx, blk(0xBFC06CE4u, 0xBFC06CF4u));  // est: the C0 vector, the number, the call and its slot
  HW_CALL_REG(4, r[s1]);
  r[t1] = 0x07u;
  hw_cycles(ctx, blk(0xBFC06CF4u, 0xBFC06CFCu));  // est: the number, the call
  HW_CALL_REG(5, r[s1]);
  r[v0] = kB0CallVector;
  r[t1] = 0x18u;
  hw_cycles(ctx, blk(0xBFC06CFCu, 0xBFC06D0Cu));  // est: the B0 vector, the number, the call and its slot
  HW_CALL_REG(6, r[v0]);
  hw_sb(ctx, kPost, 0x04u);
  hw_cycles(ctx, blk(0xBFC06D0Cu, 0xBFC06D18u));  // est: POST 0x04, the call and its slot
  HW_CALL(7, kSpuMute);
  hw_sw(ctx, kIMask, 0);
  hw_sw(ctx, kIStat, 0);
  hw_sw(ctx, kBootWord, 0);
  r[t1] = 0x12u;
  hw_cycles(ctx, blk(0xBFC06D18u, 0xBFC06D30u));  // est: three stores, the number, the call
  HW_CALL_REG(8, r[s1]);

  // The identification text at sp+16: 8 bytes, then 57 zeros.
  hw_sb(ctx, kPost, 0x05u);
  r[a0] = r[sp] + 16u;
  r[a1] = kIdText;
  r[a2] = 8u;
  hw_cycles(ctx, blk(0xBFC06D30u, 0xBFC06D50u));  // est: POST 0x05, the copy's three arguments, the call
  HW_CALL(9, kBlockCopy);
  r[a0] = r[sp] + 24u;
  r[a1] = 0;
  r[a2] = 57u;
  hw_cycles(ctx, blk(0xBFC06D50u, 0xBFC06D60u));  // est: the fill's three arguments, the call
  HW_CALL(10, kBlockFill);
  // The hex digits of a ROM table would follow the text; the table's bounds
  // are equal, so this loop never runs.
  r[v1] = kIdTable;
  r[v0] = kIdTable;
  r[a0] = r[sp] + 24u;
  hw_cycles(ctx, blk(0xBFC06D60u, 0xBFC06D78u));  // est: the table's two bounds, the text's end, the test
  if (!(r[v1] < r[v0])) HW_GOTO_AT(0xBFC06DC8u);
  HW_LABEL_AT(0xBFC06D78u);  // one table byte, its high digit
  r[t0] = hw_lbu(ctx, r[v1], t0);
  r[t1] = (r[t0] >> 4) + 0x30u;
  hw_cycles(ctx, 4);  // est: the high digit's shift and offset, its bound test
  if (r[t1] < 0x3Au) HW_GOTO_AT(0xBFC06D90u);
  HW_LABEL_AT(0xBFC06D8Cu);
  r[t1] += 7u;
  hw_cycles(ctx, 1);  // est: the letter's offset
  HW_LABEL_AT(0xBFC06D90u);  // its low digit
  hw_sb(ctx, r[a0], r[t1]);
  r[t1] = (r[t0] & 0xFu) + 0x30u;
  hw_cycles(ctx, 8);  // est: the store, the low digit's mask and offset, its bound test
  if (r[t1] < 0x3Au) HW_GOTO_AT(0xBFC06DBCu);
  HW_LABEL_AT(0xBFC06DB4u);
  r[t1] += 7u;
  hw_cycles(ctx, 2);  // est: the letter's offset, one no-op
  HW_LABEL_AT(0xBFC06DBCu);
  hw_sb(ctx, r[a0] + 1u, r[t1]);
  r[a0] += 2u;
  r[v1] += 1u;
  hw_cycles(ctx, 3);  // est: the store, the two steps, the test
  if (r[v1] < r[v0]) HW_GOTO_AT(0xBFC06D78u);
  HW_LABEL_AT(0xBFC06DC8u);
  r[a0] = kFmtId;
  r[a1] = r[sp] + 16u;
  hw_cycles(ctx, blk(0xBFC06DC8u, 0xBFC06DD8u));  // est: the format and the text, the call
  HW_CALL(17, kFormattedPrint);

  // The built-in configuration, and the kernel tables built from it.
  hw_sb(ctx, kPost, 0x06u);
  r[s1] = 0x10000u;
  hw_cycles(ctx, blk(0xBFC06DD8u, 0xBFC06DECu));  // est: POST 0x06, the call, s1 in its slot
  HW_CALL(18, kSpuMute);
  copy_defaults(ctx);
  r[s2] = kConfigThreadCount;
  r[a0] = kFmtKernel;
  hw_cycles(ctx, blk(0xBFC06DECu, 0xBFC06E1Cu) - 3u);  // est: less the loads: defaults, s2, format, call
  HW_CALL(19, kFormattedPrint);
  r[s0] = kC0CallVector;
  r[a0] = kKernelArea;
  r[a1] = 0x2000u;
  r[t1] = 0x08u;
  hw_cycles(ctx, blk(0xBFC06E1Cu, 0xBFC06E34u));  // est: the C0 vector, the area and its size, the number, the call
  HW_CALL_REG(20, r[s0]);
  hw_cycles(ctx, blk(0xBFC06E34u, 0xBFC06E3Cu));  // est: the call and its slot
  HW_CALL(21, kChainTableSetup);
  r[a0] = 0;
  r[t1] = 0x01u;
  hw_cycles(ctx, blk(0xBFC06E3Cu, 0xBFC06E48u));  // est: the argument, the number, the call
  HW_CALL_REG(22, r[s0]);
  r[a0] = 3u;
  r[t1] = 0x0Cu;
  hw_cycles(ctx, blk(0xBFC06E48u, 0xBFC06E54u));  // est: the argument, the number, the call
  HW_CALL_REG(23, r[s0]);
  r[a0] = hw_lw(ctx, kConfigEventCount, a0);
  hw_cycles(ctx, blk(0xBFC06E54u, 0xBFC06E60u) - 1u);  // est: the call (the count's load apart)
  HW_CALL(24, kEventTableSetup);
  r[a0] = 1u;
  r[a1] = hw_lw(ctx, kConfigThreadCount, a1);
  hw_cycles(ctx, blk(0xBFC06E60u, 0xBFC06E6Cu) - 1u);  // est: the argument, the call (the count's load apart)
  HW_CALL(25, kThreadTableSetup);
  r[a0] = 1u;
  r[t1] = 0x00u;
  hw_cycles(ctx, blk(0xBFC06E6Cu, 0xBFC06E78u));  // est: the argument, the number, the call
  HW_CALL_REG(26, r[s0]);
  r[a0] = kJmpBuf;  // in the mute's delay slot; the mute keeps it
  hw_cycles(ctx, blk(0xBFC06E78u, 0xBFC06E84u));  // est: the call, the buffer in its slot
  HW_CALL(27, kSpuMute);
  r[a0] = kJmpBuf;
  hw_cycles(ctx, blk(0xBFC06E84u, 0xBFC06E8Cu));  // est: the buffer, the call
  HW_CALL(28, kSaveJumpBuffer);
  r[a0] = 901u;
  hw_cycles(ctx, 2);  // est: the test, the code in its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);

  // The shell, the CD-ROM drive, the expansion hook.
  HW_LABEL_AT(0xBFC06E94u);
  r[s0] = 0xBF800000u;
  hw_sb(ctx, kPost, 0x07u);
  r[a0] = 7u;
  hw_cycles(ctx, blk(0xBFC06E94u, 0xBFC06EA8u));  // est: the I/O base, POST 0x07, the value, the call
  HW_CALL(30, kShellLaunch);
  hw_sb(ctx, kPost, 0x08u);
  hw_sw(ctx, kIMask, 0);
  hw_sw(ctx, kIStat, 0);  // in the call's delay slot
  hw_cycles(ctx, blk(0xBFC06EA8u, 0xBFC06EBCu));  // est: POST 0x08, two stores, the call
  HW_CALL(31, kCdDriveStartup);
  r[a0] = kJmpBuf;
  hw_cycles(ctx, blk(0xBFC06EBCu, 0xBFC06EC8u));  // est: the buffer, the call
  HW_CALL(32, kSaveJumpBuffer);
  r[a0] = 921u;
  hw_cycles(ctx, 2);  // est: the test, the code in its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06F0Cu);
  HW_LABEL_AT(0xBFC06ED0u);  // the failure report of every stage, a0 = its code
  hw_cycles(ctx, 2);  // est: the call and its slot
  HW_CALL(34, kBootFailure);
  // Not expected back; the code after it runs on into the next stage.
  hw_cycles(ctx, blk(0xBFC06ED8u, 0xBFC06F0Cu));  // est: the words after the report, never expected to run
  HW_LABEL_AT(0xBFC06F0Cu);
  hw_cycles(ctx, 2);  // est: the call and its slot
  HW_CALL(36, kExpansionHook2);
  r[a0] = kFmtHook;
  hw_cycles(ctx, blk(0xBFC06F14u, 0xBFC06F20u));  // est: the format, the call
  HW_CALL(37, kFormattedPrint);
  r[a0] = kJmpBuf;
  hw_cycles(ctx, blk(0xBFC06F20u, 0xBFC06F2Cu));  // est: the buffer, the call
  HW_CALL(38, kSaveJumpBuffer);
  r[a0] = 902u;
  hw_cycles(ctx, 2);  // est: the test, the code in its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);
  HW_LABEL_AT(0xBFC06F34u);
  hw_sb(ctx, kPost, 0x09u);
  r[a0] = kJmpBuf;
  hw_cycles(ctx, blk(0xBFC06F34u, 0xBFC06F4Cu));  // est: POST 0x09, the buffer, the call
  HW_CALL(40, kSaveJumpBuffer);
  r[a0] = 903u;
  hw_cycles(ctx, 2);  // est: the test, the code in its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);

  // The configuration file.
  HW_LABEL_AT(0xBFC06F54u);
  r[a0] = hw_lw(ctx, r[sp] + 112u, a0);
  r[a1] = 1u;
  r[v0] = kB0CallVector;
  r[t1] = 0x32u;
  hw_cycles(ctx, blk(0xBFC06F54u, 0xBFC06F68u) - 1u);  // est: less the load: mode, vector, number, call
  HW_CALL_REG(42, r[v0]);
  hw_sw(ctx, r[sp] + 88u, r[v0]);
  hw_cycles(ctx, 2);  // est: the descriptor's store, the sign test
  if (static_cast<int32_t>(r[v0]) >= 0) HW_GOTO_AT(0xBFC07154u);
  HW_LABEL_AT(0xBFC06F70u);  // not opened
  r[a0] = kJmpBuf;
  hw_cycles(ctx, blk(0xBFC06F70u, 0xBFC06F7Cu));  // est: the buffer, the call
  HW_CALL(44, kSaveJumpBuffer);
  r[a0] = 913u;
  hw_cycles(ctx, 2);  // est: the test, the code in its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);
  HW_LABEL_AT(0xBFC06F84u);
  hw_sw(ctx, kArgs, 0);
  hw_cycles(ctx, 1);  // est: the argument word's clear
  HW_LABEL_AT(0xBFC06F88u);  // the built-in values and the default executable
  copy_defaults(ctx);
  r[a0] = kExePath;
  r[a1] = hw_lw(ctx, r[sp] + 116u, a1);
  hw_cycles(ctx, blk(0xBFC06F88u, 0xBFC06FC0u) - 4u);  // est: less the loads: defaults, path, call
  HW_CALL(47, kBootStringCopy);
  hw_cycles(ctx, 1);  // est: the jump on to the next stage

  // The kernel tables again, with the configured sizes.
  HW_LABEL_AT(0xBFC06FC4u);
  r[a0] = kJmpBuf;
  hw_cycles(ctx, 2);  // est: the buffer, the call
  HW_CALL(49, kSaveJumpBuffer);
  r[a0] = 904u;
  hw_cycles(ctx, 2);  // est: the test, the code in its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);
  HW_LABEL_AT(0xBFC06FD4u);
  r[a0] = kFmtKernel;
  hw_cycles(ctx, blk(0xBFC06FD4u, 0xBFC06FE0u));  // est: the format, the call
  HW_CALL(51, kFormattedPrint);
  r[s0] = kC0CallVector;
  r[a0] = kKernelArea;
  r[a1] = 0x2000u;
  r[t1] = 0x08u;
  hw_cycles(ctx, blk(0xBFC06FE0u, 0xBFC06FF8u));  // est: the C0 vector, the area and its size, the number, the call
  HW_CALL_REG(52, r[s0]);
  hw_cycles(ctx, blk(0xBFC06FF8u, 0xBFC07000u));  // est: the call and its slot
  HW_CALL(53, kChainTableSetup);
  r[a0] = 0;
  r[t1] = 0x01u;
  hw_cycles(ctx, blk(0xBFC07000u, 0xBFC0700Cu));  // est: the argument, the number, the call
  HW_CALL_REG(54, r[s0]);
  r[a0] = 3u;
  r[t1] = 0x0Cu;
  hw_cycles(ctx, blk(0xBFC0700Cu, 0xBFC0701Cu));  // est: the argument, the number, the call
  HW_CALL_REG(55, r[s0]);
  r[a0] = hw_lw(ctx, kConfigEventCount, a0);
  hw_cycles(ctx, blk(0xBFC0701Cu, 0xBFC0702Cu) - 1u);  // est: the call (the count's load apart)
  HW_CALL(56, kEventTableSetup);
  r[a0] = 1u;
  r[a1] = hw_lw(ctx, kConfigThreadCount, a1);
  hw_cycles(ctx, blk(0xBFC0702Cu, 0xBFC07038u) - 1u);  // est: the argument, the call (the count's load apart)
  HW_CALL(57, kThreadTableSetup);
  r[a0] = 1u;
  r[t1] = 0x00u;
  hw_cycles(ctx, blk(0xBFC07038u, 0xBFC07044u));  // est: the argument, the number, the call
  HW_CALL_REG(58, r[s0]);
  hw_cycles(ctx, blk(0xBFC07044u, 0xBFC0704Cu));  // est: the call and its slot
  HW_CALL(59, kCdEventSetup);
  r[a0] = kFmtBoot;
  r[a1] = kExePath;
  hw_cycles(ctx, blk(0xBFC0704Cu, 0xBFC07060u));  // est: the format and the path, the call
  HW_CALL(60, kFormattedPrint);
  r[a0] = kJmpBuf;
  hw_cycles(ctx, blk(0xBFC07060u, 0xBFC0706Cu));  // est: the buffer, the call
  HW_CALL(61, kSaveJumpBuffer);
  r[a0] = 905u;
  hw_cycles(ctx, 2);  // est: the test, the code in its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);

  // User RAM from physical 0x10000 up to the byte below the stack.
  HW_LABEL_AT(0xBFC07074u);
  r[v0] = kKernelMemoryFill;
  r[a0] = 0xA0010000u;
  r[a1] = 0;
  r[a2] = (r[sp] & 0x3FFFFFFFu) - 0x10000u;
  hw_cycles(ctx, blk(0xBFC07074u, 0xBFC070A0u));  // est: the fill's address, its value and its length from sp, the call
  HW_CALL_REG(63, r[v0]);
  r[a0] = kExePath;
  r[a1] = kHeader;
  hw_cycles(ctx, blk(0xBFC070A0u, 0xBFC070B4u));  // est: the path and the record, the call
  HW_CALL(64, kLoadExe);
  r[a0] = 906u;
  hw_cycles(ctx, 2);  // est: the test, the code in its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06ED0u);
  HW_LABEL_AT(0xBFC070BCu);  // loaded
  r[a1] = hw_lw(ctx, kHeader + kEntry, a1);
  r[a2] = hw_lw(ctx, kHeader + kTextAddr, a2);
  r[a3] = hw_lw(ctx, kHeader + kTextSize, a3);
  r[a0] = kFmtExe;
  hw_cycles(ctx, blk(0xBFC070BCu, 0xBFC070E0u) - 3u);  // est: the format, the call (the three loads apart)
  HW_CALL(66, kFormattedPrint);
  r[a1] = hw_lw(ctx, kHeader + kEntry, a1);
  r[a2] = hw_lw(ctx, kConfigStackAddress, a2);
  r[a0] = kFmtEntry;
  hw_cycles(ctx, blk(0xBFC070E0u, 0xBFC070F4u) - 2u);  // est: the format, the call (the two loads apart)
  HW_CALL(67, kFormattedPrint);
  r[v0] = hw_lw(ctx, kConfigStackAddress, v0);
  hw_sw(ctx, kHeader + kStackAddr, r[v0]);
  hw_sw(ctx, kHeader + kStackSize, 0);
  r[a1] = r[v0];
  r[a2] = 0;
  r[a0] = kFmtStack;
  hw_cycles(ctx, blk(0xBFC070F4u, 0xBFC07110u) - 1u);  // est: less the load: two stores, arguments, call
  HW_CALL(68, kFormattedPrint);
  r[a0] = 1u;  // enter the critical section
  hw_cycles(ctx, 2);  // est: the 1, the system call
  HW_SYSCALL(69, 0);
  r[a0] = kJmpBuf;
  hw_cycles(ctx, 3);  // est: the buffer, the call and its slot
  HW_CALL(70, kSaveJumpBuffer);
  r[a0] = 907u;
  hw_cycles(ctx, 2);  // est: the test, the code in its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);
  HW_LABEL_AT(0xBFC0712Cu);
  r[a0] = kHeader;
  r[a1] = 1u;
  r[a2] = 0;
  hw_cycles(ctx, blk(0xBFC0712Cu, 0xBFC07140u));  // est: the record and the two arguments, the call
  HW_CALL(72, kBootHandOver);
  r[a0] = kFmtReturned;
  hw_cycles(ctx, blk(0xBFC07140u, 0xBFC0714Cu));  // est: the format, the call
  HW_CALL(73, kFormattedPrint);
  r[a0] = 908u;
  hw_cycles(ctx, 2);  // est: the code, the jump to the report
  HW_GOTO_AT(0xBFC06ED0u);

  // The file is open: read its first 2,048 bytes, close it, parse them.
  HW_LABEL_AT(0xBFC07154u);
  r[a0] = kFmtCnf;
  r[a1] = hw_lw(ctx, r[sp] + 112u, a1);
  hw_cycles(ctx, blk(0xBFC07154u, 0xBFC07164u) - 1u);  // est: the format, the call (the path's load apart)
  HW_CALL(75, kFormattedPrint);
  r[a0] = kJmpBuf;
  hw_cycles(ctx, blk(0xBFC07164u, 0xBFC07170u));  // est: the buffer, the call
  HW_CALL(76, kSaveJumpBuffer);
  r[a0] = 911u;
  hw_cycles(ctx, 2);  // est: the test, the code in its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);
  HW_LABEL_AT(0xBFC07178u);
  r[a0] = hw_lw(ctx, r[sp] + 88u, a0);
  r[a1] = kSectorBuffer;
  r[a2] = kCnfSize;
  r[v0] = kB0CallVector;
  r[t1] = 0x34u;
  hw_cycles(ctx, blk(0xBFC07178u, 0xBFC07194u) - 1u);  // est: less the load: buffer, size, vector, number, call
  HW_CALL_REG(78, r[v0]);
  hw_cycles(ctx, 2);  // est: the sign test and its slot
  // Nothing read: the built-in values, the file left open. A failed read
  // (a negative count) is taken as nothing read: its zero would land below
  // the buffer.
  if (static_cast<int32_t>(r[v0]) <= 0) HW_GOTO_AT(0xBFC06F88u);
  HW_LABEL_AT(0xBFC0719Cu);
  if (r[v0] > kCnfSize) r[v0] = kCnfSize;  // never past the buffer's last byte
  hw_sb(ctx, kSectorBuffer + r[v0], 0);
  r[a0] = hw_lw(ctx, r[sp] + 88u, a0);
  r[v0] = kB0CallVector;
  r[t1] = 0x36u;
  hw_cycles(ctx, blk(0xBFC0719Cu, 0xBFC071B4u) - 1u);  // est: less the load: the zero, vector, number, call
  HW_CALL_REG(80, r[v0]);
  r[a0] = kJmpBuf;
  hw_cycles(ctx, blk(0xBFC071B4u, 0xBFC071C0u));  // est: the buffer, the call
  HW_CALL(81, kSaveJumpBuffer);
  r[a0] = 912u;
  hw_cycles(ctx, 2);  // est: the test, the code in its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06ED0u);
  HW_LABEL_AT(0xBFC071C8u);
  r[a0] = kConfigThreadCount;
  r[a1] = 0;
  r[a2] = 12u;
  hw_cycles(ctx, blk(0xBFC071C8u, 0xBFC071DCu));  // est: the fill's three arguments, the call
  HW_CALL(83, kBlockFill);
  hw_sb(ctx, kExePath, 0);
  hw_sb(ctx, kArgs, 0);
  r[a0] = kConfigThreadCount;
  r[a1] = kKeyThreads;
  hw_cycles(ctx, blk(0xBFC071DCu, 0xBFC071F8u));  // est: the two zero bytes, the first key, the call
  HW_CALL(84, kParseConfigNumber);
  r[a0] = kConfigEventCount;
  r[a1] = kKeyEvents;
  hw_cycles(ctx, blk(0xBFC071F8u, 0xBFC0720Cu));  // est: the second key and its destination, the call
  HW_CALL(85, kParseConfigNumber);
  r[a0] = kConfigStackAddress;
  r[a1] = kKeyStack;
  hw_cycles(ctx, blk(0xBFC0720Cu, 0xBFC07220u));  // est: the third key and its destination, the call
  HW_CALL(86, kParseConfigNumber);

  // The executable line: s0 walks the text, s1 is where the next path or
  // argument byte goes, s2 counts the bytes copied.
  r[s0] = kSectorBuffer;
  r[s1] = kExePath;
  hw_cycles(ctx, blk(0xBFC07220u, 0xBFC07238u));  // est: the text's and the path's addresses
  HW_LABEL_AT(0xBFC07238u);  // the key at a line start?
  r[a0] = r[s0];
  r[a1] = kKeyExe;
  r[a2] = 4u;
  hw_cycles(ctx, 2);  // est: the length, the call (the key in its slot)
  HW_CALL(88, kBoundedCompare);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC07260u);
  HW_LABEL_AT(0xBFC07248u);  // on to the next line start
  r[v1] = hw_lb(ctx, r[s0], v1);
  hw_cycles(ctx, 1);  // est: the zero test
  if (r[v1] == 0) HW_GOTO_AT(0xBFC07314u);  // no such line: path and argument stay empty
  HW_LABEL_AT(0xBFC07250u);
  r[s0] += 1u;
  hw_cycles(ctx, 3);  // est: the step, the two line-break tests
  if (r[v1] == 0x0Au || r[v1] == 0x0Du) HW_GOTO_AT(0xBFC07238u);
  HW_GOTO_AT(0xBFC07248u);
  HW_LABEL_AT(0xBFC07260u);  // found; the blanks up to an equal sign
  r[s0] += 4u;
  hw_cycles(ctx, 2);  // est: the step past the key, one no-op
  HW_LABEL_AT(0xBFC0726Cu);
  r[v1] = hw_lb(ctx, r[s0], v1);
  hw_cycles(ctx, 2);  // est: the zero and equal-sign tests (the white-space call goes uncharged)
  // The text's zero starts an empty path; the copy stays at it rather than
  // reading on past the end of the text.
  if (r[v1] == 0) HW_GOTO_AT(0xBFC07294u);
  if (r[v1] == 0x3Du) HW_GOTO_AT(0xBFC0728Cu);
  r[a0] = r[v1];
  HW_CALL(93, kIsWhiteSpace);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC07314u);  // another byte: no path
  HW_LABEL_AT(0xBFC07284u);
  r[s0] += 1u;
  hw_cycles(ctx, 2);  // est: the step, the jump back
  HW_GOTO_AT(0xBFC0726Cu);
  HW_LABEL_AT(0xBFC0728Cu);  // past the equal sign
  r[s0] += 1u;
  hw_cycles(ctx, 2);  // est: the step, one no-op
  HW_LABEL_AT(0xBFC07294u);  // the path copy
  r[s2] = 0;
  hw_cycles(ctx, 2);  // est: the count cleared, one no-op
  HW_LABEL_AT(0xBFC0729Cu);  // the next byte
  r[v1] = hw_lb(ctx, r[s0], v1);
  r[s0] += 1u;
  hw_cycles(ctx, 1);  // est: the step (the count's test in its slot)
  if (r[s2] == 0) HW_GOTO_AT(0xBFC072D8u);
  HW_LABEL_AT(0xBFC072A4u);
  hw_cycles(ctx, 2);  // est: the zero test and its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC07300u);
  HW_LABEL_AT(0xBFC072ACu);
  hw_cycles(ctx, 3);  // est: the two line-break tests
  if (r[v1] == 0x0Au || r[v1] == 0x0Du) HW_GOTO_AT(0xBFC07300u);
  HW_LABEL_AT(0xBFC072B8u);
  hw_cycles(ctx, 2);  // est: the tab test and its slot
  if (r[v1] == 0x09u) HW_GOTO_AT(0xBFC0730Cu);
  HW_LABEL_AT(0xBFC072C0u);
  hw_cycles(ctx, 2);  // est: the space test and its slot
  if (r[v1] == 0x20u) HW_GOTO_AT(0xBFC0730Cu);
  HW_LABEL_AT(0xBFC072C8u);  // a path byte; past 127 they are dropped
  if (r[s2] < kPathMax) {
    hw_sb(ctx, r[s1], r[v1]);
    r[s1] += 1u;
  }
  r[s2] += 1u;
  hw_cycles(ctx, 4);  // est: the store, the two steps, the jump back
  HW_GOTO_AT(0xBFC0729Cu);
  HW_LABEL_AT(0xBFC072D8u);  // nothing copied yet: blanks and line breaks are skipped
  r[a0] = r[v1];
  hw_cycles(ctx, 2);  // est: the byte as the argument, one no-op
  HW_LABEL_AT(0xBFC072E0u);
  hw_cycles(ctx, 2);  // est: two no-ops
  HW_LABEL_AT(0xBFC072E8u);
  HW_CALL(106, kIsWhiteSpace);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC0729Cu);
  HW_LABEL_AT(0xBFC072F8u);  // the byte again, the call kept no copy
  r[v1] = hw_lb(ctx, r[s0] - 1u, v1);
  hw_cycles(ctx, 1);  // est: the reload's slot (the jump in it)
  HW_GOTO_AT(0xBFC072A4u);
  HW_LABEL_AT(0xBFC07300u);  // the path ends, no argument
  hw_sb(ctx, r[s1], 0);
  hw_cycles(ctx, 3);  // est: the store, the jump and its slot
  HW_GOTO_AT(0xBFC07314u);
  HW_LABEL_AT(0xBFC0730Cu);  // the path ends at a blank; the argument follows
  hw_sb(ctx, r[s1], 0);
  hw_cycles(ctx, 2);  // est: the store, the jump
  HW_GOTO_AT(0xBFC07344u);
  HW_LABEL_AT(0xBFC07314u);
  r[a0] = kFmtPath;
  r[a1] = kExePath;
  hw_cycles(ctx, blk(0xBFC07314u, 0xBFC0732Cu));  // est: the format and the path, the call
  HW_CALL(111, kFormattedPrint);
  r[a0] = kFmtArgs;
  r[a1] = kArgs;
  hw_cycles(ctx, blk(0xBFC0732Cu, 0xBFC0733Cu));  // est: the format and the text, the call
  HW_CALL(112, kFormattedPrint);
  hw_cycles(ctx, 2);  // est: the jump back and its slot
  HW_GOTO_AT(0xBFC06FC4u);
  HW_LABEL_AT(0xBFC07344u);  // the argument, up to 127 bytes before a zero or line break
  r[s1] = kArgs;
  r[s2] = 0;
  hw_cycles(ctx, 4);  // est: the text's address, the count, one no-op, the jump's slot
  HW_LABEL_AT(0xBFC07354u);
  r[v1] = hw_lb(ctx, r[s0], v1);
  hw_cycles(ctx, 6);  // est: the line-break mask's bound and bit tests, the branch and its slot
  if (r[v1] < 14u && ((0x2401u >> r[v1]) & 1u)) HW_GOTO_AT(0xBFC0737Cu);
  HW_LABEL_AT(0xBFC07370u);
  hw_sb(ctx, r[s1], r[v1]);
  r[s1] += 1u;
  r[s0] += 1u;
  r[s2] += 1u;
  hw_cycles(ctx, 3);  // est: the store, the steps and the bound test
  if (r[s2] < kArgMax) HW_GOTO_AT(0xBFC07354u);
  HW_LABEL_AT(0xBFC0737Cu);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_LABEL_AT(0xBFC07384u);
  hw_sb(ctx, r[s1], 0);
  hw_cycles(ctx, 3);  // est: the store, the jump and its slot
  HW_GOTO_AT(0xBFC07314u);
  HW_END();
}

HW_PART_END(bios_boot_boot_sequence)
