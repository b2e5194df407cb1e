// Interpreted dispatch end to end: guest programs built with the mipsel
// toolchain (checked against the same C kernels compiled for the host), the
// instruction guard, declines, the call hand-off into compiled code and back,
// the host-stack guard, precise slices, lockstep verification and probes.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/host_frame.h"
#include "interp_fixture.h"
#include "r3k_asm.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/interrupts.h"
#include "tests/support/test_paths.h"

// The host build of the guest kernels.
#include "tests/guest/kernels.h"

using namespace r3k;
using interp_test::InterpTest;

namespace {

constexpr uint32_t kBase = 0x80010000u;
constexpr uint32_t kOut = 0x801F0000u;
constexpr uint32_t kCode = 0x80100000u;  // overlay region: always interpretable

class GuestRun : public InterpTest {
 protected:
  // Loads guest program NAME at the game base, marks it as code and returns
  // the PC of crt0's exit spin.
  uint32_t load(const std::string& name) {
    const std::vector<uint8_t> bin = test_support::guest_binary(name);
    EXPECT_GT(bin.size(), 16u);
    std::memcpy(memory_get_ram_ptr() + (kBase & 0x1FFFFFu), bin.data(), bin.size());
    dirty_ram_mark_executable_range(kBase & 0x1FFFFFu, static_cast<uint32_t>(bin.size()));
    const uint32_t exit_pc = test_support::guest_exit_pc(bin, kBase);
    if (!exit_pc) ADD_FAILURE() << "no exit spin in " << name;
    return exit_pc;
  }
  uint32_t out(uint32_t i) { return ram_word(kOut + 4 * i); }
};

TEST_F(GuestRun, CKernelsMatchTheSameSourceCompiledForTheHost) {
  const uint32_t exit_pc = load("kernels");
  ASSERT_TRUE(run_to(kBase, exit_pc, 100000));
  unsigned int host[KERNEL_WORDS];
  static unsigned char scratch[4096];
  const unsigned int summary = kernels_run(host, scratch);
  EXPECT_EQ(host[8], 0xCBF43926u) << "the host CRC-32 is the standard one";
  const char* names[] = {"arith", "shifts", "mult hi", "mult lo", "quotients", "remainders", "sort",
                         "crc32 4K", "crc32 check", "strings", "utoa", "strcmp"};
  for (int i = 0; i < 12; i++) EXPECT_EQ(out(static_cast<uint32_t>(i)), host[i]) << names[i];
  EXPECT_EQ(ram_word(0x80000100u), summary) << "main's result";
  EXPECT_GT(g_dirty_ram_insns_run, 100000u);
}

TEST_F(GuestRun, AssemblyEdgesDivideByZeroOverflowUnalignedAndLinks) {
  const uint32_t exit_pc = load("interp_edges");
  ASSERT_TRUE(run_to(kBase, exit_pc, 100000));
  EXPECT_EQ(out(0), 1u) << "DIV -5/0: LO";
  EXPECT_EQ(out(1), static_cast<uint32_t>(-5)) << "DIV -5/0: HI";
  EXPECT_EQ(out(2), 0xFFFFFFFFu) << "DIV 5/0: LO";
  EXPECT_EQ(out(3), 0x80000000u) << "DIV overflow: LO";
  EXPECT_EQ(out(4), 0u) << "DIV overflow: HI";
  EXPECT_EQ(out(5), 0xFFFFFFFFu) << "DIVU by 0: LO";
  EXPECT_EQ(out(6), 1234u) << "DIVU by 0: HI";
  EXPECT_EQ(out(7), 0x14131211u) << "LWL/LWR unaligned load";
  EXPECT_EQ(out(8), 0x14131211u) << "SWL/SWR unaligned store";
  EXPECT_EQ(out(9), 42u) << "JALR call with its delay slot";
  EXPECT_EQ(out(10), 0u) << "BLTZAL links when not taken";
  EXPECT_EQ(ram_word(0x80000100u), 0x600DF00Du);
}

TEST_F(InterpTest, TightLoopYieldsAtTheInstructionGuardAndResumesThere) {
  put(kCode, {addiu(8, 8, 1), j(kCode), NOP});
  ASSERT_EQ(dirty_ram_dispatch(&ctx, kCode, 0), 1);
  EXPECT_STREQ(g_dirty_ram_last_unsupported_reason, "instruction guard");
  EXPECT_EQ(g_dirty_ram_guard_yields, 1u);
  EXPECT_EQ(g_dirty_ram_last_unsupported_insns, 1000000u) << "delay slots are not counted";
  EXPECT_EQ(ctx.gpr[8], 500000u);
  const uint32_t resume = ctx.pc;
  EXPECT_TRUE(resume == kCode || resume == kCode + 4);
  ASSERT_EQ(dirty_ram_dispatch(&ctx, resume, 0), 1) << "the same PC is dispatched again";
  EXPECT_EQ(g_dirty_ram_guard_yields, 2u);
  const DirtyRamPcSlot* slot = dirty_ram_pc_table_find(kCode & 0x1FFFFFFFu);
  ASSERT_NE(slot, nullptr);
  EXPECT_GE(slot->insns, 1000000u);
}

TEST_F(InterpTest, ARefusedFirstWordIsDeclinedAndCountsNothing) {
  put(kCode, {0x44000000u});  // COP1
  EXPECT_EQ(dirty_ram_dispatch(&ctx, kCode, 0), 0);
  const DirtyRamPcSlot* slot = dirty_ram_pc_table_find(kCode & 0x1FFFFFFFu);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->insns, 0u);
  EXPECT_EQ(g_dirty_ram_insns_run, 0u);
  // Refused later in a run: the run ends with no resume PC and the record.
  put(kCode, {addiu(8, 0, 1), 0x44000000u});
  EXPECT_EQ(dirty_ram_dispatch(&ctx, kCode, 0), 1);
  EXPECT_EQ(ctx.pc, 0u);
  EXPECT_EQ(g_dirty_ram_last_unsupported_pc, kCode + 4);
  EXPECT_STREQ(g_dirty_ram_last_unsupported_reason, "primary opcode");
  EXPECT_EQ(g_dirty_ram_unsupported_midblock, 1u);
}

