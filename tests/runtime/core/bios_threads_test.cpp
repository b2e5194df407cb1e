// BIOS threads: the TCB save/restore pair, system call 3 under the HLE
// scheduler and under fibers (switch, self, invalid target, thread end), and a
// save-state escape taken while a thread runs on its own fiber.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/fiber.h"
#include "platform/switches.h"
#include "runtime/core/bios_threads.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/traps.h"
#include "tests/support/core_machine.h"

namespace {

constexpr uint32_t kCurWord = 0x1000;  // the kernel's current-thread word
constexpr uint32_t kTable = 0x2000;    // TCB table: four TCBs
constexpr uint32_t kTcb0 = kTable, kTcb1 = kTable + 192, kTcb2 = kTable + 384, kTcb3 = kTable + 576;
constexpr uint32_t kMain = 0x80010000u, kMainAfter = 0x80010100u, kMainLast = 0x80010200u;
constexpr uint32_t kThread1 = 0x80020000u, kThread1After = 0x80020100u;
constexpr uint32_t kAfterLoad = 0x80030000u;

// Guest "code": host bodies keyed by guest PC, run by a test back end's
// dispatcher loop exactly as compiled functions are (store the next PC, return).
std::map<uint32_t, std::function<void(CPUState*)>>* s_code = nullptr;
std::vector<std::string>* s_log = nullptr;

void test_dispatch(CPUState* ctx, uint32_t pc) {
  ++g_psx_dispatch_depth;
  while (pc) {
    auto it = s_code->find(pc);
    if (it == s_code->end()) {
      ADD_FAILURE() << std::hex << "no guest code at 0x" << pc;
      break;
    }
    ctx->pc = 0;
    it->second(ctx);
    pc = ctx->pc;
  }
  --g_psx_dispatch_depth;
}
void test_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t) { test_dispatch(ctx, pc); }
const PsxBiosBackend kBackend = {nullptr, test_dispatch, test_dispatch_call, nullptr, 0};

// System call 3 to `target` as compiled code makes it: ra = where the caller
// continues when it is resumed from its TCB.
int switch_to(CPUState* ctx, uint32_t target, uint32_t ra) {
  ctx->gpr[4] = 3;
  ctx->gpr[5] = target;
  ctx->gpr[31] = ra;
  return psx_syscall(ctx, 0);
}

class BiosThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&ctx_);
    psx_threads_reset_for_tests();
    s_code = &code_;
    s_log = &log_;
    prev_backend_ = psx_bios_active;
    psx_bios_active = &kBackend;
    ctx_.write_word(0x108, kCurWord);
    ctx_.write_word(0x110, kTable);
    ctx_.write_word(0x114, 4 * 192);
    for (uint32_t t : {kTcb0, kTcb1, kTcb2, kTcb3}) ctx_.write_word(t, kBiosTcbInUse);
    psx_sched_set_current_tcb(&ctx_, kTcb0);
    // Thread 1 starts at kThread1 with s0 = 0x1111.
    ctx_.gpr[16] = 0x1111;
    ctx_.gpr[29] = 0x801F0000u;
    psx_save_context_to_tcb(&ctx_, kTcb1, kThread1);
    ctx_.gpr[16] = 0x5000;
    ctx_.gpr[29] = 0x801FF000u;
  }
  void TearDown() override {
    psx_threads_reset_for_tests();
    psx_bios_active = prev_backend_;
    s_code = nullptr;
    s_log = nullptr;
    unsetenv("PSX_HLE_SCHEDULER");
    unsetenv("PSX_FIBER_STACK_KB");
    test_support::reset_core();
  }
  void use_fibers(const char* stack_kb = nullptr) {
    setenv("PSX_HLE_SCHEDULER", "0", 1);
    if (stack_kb) setenv("PSX_FIBER_STACK_KB", stack_kb, 1);
    psx_switches_reload();
    psx_threads_reset_for_tests();
  }
  void log(const std::string& s) { log_.push_back(s); }
  std::string where() const {
    return platform_fiber_current() == platform_fiber_main() || !platform_fiber_current() ? "main fiber"
                                                                                           : "thread fiber";
  }

  CPUState ctx_;
  std::map<uint32_t, std::function<void(CPUState*)>> code_;
  std::vector<std::string> log_;
  const PsxBiosBackend* prev_backend_ = nullptr;
};

