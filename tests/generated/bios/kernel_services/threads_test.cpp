// The kernel's threads: the table set-up (its worked example and both
// allocation failures), the free-block search, open and close with reuse, and
// a thread switch there and back through the change call under both of the
// runtime's schedulers (in one host context, and on fibers); restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/kernel_services/rom_services.h"
#include "tests/support/hw_threads.h"

namespace threads_test {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;
using test_support::HwSchedulerChoice;

constexpr uint32_t kProc = 0x8800u, kThreads = 0x9000u;
constexpr uint32_t kThreadEntry = 0x80070000u, kThreadAfter = 0x80070100u, kThread0After = 0x80070200u;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/kernel_services/threads"); }

// The heap hands out the process table, then the thread table (0 = no room).
void heap(HwHarness& h, uint32_t first, uint32_t second) {
  h.stub(kFormattedPrint, 0);
  h.stub(kB0CallVector, [first, second](CPUState& c) { c.gpr[v0] = c.gpr[a0] < 0x40u ? first : second; });
}

uint32_t status(HwHarness& h, uint32_t i) { return h.read32(kThreads + 192 * i); }

TEST(RomThreads, SetUpBuildsBothTablesWithThreadZeroRunning) {
  struct Case {
    uint32_t processes, threads;
  };
  for (const Case c : {Case{1, 4}, Case{3, 2}, Case{2, 1}}) {
    SCOPED_TRACE(c.threads);
    HwHarness h(all());
    heap(h, kProc, kThreads);
    for (uint32_t a = kProc; a < kProc + 16; a += 4) h.write32(a, 0xEEEEEEEEu);
    for (uint32_t a = kThreads; a < kThreads + 192 * 5; a += 4) h.write32(a, 0xEEEEEEEEu);
    const HwRun run = h.call(kThreadTableSetup, {c.processes, c.threads, 0x77u});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 4 * c.processes + 192 * c.threads);
    EXPECT_EQ(h.read32(kProcessTable), kProc);
    EXPECT_EQ(h.read32(kProcessTableSize), 4 * c.processes);
    EXPECT_EQ(h.read32(kThreadTable), kThreads);
    EXPECT_EQ(h.read32(kThreadTableSize), 192 * c.threads);
    EXPECT_EQ(h.read32(kProc), kThreads) << "process 0 runs thread 0";
    for (uint32_t i = 1; i < 4; i++) EXPECT_EQ(h.read32(kProc + 4 * i), i < c.processes ? 0u : 0xEEEEEEEEu);
    for (uint32_t i = 0; i < 5; i++) {
      EXPECT_EQ(status(h, i), i == 0 ? 0x4000u : i < c.threads ? 0x1000u : 0xEEEEEEEEu) << "block " << i;
      EXPECT_EQ(h.read32(kThreads + 192 * i + 4), 0xEEEEEEEEu) << "the rest of a block is left";
    }
    ASSERT_EQ(run.calls.size(), 3u);
    EXPECT_EQ(run.calls[0].a[0], 0xBFC09A78u);
    EXPECT_EQ(run.calls[0].a[1], c.threads) << "the thread count is the first value printed";
    EXPECT_EQ(run.calls[0].a[2], 0x77u);
    for (int k : {1, 2}) {
      EXPECT_EQ(run.calls[k].target, kB0CallVector);
      EXPECT_EQ(run.calls[k].gpr[t1], 0u) << "B0 call 0x00";
    }
    EXPECT_EQ(run.calls[1].a[0], 4 * c.processes);
    EXPECT_EQ(run.calls[2].a[0], 192 * c.threads);
  }
}

TEST(RomThreads, SetUpWithoutHeapRoomReturnsZero) {
  struct Case {
    const char* what;
    uint32_t first, second, size_104, size_114;
  };
  for (const Case c : {Case{"process table", 0, kThreads, 8, 0x5555u}, Case{"thread table", kProc, 0, 8, 384}}) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    heap(h, c.first, c.second);
    for (uint32_t a : {kProcessTable, kProcessTableSize, kThreadTable, kThreadTableSize}) h.write32(a, 0x5555u);
    const HwRun run = h.call(kThreadTableSetup, {2, 2});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(h.read32(kProcessTableSize), c.size_104);
    EXPECT_EQ(h.read32(kThreadTableSize), c.size_114);
    EXPECT_EQ(h.read32(kProcessTable), 0x5555u);
    EXPECT_EQ(h.read32(kThreadTable), 0x5555u);
  }
}

// Tables set up by the routine itself: one process, `threads` blocks. While
// the process table is named, the scheduler starts every run from the running
// thread's block; the plain calls run without it.
void set_up(HwHarness& h, uint32_t threads) {
  heap(h, kProc, kThreads);
  ASSERT_TRUE(h.call(kThreadTableSetup, {1, threads}).completed);
  h.write32(kProcessTable, 0);
}

