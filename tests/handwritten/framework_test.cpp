// The framework at run time: calls and resumes through the dispatcher, host
// locals across a resume, the restart mode, the no-snapshot safe point, and a
// BIOS ROM routine over interpreted ROM code.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "handwritten/registry.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/scheduler.h"
#include "tests/handwritten/samples.h"
#include "tests/support/hw_harness.h"

namespace {

using test_support::HwHarness;
using test_support::HwRun;
using namespace hw_samples;

std::vector<uint32_t> read_log(const HwHarness& h) {
  std::vector<uint32_t> out;
  const uint32_t n = h.read32(kLog);
  for (uint32_t i = 0; i < n && i < 16; i++) out.push_back(h.read32(kLog + 4 + 4 * i));
  return out;
}

// The stubs of the two callees: A returns a0 + 100, B returns a0 * 2.
void stub_callees(HwHarness& h) {
  h.stub(kCalleeA, [](CPUState& c) { c.gpr[2] = c.gpr[4] + 100; });
  h.stub(kCalleeB, [](CPUState& c) { c.gpr[2] = c.gpr[4] * 2; });
}

uint32_t seq_result(uint32_t a0) {
  uint32_t s = a0 + (a0 + 100);
  s ^= s * 2;
  return s + (s + 100);
}

TEST(HandwrittenCalls, RunsThroughTheDispatcherWithItsRowsAndKeepsCalleeSavedRegisters) {
  HwHarness h({&seq});
  stub_callees(h);
  ASSERT_EQ(h.verdict(seq).status, HW_ACCEPTED) << h.verdict(seq).reason;
  h.cpu().gpr[16] = 0x5555AAAAu;  // s0 of the caller
  const HwRun run = h.call(kSeq, {7});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.cpu.gpr[2], seq_result(7));
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 3u);
  EXPECT_EQ(run.calls[0].target, kCalleeA);
  EXPECT_EQ(run.calls[0].a[0], 7u);
  EXPECT_EQ(run.calls[1].target, kCalleeB);
  EXPECT_EQ(run.calls[2].target, kCalleeA);
  // Each call's return address is its site + 8, the site found in the code.
  for (int k = 0; k < 3; k++) EXPECT_EQ(run.calls[k].ra, seq.res->at[k] + 8) << k;
  EXPECT_EQ(read_log(h), (std::vector<uint32_t>{1, 2, 3}));
}

TEST(HandwrittenCalls, ReentryAtEveryResolvedReturnContinuesAfterItsCall) {
  for (uint32_t k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    HwHarness h({&seq});
    stub_callees(h);
    // The machine as call k left it: the frame holds the caller's ra and s0.
    CPUState& c = h.cpu();
    c.gpr[29] = HwHarness::kStackTop - 24;
    h.write32(c.gpr[29] + 20, HwHarness::kSentinel);
    h.write32(c.gpr[29] + 16, 0x1234u);
    c.gpr[16] = 40;
    c.gpr[2] = 2;  // what the callee returned
    c.gpr[31] = seq.res->at[k] + 8;
    const uint32_t resumes_before = g_resumes;
    const HwRun run = h.run_from(seq.res->at[k] + 8);
    ASSERT_TRUE(run.completed);
    // The log shows the code after call k and nothing before it.
    std::vector<uint32_t> want;
    for (uint32_t j = k + 1; j <= 3; j++) want.push_back(j);
    EXPECT_EQ(read_log(h), want);
    EXPECT_EQ(g_resumes - resumes_before, 3 - k);
    EXPECT_EQ(run.cpu.gpr[16], 0x1234u);  // s0 back from the frame
    EXPECT_EQ(run.calls.size(), 2 - k);
  }
}

TEST(HandwrittenCalls, AnUnknownResumePcStartsAtTheEntry) {
  HwHarness h({&seq});
  CPUState& c = h.cpu();
  c.gpr[4] = 9;
  c.gpr[29] = HwHarness::kStackTop;
  c.gpr[31] = HwHarness::kSentinel;
  c.pc = kSeq + 0x44;  // inside the function, but none of its resume points
  seq.fn(&c);
  // It ran from its entry to its first call.
  EXPECT_EQ(c.pc, kCalleeA);
  EXPECT_EQ(c.gpr[31], seq.res->at[0] + 8);
  EXPECT_EQ(c.gpr[29], HwHarness::kStackTop - 24);
  EXPECT_EQ(h.read32(c.gpr[29] + 20), HwHarness::kSentinel);
}

