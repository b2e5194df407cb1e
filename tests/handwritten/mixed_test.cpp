// Hand-written code mixed with interpreted code of a real guest program
// (hw_mixed, built with the mipsel toolchain), and the verifier comparing
// hand-written twins with the program's own bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handwritten/install.h"
#include "handwritten/verifier.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/scheduler.h"
#include "tests/handwritten/mixed_samples.h"
#include "tests/support/hw_harness.h"
#include "tests/support/test_paths.h"

namespace {

using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;
using namespace hw_mixed;

HwHarnessOptions program_text(const std::vector<uint8_t>& bin) {
  HwHarnessOptions o;
  o.text = &bin;
  o.text_addr = 0x80010000u;
  return o;
}

uint32_t leaf_result(uint32_t a0, uint32_t a1) { return (a0 ^ 0x55u) + a1; }

TEST(HandwrittenMixed, ANativeFunctionCallsInterpretedCodeAndResumesThroughItsRow) {
  const std::vector<uint8_t> bin = test_support::guest_binary("hw_mixed");
  ASSERT_FALSE(bin.empty());
  HwHarness h({&caller}, program_text(bin));
  ASSERT_EQ(h.verdict(caller).status, HW_ACCEPTED) << h.verdict(caller).reason;
  EXPECT_EQ(caller.res->resume[0], kCallerReturn);
  const uint32_t runs = g_native_runs;
  const uint64_t interpreted = g_dirty_ram_blocks_run;
  h.cpu().gpr[16] = 0xCAFE0000u;
  const HwRun run = h.call(kCaller, {5});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.cpu.gpr[2], 6u * 3u + 5u);
  EXPECT_EQ(h.read32(kData), 6u);  // the interpreted leaf's store
  EXPECT_GT(g_dirty_ram_blocks_run, interpreted);
  // Entered once, resumed once at the return row.
  EXPECT_EQ(g_native_runs - runs, 2u);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
}

TEST(HandwrittenMixed, AnInterpretedCallerCallsANativeFunctionAndTheHandOffChecksPass) {
  const std::vector<uint8_t> bin = test_support::guest_binary("hw_mixed");
  ASSERT_FALSE(bin.empty());
  HwHarness h({&leaf_a}, program_text(bin));
  ASSERT_EQ(h.verdict(leaf_a).status, HW_ACCEPTED) << h.verdict(leaf_a).reason;
  const uint32_t runs = g_native_runs;
  const uint64_t bails = g_psx_bail_first;
  h.cpu().gpr[16] = 0x0BADF00Du;
  const HwRun run = h.call(kInterpCaller, {0x10, 0x20});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(g_native_runs - runs, 1u);
  EXPECT_EQ(run.cpu.gpr[2], leaf_result(0x10, 0x20) + 7);
  EXPECT_EQ(h.read32(kData + 4), leaf_result(0x10, 0x20));
  EXPECT_EQ(h.read32(kData + 0x10), 0x10u);
  EXPECT_EQ(h.read16(kData + 0x14), 0x30u);
  // The interpreter's JAL handed the call to the native row, whose return
  // kept the call contract (same sp, ra the call's return): no bail.
  EXPECT_EQ(g_psx_bail_first, bails);
  EXPECT_EQ(g_psx_call_bail, 0);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
}

TEST(HandwrittenVerifier, PassesAFaithfulTwinAndOneDifferingInTemporariesAndListsAWrongStore) {
  const std::vector<uint8_t> bin = test_support::guest_binary("hw_mixed");
  ASSERT_FALSE(bin.empty());
  const auto list = test_support::temp_dir() / "handwritten_refused.txt";
  {
    HwHarness h({&leaf_a, &leaf_b, &leaf_c}, program_text(bin));
    for (const HwFunction* f : {&leaf_a, &leaf_b, &leaf_c})
      ASSERT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
    hw_verify_configure(1, list);
    for (uint32_t entry : {kLeafA, kLeafB, kLeafC}) {
      SCOPED_TRACE(entry);
      const HwRun run = h.call(entry, {0x40, 0x4});
      ASSERT_TRUE(run.completed);
      EXPECT_EQ(run.cpu.gpr[2], leaf_result(0x40, 0x4));
      // The run goes on with the native result.
      EXPECT_EQ(h.read16(kData + 0x14), entry == kLeafB ? 0x3Cu : 0x44u);
    }
    EXPECT_EQ(hw_verify_compared(), 3u);
    ASSERT_EQ(hw_verify_divergences().size(), 1u);
    const HwDivergence& d = hw_verify_divergences()[0];
    EXPECT_EQ(d.function, "func_80010500");
    EXPECT_EQ(d.what, "memory");
    EXPECT_EQ(d.addr & 0x1FFFFFFFu, (kData + 0x14) & 0x1FFFFFFFu);
    EXPECT_EQ(d.start, kLeafB);
    // The function stays native until the next start-up.
    EXPECT_EQ(leaf_b.res->accepted, 1u);
    EXPECT_EQ(hw_read_refused_list(list), (std::set<std::string>{"func_80010500"}));
  }
  // The next start-up reads the list and runs the function interpreted.
  HwHarnessOptions o = program_text(bin);
  o.resolve.refused_before = hw_read_refused_list(list);
  HwHarness h(std::vector<const HwFunction*>{&leaf_a, &leaf_b, &leaf_c}, o);
  EXPECT_EQ(h.verdict(leaf_a).status, HW_ACCEPTED);
  EXPECT_EQ(h.verdict(leaf_b).status, HW_REFUSED);
  EXPECT_EQ(h.verdict(leaf_b).reason, "refused by the verifier in an earlier run");
  const uint32_t runs = g_native_runs;
  const HwRun run = h.call(kLeafB, {0x40, 0x4});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(g_native_runs, runs);
  EXPECT_EQ(h.read16(kData + 0x14), 0x44u);  // the guest's own store
}

}  // namespace