TEST_F(InterpTest, KernelRunEndsAtItsFirstTransferGameRunFollowsDirtyJumps) {
  put(0x80001000u, {addiu(8, 8, 1), j(0x80001010u), NOP, NOP, addiu(8, 8, 1), j(0x80001020u), NOP});
  dirty_ram_mark_executable_range(0x1000u, 0x100u);
  ASSERT_EQ(dirty_ram_dispatch(&ctx, 0x80001000u, 0), 1);
  EXPECT_EQ(ctx.pc, 0x80001010u);
  EXPECT_EQ(ctx.gpr[8], 1u);
  put(kCode, {addiu(8, 8, 1), j(kCode + 0x10), NOP, NOP, addiu(8, 8, 1), j(0x80001000u), NOP});
  ctx.gpr[8] = 0;
  ASSERT_EQ(dirty_ram_dispatch(&ctx, kCode, 0), 1);
  EXPECT_EQ(ctx.gpr[8], 2u) << "followed the jump within dirty RAM";
  EXPECT_EQ(ctx.pc, 0x80001000u) << "ended at the jump into kernel RAM";
}

// ---- the call hand-off into compiled code -----------------------------------

constexpr uint32_t kTwin = 0x80020000u;
int s_twin_calls = 0;
int s_twin_mode = 0;  // 0 correct, 1 changes sp, 2 stores a wrong value

// Guest code of the twin: v0 = mem[a0] + 1; mem[a0 + 4] = v0.
const uint32_t kTwinCode[] = {lw(8, 0, 4), addiu(8, 8, 1), sw(8, 4, 4), jr(31), or_(2, 8, 0)};

void twin_fn(CPUState* ctx) {
  s_twin_calls++;
  ls_at_leader(kTwin & 0x1FFFFFFFu, ctx);
  const uint32_t v = ctx->read_word(ctx->gpr[4]) + 1;
  ctx->write_word(ctx->gpr[4] + 4, s_twin_mode == 2 ? v + 1 : v);
  ctx->gpr[8] = v;
  ctx->gpr[2] = v;
  if (s_twin_mode == 1) ctx->gpr[29] -= 16;
  ctx->pc = 0;  // returned to the caller
}

const PsxCodeRange kTwinRange[] = {{kTwin, sizeof kTwinCode}};
const PsxGameDispatchEntry kTwinRows[] = {{kTwin, 0, 0, 1, twin_fn}};
uint8_t s_text_ref[0x1000];

