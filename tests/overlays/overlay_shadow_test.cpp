// Shadow verification (PSX_OVERLAY_DIFF) and the throttles of the interrupt
// checks native code requests.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/interrupts.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/psx_icache.h"
#include "tests/overlays/overlay_fixture.h"

namespace overlay_test {
namespace {

using namespace overlay_internal;

int sum_candidate() { return s_idx[(0x100000u * kGoldenRatio) & (kIdxSlots - 1)].first; }

TEST_F(OverlayTest, CorrectLibraryPassesThirtyTwoVerificationsThenRunsNatively) {
  place_all();
  build("gcc", "00100000_00000001.so", all_routines());
  test_support::ScopedEnv diff("PSX_OVERLAY_DIFF", "1");
  init();
  EXPECT_STREQ(overlay_loader_last_msg(), "PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot");
  for (uint32_t i = 0; i < 32; ++i) {
    call(OV_SUM_ENTRY, i, 2 * i);
    const uint32_t s = 3 * i;
    ASSERT_EQ(ctx.gpr[2], (s ^ (s << 3)) + 7) << "the machine goes on from the interpreter's result";
  }
  uint64_t calls = 0, divs = 0;
  uint32_t detail = 1;
  overlay_loader_get_shadow_summary(&calls, &divs, &detail);
  EXPECT_EQ(calls, 32u);
  EXPECT_EQ(divs, 0u);
  EXPECT_EQ(detail, 0u);
  const int sum = sum_candidate();
  ASSERT_GE(sum, 0);
  EXPECT_EQ(s_cand[sum].diff_passes, 32u);
  EXPECT_EQ(s_disp_native, 0u);
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 70u);
  EXPECT_EQ(s_disp_native, 1u) << "the 33rd call runs natively";
  overlay_loader_get_shadow_summary(&calls, nullptr, nullptr);
  EXPECT_EQ(calls, 32u);
}

TEST_F(OverlayTest, OneWrongRegisterBarsTheCandidateWithKind2) {
  place_all();
  LibraryOptions wrong;
  wrong.wrong_register = 2;
  build("gcc", "00100000_00000001.so", all_routines(), wrong);
  test_support::ScopedEnv diff("PSX_OVERLAY_DIFF", "1");
  init();
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 70u) << "the interpreter's value stands";
  uint64_t calls = 0, divs = 0;
  uint32_t detail = 0;
  overlay_loader_get_shadow_summary(&calls, &divs, &detail);
  EXPECT_EQ(calls, 1u);
  EXPECT_EQ(divs, 1u);
  EXPECT_EQ(detail, 0x00100000u);
  const int sum = sum_candidate();
  EXPECT_EQ(s_cand[sum].device_touch, 1u);
  EXPECT_EQ(s_cand[sum].diff_passes, 0u);
  char buf[4096];
  overlay_loader_dump_shadow(buf, sizeof buf);
  const std::string dump = buf;
  EXPECT_NE(dump.find("\"kind\":2,\"index\":2,\"reg\":2,\"reg_native\":\"0x00000047\",\"reg_interp\":\"0x00000046\""),
            std::string::npos)
      << dump;
  overlay_loader_dump_shadow_detail(buf, sizeof buf);
  EXPECT_EQ(std::string(buf),
            "{\"captured\":1,\"addr\":\"0x00100000\",\"regs\":[{\"r\":2,\"name\":\"v0\",\"native\":\"0x00000047\","
            "\"interp\":\"0x00000046\"}],\"hi\":{\"native\":\"0x00000000\",\"interp\":\"0x00000000\"},\"lo\":{"
            "\"native\":\"0x00000000\",\"interp\":\"0x00000000\"}}");
  // Barred for good: interpreted from now on, and not verified again.
  overlay_loader_set_diff_mode(0);
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 70u);
  EXPECT_EQ(s_disp_native, 0u);
  char cands[2048];
  overlay_loader_dump_candidates_at(OV_SUM_ENTRY, cands, sizeof cands);
  EXPECT_NE(std::string(cands).find("\"device_touch\":1}"), std::string::npos) << cands;
}