TEST(HandwrittenCalls, AHostLocalReadAfterAResumeIsCaught) {
  HwHarness h({&host_local, &guest_kept});
  h.stub(kCalleeA, 5);
  const HwRun right = h.call(kGuestKept, {10});
  ASSERT_TRUE(right.completed);
  EXPECT_EQ(right.cpu.gpr[2], 35u);
  // The host local is set before the call and read after the resume: the
  // function was left in between, and the value read is the fill pattern.
  const HwRun wrong = h.call(kHostLocal, {10});
  ASSERT_TRUE(wrong.completed);
  EXPECT_NE(wrong.cpu.gpr[2], 35u);
  EXPECT_EQ(wrong.cpu.gpr[2], 0xFEFEFEFEu + 5u);
}

TEST(HandwrittenRestart, GivesIdenticalResultsAtEveryFullSafePoint) {
  struct Case {
    const HwFunction* fn;
    uint32_t entry, a0;
  } cases[] = {{&seq, kSeq, 3}, {&guest_kept, kGuestKept, 11}, {&loop, kLoop, 20}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fn->name);
    HwHarness h({k.fn});
    stub_callees(h);
    const test_support::HwRestartReport rep = h.call_restarting(k.entry, {k.a0});
    EXPECT_GE(rep.restarts, 3u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
  }
}

TEST(HandwrittenRestart, CatchesAStoreMadeAfterItsSafePoint) {
  HwHarness h({&late_store});
  h.stub(kCalleeA, 1);
  const test_support::HwRestartReport rep = h.call_restarting(kLateStore, {});
  ASSERT_GE(rep.restarts, 2u);
  ASSERT_FALSE(rep.differences.empty());
  EXPECT_NE(rep.differences[0].find("RAM[0x060100]"), std::string::npos) << rep.differences[0];
}

// ---- the no-snapshot safe point ---------------------------------------------------

struct PollLog {
  std::vector<uint32_t> pcs;
  int at_no_snapshot = 0;
};
PollLog* s_polls = nullptr;
void record_poll(CPUState*, uint32_t pc) {
  s_polls->pcs.push_back(pc);
  if (psx_safe_point_no_snapshot()) s_polls->at_no_snapshot++;
}

TEST(HandwrittenSafePoints, ASaveRequestedDuringANoSnapshotLoopIsMadeAtTheNextExit) {
  HwHarness h({&loop});
  h.stub(kCalleeA, 0);
  PollLog polls;
  s_polls = &polls;
  g_psx_hooks.savestate_poll = record_poll;
  // The maintenance polls (where a queued save is made) fall due every 16,384
  // checks: the loop's 40,000 safe points hold two of them.
  interrupts_set_fast_maintenance_for_tests(0);
  const HwRun run = h.call(kLoop, {40000});
  g_psx_hooks.savestate_poll = [](CPUState*, uint32_t) {};
  s_polls = nullptr;
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.loop_points, 40000u);
  EXPECT_EQ(polls.at_no_snapshot, 0);
  // The save the test asked for before the loop is made at the first poll:
  // the loop's exit, the call of the callee.
  ASSERT_FALSE(polls.pcs.empty());
  EXPECT_EQ(polls.pcs[0], kCalleeA);
  EXPECT_EQ(h.read32(kProgress), 40000u);
}

// Guest threads for the deferred switch: TCB 0 runs the sample, TCB 1 a row
// that records where the sample's loop stood and switches back.
constexpr uint32_t kCurrentThreadWord = 0x80000200u;
constexpr uint32_t kTcbBase = 0x80100000u;
constexpr uint32_t kThread1 = 0x80070000u;
constexpr uint32_t kHandler = 0x80070100u;
uint32_t s_thread1_saw = 0, s_thread1_runs = 0, s_handler_runs = 0;

void thread1_fn(CPUState* c) {
  c->pc = 0;
  s_thread1_runs++;
  s_thread1_saw = c->read_word(kProgress);
  // Back to TCB 0, as the kernel's switch would (the scheduler restores it).
  c->write_word(kCurrentThreadWord, kTcbBase);
  g_sched_escape = {PSX_ESC_THREAD_SWITCH, kTcbBase, 0};
  psx_scheduler_escape();
}

// The interrupt handler: makes TCB 1 current, acknowledges, returns with RFE.
void handler_fn(CPUState* c) {
  c->pc = 0;
  s_handler_runs++;
  c->write_word(kCurrentThreadWord, kTcbBase + 192);
  c->write_word(0x1F801070u, 0);
  const uint32_t sr = c->cop0[PSX_COP0_SR];
  c->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
  psx_rfe_mark_escape();
  c->pc = c->cop0[PSX_COP0_EPC];
}