// ------------------------------------------------------------- TCB pair ---

TEST_F(BiosThreads, SaveThenRestoreGivesBackEveryRegisterButK0) {
  CPUState a;
  psx_cpu_state_init(&a);
  for (uint32_t n = 1; n < 32; ++n) a.gpr[n] = 0x01010101u * n;
  a.hi = 0xAAAA0001u;
  a.lo = 0xBBBB0002u;
  a.cop0[PSX_COP0_SR] = 0x40000000u | 0x3Fu;  // both mode-stack levels set
  a.cop0[PSX_COP0_CAUSE] = 0x00000420u;
  const uint64_t seq = g_thread_ctx_ring_seq;
  psx_save_context_to_tcb(&a, kTcb2, 0x80012340u);
  EXPECT_EQ(ctx_.read_word(kTcb2 + 136), 0x80012340u);
  EXPECT_EQ(ctx_.read_word(kTcb2 + 148), 0x4000003Cu) << "SR in exception-frame form (mode stack pushed)";
  EXPECT_EQ(ctx_.read_word(kTcb2 + 8 + 4 * 26), 0u) << "k0 is not saved";

  CPUState b;
  psx_cpu_state_init(&b);
  EXPECT_EQ(psx_restore_context_from_tcb(&b, kTcb2), 0x80012340u);
  for (uint32_t n = 1; n < 32; ++n)
    if (n != 26) {
      EXPECT_EQ(b.gpr[n], a.gpr[n]) << "r" << n;
    }
  EXPECT_EQ(b.gpr[26], 0x80012340u) << "k0 = resume PC";
  EXPECT_EQ(b.hi, a.hi);
  EXPECT_EQ(b.lo, a.lo);
  EXPECT_EQ(b.cop0[PSX_COP0_SR], 0x4000000Fu) << "mode stack popped, bits 4 and 5 clear";
  EXPECT_EQ(b.cop0[PSX_COP0_CAUSE], 0x00000420u);
  ASSERT_EQ(g_thread_ctx_ring_seq, seq + 2);
  const ThreadCtxRecord& save = g_thread_ctx_ring[seq & 0xFF];
  const ThreadCtxRecord& rest = g_thread_ctx_ring[(seq + 1) & 0xFF];
  EXPECT_EQ(save.kind, 0u);
  EXPECT_EQ(rest.kind, 1u);
  EXPECT_EQ(rest.tcb, kTcb2);
  EXPECT_EQ(rest.resume_pc, 0x80012340u);
  EXPECT_EQ(rest.sp, a.gpr[29]);
}

TEST_F(BiosThreads, CurrentThreadWordFollowsTheKernelPointer) {
  EXPECT_EQ(psx_sched_current_tcb(&ctx_), kTcb0);
  psx_sched_set_current_tcb(&ctx_, kTcb3);
  EXPECT_EQ(ctx_.read_word(kCurWord), kTcb3);
  ctx_.write_word(0x108, 0);
  EXPECT_EQ(psx_sched_current_tcb(&ctx_), 0u);
  psx_sched_set_current_tcb(&ctx_, kTcb1);  // nothing to write through
  EXPECT_EQ(ctx_.read_word(kCurWord), kTcb3);
}

TEST_F(BiosThreads, SentinelResumePcIsFatal) {
  EXPECT_EXIT(psx_save_context_to_tcb(&ctx_, kTcb2, 0x80000048u), ::testing::ExitedWithCode(1),
              "exception sentinel 0x80000048 persisted in TCB 0x00002180 resume PC \\(save_context_to_tcb\\)");
  ctx_.write_word(kTcb2 + 136, 0x80000048u);
  EXPECT_EXIT(psx_restore_context_from_tcb(&ctx_, kTcb2), ::testing::ExitedWithCode(1),
              "resume PC \\(restore_context_from_tcb\\)");
}

