// Dispatcher, dispatch tables, scheduler and call bails over the synthetic
// BIOS back end and game table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "runtime/core/code_guards.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/traps.h"
#include "tests/support/core_machine.h"
#include "tests/support/synthetic_bios.h"

namespace {

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override { synth::boot(&ctx); }
  CPUState ctx{};
};

TEST_F(Dispatch, CallsAndReturnsGoThroughResumeRows) {
  ctx.gpr[4] = 5;  // loop count
  ctx.gpr[31] = 0;
  ctx.pc = synth::kMain;
  psx_scheduler_run(&ctx);
  EXPECT_EQ(synth::g_leaf_calls, 5u);
  EXPECT_EQ(ctx.gpr[17], 5u) << "the callee's work is visible to the caller";
  EXPECT_EQ(ctx.gpr[16], 5u);
  EXPECT_EQ(g_sched_escape.code, static_cast<uint32_t>(PSX_ESC_RUN_OVER));
  EXPECT_EQ(g_psx_dispatch_depth, 0);
  EXPECT_EQ(g_psx_cyc_bb_defer, 0) << "every function exit undid its entry";
  EXPECT_EQ(g_in_scheduler_run, 0);
  EXPECT_EQ(g_disp_tail[(g_disp_tail_seq - 1) & 127].pc, synth::kMainResume)
      << "the last target was the caller's resume row; its return to ra = 0 ended the loop";
  EXPECT_EQ(g_disp_tail_seq, 1u + 2u * 5u) << "entry, then per iteration a call and a return landing";
  EXPECT_TRUE(fntrace_is_game_started() == 0) << "no game entry configured";
}

TEST_F(Dispatch, DispatchCallReturnsWhenTheCalleeReturnsToRet) {
  ctx.gpr[31] = 0x80050000u;
  psx_dispatch_call(&ctx, synth::kLeaf, 0x80050000u);
  EXPECT_EQ(synth::g_leaf_calls, 1u);
  EXPECT_EQ(ctx.pc, 0u) << "a completed top-level call clears pc";
  EXPECT_EQ(g_psx_dispatch_depth, 0);
  EXPECT_EQ(g_psx_bail_first, 0u);
}

TEST_F(Dispatch, WrongExitStartsABailThatTheOutermostLoopFlattens) {
  // caller -> wild, which returns to a0 instead of ra: the top loop flattens the bail.
  ctx.gpr[31] = 0x80050000u;
  ctx.gpr[4] = synth::kCallerResume;
  psx_dispatch_call(&ctx, synth::kCaller, 0x80050000u);
  EXPECT_EQ(ctx.gpr[3], 1u) << "the caller's resume ran";
  EXPECT_EQ(g_psx_call_bail, 0);
  EXPECT_EQ(g_psx_dispatch_depth, 0);
}

TEST_F(Dispatch, NestedLoopBailIsResolvedByTheLoopThatOwnsTheCall) {
  // An inner call whose callee leaves pc = 0 with a foreign ra: the inner loop
  // starts a bail and returns; the outer loop whose ret matches resolves it.
  const uint32_t sp = ctx.gpr[29];
  g_psx_dispatch_depth = 1;  // pretend an outer loop runs
  ctx.gpr[31] = 0x80077770u; // not the expected return
  psx_dispatch_call(&ctx, synth::kRomEnd, 0x80060000u);
  EXPECT_EQ(g_psx_call_bail, 1);
  EXPECT_EQ(ctx.pc, 0x80077770u);
  EXPECT_EQ(g_psx_bail_first, 1u);
  EXPECT_EQ(g_psx_dispatch_depth, 1) << "the inner loop undid its own depth";
  ctx.gpr[29] = sp;
  g_psx_dispatch_depth = 0;
}