TEST(HandwrittenSafePoints, AThreadSwitchFromAHandlerAtANoSnapshotPointIsDeferredAndResumes) {
  test_support::HwHarnessOptions opt;
  opt.extra_rows = {{kThread1 & 0x1FFFFFu, thread1_fn}, {kHandler & 0x1FFFFFu, handler_fn}};
  // A vertical blank comes up as the loop's tenth pass takes its safe point.
  opt.on_loop_point = [](uint32_t n) {
    if (n == 10) psx_irq_raise(PSX_IRQ_VBLANK, 0);
  };
  HwHarness h({&loop}, opt);
  h.stub(kCalleeA, 1000);
  s_thread1_saw = s_thread1_runs = s_handler_runs = 0;
  // Kernel thread words and two TCBs in use; TCB 1 resumes at its row.
  h.write32(0x80000108u, kCurrentThreadWord);
  h.write32(0x80000110u, kTcbBase);
  h.write32(0x80000114u, 2 * 192);
  h.write32(kCurrentThreadWord, kTcbBase);
  h.write32(kTcbBase, 0x4000u);
  h.write32(kTcbBase + 192, 0x4000u);
  // The scheduler starts the current thread, TCB 0: the call as the harness
  // would make it (a0 = 50, the stack, the sentinel return), interrupts on.
  h.write32(kTcbBase + 136, kLoop);
  h.write32(kTcbBase + 8 + 4 * 4, 50);
  h.write32(kTcbBase + 8 + 4 * 29, HwHarness::kStackTop);
  h.write32(kTcbBase + 8 + 4 * 31, HwHarness::kSentinel);
  h.write32(kTcbBase + 148, 0x404u);  // SR 0x401 in its pushed form
  h.write32(kTcbBase + 192 + 136, kThread1);
  h.write32(kTcbBase + 192 + 8 + 4 * 29, 0x801F8000u);  // its sp
  // The exception vector the kernel would install: lui k0 / addiu k0.
  h.write32(0x80000080u, 0x3C1A0000u | (kHandler >> 16));
  h.write32(0x80000084u, 0x275A0000u | (kHandler & 0xFFFFu));
  h.cpu().write_word(0x1F801074u, 1u);  // vertical blank enabled
  const HwRun run = h.call(kLoop, {50});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(s_handler_runs, 1u);
  // The switch waited for the loop's exit (the call): thread 1 saw it done.
  EXPECT_EQ(s_thread1_runs, 1u);
  EXPECT_EQ(s_thread1_saw, 50u);
  // The sample resumed in its own thread and finished its work.
  EXPECT_EQ(run.cpu.gpr[2], 50u + 1000u);
  EXPECT_EQ(h.read32(kCurrentThreadWord), kTcbBase);
}

// ---- BIOS ROM code ---------------------------------------------------------------------

TEST(HandwrittenRom, ARomRoutineResumesThroughItsContinuationRowAndRowlessRomRunsInterpreted) {
  test_support::HwHarnessOptions opt;
  // The callee: v0 = a0 + 7 (addiu v0, a0, 7; jr ra; nop), ROM code with no row.
  opt.rom_words = {{kRomCallee, 0x24820007u}, {kRomCallee + 4, 0x03E00008u}, {kRomCallee + 8, 0}};
  HwHarness h({&rom_sample}, opt);
  ASSERT_EQ(h.verdict(rom_sample).status, HW_ACCEPTED) << h.verdict(rom_sample).reason;
  // The routine's row and its continuation entry's row, keyed physically.
  const std::vector<PsxDispatchEntry>& rows = h.tables().bios_rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].key, kRomSample & 0x1FFFFFFFu);
  EXPECT_EQ(rows[1].key, kRomReturn & 0x1FFFFFFFu);
  EXPECT_EQ(rows[1].fn, rom_sample.conts[0]);
  EXPECT_EQ(hw_registered_names(rom_sample),
            (std::vector<std::string>{"VedoDAZU_func_1FC10000", "VedoDAZU_func_1FC10000_cont_BFC10010"}));
  const uint64_t interpreted_before = g_dirty_ram_insns_run;
  const uint32_t resumes_before = g_resumes;
  const HwRun run = h.call(kRomSample, {5});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.cpu.gpr[2], 5u * 2u + 7u + 1u);
  EXPECT_EQ(g_resumes - resumes_before, 1u);
  EXPECT_GE(g_dirty_ram_insns_run - interpreted_before, 3u);
}