TEST_F(BiosThreads, SchedulerSwitchDefaultAndEnvironment) {
  struct Case {
    const char* env;  // null = unset
    int fallback_default;
    int want;
  };
  for (const Case c : {Case{nullptr, 1, 1}, Case{nullptr, 0, 0}, Case{"", 0, 0}, Case{"0", 1, 0},
                       Case{"1", 0, 1}, Case{"yes", 0, 1}, Case{"OFF", 1, 0}, Case{"0ff", 1, 1},
                       Case{"2", 0, 0}}) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    if (c.env) setenv("PSX_HLE_SCHEDULER", c.env, 1);
    else unsetenv("PSX_HLE_SCHEDULER");
    psx_switches_reload();
    psx_threads_reset_for_tests();
    psx_hle_scheduler_set_default(c.fallback_default);
    EXPECT_EQ(psx_hle_scheduler_enabled(), c.want);
    setenv("PSX_HLE_SCHEDULER", c.want ? "0" : "1", 1);
    psx_switches_reload();
    EXPECT_EQ(psx_hle_scheduler_enabled(), c.want) << "cached at first use";
  }
}

TEST_F(BiosThreads, FiberStackSizeSwitch) {
  struct Case {
    const char* env;
    size_t kb;
  };
  for (const Case c : {Case{nullptr, 1024}, Case{"", 1024}, Case{"64", 256}, Case{"255", 256}, Case{"256", 256},
                       Case{"2048", 2048}}) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    if (c.env) setenv("PSX_FIBER_STACK_KB", c.env, 1);
    else unsetenv("PSX_FIBER_STACK_KB");
    psx_switches_reload();
    psx_threads_reset_for_tests();
    EXPECT_EQ(psx_fiber_stack_bytes(), c.kb * 1024);
  }
}

// ------------------------------------------------- switches, both ways ---

TEST_F(BiosThreads, SwitchToItselfChangesNothing) {
  for (bool fibers : {false, true}) {
    SCOPED_TRACE(fibers ? "fibers" : "HLE");
    if (fibers) use_fibers();
    for (uint32_t n = 1; n < 32; ++n) ctx_.gpr[n] = 0x100 + n;
    ctx_.gpr[4] = 3;
    ctx_.gpr[5] = kTcb0;
    const CPUState before = ctx_;
    EXPECT_EQ(psx_syscall(&ctx_, 0), 0);
    for (uint32_t n = 0; n < 32; ++n) EXPECT_EQ(ctx_.gpr[n], before.gpr[n]) << "r" << n;
    EXPECT_EQ(ctx_.cop0[PSX_COP0_SR], before.cop0[PSX_COP0_SR]);
    EXPECT_EQ(psx_sched_current_tcb(&ctx_), kTcb0);
  }
}

TEST_F(BiosThreads, UnusableTargetsResumeTheCurrentThread) {
  struct Case {
    const char* name;
    uint32_t target;
    uint32_t target_status;
    bool saved_first_under_fibers;
  };
  // Under fibers the current thread is saved (resume = ra) before the
  // target's status is read, so an unusable target continues after the call.
  const Case cases[] = {
      {"outside the table", kTable + 4 * 192, kBiosTcbInUse, false},
      {"below the table", kTable - 192, kBiosTcbInUse, false},
      {"not on a TCB boundary", kTcb1 + 4, kBiosTcbInUse, false},
      {"target not in use", kTcb3, 0, true},
      {"target closed", kTcb3, kBiosTcbClosed, true},
  };
  for (bool fibers : {false, true}) {
    if (fibers) use_fibers();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(fibers ? "fibers: " : "HLE: ") + c.name);
      ctx_.write_word(kTcb3, c.target_status);
      // The current thread's TCB holds where it resumes and its registers.
      ctx_.gpr[16] = 0x7777;
      ctx_.gpr[26] = 0x26262626u;
      ctx_.cop0[PSX_COP0_SR] = 0x0000000Cu;  // pushed once
      psx_save_context_to_tcb(&ctx_, kTcb0, 0x80012000u);
      ctx_.write_word(kTcb0 + 8 + 4 * 26, 0xCAFE0026u);
      ctx_.gpr[16] = 0;
      EXPECT_EQ(switch_to(&ctx_, c.target, 0x80099990u), 1);
      if (fibers && c.saved_first_under_fibers) {
        EXPECT_EQ(ctx_.pc, 0x80099990u) << "continue after the call";
        EXPECT_EQ(ctx_.gpr[16], 0u);
      } else {
        EXPECT_EQ(ctx_.pc, 0x80012000u) << "continue at the current thread's resume PC";
        EXPECT_EQ(ctx_.gpr[16], 0x7777u);
        EXPECT_EQ(ctx_.gpr[26], 0xCAFE0026u) << "the fallback loads k0 too";
      }
      EXPECT_EQ(psx_sched_current_tcb(&ctx_), kTcb0);
      ctx_.write_word(kTcb3, kBiosTcbInUse);
    }
  }
}

