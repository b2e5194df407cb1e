// Native overlay code running under the real interpreter and dispatcher: a
// mipsel-built guest program that places routines in RAM and calls them, run
// with and without libraries for those routines; validation as RAM changes;
// self-modification; the nesting limit; long jumps out of native calls; the
// host callbacks a library uses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/core/interrupts.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/psx_icache.h"
#include "tests/overlays/overlay_fixture.h"

namespace overlay_test {
namespace {

namespace fs = std::filesystem;
using namespace overlay_internal;

std::string read_text(const fs::path& p) {
  const std::vector<uint8_t> b = test_support::read_file(p);
  return std::string(b.begin(), b.end());
}

TEST_F(GuestOverlayTest, LibraryRunsTheProgramsRoutinesNativelyWithTheSameResults) {
  // The reference: no cache at all.
  const GuestOutcome interpreted = run_host_program();
  ASSERT_TRUE(interpreted.finished);
  EXPECT_EQ(interpreted.out[0], 70u) << "sum(3, 4)";
  EXPECT_EQ(interpreted.out[1], 34u) << "call(10)";
  EXPECT_EQ(interpreted.out[2], 72u) << "sum with its immediate changed to 9";
  EXPECT_EQ(interpreted.out[3], 70u);
  EXPECT_EQ(interpreted.out[4], 70u) << "rec(70)";
  EXPECT_EQ(interpreted.out[6], 90u) << "sum(5, 6)";

  // The same program with a library for every routine but the helper.
  TearDown();
  SetUp();
  build("gcc", "00100000_00000001.so", all_routines());
  init();
  const GuestOutcome native = run_host_program();
  ASSERT_TRUE(native.finished);
  EXPECT_EQ(native.out, interpreted.out);
  EXPECT_EQ(std::memcmp(native.cpu.gpr, interpreted.cpu.gpr, sizeof native.cpu.gpr), 0);
  EXPECT_EQ(native.cycles, interpreted.cycles) << "the library charges what the interpreter charges";

  // What ran natively: sum three times (not while its byte was changed), call
  // once, rec 64 deep (the 65th level and below are interpreted), self once
  // (its write into its own code retires it, so the second self is interpreted).
  EXPECT_EQ(s_nloaded_paths, 1);
  EXPECT_EQ(s_disp_native, 3u + 1u + 64u + 1u);
  EXPECT_GE(s_invalidations, 1u) << "the changed byte made sum stale";
  EXPECT_GE(s_revalidations, 1u) << "the restored byte made it valid again";
  EXPECT_EQ(s_selfmod, 1u);
  EXPECT_EQ(s_last_write_addr, 0x00100110u);
  EXPECT_STREQ(overlay_loader_last_msg(), "blacklist self-mod entry 0x00100100 (write 0x00100110)");
  EXPECT_EQ(s_active_depth, 0);
  EXPECT_EQ(s_native_inprogress, 0u);
  EXPECT_EQ(g_overlay_flush_pending_cycles, nullptr);
}

TEST_F(OverlayTest, OneChangedByteMakesTheCandidateStaleAndRestoringItValidAgain) {
  place_all();
  build("gcc", "00100000_00000001.so", all_routines());
  init();
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 70u);
  EXPECT_EQ(s_disp_native, 1u);
  const int sum = s_idx[(0x100000u * kGoldenRatio) & (kIdxSlots - 1)].first;
  ASSERT_GE(sum, 0);
  EXPECT_EQ(s_cand[sum].state, kValid);
  // Repeated hits do not touch RAM.
  const uint32_t rehashes = s_rehashes;
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(s_rehashes, rehashes);
  EXPECT_GE(s_gen_fastpath, 1u);

  ctx.write_byte(OV_SUM_ENTRY + 16, 9);
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 72u) << "the interpreter ran the new bytes";
  EXPECT_EQ(s_cand[sum].state, kStale);
  EXPECT_EQ(s_disp_native, 2u);
  EXPECT_EQ(s_invalidations, 1u);