// The native half's time includes the cycles of the guest code it calls
// interpreted: a correct function with a nested call passes, on an empty and
// on a warm instruction cache, and a wrong one is still barred.
TEST_F(OverlayTest, NestedInterpretedCallCountsInTheNativeHalfsTime) {
  struct Case {
    const char* name;
    int wrong_register;
    bool passes;
  };
  const Case cases[] = {{"correct", -1, true}, {"wrong result", 2, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    place_all();
    LibraryOptions opt;
    opt.wrong_register = k.wrong_register;
    build("gcc", "00100000_00000001.so", all_routines(), opt);
    test_support::ScopedEnv diff("PSX_OVERLAY_DIFF", "1");
    init();
    psx_icache_reset();
    for (uint32_t i = 0; i < 3; ++i) {
      call(OV_CALL_ENTRY, 10 + i);
      ASSERT_EQ(ctx.gpr[2], 3 * (11 + i) + 1) << "the machine goes on from the interpreter's result";
    }
    uint64_t calls = 0, divs = 0;
    overlay_loader_get_shadow_summary(&calls, &divs, nullptr);
    char buf[4096];
    overlay_loader_dump_shadow(buf, sizeof buf);
    const int c = s_idx[((OV_CALL_ENTRY & 0x1FFFFFFFu) * kGoldenRatio) & (kIdxSlots - 1)].first;
    ASSERT_GE(c, 0);
    if (k.passes) {
      EXPECT_EQ(calls, 3u);
      EXPECT_EQ(divs, 0u) << buf;
      EXPECT_EQ(s_cand[c].diff_passes, 3u);
      EXPECT_EQ(s_cand[c].device_touch, 0u);
    } else {
      EXPECT_EQ(calls, 1u) << "barred after the first difference";
      EXPECT_EQ(divs, 1u);
      EXPECT_NE(std::string(buf).find("\"addr\":\"0x001000A0\",\"kind\":2,"), std::string::npos) << buf;
      EXPECT_EQ(s_cand[c].device_touch, 1u);
    }
    TearDown();
    SetUp();
  }
}

// What the BIOS thread switch does when the native half of a verification
// reaches it: it asks the loader whether to abandon the switch.
int s_switch_answers = 0;
void thread_switch_at_helper(uint32_t*, uint32_t pc) {
  if (pc == OV_HELPER_ENTRY) s_switch_answers += overlay_loader_shadow_native_thread_switch_bail() ? 10 : 1;
}

// The switch is refused, the nested call bails out, and the candidate is
// blacklisted. Here the helper still ends as the interpreter's did, so nothing
// differs and the record is the bail's own kind, 18.
TEST_F(OverlayTest, ThreadSwitchInTheNativeHalfIsRefusedAndBlacklistsTheCandidate) {
  place_all();
  build("gcc", "00100000_00000001.so", all_routines());
  test_support::ScopedEnv diff("PSX_OVERLAY_DIFF", "1");
  init();
  s_switch_answers = 0;
  g_psx_hooks.mod_function_entry = thread_switch_at_helper;
  call(OV_CALL_ENTRY, 5);
  EXPECT_EQ(s_switch_answers, 10) << "only the native half dispatches the helper, and it is refused";
  EXPECT_EQ(g_psx_call_bail, 0) << "the bail ends with the verification";
  const int c = s_idx[((OV_CALL_ENTRY & 0x1FFFFFFFu) * kGoldenRatio) & (kIdxSlots - 1)].first;
  ASSERT_GE(c, 0);
  EXPECT_EQ(s_cand[c].state, kBlacklisted);
  EXPECT_STREQ(overlay_loader_last_msg(), "blacklist shadow scheduler divergence 0x001000A0");
  char buf[4096];
  overlay_loader_dump_shadow(buf, sizeof buf);
  EXPECT_NE(std::string(buf).find("\"addr\":\"0x001000A0\",\"kind\":18,"), std::string::npos) << buf;
}

TEST_F(OverlayTest, ChosenAddressIsVerifiedEveryTime) {
  place_all();
  build("gcc", "00100000_00000001.so", all_routines());
  test_support::ScopedEnv diff("PSX_OVERLAY_DIFF", "1");
  test_support::ScopedEnv addr("PSX_OVERLAY_DIFF_ADDR", "0x80100000");
  init();
  EXPECT_STREQ(overlay_loader_last_msg(), "PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x80100000");
  for (int i = 0; i < 34; ++i) call(OV_SUM_ENTRY, 3, 4);
  uint64_t calls = 0;
  overlay_loader_get_shadow_summary(&calls, nullptr, nullptr);
  EXPECT_EQ(calls, 34u);
  EXPECT_EQ(s_disp_native, 0u);
  // Other functions are not verified.
  call(OV_SELF_ENTRY);
  EXPECT_EQ(s_disp_native, 1u);
}

// ---- interrupt checks requested by native code ----------------------------------------

struct GateCase {
  const char* name;
  int unit_depth = 0;
  int in_shadow = 0;
  int suppress = 0;
  uint32_t ratelimit = 0;
  int cdrom_only = 0;
  uint32_t budget = 0;
  uint32_t istat = 1, imask = 1;
  uint32_t sr = 0x401;
  // The one counter the check must add to.
  uint64_t* counter;
  bool counts_suppressed = false;
};

// A handler that returns at once: jr $zero.
void install_quiet_handler(CPUState& ctx) {
  ctx.write_word(0x80000080u, OV_LUI(26, 0x8010));
  ctx.write_word(0x80000084u, OV_ADDIU(26, 26, 0x0700));
  ctx.write_word(0x80100700u, OV_JR(0));
  ctx.write_word(0x80100704u, OV_NOP);
}

TEST_F(OverlayTest, InterruptCheckGatesInOrder) {
  init();
  install_quiet_handler(ctx);
  const GateCase cases[] = {
      {"call unit open, everything else suppressing", 1, 1, 1, 0, 1, 5, 4, 4, 0x401, &s_ci_skip_unit},
      {"shadow run", 0, 1, 0, 0, 0, 0, 1, 1, 0x401, &s_ci_skip_supp, true},
      {"suppressed", 0, 0, 1, 0, 0, 0, 1, 1, 0x401, &s_ci_skip_supp, true},
      {"CD-ROM alone pending", 0, 0, 0, 0, 1, 0, 4, 4, 0x401, &s_ci_skip_supp, true},
      {"nothing pending", 0, 0, 0, 0, 0, 0, 1, 2, 0x401, &s_ci_skip_none},
      {"interrupts disabled", 0, 0, 0, 0, 0, 0, 1, 1, 0x001, &s_ci_skip_sr},
      {"interrupt line masked in SR", 0, 0, 0, 0, 0, 0, 1, 1, 0x400, &s_ci_skip_sr},
      {"CD-ROM with another pending", 0, 0, 0, 0, 1, 0, 5, 5, 0x401, &s_ci_enter},
      {"delivered", 0, 0, 0, 0, 0, 0, 1, 1, 0x401, &s_ci_enter},
  };
  uint64_t* const all[] = {&s_ci_skip_unit, &s_ci_skip_supp, &s_ci_skip_none, &s_ci_skip_sr, &s_ci_skip_deliv,
                           &s_ci_enter};
  for (const GateCase& c : cases) {
    psx_advance_cycles(10000);  // past the cool-down of an earlier delivery
    callbacks_reset();
    g_call_unit_depth = c.unit_depth;
    s_in_shadow = c.in_shadow;
    s_suppress_irq = c.suppress;
    s_irq_ratelimit = c.ratelimit;
    s_irq_suppress_cdrom_only = c.cdrom_only;
    s_irq_budget_cycles = c.budget;
    PSX_STORE(i_stat, c.istat);
    PSX_STORE(i_mask, c.imask);
    ctx.cop0[PSX_COP0_SR] = c.sr;
    overlay_ci_wrapper(&ctx);
    for (uint64_t* counter : all) EXPECT_EQ(*counter, counter == c.counter ? 1u : 0u) << c.name;
    EXPECT_EQ(s_irq_suppressed, c.counts_suppressed ? 1u : 0u) << c.name;
    EXPECT_EQ(s_irq_callcount, 0u) << c.name;
  }
  // Right after a delivery that acknowledged nothing, the execution core
  // holds the next one back.
  callbacks_reset();
  s_in_shadow = 0;
  g_call_unit_depth = 0;
  overlay_ci_wrapper(&ctx);
  EXPECT_EQ(s_ci_skip_deliv, 1u);
  PSX_STORE(i_stat, 0u);
}

TEST_F(OverlayTest, DeferredCdromInterruptIsHiddenFromTheDeliveryOnly) {
  init();
  install_quiet_handler(ctx);
  s_irq_defer_cdrom = 1;
  static uint32_t seen;
  seen = 0xFFFFFFFFu;
  g_psx_hooks.event_ring_record_aux = [](int, int, uint32_t) { seen = PSX_LOAD(i_stat); };
  PSX_STORE(i_stat, 5u);
  PSX_STORE(i_mask, 5u);
  ctx.cop0[PSX_COP0_SR] = 0x401;
  overlay_ci_at_wrapper(&ctx, 0x80100000u);
  EXPECT_EQ(s_ci_enter, 1u);
  EXPECT_EQ(seen, 1u) << "the delivery saw no CD-ROM interrupt";
  EXPECT_NE(PSX_LOAD(i_stat) & 4u, 0u) << "and it is pending again afterwards";
  EXPECT_EQ(g_idle_note_suppress, 0);
  PSX_STORE(i_stat, 0u);
}

TEST_F(OverlayTest, RateLimitLetsEveryNthCheckThrough) {
  init();
  overlay_loader_set_irq_suppress(1, 3);
  PSX_STORE(i_stat, 0u);
  std::vector<int> passed;
  for (int i = 1; i <= 6; ++i) {
    const uint64_t none = s_ci_skip_none;
    overlay_ci_wrapper(&ctx);
    if (s_ci_skip_none != none) passed.push_back(i);
  }
  EXPECT_EQ(passed, (std::vector<int>{3, 6}));
  int on = 0;
  uint32_t rate = 0;
  uint64_t suppressed = 0;
  overlay_loader_get_irq_suppress(&on, &rate, &suppressed);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(rate, 3u);
  EXPECT_EQ(suppressed, 4u);
}

TEST_F(OverlayTest, BudgetCountsGuestCyclesSinceTheLastCheckThatPassed) {
  init();
  s_irq_budget_cycles = 1000;
  PSX_STORE(i_stat, 0u);
  overlay_ci_wrapper(&ctx);
  EXPECT_EQ(s_ci_skip_none, 1u) << "the first check passes";
  psx_advance_cycles(999);
  overlay_ci_wrapper(&ctx);
  EXPECT_EQ(s_ci_skip_supp, 1u);
  psx_advance_cycles(1);
  overlay_ci_wrapper(&ctx);
  EXPECT_EQ(s_ci_skip_none, 2u);
}

struct SwitchCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> env;
  int suppress;
  uint32_t ratelimit, budget;
  int cdrom_only, defer, pump;
  const char* last_message;
};

