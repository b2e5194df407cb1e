// Interrupt controller, exception delivery through the kernel stub, nested
// delivery, escapes, the vertical blank and the SPU sample clock.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/dispatch.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/traps.h"
#include "runtime/devices/spu.h"
#include "tests/support/core_machine.h"
#include "tests/support/synthetic_bios.h"

namespace {

uint32_t rec32(uint64_t seq, int off) {
  uint32_t v;
  std::memcpy(&v, g_irqctx_ring[seq & (PSX_IRQCTX_RING_SIZE - 1)] + off, 4);
  return v;
}

class Irq : public ::testing::Test {
 protected:
  void SetUp() override {
    synth::boot(&ctx);
    ctx.cop0[PSX_COP0_SR] = 0x00000401u;  // IEc, IM2, BEV clear
  }
  CPUState ctx{};
};

TEST_F(Irq, MaskedRaiseSetsStatButNotIp2UntilEnabled) {
  psx_irq_raise(PSX_IRQ_CDROM, 0);
  EXPECT_EQ(PSX_LOAD(i_stat), 4u);
  EXPECT_EQ(ctx.cop0[PSX_COP0_CAUSE] & 0x400u, 0u);
  ctx.write_word(0x1F801074u, 4);
  EXPECT_EQ(ctx.cop0[PSX_COP0_CAUSE] & 0x400u, 0x400u);
  psx_check_interrupts_at(&ctx, 0x80010040u);
  EXPECT_EQ(synth::g_handler_runs, 1u);
}

TEST_F(Irq, DeliveryRunsTheHandlerFromTheKernelStubAndReturnsWithRfe) {
  ctx.gpr[2] = 0x1234u;
  ctx.gpr[29] = 0x801FFE00u;
  ctx.write_word(0x1F801074u, 1);
  psx_irq_raise(PSX_IRQ_VBLANK, 0);
  const uint64_t seq = g_irqctx_seq;
  psx_check_interrupts_at(&ctx, 0x80010040u);
  EXPECT_EQ(synth::g_handler_runs, 1u);
  EXPECT_EQ(synth::g_handler_k0, synth::kRomHandler) << "the stub's register holds the handler";
  EXPECT_EQ(synth::g_handler_epc, 0x80010040u);
  EXPECT_EQ(synth::g_handler_sr & 0x3Fu, 0x04u) << "mode stack pushed: IEc 0, previous IEc 1";
  EXPECT_EQ(ctx.cop0[PSX_COP0_EPC], 0x80010040u);
  EXPECT_EQ(ctx.cop0[PSX_COP0_SR] & 0x3Fu, 0x01u) << "RFE popped it";
  EXPECT_EQ(ctx.gpr[2], 0x1234u) << "returning to EPC puts the registers back";
  EXPECT_EQ(ctx.pc, 0x80010040u);
  EXPECT_EQ(PSX_LOAD(i_stat), 0u) << "the handler acknowledged";
  EXPECT_EQ(psx_get_in_exception(), 0);
  EXPECT_EQ(psx_exception_nest_depth(), 0);
  EXPECT_EQ(g_vblank_deliver_count, 1u);
  EXPECT_EQ(rec32(seq, 52), 0x80010040u) << "EPC in the context record";
  EXPECT_EQ(rec32(seq, 68), 1u) << "restored";
  EXPECT_EQ(rec32(seq, 60), 1u) << "reason: RFE";
  EXPECT_EQ(psx_post_exception_cooldown_until(), psx_get_cycle_count() + 128) << "acknowledged: short cool-down";
}

TEST_F(Irq, CoolDownAfterTheHandlerDependsOnWhatItAcknowledged) {
  const struct {
    int line;
    bool ack;
    uint64_t cooldown;  // 0 = none
  } cases[] = {{0, true, 128}, {0, false, 8192}, {7, true, 0}, {7, false, 8192}};
  for (const auto& c : cases) {
    synth::boot(&ctx);
    ctx.cop0[PSX_COP0_SR] = 0x401u;
    synth::g_handler_ack = c.ack;
    ctx.write_word(0x1F801074u, 1u << c.line);
    psx_irq_raise(c.line, 0);
    psx_check_interrupts_at(&ctx, 0x80010040u);
    const uint64_t until = psx_post_exception_cooldown_until();
    EXPECT_EQ(until ? until - psx_get_cycle_count() : 0, c.cooldown) << "line " << c.line << " ack " << c.ack;
    if (!c.ack && c.line == 0) {
      psx_check_interrupts_at(&ctx, 0x80010040u);
      EXPECT_EQ(synth::g_handler_runs, 1u) << "no delivery during the cool-down";
      EXPECT_EQ(psx_irq_gate_code(), 0x202u);
    }
  }
}

TEST_F(Irq, RestoreDecisionByModeAndReturnPc) {
  // No BIOS threads are set up, so the entry TCB is 0 and never "same thread".
  const struct {
    const char* mode;
    bool same_pc;
    bool restored;
  } cases[] = {
      {nullptr, true, true}, {nullptr, false, false}, {"1", true, true}, {"0", true, false},
      {"2", true, false},    {"3", true, false},      {"7", true, true},  // out of range: the default
  };
  for (const auto& c : cases) {
    test_support::ScopedEnv env("PSX_SAME_THREAD_RESTORE", c.mode);
    synth::boot(&ctx);
    interrupts_reset_switches();
    ctx.cop0[PSX_COP0_SR] = 0x401u;
    synth::g_handler_return_pc = c.same_pc ? 0 : 0x80010080u;
    ctx.gpr[2] = 0x1234u;
    ctx.write_word(0x1F801074u, 1);
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    const uint64_t seq = g_irqctx_seq;
    psx_check_interrupts_at(&ctx, 0x80010040u);
    const char* m = c.mode ? c.mode : "unset";
    EXPECT_EQ(rec32(seq, 68), c.restored ? 1u : 0u) << m << " same pc " << c.same_pc;
    EXPECT_EQ(ctx.gpr[2], c.restored ? 0x1234u : 0xDEADBEEFu) << m;
    EXPECT_EQ(ctx.pc, c.same_pc ? 0x80010040u : 0x80010080u) << m;
  }
}

TEST_F(Irq, GatesAndQuickPaths) {
  ctx.write_word(0x1F801074u, 1);
  psx_irq_raise(PSX_IRQ_VBLANK, 0);
  ctx.cop0[PSX_COP0_SR] = 0x001u;  // IM2 off: masked quick path
  uint64_t fast_sr = 0;
  psx_check_interrupts_at(&ctx, 0x80010040u);
  psx_interrupt_check_path_diag(nullptr, &fast_sr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(fast_sr, 1u);
  EXPECT_EQ(synth::g_handler_runs, 0u);
  ctx.cop0[PSX_COP0_SR] = 0x400u;  // IEc off
  psx_check_interrupts_at(&ctx, 0x80010040u);
  EXPECT_EQ(synth::g_handler_runs, 0u);
  // A software interrupt with IEc set is delivered even with I_MASK 0.
  ctx.write_word(0x1F801074u, 0);
  ctx.write_word(0x1F801070u, 0);
  ctx.cop0[PSX_COP0_SR] = 0x101u;
  ctx.cop0[PSX_COP0_CAUSE] = 0x100u;
  psx_check_interrupts_at(&ctx, 0x80010040u);
  EXPECT_EQ(synth::g_handler_runs, 1u);
}

// The idle and masked safe points that compiled code meets at block ends:
// each counts like the full sequence, and whatever the sequence owes besides
// counting (folding waiting cycles in, releasing suppression, the observer,
// the maintenance poll) still happens.
struct CheckSeen {
  uint32_t pc = 0;
  int entry = -1;
  int calls = 0;
};
CheckSeen s_seen;
void note_check(uint32_t pc, uint64_t, int entry) {
  s_seen.pc = pc;
  s_seen.entry = entry;
  s_seen.calls++;
}

TEST_F(Irq, QuickSafePointsCountAndOweNothing) {
  struct Case {
    const char* what;
    bool pending;      // I_STAT/I_MASK line 0
    uint32_t sr;
    uint32_t batch;    // cycles waiting in the batch
    int32_t suppress;  // lockstep record suppression
    bool observe;
    bool plain;        // psx_check_interrupts rather than the _at form
    uint64_t want_sr, want_none;
  } cases[] = {
      {"idle", false, 0x401u, 0, 0, false, false, 0, 1},
      {"idle, plain check", false, 0x401u, 0, 0, false, true, 0, 1},
      {"pending but IM2 off", true, 0x001u, 0, 0, false, false, 1, 0},
      {"pending but IEc off", true, 0x400u, 0, 0, false, false, 1, 0},
      {"cycles waiting in the batch", false, 0x401u, 37, 0, false, false, 0, 1},
      {"suppression to release", false, 0x401u, 0, 2, false, false, 0, 1},
      {"observed", true, 0x001u, 0, 0, true, false, 1, 0},
  };
  for (const auto& c : cases) {
    interrupts_resync_after_restore();
    ctx.write_word(0x1F801070u, 0);
    ctx.write_word(0x1F801074u, c.pending ? 1u : 0u);
    if (c.pending) psx_irq_raise(PSX_IRQ_VBLANK, 0);
    ctx.cop0[PSX_COP0_SR] = c.sr;
    ctx.cop0[PSX_COP0_CAUSE] &= ~0x300u;
    psx_cyc_batch_flush();
    uint64_t entry0 = 0, sr0 = 0, none0 = 0, total0 = 0;
    psx_interrupt_check_path_diag(&entry0, &sr0, &none0, &total0, nullptr, nullptr);
    const uint64_t clock0 = psx_get_cycle_count();
    const uint64_t runs0 = synth::g_handler_runs;
    PSX_STORE(g_psx_cyc_batch, c.batch);
    g_ls_suppress_record = c.suppress;
    s_seen = {};
    g_psx_irq_check_observer = c.observe ? note_check : nullptr;
    if (c.plain) psx_check_interrupts(&ctx);
    else psx_check_interrupts_at(&ctx, 0x80010040u);
    g_psx_irq_check_observer = nullptr;
    uint64_t entry = 0, fsr = 0, none = 0, total = 0;
    psx_interrupt_check_path_diag(&entry, &fsr, &none, &total, nullptr, nullptr);
    EXPECT_EQ(entry - entry0, 1u) << c.what;
    EXPECT_EQ(fsr - sr0, c.want_sr) << c.what;
    EXPECT_EQ(none - none0, c.want_none) << c.what;
    EXPECT_EQ(total, total0) << c.what << ": no full check";
    EXPECT_EQ(psx_interrupt_fast_maintenance(), 1u) << c.what;
    EXPECT_EQ(synth::g_handler_runs, runs0) << c.what;
    EXPECT_EQ(PSX_LOAD(g_psx_cyc_batch), 0u) << c.what;
    EXPECT_EQ(psx_get_cycle_count() - clock0, c.batch) << c.what << ": waiting cycles reach the clock";
    EXPECT_EQ(g_ls_suppress_record, c.suppress > 0 ? c.suppress - 1 : 0) << c.what;
    EXPECT_EQ(s_seen.calls, c.observe ? 1 : 0) << c.what;
    if (c.observe) {
      EXPECT_EQ(s_seen.pc, 0x80010040u) << c.what;
      EXPECT_EQ(s_seen.entry, PSX_IRQ_CHECK_AT) << c.what;
    }
    EXPECT_EQ(psx_compiled_irq_resume_pc(), 0u) << c.what << ": the resume PC is put back";
  }
  g_ls_suppress_record = 0;
}

TEST_F(Irq, QuickSafePointsKeepTheMaintenanceCadence) {
  interrupts_resync_after_restore();
  ctx.write_word(0x1F801074u, 0);
  ctx.write_word(0x1F801070u, 0);
  // Every 16,384th check leaves the quick path for the maintenance poll and
  // must count once, like the others.
  for (uint32_t i = 0; i < 3u * 16384u + 5u; i++) psx_check_interrupts_at(&ctx, 0x80010040u + 4u * (i & 7u));
  EXPECT_EQ(psx_interrupt_fast_maintenance(), 3u * 16384u + 5u);
  uint64_t none = 0, total = 0;
  psx_interrupt_check_path_diag(nullptr, nullptr, &none, &total, nullptr, nullptr);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(psx_compiled_irq_resume_pc(), 0u);
}

TEST_F(Irq, BevSendsTheHandlerToRom) {
  ctx.cop0[PSX_COP0_SR] = 0x00400401u;
  ctx.write_word(0x1F801074u, 1);
  psx_irq_raise(PSX_IRQ_VBLANK, 0);
  // 0xBFC00180 has no row in the synthetic table: survive the unknown target.
  test_support::ScopedEnv survive("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  traps_reset_switches();
  psx_check_interrupts_at(&ctx, 0x80010040u);
  EXPECT_EQ(synth::g_handler_runs, 0u);
  EXPECT_EQ(g_disp_tail_seq > 0 ? 1 : 0, 1);
  EXPECT_EQ(psx_exception_entries_total(), 1u);
}

TEST_F(Irq, NoUsableResumePcUsesTheSentinel) {
  ctx.write_word(0x80000048u, 0x11111111u);
  ctx.write_word(0x1F801074u, 1);
  psx_irq_raise(PSX_IRQ_VBLANK, 0);
  ctx.gpr[2] = 0x77u;
  const uint64_t seq = g_irqctx_seq;
  psx_check_interrupts(&ctx);  // no resume PC latched
  EXPECT_EQ(ctx.read_word(0x80000048u), 0u) << "the sentinel word is zeroed";
  EXPECT_EQ(synth::g_handler_epc, 0x80000048u);
  EXPECT_EQ(rec32(seq, 60), 3u) << "reason 3";
  EXPECT_EQ(rec32(seq, 68), 1u) << "registers put back";
  EXPECT_EQ(rec32(seq, 64), 0u) << "same-thread flag 0";
  EXPECT_EQ(ctx.gpr[2], 0x77u);
}

TEST_F(Irq, RestoreStateEscapeContinuesTheHandlerRunAtTheRestoredPc) {
  ctx.write_word(0x1F801074u, 0x10);
  psx_irq_raise(PSX_IRQ_TIMER0, 0);
  // The handler reloads a guest context (escape code 2) on its first run; the
  // delivery goes on at the restored PC, where it acknowledges and returns.
  synth::g_restore_target = synth::kRomRestorer;
  ctx.write_word(0x80000080u, 0x3C1ABFC0u);
  ctx.write_word(0x80000084u, 0x275A3000u);
  const uint64_t seq = g_irqctx_seq;
  psx_check_interrupts_at(&ctx, 0x80010040u);
  EXPECT_EQ(synth::g_handler_runs, 2u) << "escape code 2 continued the run at the restored PC";
  EXPECT_EQ(rec32(seq, 96), 1u) << "one restore-state escape counted";
  EXPECT_EQ(ctx.gpr[29], 0x801FFF00u) << "returning to EPC put sp back";
  EXPECT_EQ(psx_get_in_exception(), 0);
}

TEST_F(Irq, NestedDeliveryAtDepthOneOnlyThenRefused) {
  ctx.write_word(0x1F801074u, 0x7Fu);
  ctx.write_word(0x80000084u, 0x275A4000u);  // handler = kRomNested
  psx_irq_raise(PSX_IRQ_VBLANK, 0);
  psx_check_interrupts_at(&ctx, 0x80010040u);
  EXPECT_EQ(synth::g_handler_runs, 2u) << "one nested delivery";
  EXPECT_EQ(synth::g_nested_inner_runs, 1u);
  EXPECT_GE(psx_exception_reentry_blocks(), 1u) << "the delivery at depth 2 was refused";
  EXPECT_GE(g_nestgate_depth, 1u);
  EXPECT_EQ(psx_exception_entries_total(), 2u);
  EXPECT_EQ(psx_exception_nest_depth(), 0);
  EXPECT_EQ(psx_get_in_exception(), 0);
}

TEST_F(Irq, StatAcknowledgeWritesClearOnlyZeroBits) {
  for (int l = 0; l <= 10; ++l) psx_irq_raise(l, 0);
  ctx.write_word(0x1F801070u, 0xFFFFFFFEu);
  EXPECT_EQ(PSX_LOAD(i_stat), 0x7FEu);
  ctx.write_byte(0x1F801071u, 0x00);
  EXPECT_EQ(PSX_LOAD(i_stat), 0x0FEu) << "lines 8-10 acknowledged, nothing else";
}

TEST_F(Irq, FirstVblankAtItsPeriodAndOverdueOnesInOneService) {
  int pumps = 0;
  static int* s_pumps;
  s_pumps = &pumps;
  psx_set_midframe_audio_pump([] { ++*s_pumps; });
  interrupts_init();
  psx_advance_cycles(564479);
  EXPECT_EQ(PSX_LOAD(g_vblank_raise_count), 0u);
  EXPECT_EQ(interrupts_cycles_to_vblank(), 1u);
  psx_advance_cycles(1);
  EXPECT_EQ(PSX_LOAD(g_vblank_raise_count), 1u);
  EXPECT_EQ(PSX_LOAD(i_stat) & 1u, 1u);
  EXPECT_EQ(interrupts_get_cycles_since_vblank(), 0u);
  // Two overdue periods: two vertical blanks and two pump calls in one service.
  pumps = 0;
  interrupts_set_cycles_since_vblank(2 * vblank_cycles + 5);
  interrupts_service_scheduled_events();
  EXPECT_EQ(PSX_LOAD(g_vblank_raise_count), 3u);
  EXPECT_EQ(pumps, 2);
  EXPECT_EQ(interrupts_get_cycles_since_vblank(), 5u);
  psx_set_midframe_audio_pump(nullptr);
}

TEST_F(Irq, PalPeriod) {
  const uint32_t saved = vblank_cycles;
  vblank_cycles = 677376;
  interrupts_init();
  psx_advance_cycles(564480);
  EXPECT_EQ(PSX_LOAD(g_vblank_raise_count), 0u);
  psx_advance_cycles(677376 - 564480);
  EXPECT_EQ(PSX_LOAD(g_vblank_raise_count), 1u);
  vblank_cycles = saved;
}

int s_spu_pumps = 0;
void count_pump() { ++s_spu_pumps; }

TEST_F(Irq, SpuSampleEventEvery768CyclesWhileEnabled) {
  struct Case {
    const char* env;
    bool ctrl_irq;
    bool pump;
    int expect;
  } cases[] = {
      {nullptr, true, true, 10}, {"00", true, true, 10}, {"0", true, true, 0},
      {nullptr, false, true, 0}, {nullptr, true, false, 0},
  };
  for (const auto& c : cases) {
    test_support::ScopedEnv env("PSX_SPU_SAMPLE_EVENTS", c.env);
    synth::boot(&ctx);
    interrupts_reset_switches();
    spu_init();
    spu_write(0x1F801DAAu, c.ctrl_irq ? 0xC040u : 0xC000u);
    psx_set_midframe_audio_pump(c.pump ? count_pump : nullptr);
    s_spu_pumps = 0;
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), c.expect ? 768u : 0xFFFFFFFFu) << (c.env ? c.env : "unset");
    for (int i = 0; i < 10 * 768; i += 100) psx_advance_cycles(100);
    psx_advance_cycles(10 * 768 - (10 * 768 / 100) * 100);
    EXPECT_EQ(s_spu_pumps, c.expect) << (c.env ? c.env : "unset") << " ctrl " << c.ctrl_irq << " pump " << c.pump;
  }
  psx_set_midframe_audio_pump(nullptr);
}

}  // namespace