  ctx.write_byte(OV_SUM_ENTRY + 16, 7);
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 70u);
  EXPECT_EQ(s_cand[sum].state, kValid);
  EXPECT_EQ(s_disp_native, 3u);
  EXPECT_EQ(s_revalidations, 1u);

  // A state load invalidates every generation: the next check re-hashes.
  overlay_watch_invalidate_after_ram_restore();
  const uint32_t before = s_rehashes;
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(s_rehashes, before + 1);
  EXPECT_EQ(s_disp_native, 4u);
}

// A native call one deeper than the active stack records would run without
// being on it: a write into its own code would go unseen. It is interpreted.
TEST_F(OverlayTest, NestedNativeCallAtDepth64IsInterpreted) {
  place_all();
  build("gcc", "00100000_00000001.so", all_routines());
  init();
  call(OV_REC_ENTRY, 100);
  EXPECT_EQ(ctx.gpr[2], 100u);
  EXPECT_EQ(s_disp_native, 64u);
  EXPECT_EQ(s_active_depth, 0);
  // At depth 64 itself nothing more is pushed or run natively.
  s_active_depth = kActiveCap;
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 70u);
  EXPECT_EQ(s_disp_native, 64u);
  s_active_depth = 0;
}

TEST_F(OverlayTest, WriteIntoTheRunningEntrysCodeBlacklistsIt) {
  place_all();
  build("gcc", "00100000_00000001.so", all_routines());
  init();
  call(OV_SELF_ENTRY);
  EXPECT_EQ(s_selfmod, 1u);
  const int self = s_idx[(0x100100u * kGoldenRatio) & (kIdxSlots - 1)].first;
  ASSERT_GE(self, 0);
  EXPECT_EQ(s_cand[self].state, kBlacklisted);
  call(OV_SELF_ENTRY);
  EXPECT_EQ(s_disp_native, 1u) << "a blacklisted candidate never runs again";
  // Writes next to the code do not count: four bytes ending at the range
  // start, then one byte into the range.
  const int sum = s_idx[(0x100000u * kGoldenRatio) & (kIdxSlots - 1)].first;
  s_active_stack[0] = sum;
  s_active_depth = 1;
  overlay_loader_active_write_check(0x000FFFFCu, 4);
  EXPECT_EQ(s_cand[sum].state, kValid);
  overlay_loader_active_write_check(0x000FFFFDu, 4);
  EXPECT_EQ(s_cand[sum].state, kBlacklisted);
  s_active_depth = 0;
}

TEST_F(OverlayTest, BadEntryIsReportedAndInterpreted) {
  place_all();
  build("gcc", "00100000_00000001.so", all_routines());
  init();
  call(OV_SUM_ENTRY, 3, 4);  // loads the library
  ctx.gpr[4] = 3;
  ctx.gpr[5] = 4;
  ctx.pc = 0;
  // A range call into the middle of sum, where it has no resume point.
  EXPECT_EQ(overlay_loader_dispatch(&ctx, OV_SUM_ENTRY + 4), 0);
  EXPECT_EQ(g_native_bad_entry, 0) << "cleared by the dispatcher";
  uint32_t owner = 1, pc = 0;
  uint64_t count = 0;
  overlay_loader_bad_entry_stats(&owner, &pc, &count);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(pc, OV_SUM_ENTRY + 4);
  EXPECT_EQ(owner, 0u);
  EXPECT_EQ(s_disp_native, 1u);
}