// Thread 0 makes the call at `pc` with a0, as the harness would (its stack,
// the sentinel return, s0-s7 and v0 as given), from its own block.
void enter_thread0(HwHarness& h, uint32_t pc, uint32_t arg0, uint32_t result,
                   uint32_t return_to = HwHarness::kSentinel) {
  h.write32(kProcessTable, kProc);
  h.write32(kThreads + 136, pc);
  h.write32(kThreads + 8 + 4 * v0, result);
  h.write32(kThreads + 8 + 4 * a0, arg0);
  for (uint32_t r = s0; r <= s7; r++) h.write32(kThreads + 8 + 4 * r, 0x5000u + r);
  h.write32(kThreads + 8 + 4 * sp, HwHarness::kStackTop);
  h.write32(kThreads + 8 + 4 * ra, return_to);
  for (uint32_t r = s0; r <= s7; r++) h.cpu().gpr[r] = 0x5000u + r;
  h.cpu().gpr[v0] = result;
}

TEST(RomThreads, OpenCloseAndReuse) {
  HwHarness h(all());
  set_up(h, 4);
  for (uint32_t a = kThreads + 192; a < kThreads + 192 * 4; a += 4)
    if ((a - kThreads) % 192) h.write32(a, 0xEEEEEEEEu);
  const HwRun open = h.call(kOpenThread, {kThreadEntry, 0x801F0000u, 0x8000ABCDu});
  ASSERT_TRUE(open.completed);
  EXPECT_TRUE(open.kept.empty()) << open.kept[0];
  EXPECT_EQ(open.reg(v0), 0xFF000001u);
  const uint32_t b = kThreads + 192;
  EXPECT_EQ(h.read32(b), 0x4000u);
  EXPECT_EQ(h.read32(b + 4), 0x1000u);
  EXPECT_EQ(h.read32(b + 124), 0x801F0000u) << "sp";
  EXPECT_EQ(h.read32(b + 128), 0x801F0000u) << "fp";
  EXPECT_EQ(h.read32(b + 120), 0x8000ABCDu) << "gp";
  EXPECT_EQ(h.read32(b + 136), kThreadEntry) << "PC";
  EXPECT_EQ(h.read32(b + 140), 0xEEEEEEEEu) << "the rest as it was";
  EXPECT_EQ(h.read32(b + 8 + 4 * s0), 0xEEEEEEEEu);

  EXPECT_EQ(h.call(kOpenThread, {1, 2, 3}).reg(v0), 0xFF000002u);
  EXPECT_EQ(h.call(kOpenThread, {1, 2, 3}).reg(v0), 0xFF000003u);
  EXPECT_EQ(h.call(kFindFreeThread).reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(h.call(kOpenThread, {1, 2, 3}).reg(v0), 0xFFFFFFFFu) << "all in use";

  const HwRun close = h.call(kCloseThread, {0xFF000001u});
  ASSERT_TRUE(close.completed);
  EXPECT_EQ(close.reg(v0), 1u);
  EXPECT_EQ(status(h, 1), 0x1000u);
  EXPECT_EQ(h.call(kCloseThread, {0x00010003u}).reg(v0), 1u) << "only the low half of the handle counts";
  EXPECT_EQ(status(h, 3), 0x1000u);
  EXPECT_EQ(h.call(kFindFreeThread).reg(v0), 1u);
  EXPECT_EQ(h.call(kOpenThread, {kThreadEntry, 0x801E0000u, 0}).reg(v0), 0xFF000001u) << "reused";
  EXPECT_EQ(h.read32(b + 124), 0x801E0000u);
}

// Thread 1's code: notes what it runs with, then changes back to thread 0
// through the routine (ra: where it would go on when switched to again).
struct Seen {
  uint32_t runs = 0, sp = 0, fp = 0, gp = 0, current = 0;
};
Seen s_seen;
void thread1_fn(CPUState* c) {
  c->pc = 0;
  s_seen.runs++;
  s_seen.sp = c->gpr[sp];
  s_seen.fp = c->gpr[fp];
  s_seen.gp = c->gpr[gp];
  s_seen.current = c->read_word(kProc);
  c->gpr[a0] = 0xFF000000u;
  c->gpr[ra] = kThreadAfter;
  c->pc = kChangeThread;
}
void thread1_after_fn(CPUState* c) {
  ADD_FAILURE() << "thread 1 was resumed";
  c->pc = 0;
}
// Where thread 0's change returns: notes what it came back with and ends the
// run (the scheduler would otherwise take the run's end for thread 0's end and
// go back to the thread it came from).
CPUState s_back{};
uint32_t s_back_runs = 0, s_back_current = 0;
void thread0_after_fn(CPUState* c) {
  s_back = *c;
  s_back_runs++;
  s_back_current = c->read_word(kProc);
  test_support::hw_forget_thread_return();
  c->pc = HwHarness::kSentinel;
}

TEST(RomThreads, AChangeRunsTheOtherThreadAndComesBackToTheCaller) {
  for (bool fibers : {false, true}) {
    SCOPED_TRACE(fibers ? "fibers" : "one host context");
    HwHarnessOptions opt;
    opt.extra_rows = {{kThreadEntry & 0x1FFFFFu, thread1_fn},
                      {kThreadAfter & 0x1FFFFFu, thread1_after_fn},
                      {kThread0After & 0x1FFFFFu, thread0_after_fn}};
    HwHarness h(all(), opt);
    HwSchedulerChoice sched(fibers);
    set_up(h, 4);
    ASSERT_EQ(h.call(kOpenThread, {kThreadEntry, 0x801F0000u, 0x8000ABCDu}).reg(v0), 0xFF000001u);
    s_seen = {};
    s_back_runs = 0;
    enter_thread0(h, kChangeThread, 0xFF000001u, 0x1234u, kThread0After);
    const HwRun run = h.call(kChangeThread, {0xFF000001u});
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(s_back_runs, 1u) << "thread 0 came back to its caller";
    for (uint32_t r = s0; r <= s7; r++) EXPECT_EQ(s_back.gpr[r], 0x5000u + r) << "r" << r;
    EXPECT_EQ(s_back.gpr[sp], HwHarness::kStackTop);
    EXPECT_EQ(s_back_current, kThreads) << "thread 0 is current again";
    EXPECT_EQ(s_seen.runs, 1u);
    EXPECT_EQ(s_seen.sp, 0x801F0000u);
    EXPECT_EQ(s_seen.fp, 0x801F0000u);
    EXPECT_EQ(s_seen.gp, 0x8000ABCDu);
    EXPECT_EQ(s_seen.current, kThreads + 192) << "thread 1 was current while it ran";
    EXPECT_EQ(s_back.gpr[v0], 0x1234u) << "the resumed thread's own v0";
    EXPECT_EQ(h.read32(kThreads + 192 + 136), kThreadAfter) << "thread 1 resumes after its own change";
    EXPECT_EQ(h.read32(kThreads + 136), kThread0After) << "thread 0 was saved to resume at its caller";
  }
}

TEST(RomThreads, AChangeToTheRunningThreadReturnsAtOnce) {
  for (bool fibers : {false, true}) {
    SCOPED_TRACE(fibers ? "fibers" : "one host context");
    HwHarness h(all());
    HwSchedulerChoice sched(fibers);
    set_up(h, 2);
    enter_thread0(h, kChangeThread, 0xFF000000u, 0x4321u);
    const HwRun run = h.call(kChangeThread, {0xFF000000u});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0x4321u);
    EXPECT_EQ(run.reg(a0), 3u);
    EXPECT_EQ(run.reg(a1), kThreads) << "the block the call named";
    EXPECT_EQ(h.read32(kProc), kThreads);
  }
}