namespace {

class IrqThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    synth::boot(&ctx);
    ctx.cop0[PSX_COP0_SR] = 0x401u;
    ctx.write_word(0x80000084u, 0x275A7000u);  // handler = the thread switcher
    ctx.write_word(0x1F801074u, 1);
  }
  CPUState ctx{};
};

TEST_F(IrqThreads, HandlerSwitchAtTopLevelResumesTheNewThreadFromItsTcb) {
  // The top-level loop's last act is an interrupt check at depth 0: the
  // handler's thread switch is taken at once through the scheduler.
  synth::setup_threads(&ctx, synth::kRomEnd, synth::kLeaf);
  psx_irq_raise(PSX_IRQ_VBLANK, 0);
  psx_scheduler_run(&ctx);
  EXPECT_EQ(synth::g_handler_runs, 1u);
  EXPECT_EQ(synth::g_leaf_calls, 1u) << "thread 1 ran from its resume PC";
  EXPECT_EQ(ctx.gpr[17], 41u) << "with its own registers (s1 = 40, then the leaf's increment)";
  EXPECT_EQ(ctx.read_word(synth::kCurrentThreadWord), synth::kTcbBase + 192);
  EXPECT_EQ(g_sched_escape.code, static_cast<uint32_t>(PSX_ESC_RUN_OVER));
}