TEST_F(OverlayTest, CallbackSlotsFromALibrary) {
  place_all();
  build("gcc", "00100000_00000001.so", all_routines());
  init();
  // Slot 3: the native call charges exactly what the interpreter charges
  // (both starting from an empty instruction cache).
  psx_icache_reset();
  psx_cyc_batch_flush();
  uint64_t t0 = psx_get_cycle_count();
  overlay_loader_set_native_exec(0);
  call(OV_CALL_ENTRY, 10);
  psx_cyc_batch_flush();
  const uint64_t interpreted = psx_get_cycle_count() - t0;
  EXPECT_EQ(ctx.gpr[2], 34u);
  overlay_loader_set_native_exec(1);
  EXPECT_EQ(s_would_run_native, 1u);
  psx_icache_reset();
  psx_cyc_batch_flush();
  t0 = psx_get_cycle_count();
  call(OV_CALL_ENTRY, 10);
  psx_cyc_batch_flush();
  EXPECT_EQ(psx_get_cycle_count() - t0, interpreted);
  EXPECT_EQ(s_disp_native, 1u);
  // Slot 0: the helper ran (interpreted) from inside the native call.
  EXPECT_EQ(ctx.gpr[2], 34u);
  // Slot 1 after the nested call, slot 2 at sum's return: nothing pending.
  EXPECT_EQ(s_ci_skip_none, 1u);
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(s_ci_skip_none, 2u);
  // Slot 16: see BadEntryIsReportedAndInterpreted.
}

TEST_F(OverlayTest, FingerprintsOfNativeAndInterpretedRunsAgree) {
  place_all();
  build("gcc", "00100000_00000001.so", all_routines());
  test_support::ScopedEnv fp("PSX_OVERLAY_FP_LOG", "1");
  init();
  const CPUState fresh = ctx;
  call(OV_SUM_ENTRY, 3, 4);  // native
  overlay_loader_set_native_exec(0);
  std::memcpy(ctx.gpr, fresh.gpr, sizeof ctx.gpr);
  ctx.hi = fresh.hi;
  ctx.lo = fresh.lo;
  call(OV_SUM_ENTRY, 3, 4);
  overlay_loader_set_native_exec(1);
  const fs::path file = root / "fp.json";
  ASSERT_EQ(overlay_loader_write_fp_file(file.c_str()), 2);
  const std::string text = read_text(file);
  // Both records: the same registers in, the same registers out.
  const size_t first = text.find("\"in\":\""), second = text.find("\"in\":\"", first + 1);
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_EQ(text.substr(first, 40), text.substr(second, 40)) << text;
  EXPECT_NE(text.find("\"addr\":\"0x00100000\""), std::string::npos);
  EXPECT_NE(text.find("\"native\":1,"), std::string::npos);
  EXPECT_NE(text.find("\"native\":0,"), std::string::npos);
  EXPECT_EQ(overlay_loader_write_fp_file((root / "missing" / "fp.json").c_str()), -1);
}