class HandOff : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    s_twin_calls = 0;
    s_twin_mode = 0;
    put(kTwin, {kTwinCode[0], kTwinCode[1], kTwinCode[2], kTwinCode[3], kTwinCode[4]});
    std::memcpy(s_text_ref, memory_get_ram_ptr() + (kTwin & 0x1FFFFFu), sizeof s_text_ref);
    dirty_ram_register_text_image(kTwin & 0x1FFFFFu, s_text_ref, sizeof s_text_ref);
    psx_game_tables_install(kTwinRows, 1, kTwinRange, 1);
    // Caller: a0 = data; jal twin (slot: nop); sw v0 to out; then spin.
    put(kCode, {lui(4, 0x8018), jal(kTwin), NOP, sw(2, 0x10, 4), j(kCode + 0x20), NOP, NOP, NOP, j(kCode + 0x20),
                NOP});
    put(0x80180000u, {41});
    ctx.gpr[29] = 0x801FFF00u;
  }
  void TearDown() override {
    text_ref_image = nullptr;
    InterpTest::TearDown();
  }
};

TEST_F(HandOff, JalIntoACompiledTwinReturnsIntoTheInterpreterAtPcPlus8) {
  ASSERT_EQ(dirty_ram_dispatch(&ctx, kCode, kCode + 0x20), 1);
  EXPECT_EQ(s_twin_calls, 1);
  EXPECT_EQ(ram_word(0x80180010u), 42u) << "the interpreter continued after the call in the same run";
  EXPECT_EQ(ctx.pc, kCode + 0x20);
  EXPECT_EQ(g_psx_call_bail, 0);
  EXPECT_EQ(g_mixed_depth, 0);
}

TEST_F(HandOff, ACalleeThatMovedTheStackStartsACallBail) {
  s_twin_mode = 1;
  const uint64_t bails = g_psx_bail_first;
  ASSERT_EQ(dirty_ram_dispatch(&ctx, kCode, kCode + 0x20), 1);
  EXPECT_EQ(g_psx_call_bail, 1);
  EXPECT_EQ(g_psx_bail_first, bails + 1);
  EXPECT_EQ(ctx.pc, kCode + 12) << "pc = register 31, the JAL's PC + 8";
  EXPECT_EQ(ram_word(0x80180010u), 0u) << "nothing after the call ran";
  g_psx_call_bail = 0;
}

void eat_stack_and_dispatch(CPUState* ctx, int* result) {
  volatile char pad[160 * 1024];
  pad[0] = 1;
  pad[sizeof pad - 1] = 1;
  *result = dirty_ram_dispatch(ctx, kCode, kCode + 0x20);
  (void)pad[0];
}

TEST_F(HandOff, MoreHostStackUsedThanAllowedTurnsTheCallIntoABail) {
  test_support::ScopedEnv kb("PSX_MIXED_STACK_KB", "64");
  dirty_ram_interp_reset_switches();
  int r = 0;
  eat_stack_and_dispatch(&ctx, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(s_twin_calls, 0) << "the callee did not run nested";
  EXPECT_EQ(g_psx_call_bail, 1);
  EXPECT_EQ(ctx.pc, kTwin) << "the bail goes to the target";
  g_psx_call_bail = 0;
  dirty_ram_interp_reset_switches();
}

void* stack_limit_thread(void* out) {
  *static_cast<size_t*>(out) = dirty_ram_host_stack_limit();
  return nullptr;
}

TEST_F(InterpTest, TheHostStackGuardNeverExceedsTheStackItProtects) {
  // Default 700 KiB on a 256 KiB stack: capped below the stack's size.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  size_t limit = 0;
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &attr, stack_limit_thread, &limit), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_GT(limit, 0u);
  EXPECT_LE(limit, 256u * 1024 - 64 * 1024);
  // A registered fiber stack is measured the same way.
  static char fiber_stack[128 * 1024];
  dirty_ram_set_host_stack(fiber_stack, sizeof fiber_stack);
  EXPECT_EQ(dirty_ram_host_stack_limit(), 700u * 1024) << "not the current stack: the thread's own counts";
  dirty_ram_set_host_stack(nullptr, 0);
  EXPECT_EQ(dirty_ram_host_stack_used() > 0, true);
}