TEST_F(BiosThreads, NoCurrentThreadReturnsToEpcWithTheModeStackPopped) {
  psx_sched_set_current_tcb(&ctx_, 0);
  ctx_.cop0[PSX_COP0_EPC] = 0x80045678u;
  ctx_.cop0[PSX_COP0_SR] = 0x40000000u | 0x3Cu;
  EXPECT_EQ(switch_to(&ctx_, kTcb1, 0x80099990u), 1);
  EXPECT_EQ(ctx_.pc, 0x80045678u);
  EXPECT_EQ(ctx_.cop0[PSX_COP0_SR], 0x40000030u | 0xFu);
}

// ------------------------------------------------------- HLE scheduler ---

TEST_F(BiosThreads, HleSwitchAbandonsTheHostStackAndResumesTheOldThreadWhenTheNewOneEnds) {
  psx_save_context_to_tcb(&ctx_, kTcb0, kMain);
  code_[kMain] = [this](CPUState* c) {
    log("main a");
    c->gpr[16] = 0xAAAA;
    switch_to(c, kTcb1, kMainAfter);
    log("never: the host stack is abandoned");
  };
  code_[kThread1] = [this](CPUState* c) {
    log("thread1 s0=" + std::to_string(c->gpr[16]) + " current=" + std::to_string(psx_sched_current_tcb(c) == kTcb1));
    c->pc = 0;  // the thread's code ends at the top level
  };
  code_[kMainAfter] = [this](CPUState* c) {
    log("main b s0=" + std::to_string(c->gpr[16]) + " current=" + std::to_string(psx_sched_current_tcb(c) == kTcb0));
    c->pc = 0;
  };
  psx_scheduler_run(&ctx_);
  EXPECT_EQ(log_, (std::vector<std::string>{"main a", "thread1 s0=4369 current=1", "main b s0=43690 current=1"}));
  EXPECT_EQ(ctx_.read_word(kTcb0 + 136), kMainAfter) << "old thread saved with ra as its resume PC";
}

// --------------------------------------------------------------- fibers ---