TEST_F(OverlayTest, FingerprintFileKeepsTheLast65536Records) {
  init();
  uint32_t regs[34] = {};
  for (uint32_t i = 0; i < 65537; ++i) overlay_fp_log(0x80100000u + 4 * (i & 0xFF), regs, &ctx, 0);
  const fs::path file = root / "fp.json";
  ASSERT_EQ(overlay_loader_write_fp_file(file.c_str()), 65536);
  const std::string text = read_text(file);
  EXPECT_EQ(text.rfind("[{\"seq\":1,", 0), 0u) << "oldest first, the very first record dropped";
  EXPECT_NE(text.find("{\"seq\":65536,"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "]\n");
}

TEST_F(OverlayTest, ProbeHotEntryAndCandidateDumpViews) {
  place_all();
  build("gcc", "00100000_00000001.so", all_routines());
  test_support::ScopedEnv hot("PSX_RUNTIME_PERF_DIAG", "1");
  init();
  // The probe of an address no candidate covers: outcome 0, every dispatch counted.
  overlay_loader_cps_probe_set(0x80180000u);
  EXPECT_EQ(overlay_loader_dispatch(&ctx, 0x80180000u), 0);
  EXPECT_EQ(overlay_loader_dispatch(&ctx, 0x80180000u), 0);
  uint32_t pc = 1, found = 1;
  uint64_t count = 0;
  int ci = 0, nrange = 0, matched = 0, outcome = -1, inrange = -1;
  overlay_loader_cps_probe_get(&pc, &count, &found, &ci, &nrange, &matched, &outcome, &inrange);
  EXPECT_EQ(pc, 0x00180000u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(found, 0u);
  EXPECT_EQ(nrange, -1);
  EXPECT_EQ(outcome, 0);
  // The probe of a native entry: outcome 2 with the candidate found.
  overlay_loader_cps_probe_set(OV_SUM_ENTRY);
  call(OV_SUM_ENTRY, 3, 4);
  overlay_loader_cps_probe_get(&pc, &count, &found, &ci, &nrange, &matched, &outcome, &inrange);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(found, OV_SUM_ENTRY & 0x1FFFFFFFu);
  EXPECT_GE(ci, 0);
  EXPECT_EQ(outcome, 2);
  // The hot entry, then nothing until it runs again.
  call(OV_SUM_ENTRY, 3, 4);
  uint32_t entry = 0;
  overlay_loader_take_hot_native(&entry, &count);
  EXPECT_EQ(entry, OV_SUM_ENTRY & 0x1FFFFFFFu);
  EXPECT_EQ(count, 2u);
  overlay_loader_take_hot_native(&entry, &count);
  EXPECT_EQ(count, 0u);
  // A buffer too small for one candidate still holds a closed array.
  char small[100];
  EXPECT_EQ(overlay_loader_dump_candidates(small, sizeof small), 2);
  EXPECT_STREQ(small, "[]");
  std::vector<char> big(1 << 16);
  ASSERT_GT(overlay_loader_dump_candidates(big.data(), static_cast<int>(big.size())), 2);
  EXPECT_NE(std::string(big.data()).find("\"addr\":\"0x00100000\",\"state\":0"), std::string::npos) << big.data();
}

// ---- long jumps out of native calls ------------------------------------------------

// A test hook run by the interrupt delivery as it starts: a state load that
// resumes the guest at the run's end, with interrupts off so that nothing is
// delivered there.
int s_escapes_left = 0;
CPUState* s_escape_ctx = nullptr;
void escape_to_scheduler(int, int, uint32_t) {
  if (s_escapes_left > 0) {
    --s_escapes_left;
    s_escape_ctx->cop0[PSX_COP0_SR] = 0;
    psx_scheduler_resume_at(0x80100500u);
  }
}

struct Snapshot {
  int depth;
  uint32_t inprogress;
  int32_t unit_depth;
  int32_t idle;
  uint32_t istat;
  bool captured = false;
};
Snapshot s_after_escape;
void capture_after_escape(int kind, uint32_t, int) {
  if (kind != 4 || s_after_escape.captured) return;
  s_after_escape = {s_active_depth, s_native_inprogress, g_call_unit_depth, g_idle_note_suppress,
                    PSX_LOAD(i_stat), true};
}

class EscapeTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    place_all();
    // The run's end: interrupts off (mtc0 $zero, SR), then jr $zero.
    ctx.write_word(0x80100500u, 0x40806000u);
    ctx.write_word(0x80100504u, OV_JR(0));
    ctx.write_word(0x80100508u, OV_NOP);
    build("gcc", "00100000_00000001.so", all_routines());
    test_support::ScopedEnv defer("PSX_OVERLAY_IRQ_DEFER_CDROM", "1");
    init();
    s_after_escape = {};
    s_escape_ctx = &ctx;
  }
  // sum(3, 4) from the scheduler's top level with the vertical-blank and the
  // CD-ROM interrupts pending and enabled: its interrupt check at the return
  // PC delivers.
  void run_sum_with_interrupts_pending() {
    PSX_STORE(i_mask, 5u);
    PSX_STORE(i_stat, 5u);
    ctx.cop0[PSX_COP0_SR] = 0x401u;
    ctx.gpr[4] = 3;
    ctx.gpr[5] = 4;
    ctx.gpr[29] = 0x801FFF00u;
    ctx.gpr[31] = 0x80100500u;
    ctx.pc = OV_SUM_ENTRY;
    psx_scheduler_run(&ctx);
  }
  void expect_set_point_values() {
    EXPECT_EQ(s_active_depth, 0);
    EXPECT_EQ(s_native_inprogress, 0u);
    EXPECT_EQ(g_exec_phase, 0);
    EXPECT_EQ(g_idle_note_suppress, 0);
    EXPECT_EQ(g_call_unit_depth, 0);
    EXPECT_EQ(g_overlay_flush_pending_cycles, nullptr);
    EXPECT_NE(PSX_LOAD(i_stat) & 4u, 0u) << "the hidden CD-ROM interrupt is pending again";
  }
};