TEST_F(HandOff, LockstepPassesAMatchingTwinAndReportsAWrongOneAtItsStore) {
  s_frame_count = 5;
  ls_func_set_window(1, 10);
  ASSERT_EQ(dirty_ram_dispatch(&ctx, kCode, kCode + 0x20), 1);
  char json[4096];
  ls_get_func_json(json, sizeof json);
  EXPECT_NE(std::string(json).find("\"found\":0"), std::string::npos) << json;
  EXPECT_NE(std::string(json).find("\"segments_checked\":1"), std::string::npos) << json;

  s_twin_mode = 2;
  ASSERT_EQ(dirty_ram_dispatch(&ctx, kCode, kCode + 0x20), 1);
  ls_get_func_json(json, sizeof json);
  const std::string j = json;
  EXPECT_NE(j.find("\"found\":1"), std::string::npos) << j;
  EXPECT_NE(j.find("\"kind\":\"write-val\""), std::string::npos) << j;
  EXPECT_NE(j.find("\"pc\":\"0x80020008\""), std::string::npos) << "the SW of the guest code: " << j;
  EXPECT_NE(j.find("\"interp_expected\":\"0x0000002A\""), std::string::npos) << j;
  EXPECT_NE(j.find("\"compiled_actual\":\"0x0000002B\""), std::string::npos) << j;
  EXPECT_NE(j.find("\"trace\":[\"R4:80180000=00000029\",\"W4:80180004=0000002B\"]"), std::string::npos) << j;
  s_frame_count = 0;
}

TEST_F(HandOff, FunctionWindowWithoutALeaderCountsUnhandled) {
  s_frame_count = 5;
  ls_func_set_window(1, 10);
  s_twin_mode = 0;
  psx_game_tables_install(kTwinRows, 1, kTwinRange, 1);
  ls_func_enter(kTwin, &ctx);
  ls_func_exit(kTwin, &ctx, 1);
  char json[4096];
  ls_get_func_json(json, sizeof json);
  EXPECT_NE(std::string(json).find("\"skipped_unhandled\":1"), std::string::npos) << json;
  s_frame_count = 0;
}

// ---- recorder hooks ------------------------------------------------------------

TEST_F(InterpTest, ReplayReportsReadAddressAndWriteValueMismatches) {
  ASSERT_EQ(ls_shadow_record_begin(), 1);
  EXPECT_EQ(ls_shadow_record_begin(), 0) << "one owner at a time";
  psx_write_word(0x80180000u, 7);
  (void)psx_read_word(0x80180000u);
  (void)psx_read_word(0x80180004u);
  int count = 0, exc = 0;
  ASSERT_EQ(ls_shadow_record_end(&count, &exc), 1);
  EXPECT_EQ(count, 3);

  struct Case {
    const char* name;
    uint32_t write_value, second_read;
    int ok, kind;
    uint32_t exp, act;
  } cases[] = {
      {"identical", 7, 0x80180004u, 1, 0, 0, 0},
      {"second read elsewhere", 7, 0x80180008u, 0, 1, 0x80180008u, 0x80180004u},
      {"write of another value", 9, 0x80180004u, 0, 3, 9, 7},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ls_shadow_replay_begin(), 1) << c.name;
    psx_write_word(0x80180000u, c.write_value);
    EXPECT_EQ(psx_read_word(0x80180000u), 7u) << c.name << ": the recorded value is fed back";
    (void)psx_read_word(c.second_read);
    int consumed, kind, pc, addr, expected, actual;
    EXPECT_EQ(ls_shadow_replay_end(&consumed, &kind, &pc, &addr, &expected, &actual), c.ok) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
    if (c.kind) {
      EXPECT_EQ(static_cast<uint32_t>(expected), c.exp) << c.name;
      EXPECT_EQ(static_cast<uint32_t>(actual), c.act) << c.name;
    }
  }
  EXPECT_EQ(ram_word(0x80180000u), 7u) << "replays never write memory";
  // Fewer accesses than recorded: not a pass.
  ASSERT_EQ(ls_shadow_replay_begin(), 1);
  psx_write_word(0x80180000u, 7);
  int consumed, kind, pc, addr, expected, actual;
  EXPECT_EQ(ls_shadow_replay_end(&consumed, &kind, &pc, &addr, &expected, &actual), 0);
  EXPECT_EQ(consumed, 1);
}

TEST_F(InterpTest, RecordingPastTheTraceSizeOverflows) {
  ASSERT_EQ(ls_shadow_record_begin(), 1);
  for (int i = 0; i <= LS_TRACE_SIZE; i++) (void)psx_read_word(0x80180000u);
  int count = 0, exc = 0;
  EXPECT_EQ(ls_shadow_record_end(&count, &exc), 0);
  EXPECT_EQ(count, LS_TRACE_SIZE);
  EXPECT_EQ(ls_shadow_replay_begin(), 0) << "an overflowed recording is not replayed";
}

// ---- precise slices ---------------------------------------------------------------

TEST_F(InterpTest, SlicesAreOffByDefault) {
  EXPECT_EQ(psx_precise_slice_init_from_env(), 0);
  EXPECT_EQ(psx_slice_block_impl(&ctx, 0x80020000u, 4, 0), 0);
  EXPECT_EQ(g_slice_fired, 0u);
}