TEST_F(OverlayTest, ThrottleSwitchesAtInitialisation) {
  const SwitchCase cases[] = {
      {"none", {}, 0, 0, 0, 0, 0, 0, ""},
      {"suppress", {{"PSX_OVERLAY_IRQ_SUPPRESS", "1"}}, 1, 0, 0, 0, 0, 0,
       "PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot"},
      {"rate limit 0 stores 1", {{"PSX_OVERLAY_IRQ_RATELIMIT", "0"}}, 1, 1, 0, 0, 0, 0,
       "PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every 1 call(s)"},
      {"suppress 0 lets the rate limit act", {{"PSX_OVERLAY_IRQ_SUPPRESS", "0"}, {"PSX_OVERLAY_IRQ_RATELIMIT", "2"}}, 1,
       2, 0, 0, 0, 0, "PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every 2 call(s)"},
      {"suppress wins over the rate limit",
       {{"PSX_OVERLAY_IRQ_SUPPRESS", "1"}, {"PSX_OVERLAY_IRQ_RATELIMIT", "2"}},
       1, 0, 0, 0, 0, 0, "PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot"},
      {"budget in hex", {{"PSX_OVERLAY_IRQ_BUDGET", "0x100"}}, 0, 0, 256, 0, 0, 0,
       "PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every 256 guest cycle(s)"},
      {"CD-ROM only", {{"PSX_OVERLAY_IRQ_NO_CDROM", "1"}}, 0, 0, 0, 1, 0, 0,
       "PSX_OVERLAY_IRQ_NO_CDROM set: native overlay CDROM-only IRQ checks suppressed"},
      {"defer CD-ROM", {{"PSX_OVERLAY_IRQ_DEFER_CDROM", "1"}}, 0, 0, 0, 0, 1, 0,
       "PSX_OVERLAY_IRQ_DEFER_CDROM set: native overlay CDROM IRQ delivery deferred"},
      {"post pump", {{"PSX_OVERLAY_IRQ_POST_PUMP", "1"}}, 0, 0, 0, 0, 0, 1,
       "PSX_OVERLAY_IRQ_POST_PUMP set: native overlay dispatch-return IRQ pump enabled"},
  };
  for (const SwitchCase& c : cases) {
    overlay_loader_reset_for_tests();
    std::vector<std::unique_ptr<test_support::ScopedEnv>> env;
    for (const auto& [name, value] : c.env) env.push_back(std::make_unique<test_support::ScopedEnv>(name, value));
    init();
    EXPECT_EQ(s_suppress_irq, c.suppress) << c.name;
    EXPECT_EQ(s_irq_ratelimit, c.ratelimit) << c.name;
    EXPECT_EQ(s_irq_budget_cycles, c.budget) << c.name;
    EXPECT_EQ(s_irq_suppress_cdrom_only, c.cdrom_only) << c.name;
    EXPECT_EQ(s_irq_defer_cdrom, c.defer) << c.name;
    EXPECT_EQ(s_irq_post_dispatch_pump, c.pump) << c.name;
    EXPECT_STREQ(overlay_loader_last_msg(), c.last_message) << c.name;
  }
}