TEST_F(IrqThreads, HandlerSwitchWithCodeBelowIsDeferredToTheNextSafePoint) {
  // Inside compiled code (a dispatcher loop below), the switch is deferred:
  // the old thread goes on at EPC with its registers; the next full check
  // saves it into its TCB and switches.
  synth::setup_threads(&ctx, synth::kRomRaiser, synth::kLeaf);
  psx_scheduler_run(&ctx);
  EXPECT_EQ(synth::g_handler_runs, 1u);
  EXPECT_EQ(synth::g_raiser_after, 1u) << "the interrupted code went on in the old thread";
  uint32_t from = 0, target = 0;
  // The top loop's final check performed the deferred switch.
  EXPECT_EQ(psx_irq_defer_switch_pending(&from, &target), 0);
  EXPECT_EQ(synth::g_leaf_calls, 1u) << "then thread 1 ran";
  EXPECT_EQ(ctx.read_word(synth::kTcbBase + 8 + 4 * 8), 0x1111u) << "thread 0 was saved with its registers";
  EXPECT_EQ(ctx.read_word(synth::kTcbBase + 136), synth::kMain + 0xC) << "at the safe point's PC";
  EXPECT_EQ(ctx.read_word(synth::kCurrentThreadWord), synth::kTcbBase + 192);
}

}  // namespace
