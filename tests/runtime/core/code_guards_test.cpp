// Text guard, code-page bitmap, kernel bless, function-entry trace and game start.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/code_guards.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/memory.h"
#include "runtime/core/scheduler.h"
#include "tests/support/core_machine.h"
#include "tests/support/synthetic_bios.h"

namespace {

class Guards : public ::testing::Test {
 protected:
  void SetUp() override { synth::boot(&ctx); }
  CPUState ctx{};
};

TEST_F(Guards, RangeEndingAtTheReferenceEndIsAcceptedOneByteLongerIsNot) {
  const uint32_t hi = text_ref_hi;
  const PsxCodeRange exact[] = {{0x80000000u | (hi - 0x20), 0x20}};
  const PsxCodeRange longer[] = {{0x80000000u | (hi - 0x20), 0x21}};
  const PsxCodeRange below[] = {{0x80000000u | (text_ref_lo - 4), 8}};
  const PsxCodeRange empty[] = {{0x80000000u | text_ref_lo, 0}};
  EXPECT_EQ(dirty_ram_text_native_ok_ranges(exact, 1), 1);
  EXPECT_EQ(dirty_ram_text_native_ok_ranges(longer, 1), 0);
  EXPECT_EQ(dirty_ram_text_native_ok_ranges(below, 1), 0);
  EXPECT_EQ(dirty_ram_text_native_ok_ranges(empty, 1), 0);
  EXPECT_EQ(dirty_ram_text_native_ok_ranges(exact, 0), 0);
}

TEST_F(Guards, SameValueStoreDoesNotMarkAndADifferentOneIsCompared) {
  const uint32_t a = 0x80010104u;
  ctx.write_word(a, ctx.read_word(a));
  EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 0u);
  EXPECT_EQ(psx_game_text_native_ok(synth::kLeaf), 1);
  const uint32_t old = ctx.read_word(a);
  ctx.write_word(a, old ^ 0x100u);
  EXPECT_NE(dirty_ram_text_modified_bitmap_word(0) & (1u << 0x10), 0u);
  EXPECT_EQ(psx_game_text_native_ok(synth::kLeaf), 0);
  EXPECT_EQ(psx_game_text_native_ok(synth::kMain), 1) << "same page, unchanged range: the compare accepts";
  TextMismatchStats st{};
  uint64_t count = 0;
  dirty_ram_text_exact_mismatch_stats(&count, &st);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(st.mismatch_addr, 0x10105u);
  // Writing the old value back makes the range equal again.
  ctx.write_word(a, old);
  EXPECT_EQ(psx_game_text_native_ok(synth::kLeaf), 1);
}

TEST_F(Guards, PageTestMarksDivergedAndBlessAcceptsNewBytes) {
  uint8_t* ram = memory_get_ram_ptr();
  ctx.write_byte(0x80010400u, ram[0x10400] ^ 0xFF);
  EXPECT_EQ(dirty_ram_text_native_ok(0x10400), 0);
  EXPECT_EQ(dirty_ram_text_diverged_pages(), 1u);
  EXPECT_EQ(dirty_ram_text_native_ok(0x10800), 0) << "the whole page stays refused while diverged";
  dirty_ram_text_bless(0x10400, ram + 0x10400, 1);
  EXPECT_EQ(synth::text_reference()[0x400], ram[0x10400]);
  EXPECT_EQ(dirty_ram_text_native_ok(0x10400), 1);
}

TEST_F(Guards, DirtyRulesAndSwitches) {
  EXPECT_EQ(dirty_ram_is_dirty(0x20000), 0);
  EXPECT_EQ(dirty_ram_is_dirty(0x98000), 1) << "overlay region";
  EXPECT_EQ(dirty_ram_is_dirty(0x200000), 0) << "beyond RAM";
  g_text_image_lo = 0x11000;
  EXPECT_EQ(dirty_ram_is_dirty(0x10800), 1) << "gap below the text";
  g_text_image_lo = 0x10000;
  dirty_ram_mark_executable_range(0x20010, 0x2000);
  EXPECT_EQ(dirty_ram_is_dirty(0x20000), 1);
  EXPECT_EQ(dirty_ram_is_dirty(0x22FFF), 1);
  EXPECT_EQ(dirty_ram_is_dirty(0x23000), 0);
  {
    test_support::ScopedEnv force("PSX_FORCE_INTERP", "1");
    dirty_ram_reset_switches();
    EXPECT_EQ(dirty_ram_is_dirty(0x10000), 1);
    EXPECT_EQ(psx_game_text_native_ok(synth::kLeaf), 1) << "the exact compare still accepts unchanged code";
  }
  {
    test_support::ScopedEnv shell("PSX_SHELLWIN_INTERP", "yes");
    dirty_ram_reset_switches();
    EXPECT_EQ(dirty_ram_is_dirty(0x5AFFF), 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x5B000), 0);
  }
  dirty_ram_reset_switches();
  g_overlay_region_floor = 0x98000;
  dirty_ram_clear_image_baseline();
  EXPECT_EQ(dirty_ram_is_dirty(0x20000), 0) << "game start clears the executable's pages";
}