TEST_F(OverlayTest, NativeBlockListFromTheEnvironmentAndControls) {
  test_support::ScopedEnv block("PSX_NATIVE_BLOCK", "0x80100000, 0, 1048576\t0x801000A0 010");
  init();
  EXPECT_STREQ(overlay_loader_last_msg(),
               "PSX_NATIVE_BLOCK seeded 3 native-block entries from '0x80100000, 0, 1048576\t0x801000A0 010'");
  uint32_t list[8] = {};
  ASSERT_EQ(overlay_loader_native_block_list(list, 8), 3);
  EXPECT_EQ(list[0], 0x00100000u) << "segment bits dropped, duplicate and zero skipped";
  EXPECT_EQ(list[1], 0x001000A0u);
  EXPECT_EQ(list[2], 8u) << "a leading 0 is octal";
  EXPECT_EQ(overlay_loader_native_block_add(0x00100000u), 3);
  for (uint32_t i = 0; i < 61; ++i) EXPECT_EQ(overlay_loader_native_block_add(0x1000u + 4 * i), static_cast<int>(4 + i));
  EXPECT_EQ(overlay_loader_native_block_add(0x9000u), -1) << "64 entries at most";
  // A blocked entry is refused and counted.
  place_all();
  build("gcc", "00100000_00000001.so", all_routines());
  overlay_loader_rescan();
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 70u);
  EXPECT_EQ(s_disp_native, 0u);
  EXPECT_EQ(overlay_loader_native_block_hits(), 1u);
  EXPECT_EQ(s_would_run_native, 1u);
  overlay_loader_native_block_clear();
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(s_disp_native, 1u);
}

}  // namespace
}  // namespace overlay_test