TEST(HandwrittenRom, InterpretedRomCodePaysItsUncachedFetchesPerLineAsCompiledCodeDoes) {
  // Two straight ROM routines without rows, of 2 and 4 lines (16-byte aligned):
  // addiu v0, a0, 7, then nops, then jr ra; nop.
  constexpr uint32_t kShort = 0xBFC30000u, kLong = 0xBFC30100u;
  test_support::HwHarnessOptions opt;
  auto straight = [&](uint32_t at, uint32_t words) {
    opt.rom_words[at] = 0x24820007u;
    for (uint32_t i = 1; i + 2 < words; i++) opt.rom_words[at + 4 * i] = 0;
    opt.rom_words[at + 4 * (words - 2)] = 0x03E00008u;
    opt.rom_words[at + 4 * (words - 1)] = 0;
  };
  straight(kShort, 8);
  straight(kLong, 16);
  HwHarness h({}, opt);
  auto cost = [&](uint32_t entry) {
    const uint64_t before = psx_get_cycle_count();
    const HwRun run = h.call(entry, {1});
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.cpu.gpr[2], 8u);
    return psx_get_cycle_count() - before;
  };
  cost(kShort);  // the first run warms up whatever a first dispatch does
  const uint64_t short_cost = cost(kShort), long_cost = cost(kLong);
  // Eight more words: eight instruction cycles and two more line fetches of 4
  // cycles (word by word it would be eight fetches).
  EXPECT_EQ(long_cost - short_cost, 8u + 2u * 4u);
}

}  // namespace

// ---- the authoring forms ----------------------------------------------------------

namespace authoring_forms {

using test_support::HwHarness;
using test_support::HwRun;
using namespace hw_samples;

TEST(HandwrittenForms, LabelsByAddressFramesAndAStoreSiteRunAsDeclared) {
  HwHarness h({&styled, &entered_before});
  h.stub(kCalleeA, [](CPUState& c) { c.gpr[2] = c.gpr[4] * 10 + 1; });
  ASSERT_EQ(h.verdict(styled).status, HW_ACCEPTED) << h.verdict(styled).reason;
  ASSERT_EQ(h.verdict(entered_before).status, HW_ACCEPTED) << h.verdict(entered_before).reason;
  h.cpu().gpr[16] = 0x11110000u;
  h.cpu().gpr[17] = 0x22220000u;
  const HwRun run = h.call(kEnteredBefore, {0x80060300u});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(hw::regs::v0), 1u + 11u + 21u);  // 0*10+1 + 1*10+1 + 2*10+1
  EXPECT_EQ(h.read32(0x80060300u), 33u);
  // The last store is the one at the declared site: it carries that PC.
  EXPECT_EQ(g_debug_last_store_pc, kStyledStore);
  // The entered-before function's call of the styled one is recorded like a stub's.
  ASSERT_EQ(run.calls.size(), 4u);
  EXPECT_EQ(run.calls[0].target, kStyled);
  EXPECT_EQ(run.calls[0].a[0], 3u);
  EXPECT_EQ(run.calls[0].a[1], 0x80060300u);
  EXPECT_EQ(run.calls[0].site(), entered_before.res->at[0]);
  for (int k = 1; k < 4; k++) EXPECT_EQ(run.calls[k].target, kCalleeA);
}

TEST(HandwrittenForms, RestartsAtTheLabelAndTheCallsEndTheSame) {
  HwHarness h({&styled});
  h.stub(kCalleeA, [](CPUState& c) { c.gpr[2] = c.gpr[4] + 5; });
  const auto rep = h.call_restarting(kStyled, {4, 0x80060300u});
  EXPECT_GE(rep.restarts, 8u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

TEST(HandwrittenForms, AStoreSiteThatHoldsNoStoreRefusesTheFunction) {
  test_support::HwHarnessOptions o;
  o.text_words[kStyledStore] = 0;  // a nop where the declaration names a store
  HwHarness h({&styled}, o);
  EXPECT_EQ(h.verdict(styled).status, HW_REFUSED);
  EXPECT_NE(h.verdict(styled).reason.find("holds no store"), std::string::npos) << h.verdict(styled).reason;
}

TEST(HandwrittenForms, AKernelCallStubJumpsToItsVectorWithItsNumber) {
  HwHarness h({&kernel_call_stub});
  uint32_t number = 0;
  h.stub(0xB0u, [&](CPUState& c) {
    number = c.gpr[9];
    c.gpr[2] = 77;
  });
  const HwRun run = h.call(kKernelCallStub);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(number, 0x3Du);
  EXPECT_EQ(run.reg(hw::regs::v0), 77u);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].gpr[hw::regs::t2], 0xB0u);
}