// A change to a closed block: the running thread goes on at its caller (on
// fibers, where the runtime saves the caller before it looks at the target).
TEST(RomThreads, AChangeToAClosedThreadResumesTheCaller) {
  HwHarnessOptions opt;
  opt.extra_rows = {{kThread0After & 0x1FFFFFu, thread0_after_fn}};
  HwHarness h(all(), opt);
  HwSchedulerChoice sched(true);
  set_up(h, 3);
  s_back_runs = 0;
  enter_thread0(h, kChangeThread, 0xFF000002u, 0x2468u, kThread0After);
  const HwRun run = h.call(kChangeThread, {0xFF000002u});
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(s_back_runs, 1u);
  EXPECT_EQ(s_back.gpr[v0], 0x2468u);
  for (uint32_t r = s0; r <= s7; r++) EXPECT_EQ(s_back.gpr[r], 0x5000u + r) << "r" << r;
  EXPECT_EQ(s_back_current, kThreads);
  EXPECT_EQ(status(h, 2), 0x1000u);
}

TEST(RomThreads, RestartsAtEverySafePointEndTheSame) {
  for (uint32_t entry : {kThreadTableSetup, kFindFreeThread, kOpenThread}) {
    SCOPED_TRACE(entry);
    HwHarness h(all());
    set_up(h, 4);
    const auto rep =
        entry == kThreadTableSetup ? h.call_restarting(entry, {2, 3}) : h.call_restarting(entry, {0x80050000u, 1, 2});
    EXPECT_GT(rep.restarts, 0u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace threads_test