TEST(DispatchTable, BinarySearchFindsEveryRowAndNothingOutside) {
  static void (*const fn)(CPUState*) = [](CPUState*) {};
  const PsxDispatchEntry rows[] = {{0x540, 0, fn}, {0x548, 0, fn}, {0x1FC00000u, 0, fn}, {0x1FC049C0u, 0, fn},
                                   {0x1FC0E050u, 0, fn}};
  for (const auto& r : rows) EXPECT_EQ(psx_dispatch_table_find(rows, 5, r.key), &r);
  // Keys below the first row (the kernel-call vectors) must not wrap below row 0.
  for (uint32_t key : {0u, 0xA0u, 0xB0u, 0xC0u, 0x53Fu, 0x544u, 0x1FBFFFFFu, 0x1FC0E054u, 0xFFFFFFFFu})
    EXPECT_EQ(psx_dispatch_table_find(rows, 5, key), nullptr) << std::hex << key;
  EXPECT_EQ(psx_dispatch_table_find(rows, 0, 0x540), nullptr);
  EXPECT_EQ(psx_dispatch_table_find(rows + 1, 1, 0x540), nullptr) << "one row, key below it";
}

// A table replaced at the same address with as many rows (a freed table's
// storage reused, a table rewritten in place) is searched as it now is, not
// with the key gap learnt from the rows that were there before. (A test
// harness's rows reinstalled in a reused block missed a stub at 0x131000: the
// old table's RAM keys had ended at 0x84AA0.)
TEST(DispatchTable, ATableReplacedAtTheSameAddressIsSearchedAsItNowIs) {
  static void (*const fn)(CPUState*) = [](CPUState*) {};
  const PsxDispatchEntry before[] = {{0x540, 0, fn}, {0x548, 0, fn}, {0x84AA0u, 0, fn}, {0x1FC049C0u, 0, fn},
                                     {0x1FC0E050u, 0, fn}};
  const struct {
    const char* what;
    PsxDispatchEntry rows[5];
  } cases[] = {
      {"a RAM row above the old last RAM key",
       {{0x540, 0, fn}, {0x548, 0, fn}, {0x131000u, 0, fn}, {0x1FC049C0u, 0, fn}, {0x1FC0E050u, 0, fn}}},
      {"a ROM row below the old first ROM key",
       {{0x540, 0, fn}, {0x548, 0, fn}, {0x84AA0u, 0, fn}, {0x1FC00180u, 0, fn}, {0x1FC0E050u, 0, fn}}},
      {"no RAM rows left",
       {{0x1F800100u, 0, fn}, {0x1FC00000u, 0, fn}, {0x1FC00180u, 0, fn}, {0x1FC049C0u, 0, fn}, {0x1FC0E050u, 0, fn}}},
      {"no ROM rows left",
       {{0x540, 0, fn}, {0x548, 0, fn}, {0x131000u, 0, fn}, {0x1F7FFFFCu, 0, fn}, {0x1F800000u, 0, fn}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PsxDispatchEntry table[5];
    std::copy(std::begin(before), std::end(before), table);
    ASSERT_EQ(psx_dispatch_table_find(table, 5, 0x84AA0u), &table[2]);
    ASSERT_EQ(psx_dispatch_table_find(table, 5, 0x131000u), nullptr);
    std::copy(std::begin(c.rows), std::end(c.rows), table);
    for (const auto& r : table) EXPECT_EQ(psx_dispatch_table_find(table, 5, r.key), &r) << std::hex << r.key;
    for (uint32_t key : {0x84AA0u, 0x131000u, 0x1F7FFFFCu, 0x1FC00180u}) {
      const bool present = std::any_of(std::begin(table), std::end(table), [&](const auto& r) { return r.key == key; });
      EXPECT_EQ(psx_dispatch_table_find(table, 5, key) != nullptr, present) << std::hex << key;
    }
  }
}

TEST(DispatchTable, BiosKeysFoldTheKernelCopyAndTheShellWindow) {
  const struct {
    uint32_t pc, key;
  } cases[] = {
      {0xBFC1E51Cu, 0x548u},       // ROM copy of kernel code
      {0x80030000u, 0x1FC0A500u},  // shell entry in RAM
      {0x00043D40u, 0x1FC1E240u},  // last shell word
      {0x80043D44u, 0x43D44u},     // just past the shell window
      {0xBFC00000u, 0x1FC00000u},  // ROM
      {0x80000540u, 0x540u},       // kernel in RAM (KSEG0)
      {0xA0200540u, 0x540u},       // RAM mirror
      {0x000000B0u, 0xB0u},
  };
  for (const auto& c : cases) EXPECT_EQ(psx_dispatch_bios_key(c.pc), c.key) << std::hex << c.pc;
}

TEST_F(Dispatch, KernelVectorStubRunsInPlaceWithFourSteps) {
  // lui t0, 0x8001; addiu t0, t0, 0x0100; jr t0; nop -> the leaf.
  ctx.write_word(0xB0, 0x3C088001u);
  ctx.write_word(0xB4, 0x25080100u);
  ctx.write_word(0xB8, 0x01000008u);
  ctx.write_word(0xBC, 0);
  ctx.gpr[31] = 0x80050000u;
  const uint64_t before = psx_get_cycle_count();
  const uint64_t hits = g_dispatch_static_hits;
  psx_dispatch_call(&ctx, 0xB0, 0x80050000u);
  EXPECT_EQ(ctx.gpr[8], synth::kLeaf);
  EXPECT_EQ(synth::g_leaf_calls, 1u);
  EXPECT_EQ(g_dispatch_static_hits, hits) << "no table lookup for the stub";
  EXPECT_GE(psx_get_cycle_count() - before, 4u);
}

TEST_F(Dispatch, OtherWordsAtAVectorAreLookedUpAsRam) {
  test_support::ScopedEnv survive("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  traps_reset_switches();
  ctx.write_word(0xB0, 0x12345678u);
  ctx.gpr[31] = 0x80050000u;
  psx_dispatch_impl_table(&ctx, 0xB0, 0, nullptr, 0);
  EXPECT_EQ(g_pc0_reason, 4) << "key 0xB0 missed and the unknown target was survived";
}

TEST_F(Dispatch, KernelContinuationRunsOnlyWhenTheBlessAccepts) {
  ctx.gpr[31] = 0;
  psx_dispatch(&ctx, 0xBFC1E51Cu);  // ROM copy of the continuation at 0x548
  EXPECT_EQ(synth::g_kernel_runs, 100u);
  // A store into the body makes RAM differ from ROM: the next dispatch refuses
  // the compiled body, and the changed kernel code runs in the interpreter.
  test_support::ScopedEnv survive("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  traps_reset_switches();
  ctx.write_word(0x80000560u, ~ctx.read_word(0x80000560u));
  const uint64_t interpreted = g_dirty_ram_insns_run;
  psx_dispatch(&ctx, 0x80000540u);
  EXPECT_EQ(synth::g_kernel_runs, 100u);
  EXPECT_GT(g_dirty_ram_insns_run, interpreted);
}

TEST_F(Dispatch, GameCodeRefusedByTheTextGuardDoesNotRun) {
  test_support::ScopedEnv survive("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  traps_reset_switches();
  ctx.write_word(synth::kLeaf + 4, 0xFFFFFFFFu);  // the leaf's code changed
  ctx.gpr[31] = 0x80050000u;
  psx_dispatch_call(&ctx, synth::kLeaf, 0x80050000u);
  EXPECT_EQ(synth::g_leaf_calls, 0u);
  EXPECT_EQ(psx_game_text_native_ok(synth::kLeaf), 0);
  EXPECT_EQ(psx_game_text_native_ok(synth::kMain), 1) << "other functions stay native";
}

// The guard's verdict on a function is kept from one dispatch to the next;
// every change the guard would see still reaches it: a store of other bytes,
// code marked in the page, a lower overlay floor, a shorter reference, the
// interpret-all switch and a new reference (the bytes in RAM changed behind
// the store path first, so that only a compare can refuse them).
TEST_F(Dispatch, AKeptTextGuardVerdictGivesWayToEveryChangeTheGuardSees) {
  const uint32_t phys = synth::kLeaf & 0x1FFFFFu;
  struct Case {
    const char* what;
    void (*change)(uint32_t phys);
  };
  const Case cases[] = {
      {"a store of other bytes", [](uint32_t p) { psx_write_word(0x80000000u | (p + 4), 0xFFFFFFFFu); }},
      {"code marked in the page", [](uint32_t p) { dirty_ram_mark_executable_range(p, 4); }},
      {"the overlay floor below the function", [](uint32_t p) { g_overlay_region_floor = p & ~0xFFFu; }},
      {"the reference ends inside the function", [](uint32_t p) { text_ref_hi = p + 4; }},
      {"the interpret-all switch", [](uint32_t) { setenv("PSX_FORCE_INTERP", "1", 1); dirty_ram_reset_switches(); }},
      {"a new reference", [](uint32_t) {
         static std::vector<uint8_t> ref;
         ref = synth::text_reference();
         dirty_ram_register_text_image(text_ref_lo, ref.data(), static_cast<uint32_t>(ref.size()));
         dirty_ram_mark_executable_range(synth::kLeaf & 0x1FFFFFu, 4);
       }},
  };
  const uint32_t floor = g_overlay_region_floor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    synth::boot(&ctx);
    ASSERT_EQ(psx_game_text_native_ok(synth::kLeaf), 1);
    ASSERT_EQ(psx_game_text_native_ok(synth::kLeaf), 1) << "kept";
    memory_get_ram_ptr()[phys + 8] ^= 0xFFu;  // behind the store path: no page is marked
    EXPECT_EQ(psx_game_text_native_ok(synth::kLeaf), 1) << "clean pages are not compared";
    const uint64_t blocked = dirty_ram_text_native_blocked();
    c.change(phys);
    EXPECT_EQ(psx_game_text_native_ok(synth::kLeaf), 0);
    EXPECT_GT(dirty_ram_text_native_blocked(), blocked) << "the refusal is counted";
    EXPECT_EQ(psx_game_text_native_ok(synth::kMain), 1) << "other functions stay native";
    unsetenv("PSX_FORCE_INTERP");
    dirty_ram_reset_switches();
    g_overlay_region_floor = floor;
  }
}

TEST_F(Dispatch, ResumeAtAbandonsNestedLoopsAndRestartsAtThePc) {
  // escaper (top level) -> scheduler resume at the leaf with ra = 0.
  synth::g_escape_target = synth::kLeaf;
  ctx.pc = synth::kRomEscaper;
  g_psx_cyc_bb_defer = 3;  // left behind by the abandoned frames
  psx_scheduler_run(&ctx);
  EXPECT_EQ(synth::g_escape_depth_seen, 3) << "escaped from the third nested loop";
  EXPECT_EQ(synth::g_leaf_calls, 1u);
  EXPECT_EQ(g_sched_top_level_resume, 1);
  EXPECT_EQ(psx_compiled_irq_resume_pc(), synth::kLeaf) << "the resume latch was armed";
  EXPECT_EQ(g_psx_dispatch_depth, 0);
  EXPECT_EQ(g_sched_escape.code, static_cast<uint32_t>(PSX_ESC_RUN_OVER));
}

TEST(SchedulerDeath, ResumeAtTheSentinelIsFatal) {
  EXPECT_EXIT(psx_scheduler_resume_at(0x80000048u), ::testing::ExitedWithCode(1),
              "savestate restore: non-dispatchable resume PC 0x80000048");
}

TEST(BailLedger, SeventeenCollidingKeysCountOnTheHomeSlot) {
  psx_scheduler_reset_diagnostics();
  // wild_pc chosen so every key hashes to the same home slot.
  const uint32_t ra = 0x80010000u;
  uint32_t keys[17];
  int n = 0;
  const uint32_t home = ((ra * 0x9E3779B1u) ^ (0u * 0x9E37u)) & 0x3FFu;
  for (uint32_t w = 0; n < 17; ++w)
    if ((((ra * 0x9E3779B1u) ^ (w * 0x9E37u)) & 0x3FFu) == home) keys[n++] = w;
  for (uint32_t k : keys) psx_bail_record(ra, 0, k, 0);
  uint32_t unique = 0, wild = 0;
  uint64_t count = 0;
  psx_bail_ledger_top(nullptr, &wild, nullptr, nullptr, &count, &unique);
  EXPECT_EQ(unique, 16u);
  EXPECT_EQ(count, 2u) << "the seventeenth key counted on the home slot";
  EXPECT_EQ(wild, keys[0]);
}

}  // namespace