// A declared callee the test did not stub fails the test with the target and
// the calling point, and ends the run.
TEST(HarnessChecks, AMissingStubFailsTheTestNamingTheTargetAndTheCall) {
  static HwHarness* h;
  static HwRun run;
  HwHarness harness({&seq});
  h = &harness;
  h->stub(kCalleeA, 1);  // B is left out
  char want[64];
  std::snprintf(want, sizeof want, "call of 0x%08X from the call at 0x%08X", kCalleeB, seq.res->at[1]);
  EXPECT_NONFATAL_FAILURE(run = h->call(kSeq, {7}), want);
  EXPECT_FALSE(run.completed);
  EXPECT_NE(run.missing.find(want), std::string::npos) << run.missing;
  EXPECT_EQ(run.calls.size(), 1u);  // A, then the run stopped
}

// A harness's context lives in a test frame that the test reuses once the
// harness is gone: the memory map's status word and the interrupt
// controller's cause word must no longer point into it. (Bit 10 cleared in a
// reused slot turned a test's results into host-pointer halves and freed a
// wrong block.)
TEST(HarnessChecks, AGoneHarnessLeavesNothingPointingIntoItsContext) {
  alignas(HwHarness) unsigned char place[sizeof(HwHarness)];
  auto* h = new (place) HwHarness({&seq});
  stub_callees(*h);
  ASSERT_TRUE(h->call(kSeq, {7}).completed);
  h->~HwHarness();
  std::memset(place, 0xA5, sizeof place);  // the frame reused: IEc, IsC and IP2 all set
  psx_irq_raise(PSX_IRQ_VBLANK, 0);        // masked: clears CAUSE.IP2 of the registered context
  psx_write_word(0x80001000u, 0x1234u);    // reads the status word's cache isolation
  for (size_t i = 0; i < sizeof place; i++) ASSERT_EQ(place[i], 0xA5u) << "byte " << i;
  EXPECT_EQ(psx_read_word(0x80001000u), 0x1234u);
}

// A row that returns at once, counting its runs.
uint32_t s_row_runs = 0;
void returning_row(CPUState* c) {
  s_row_runs++;
  c->pc = c->gpr[31];
}

// Each harness installs its rows afresh, often in the block the last one freed
// and with as many rows: a row above every RAM row of the last harness is
// still found. (Run in one process, a test's stub went unfound after another
// test's harness, and its calls failed as calls of a missing stub.)
TEST(HarnessChecks, AHarnessFindsItsOwnRowsAfterAnotherHarnessHadOthers) {
  for (uint32_t key : {0x70000u, 0x131000u, 0x1F0000u}) {
    SCOPED_TRACE(key);
    test_support::HwHarnessOptions opt;
    opt.extra_rows = {{key, returning_row}};
    HwHarness h({&seq}, opt);
    stub_callees(h);
    ASSERT_TRUE(h.call(kSeq, {7}).completed);
    s_row_runs = 0;
    const HwRun run = h.call(0x80000000u | key);
    EXPECT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(s_row_runs, 1u);
  }
}

// Up to 16 stack argument words of a call are recorded, and the I/O writes in order.
TEST(HarnessChecks, StackArgumentsAndIoWritesAreRecorded) {
  HwHarness h({&seq});
  h.stub(kCalleeA, [](CPUState& c) {
    c.write_word(0x1F801070u, 0xFFFFFFF7u);  // I_STAT
    c.write_half(0x1F801074u, 0x0005u);      // I_MASK
  });
  h.stub(kCalleeB, 2);
  std::vector<uint32_t> stack;
  for (uint32_t i = 0; i < 16; i++) stack.push_back(0x1000u + i);
  const HwRun run = h.call(kSeq, {1}, stack);
  ASSERT_TRUE(run.completed);
  ASSERT_GE(run.calls.size(), 1u);
  // The function's own frame moved sp: its callee sees the caller's words 24 bytes up.
  for (int i = 0; i < 10; i++) EXPECT_EQ(run.calls[0].stack[i + 6], 0x1000u + i) << i;
  ASSERT_EQ(run.io_writes.size(), 4u);
  EXPECT_EQ(run.io_writes[0].addr & 0x1FFFFFFFu, 0x1F801070u);
  EXPECT_EQ(run.io_writes[0].width, 4u);
  EXPECT_EQ(run.io_writes[1].addr & 0x1FFFFFFFu, 0x1F801074u);
  EXPECT_EQ(run.io_writes[1].value, 5u);
  EXPECT_EQ(run.io_writes[1].width, 2u);
}

}  // namespace authoring_forms
