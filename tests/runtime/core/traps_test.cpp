// System calls, fatal traps with their crash notes, and unknown-target decoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/core/dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/traps.h"
#include "tests/support/core_machine.h"
#include "tests/support/synthetic_bios.h"
#include "tests/support/test_paths.h"

namespace {

std::string crash_note() {
  std::ifstream f("psx_crash.txt", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class Traps : public ::testing::Test {
 protected:
  // Each test writes its crash notes in a folder of its own (tests run in parallel).
  void SetUp() override {
    synth::boot(&ctx);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(test_support::temp_dir());
    std::remove("psx_crash.txt");
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  CPUState ctx{};
  std::filesystem::path old_;
};

TEST_F(Traps, CriticalSectionCallsAnswerInPlace) {
  ctx.cop0[PSX_COP0_SR] = 0x40000405u;
  ctx.gpr[4] = 1;
  EXPECT_EQ(psx_syscall(&ctx, 0), 0);
  EXPECT_EQ(ctx.gpr[2], 1u) << "previous interrupt-enable bit";
  EXPECT_EQ(ctx.cop0[PSX_COP0_SR], 0x40000404u) << "only bit 0 cleared";
  EXPECT_EQ(g_pc0_reason, 3);
  EXPECT_EQ(psx_syscall(&ctx, 0), 0);
  EXPECT_EQ(ctx.gpr[2], 0u);
  ctx.cop0[PSX_COP0_SR] = 0x40000000u;
  ctx.gpr[4] = 2;
  EXPECT_EQ(psx_syscall(&ctx, 0), 0);
  EXPECT_EQ(ctx.gpr[2], 0u);
  EXPECT_EQ(ctx.cop0[PSX_COP0_SR], 0x40000401u) << "bits 0 and 10 set";
  EXPECT_EQ(ctx.pc, 0u);
}

TEST_F(Traps, SyscallExceptionResumesAfterTheSyscallExactlyOnce) {
  // The compiled caller passes the SYSCALL's own address as the exception PC;
  // the kernel's handler adds 4. Nothing is skipped and nothing runs twice.
  ctx.cop0[PSX_COP0_SR] = 0x00000401u;  // BEV clear: vector 0x80000080
  ctx.gpr[4] = 0x40;
  ctx.gpr[31] = 0;
  ctx.pc = synth::kRomSyscaller;
  psx_scheduler_run(&ctx);
  EXPECT_EQ(ctx.cop0[PSX_COP0_EPC], synth::kRomSyscaller + 4);
  EXPECT_EQ(synth::g_syscall_after, 1u);
  EXPECT_EQ(ctx.cop0[PSX_COP0_CAUSE] & 0x7Cu, 0x20u) << "exception code 8";
  EXPECT_EQ(ctx.cop0[PSX_COP0_SR] & 0x3Fu, 0x01u) << "mode stack pushed by the delivery, popped by RFE";
}

TEST_F(Traps, SyscallWithoutHandlerIsFatal) {
  ctx.write_word(0x80000080u, 0);
  ctx.gpr[4] = 7;
  ctx.pc = 0xBFC02004u;
  EXPECT_EXIT(psx_syscall(&ctx, 0), ::testing::ExitedWithCode(1), "SYSCALL 7 with no handler @ PC=0xBFC02004");
  EXPECT_EQ(crash_note(), "SYSCALL 7 with no handler @ PC=0xBFC02004\n");
}

TEST_F(Traps, FatalTrapsWriteTheCrashNote) {
  EXPECT_EXIT(psx_break(&ctx, 0x1C00, 0xBFC0ABCCu), ::testing::ExitedWithCode(1), "BREAK");
  EXPECT_EQ(crash_note(), "BREAK @ PC=0xBFC0ABCC, code=0x01C00\n");
  ctx.pc = 0xBFC01234u;
  EXPECT_EXIT(psx_arith_overflow(&ctx), ::testing::ExitedWithCode(1), "OVERFLOW");
  EXPECT_EQ(crash_note(), "OVERFLOW @ PC=0xBFC01234\n");
  ctx.gpr[31] = 0x80011111u;
  ctx.gpr[16] = 0x16;
  ctx.write_word(0x800DFEE0u + 4 * 10, 0xCAFEF00Du);
  ctx.write_word(0x800DFF0Cu, 0x55u);
  EXPECT_EXIT(psx_unaligned_access(&ctx, 0x80012345u, 0x80010000u), ::testing::ExitedWithCode(1), "ADEL");
  const std::string note = crash_note();
  EXPECT_EQ(note.rfind("ADEL: addr=0x80012345 PC=0x80010000 ra=0x80011111 ", 0), 0u) << note;
  EXPECT_NE(note.find("(hit #1)\n  Callback table at 0x800DFEE0: [0]=0x"), std::string::npos) << note;
  EXPECT_NE(note.find(" [10]=0xCAFEF00D\n  Mask=0x00000055 s0=0x00000016"), std::string::npos) << note;
}

struct StubCase {
  const char* name;
  uint32_t words[7];
  uint32_t expect_pc;
};

TEST_F(Traps, UnknownTargetsDecodeAsJumpStubs) {
  test_support::ScopedEnv survive("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  traps_reset_switches();
  const uint32_t at = 0x80120000u;
  ctx.gpr[9] = 0x55;
  ctx.gpr[12] = 3;  // jump-table index
  ctx.write_word(0x80130000u + 12 + 4, 0x80123454u);  // table[3] with offset 4
  const StubCase cases[] = {
      {"j", {0x08004000u}, 0x80010000u},
      {"jr t1", {0x01200008u}, 0x55u},
      {"addiu t2,r0,0xB0; jr t2; addiu t1,r0,0x3D", {0x240A00B0u, 0x01400008u, 0x2409003Du}, 0xB0u},
      {"lui/ori/jr", {0x3C088012u, 0x35083456u, 0x01000008u}, 0x80123456u},
      {"lui/addiu/jr (negative low half)", {0x3C088013u, 0x2508FFF0u, 0x01000008u}, 0x8012FFF0u},
      {"jump table with a nop before the jr",
       {0x3C088013u, 0x25080000u, 0x000C4880u, 0x01094021u, 0x8D080004u, 0u, 0x01000008u},
       0x80123454u},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 7; ++i) ctx.write_word(at + 4 * i, c.words[i]);
    ctx.pc = 0xAAAAAAAAu;
    psx_unknown_dispatch(&ctx, at, at & 0x1FFFFFu);
    EXPECT_EQ(ctx.pc, c.expect_pc) << c.name;
  }
  EXPECT_EQ(ctx.gpr[9], 0x3Du) << "the BIOS-call stub's delay slot ran";
  // A JR of another register after lui/ori fails; survive mode leaves pc = 0.
  const uint32_t bad[] = {0x3C088012u, 0x35083456u, 0x01200008u};
  for (int i = 0; i < 3; ++i) ctx.write_word(at + 4 * i, bad[i]);
  psx_unknown_dispatch(&ctx, at, at & 0x1FFFFFu);
  EXPECT_EQ(ctx.pc, 0u);
  EXPECT_EQ(g_pc0_reason, 4);
}

TEST_F(Traps, SentinelAndNullTargets) {
  test_support::ScopedEnv survive("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  traps_reset_switches();
  ctx.pc = 1;
  psx_unknown_dispatch(&ctx, 0, 0);
  EXPECT_EQ(ctx.pc, 0u);
  EXPECT_EQ(g_pc0_reason, 4);
  const uint64_t before = g_sentinel_reach_traps;
  ctx.write_word(0x80000048u, 0x08004000u);  // decoded like any target outside a handler
  psx_unknown_dispatch(&ctx, 0x80000048u, 0x48);
  EXPECT_EQ(ctx.pc, 0x80010000u);
  EXPECT_EQ(g_sentinel_reach_traps, before + 1);
  ctx.pc = 5;
  psx_unknown_dispatch(&ctx, 0x80000048u, 0xE10);
  EXPECT_EQ(ctx.pc, 0u);
}

TEST_F(Traps, FailFastIsTheDefaultAndNamesTheTarget) {
  test_support::ScopedEnv unset("PSX_FAIL_FAST_UNKNOWN_DISPATCH", nullptr);
  traps_reset_switches();
  ctx.gpr[31] = 0x80010008u;
  ctx.gpr[4] = 0x11;
  ctx.gpr[5] = 0x22;
  EXPECT_EXIT(psx_unknown_dispatch(&ctx, 0x80150000u, 0x150000u), ::testing::ExitedWithCode(1),
              "FAIL-FAST unknown dispatch: addr=0x80150000 phys=0x00150000 ra=0x80010008 a0=0x00000011 a1=0x00000022");
  EXPECT_EQ(crash_note().rfind("FAIL-FAST unknown dispatch: addr=0x80150000", 0), 0u);
  EXPECT_NE(crash_note().find("PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 to survive-and-log instead)\n\n"), std::string::npos);
}

TEST_F(Traps, MisalignedTargetReportScansRam) {
  ctx.write_word(0x80100000u, 0x80150002u);
  EXPECT_EXIT(psx_unknown_dispatch(&ctx, 0x80150002u, 0x150002u), ::testing::ExitedWithCode(1),
              "DISPATCH FATAL: misaligned target 0x80150002");
  const std::string note = crash_note();
  EXPECT_NE(note.find("  aligned form: 0x80150000\n"), std::string::npos);
  EXPECT_NE(note.find("dispatch_tail (last 0 of 0):"), std::string::npos);
  EXPECT_NE(note.find("RAM scan for 0x80150002:\n    RAM[0x80100000] = 0x80150002\n"), std::string::npos) << note;
  EXPECT_NE(note.find("RAM scan for 0x80150000:\n    (not found in 2MB PSX RAM)\n"), std::string::npos);
}

}  // namespace