TEST_F(BiosThreads, FibersKeepEachThreadsHostStackAcrossSwitchesAndThreadEnd) {
  use_fibers("64");  // small stacks: 256 KiB
  int main_local = 0;
  code_[kMain] = [&](CPUState* c) {
    log("main a on " + where());
    c->gpr[16] = 0xAAAA;
    EXPECT_EQ(switch_to(c, kTcb1, kMainAfter), 0);
    // Back here on the same host stack, registers restored from TCB 0.
    log("main b on " + where() + " s0=" + std::to_string(c->gpr[16]));
    EXPECT_EQ(main_local, 0);
    EXPECT_EQ(switch_to(c, kTcb1, kMainLast), 0);
    log("main c on " + where() + " current=" + std::to_string(psx_sched_current_tcb(c) == kTcb0));
    c->pc = 0;
  };
  code_[kThread1] = [&](CPUState* c) {
    int thread_local_var = 1;
    const BiosThreadFiber* e = nullptr;
    for (uint32_t i = 0; i < kBiosThreadFibers; ++i)
      if (psx_threads_fiber_table()[i].in_use && psx_threads_fiber_table()[i].tcb == kTcb1)
        e = &psx_threads_fiber_table()[i];
    ASSERT_NE(e, nullptr);
    const auto lo = reinterpret_cast<uintptr_t>(platform_fiber_stack_lo(static_cast<PlatformFiber*>(e->fiber)));
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    EXPECT_EQ(platform_fiber_stack_size(static_cast<PlatformFiber*>(e->fiber)), 256u * 1024);
    EXPECT_TRUE(here >= lo && here < lo + 256 * 1024) << "runs on its own fiber stack";
    EXPECT_LT(dirty_ram_host_stack_limit(), 256u * 1024) << "the interpreter's nesting guard sees the fiber stack";
    EXPECT_GT(dirty_ram_host_stack_used(), 0u);
    log("thread1 a on " + where() + " s0=" + std::to_string(c->gpr[16]));
    c->gpr[16] = 0xBBBB;
    EXPECT_EQ(switch_to(c, kTcb0, kThread1After), 0);
    log("thread1 b on " + where() + " s0=" + std::to_string(c->gpr[16]) + " local=" + std::to_string(thread_local_var));
    c->pc = 0;  // thread 1 ends: back to the thread that switched to it
  };
  psx_sched_set_current_tcb(&ctx_, kTcb0);
  psx_dispatch(&ctx_, kMain);
  EXPECT_EQ(log_, (std::vector<std::string>{"main a on main fiber", "thread1 a on thread fiber s0=4369",
                                            "main b on main fiber s0=43690", "thread1 b on thread fiber s0=48059 local=1",
                                            "main c on main fiber current=1"}));
  EXPECT_EQ(ctx_.read_word(kTcb1 + 136), kThread1After);
  const size_t live = platform_fiber_live_count();
  EXPECT_GE(live, 1u) << "the ended thread's fiber is kept until released";
  psx_threads_release_fibers();
  EXPECT_EQ(platform_fiber_live_count(), live - 1);
}

TEST_F(BiosThreads, StateLoadEscapeFromAThreadFiberLandsOnTheMainFiber) {
  use_fibers();
  psx_save_context_to_tcb(&ctx_, kTcb0, kMain);
  const size_t live_before = platform_fiber_live_count();
  size_t live_in_thread = 0;
  code_[kMain] = [&](CPUState* c) {
    log("main on " + where());
    switch_to(c, kTcb1, kMainAfter);
    log("never: the load abandons the old machine state");
  };
  code_[kThread1] = [&](CPUState*) {
    live_in_thread = platform_fiber_live_count();
    log("thread1 on " + where());
    psx_scheduler_resume_at(kAfterLoad);  // what a save-state load does
  };
  code_[kAfterLoad] = [&](CPUState* c) {
    log("resumed on " + where());
    EXPECT_EQ(platform_fiber_live_count(), live_before) << "thread fibers released";
    c->pc = 0;
  };
  psx_scheduler_run(&ctx_);
  EXPECT_EQ(live_in_thread, live_before + 1);
  EXPECT_EQ(log_, (std::vector<std::string>{"main on main fiber", "thread1 on thread fiber", "resumed on main fiber"}));
  EXPECT_EQ(platform_fiber_current(), platform_fiber_main());
  for (uint32_t i = 0; i < kBiosThreadFibers; ++i) EXPECT_FALSE(psx_threads_fiber_table()[i].in_use);
}

TEST_F(BiosThreads, AThreadThatEndsWithNoOneToReturnToStopsTheProgram) {
  use_fibers();
  EXPECT_EXIT(
      {
        psx_fiber_convert_thread();
        BiosThreadFiber e{};
        e.tcb = kTcb1;
        e.ctx = &ctx_;
        e.in_use = 1;
        code_[kThread1] = [](CPUState* c) { c->pc = 0; };
        psx_thread_fiber_entry(&e);
      },
      ::testing::ExitedWithCode(1), "BIOS thread fiber returned with no scheduler target");
}

}  // namespace