TEST_F(InterpTest, ABlockOfNInstructionsTakesASliceWhenTheEventIsNCyclesAway) {
  test_support::ScopedEnv on("PSX_PRECISE_SLICE", "1");
  ASSERT_EQ(psx_precise_slice_init_from_env(), 1);
  // Block in clean game text: 4 words, then a jump into dirty RAM.
  put(0x80020000u, {addiu(8, 8, 1), addiu(8, 8, 1), j(kCode), addiu(8, 8, 1)});
  put(kCode, {NOP});
  PSX_STORE(i_mask, 1u);  // only the vertical blank counts
  const uint32_t n = 4;
  struct Case {
    uint32_t distance;
    int slice;
  } cases[] = {{n, 1}, {n + 1, 0}};
  for (const Case& c : cases) {
    interrupts_set_cycles_since_vblank(vblank_cycles - c.distance);
    ASSERT_EQ(cycles_to_next_event(), c.distance);
    ctx.gpr[8] = 0;
    const uint64_t fired = g_slice_fired;
    EXPECT_EQ(psx_slice_block_impl(&ctx, 0x80020000u, n, 0), c.slice) << c.distance;
    EXPECT_EQ(g_slice_fired, fired + static_cast<uint64_t>(c.slice)) << c.distance;
    if (c.slice) {
      EXPECT_EQ(ctx.gpr[8], 3u);
      EXPECT_EQ(ctx.pc, kCode) << "the slice ends at a dispatchable PC";
      EXPECT_EQ(g_slice_exit_reason, 1);
      EXPECT_EQ(g_precise_mode, 0);
    }
  }
  PSX_STORE(i_mask, 0u);
  g_psx_precise_slice = 0;
}

// ---- probes -------------------------------------------------------------------------

TEST_F(InterpTest, WatchListParsingAndTheNoWatchCase) {
  dirty_ram_xprobe_watch_set(nullptr);
  dirty_ram_xprobe_call_note(&ctx, 0x80010000u, 0x80020000u, 0);
  EXPECT_EQ(g_xdet_seq, 0u) << "nothing watched, nothing recorded";
  dirty_ram_xprobe_watch_set("0x80010000, 0x80020000;0x1F000000");
  ASSERT_EQ(dirty_ram_xprobe_watch_count(), 3);
  uint32_t v[3];
  for (int i = 0; i < 3; i++) ASSERT_EQ(dirty_ram_xprobe_watch_get(i, &v[i]), 1);
  EXPECT_EQ(v[0], 0x00010000u);
  EXPECT_EQ(v[1], 0x00020000u);
  EXPECT_EQ(v[2], 0x1F000000u);
  EXPECT_EQ(dirty_ram_xprobe_watch_get(3, &v[0]), 0);
  dirty_ram_xprobe_call_note(&ctx, 0x80010000u, 0x80020000u, 0);
  dirty_ram_xprobe_call_note(&ctx, 0x80010000u, 0x80020000u, 1);
  EXPECT_EQ(g_xdet_seq, 2u);
  char json[8192];
  const int len = dirty_ram_xprobe_json(json, sizeof json);
  ASSERT_GT(len, 0);
  EXPECT_NE(std::string(json).find("\"op\":\"RES\",\"site\":20"), std::string::npos) << json;
  EXPECT_NE(std::string(json).find("\"summary\": [{\"f\":0,\"cr\":2"), std::string::npos) << json;
}

TEST_F(InterpTest, SiteCounterPushesOneHistoryEntryPerFrame) {
  s_frame_count = 3;
  interp_probe_site_hit(&g_site_dd954);
  interp_probe_site_hit(&g_site_dd954);
  EXPECT_EQ(g_site_dd954.written, 0u);
  s_frame_count = 4;
  interp_probe_site_hit(&g_site_dd954);
  EXPECT_EQ(g_site_dd954.written, 1u);
  EXPECT_EQ(g_site_dd954.history[0].frame, 3u);
  EXPECT_EQ(g_site_dd954.history[0].count, 2u);
  EXPECT_EQ(g_site_dd954.max_per_frame, 2u);
  char json[2048];
  dirty_ram_re954_json(json, sizeof json);
  EXPECT_NE(std::string(json).find("\"dispatch_8001A954\": {\"max_per_frame\":2,\"cur_frame\":4,\"cur_count\":1,"
                                   "\"history\":[{\"f\":3,\"n\":2,"),
            std::string::npos)
      << json;
  s_frame_count = 0;
}

}  // namespace