TEST_F(Guards, KernelBlessComparesOnceAndResetsOnWrites) {
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x540), 1);
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x548), 1);
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x544), 0) << "no body entry";
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x4BA0), 0) << "outside the window";
  KernelBlessStats st{};
  psx_kernel_bless_stats(&st);
  EXPECT_EQ(st.verifies, 2u);
  EXPECT_EQ(st.blessed, 2u);
  ctx.write_word(0x80000570u, ctx.read_word(0x80000570u) + 1);  // into both bodies
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x540), 0);
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x540), 0) << "a mismatch stays refused";
  ctx.write_word(0x80000590u, 1);  // outside the body: no reset
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x540), 0);
  ctx.write_word(0x80000570u, ctx.read_word(0x80000570u) - 1);  // restored: reset, compared again
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x540), 1);
  psx_kernel_bless_stats(&st);
  EXPECT_EQ(st.mismatched, 0u);
}

TEST_F(Guards, KernelBlessSwitch) {
  const struct {
    const char* value;
    int expect;
  } cases[] = {{"0", 0}, {"", 1}, {nullptr, 1}, {"1", 1}, {"off", 0}, {"00", 1}};
  for (const auto& c : cases) {
    test_support::ScopedEnv env("PSX_KERNEL_BLESS", c.value);
    psx_kernel_bless_reset_for_boot();
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x540), c.expect) << (c.value ? c.value : "unset");
  }
}

TEST_F(Guards, OverlayWatchGenerations) {
  overlay_watch_set_range(0x30000, 0x1001);
  ctx.write_word(0x80030004u, 1);
  ctx.write_word(0x80031004u, 1);
  ctx.write_word(0x80032004u, 1);
  EXPECT_EQ(overlay_watch_pagegen_sum(0x30000, 0x3000), 2u);
  EXPECT_EQ(overlay_watch_pagegen_sum(0x30000, 0), 0u);
  overlay_watch_invalidate_after_ram_restore();
  EXPECT_EQ(overlay_watch_pagegen_sum(0x30000, 0x1000), 2u);
}

TEST_F(Guards, GameStartsAtTheFirstDispatchOfItsEntry) {
  dirty_ram_mark_executable_range(0x10000, 0x1000);  // as the loaded executable would be
  fntrace_set_game_range(synth::kMain, 0);
  EXPECT_EQ(fntrace_is_game_started(), 0);
  fntrace_record(&ctx, synth::kLeaf);
  EXPECT_EQ(fntrace_is_game_started(), 1) << "guarded game text that runs natively also counts";
  fntrace_set_game_range(synth::kMain, 0);
  text_ref_image = nullptr;  // no text reference
  fntrace_record(&ctx, synth::kLeaf);
  EXPECT_EQ(fntrace_is_game_started(), 0);
  fntrace_record(&ctx, 0xA0010000u);  // the entry in another segment
  EXPECT_EQ(fntrace_is_game_started(), 1);
  EXPECT_EQ(dirty_ram_is_dirty(0x10000), 0) << "the executable's pages were cleared";
}

TEST_F(Guards, LowAddressesFreezeTheTraceAndArmedTargetsRecord) {
  fntrace_arm(synth::kLeaf);
  fntrace_arm(synth::kLeaf);
  EXPECT_EQ(fntrace_arm_count(), 1u);
  fntrace_record(&ctx, synth::kLeaf);
  fntrace_record(&ctx, synth::kMain);
  EXPECT_EQ(g_fntrace_seq, 1u);
  fntrace_arm(0xFFFFFFFFu);
  fntrace_record(&ctx, 0x3C);  // freezes; still recorded
  EXPECT_EQ(g_insn_log_frozen, 1);
  EXPECT_EQ(g_fntrace_seq, 2u);
  fntrace_record(&ctx, synth::kLeaf);
  EXPECT_EQ(g_fntrace_seq, 2u);
  ASSERT_NE(g_fntrace_ring, nullptr);
  EXPECT_EQ(g_fntrace_ring[1].pc, 0x3Cu);
}

TEST_F(Guards, ArmListFromTheEnvironment) {
  fntrace_arm_clear();
  test_support::ScopedEnv env("PSX_FNTRACE_ARM", "all, 0x80010000;junk 42");
  fntrace_arm_from_env("PSX_FNTRACE_ARM");
  EXPECT_EQ(fntrace_arm_record_all(), 1);
  ASSERT_EQ(fntrace_arm_count(), 2u);
  EXPECT_EQ(fntrace_arm_get(0), 0x80010000u);
  EXPECT_EQ(fntrace_arm_get(1), 42u);
  EXPECT_EQ(fntrace_arm_get(2), 0u);
  fntrace_arm(0);
  EXPECT_EQ(fntrace_arm_count(), 0u);
  EXPECT_EQ(fntrace_arm_record_all(), 0);
}

TEST_F(Guards, StackDomainJumpIsRecordedOnce) {
  ctx.gpr[29] = 0x801FFF00u;
  fntrace_record(&ctx, synth::kMain);
  const uint64_t seq = g_spdom_seq;
  ctx.gpr[29] = 0x1F8003F0u;  // scratchpad stack
  fntrace_record(&ctx, synth::kLeaf);
  ctx.gpr[29] = 0x1F8003E0u;  // small move
  fntrace_record(&ctx, synth::kLeaf);
  EXPECT_EQ(g_spdom_seq, seq + 1);
  EXPECT_EQ(g_spdom_ring[seq & 511].prev_sp, 0x801FFF00u);
  EXPECT_EQ(g_spdom_ring[seq & 511].new_sp, 0x1F8003F0u);
}

}  // namespace
