// The start-up routine's call order and arguments, the exit routine's
// handlers (order, re-read count, arguments) and its final stop, and the
// final stop's two ends, with every callee stubbed.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_machine.h"

namespace startup_and_exit_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;
using test_support::HwStubCall;

constexpr uint32_t kHandlerArgs = 0xB054u, kHandlers = 0xB0D4u, kHandlerCount = 0xB154u;

const HwFunction* one(const char* name) { return test_support::hw_function(name); }

void ends_run(HwHarness& h, uint32_t target) {
  h.stub(target, [](CPUState& c) { c.gpr[ra] = HwHarness::kSentinel; });  // never comes back
}

TEST(StartupAndExit, StartupCallsInOrderAndHandsMainsResultToExit) {
  HwHarness h({one("VedoDAZU_func_1FC0912C")});
  const uint32_t order[] = {kStartupHook1, kStartupHook2, kStartupHook3, kDebugPutString, kStartupTableWalk,
                            kStartupHook4, kStartupHook5, kStartupHook6, kStartupHook7};
  for (uint32_t t : order) h.stub(t, 0u);
  h.stub(kBiosMain, 0x1234u);
  ends_run(h, kBiosExit);
  const HwRun run = h.call(kBiosStartup, {9, 9, 9});
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 11u);
  for (size_t i = 0; i < 9; i++) EXPECT_EQ(run.calls[i].target, order[i]) << i;
  EXPECT_EQ(run.calls[3].a[0], 0xBFC09F4Cu);  // the banner
  EXPECT_EQ(run.calls[9].target, kBiosMain);
  EXPECT_EQ(run.calls[9].ra, 0xBFC09190u);
  for (int k = 0; k < 3; k++) EXPECT_EQ(run.calls[9].a[k], 0u) << k;
  EXPECT_EQ(run.calls[10].target, kBiosExit);
  EXPECT_EQ(run.calls[10].a[0], 0x1234u);
  EXPECT_EQ(h.read32(HwHarness::kStackTop - 24 + 20), HwHarness::kSentinel);  // ra in its frame
}

TEST(StartupAndExit, ExitRunsTheRegisteredHandlersThenTheFinalStop) {
  constexpr uint32_t kH0 = 0x80020000u, kH1 = 0x80020100u, kH2 = 0x80020200u;
  struct Case {
    const char* what;
    uint32_t count;
    bool grows;  // the first handler registers a third one
    std::vector<uint32_t> targets, args;
  } cases[] = {
      {"none registered", 0, false, {kFinalStop}, {7}},
      {"two, in registration order", 2, false, {kH0, kH1, kFinalStop}, {0x10, 0x11, 7}},
      {"the count is read before each", 2, true, {kH0, kH1, kH2, kFinalStop}, {0x10, 0x11, 0x12, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h({one("VedoDAZU_func_1FC00084")});
    h.write8(kHandlerCount, c.count);
    const uint32_t hs[] = {kH0, kH1, kH2};
    for (uint32_t i = 0; i < 3; i++) {
      h.write32(kHandlers + 4 * i, hs[i]);
      h.write32(kHandlerArgs + 4 * i, 0x10u + i);
    }
    h.stub(kH0, [&c](CPUState& s) {
      if (c.grows) s.write_byte(kHandlerCount, 3);
    });
    h.stub(kH1, 0u);
    h.stub(kH2, 0u);
    ends_run(h, kFinalStop);
    const HwRun run = h.call(kBiosExit, {7});
    ASSERT_TRUE(run.completed);
    std::vector<uint32_t> targets, args;
    for (const HwStubCall& k : run.calls) {
      targets.push_back(k.target);
      args.push_back(k.a[0]);
    }
    EXPECT_EQ(targets, c.targets);
    EXPECT_EQ(args, c.args);
    EXPECT_EQ(run.calls.back().ra, 0xBFC000FCu);
  }
}

TEST(StartupAndExit, ExitRestartsEndTheSame) {
  HwHarness h({one("VedoDAZU_func_1FC00084")});
  h.write8(kHandlerCount, 2);
  h.write32(kHandlers, 0x80020000u);
  h.write32(kHandlers + 4, 0x80020100u);
  h.stub(0x80020000u, 0u);
  h.stub(0x80020100u, 0u);
  ends_run(h, kFinalStop);
  const test_support::HwRestartReport rep = h.call_restarting(kBiosExit, {3});
  EXPECT_GT(rep.restarts, 2u);
  EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
}

TEST(StartupAndExit, FinalStopSpinsInTheConsoleOrInItsOwnLoop) {
  for (uint32_t status : {0u, 1u, 0x80000000u}) {
    SCOPED_TRACE(status);
    HwHarnessOptions o;
    // The loop never ends by itself: after some passes the test takes the
    // machine elsewhere, as an exception would.
    o.on_loop_point = [](uint32_t n) {
      if (n == 5) test_support::hw_resume_at(HwHarness::kSentinel);
    };
    HwHarness h({one("VedoDAZU_func_1FC09108")}, o);
    ends_run(h, kEndlessWait);
    h.stub(kProgramEndHook, 0u);
    const HwRun run = h.call(kFinalStop, {status});
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, status ? kEndlessWait : kProgramEndHook);
    EXPECT_EQ(run.loop_points, status ? 0u : 5u);
  }
}

}  // namespace startup_and_exit_test