TEST_F(EscapeTest, StateLoadDuringANativeCallsInterruptCheckRestoresEverything) {
  g_psx_hooks.event_ring_record_aux = escape_to_scheduler;
  s_escapes_left = 1;
  run_sum_with_interrupts_pending();
  EXPECT_EQ(s_escapes_left, 0) << "the delivery started";
  EXPECT_EQ(s_disp_native, 1u);
  expect_set_point_values();
}

TEST_F(EscapeTest, AfterManyEscapesSelfModificationIsStillSeen) {
  g_psx_hooks.event_ring_record_aux = escape_to_scheduler;
  for (int i = 0; i < 70; ++i) {
    s_escapes_left = 1;
    run_sum_with_interrupts_pending();
    ASSERT_EQ(s_escapes_left, 0) << "run " << i;
  }
  expect_set_point_values();
  PSX_STORE(i_stat, 0u);
  call(OV_SELF_ENTRY);
  EXPECT_EQ(s_selfmod, 1u) << "self-modification is noticed after 70 long jumps";
  EXPECT_EQ(s_disp_native, 71u);
}

// The interrupt handler calls native code, which calls guest code that returns
// from the exception: the exception entry's long jump leaves the inner native
// call behind, while the interrupted native call goes on.
TEST_F(EscapeTest, ExceptionEscapeUnwindsOnlyTheCallsAboveItsSetPoint) {
  // Exception vector: lui k0, 0x8010; addiu k0, k0, 0x0600 -> the handler.
  ctx.write_word(0x80000080u, OV_LUI(26, 0x8010));
  ctx.write_word(0x80000084u, OV_ADDIU(26, 26, 0x0600));
  // Handler: calls call() (native); never gets past it.
  ctx.write_word(0x80100600u, OV_JAL(OV_CALL_ENTRY));
  ctx.write_word(0x80100604u, OV_NOP);
  ctx.write_word(0x80100608u, OV_JR(0));
  ctx.write_word(0x8010060Cu, OV_NOP);
  // The helper that call() calls returns from the exception: rfe; jr ra.
  ctx.write_word(OV_HELPER_ENTRY, 0x42000010u);
  ctx.write_word(OV_HELPER_ENTRY + 4, OV_JR(31));
  ctx.write_word(OV_HELPER_ENTRY + 8, OV_NOP);
  g_psx_hooks.debug_log_restore_event = capture_after_escape;
  run_sum_with_interrupts_pending();
  ASSERT_TRUE(s_after_escape.captured) << "the exception entry's long jump happened";
  EXPECT_EQ(s_after_escape.depth, 1) << "sum is still running, call() is gone";
  EXPECT_EQ(s_after_escape.inprogress, OV_SUM_ENTRY & 0x1FFFFFFFu);
  EXPECT_EQ(s_after_escape.unit_depth, 0) << "call()'s call unit ended with it";
  EXPECT_EQ(s_after_escape.idle, 1) << "sum's own interrupt check is still on the stack";
  EXPECT_EQ(s_after_escape.istat & 4u, 0u) << "and still hides the CD-ROM interrupt";
  EXPECT_EQ(s_nring[0].addr, OV_SUM_ENTRY & 0x1FFFFFFFu);
  EXPECT_EQ(s_nring[1].addr, OV_CALL_ENTRY & 0x1FFFFFFFu);
  EXPECT_EQ(s_nring[1].returned, 0u) << "call() never returned";
  expect_set_point_values();
}

}  // namespace
}  // namespace overlay_test
