// The card service start and stop: the BIOS calls and patches in order, the
// mode word by the pad-start flag, the critical sections left only by the
// step that entered them, the flag's accessors; and the BIOS call stubs of
// the pad and card start.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_service_start_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> fns = test_support::hw_part("game/card_files/card_service_start");
  for (const HwFunction* f : test_support::hw_part("game/card_files/start_call_stubs")) fns.push_back(f);
  return fns;
}

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

// The critical-section enter answers from a list, one value per call.
void stub_callees(HwHarness& h, std::vector<uint32_t> enters) {
  for (uint32_t t : {kB0Call5B, kVblankWait, kB0Call4A, kB0Call4B, kB0Call4C, kCopyKernelHooks, kPatchHandlerHook,
                     kPatchCardCopy, kPatchCardWord, kPatchHandlerRestore, kA0CallVector})
    h.stub(t, 0x5A5A);
  auto left = std::make_shared<std::vector<uint32_t>>(std::move(enters));
  h.stub(kEnterCritical, [left](CPUState& c) {
    c.gpr[v0] = left->empty() ? 1u : left->front();
    if (!left->empty()) left->erase(left->begin());
  });
  h.stub(kExitCritical, 0);
}

TEST(CardServiceStart, TheWholeStartInOrderWithTheModeWordByTheFlag) {
  struct Case {
    uint32_t flag, mode, expect_mode;
  } cases[] = {{0, 0x1234, 0}, {1, 0x1234, 0x1234}, {0x80000000u, 0xFFFF, 0xFFFF}, {7, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    HwHarness h(all());
    stub_callees(h, {1, 1});
    h.write32(kPadStartFlag, c.flag);
    const HwRun run = h.call(kMemCardServiceStart, {c.mode});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    const std::vector<uint32_t> want = {kMemCardServiceStartCore, kB0Call5B, kVblankWait, kEnterCritical,
                                        kGetPadStartFlag, kB0Call4A, kCopyKernelHooks, kPatchHandlerHook,
                                        kPatchCardCopy, kPatchCardWord, kExitCritical, kMemCardServiceStartSecond,
                                        kEnterCritical, kB0Call4B, kB0Call5B, kExitCritical, kA0Call70,
                                        kA0CallVector};
    ASSERT_EQ(targets(run), want);
    EXPECT_EQ(run.calls[0].a[0], c.mode);  // the wrapper sets no argument
    EXPECT_EQ(run.calls[1].a[0], 0u);
    EXPECT_EQ(run.calls[2].a[0], 0u);
    EXPECT_EQ(run.calls[5].a[0], c.expect_mode);
    EXPECT_EQ(run.calls[14].a[0], 0u);
    EXPECT_EQ(run.calls[17].gpr[t1], 0x70u);
    EXPECT_EQ(run.reg(v0), 0x5A5Au);  // what A0 call 0x70 left
    EXPECT_EQ(h.read32(kPadStartFlag), c.flag);
  }
}

TEST(CardServiceStart, EachStepLeavesOnlyTheCriticalSectionItEntered) {
  struct Case {
    uint32_t entry, enter, leaves, result;
  } cases[] = {{kMemCardServiceStartCore, 1, 1, 0}, {kMemCardServiceStartCore, 0, 0, 1},
               {kMemCardServiceStartSecond, 1, 1, 0}, {kMemCardServiceStartSecond, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    SCOPED_TRACE(c.enter);
    HwHarness h(all());
    stub_callees(h, {c.enter});
    h.write32(kPadStartFlag, 1);
    const HwRun run = h.call(c.entry, {9});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    uint32_t leaves = 0;
    for (uint32_t t : targets(run)) leaves += t == kExitCritical;
    EXPECT_EQ(leaves, c.leaves);
    EXPECT_EQ(run.reg(v0), c.result);
  }
  HwHarness h(all());
  stub_callees(h, {1, 1});
  const auto report = h.call_restarting(kMemCardServiceStart, {3});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardServiceStart, TheStopAndTheFlagAccessors) {
  HwHarness h(all());
  stub_callees(h, {});
  HwRun run = h.call(kMemCardServiceStop);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kMemCardServiceStopCore, kB0Call4C, kPatchHandlerRestore}));
  EXPECT_EQ(run.reg(v0), 0u);
  const auto report = h.call_restarting(kMemCardServiceStop);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  // The setter stores all 32 bits and leaves v0; the getter reads them back.
  h.cpu().gpr[v0] = 0x0BADF00Du;
  run = h.call(kSetPadStartFlag, {0xDEADBEEFu});
  EXPECT_EQ(run.reg(v0), 0x0BADF00Du);
  EXPECT_EQ(h.read32(kPadStartFlag), 0xDEADBEEFu);
  EXPECT_EQ(h.call(kGetPadStartFlag).reg(v0), 0xDEADBEEFu);
}

TEST(CardStartStubs, EachStubLoadsItsCallAndHandsTheArgumentsOn) {
  struct Case {
    uint32_t stub, vector, number;
  } cases[] = {{kA0Call70, kA0CallVector, 0x70}, {kB0Call12, kB0CallVector, 0x12}, {kB0Call13, kB0CallVector, 0x13},
               {kB0Call15, kB0CallVector, 0x15}, {kC0Call02, kC0CallVector, 0x02}, {kC0Call03, kC0CallVector, 0x03}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stub);
    HwHarness h(all());
    h.stub(c.vector, 0x77);
    const HwRun run = h.call(c.stub, {11, 22, 33, 44});
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, c.vector);
    EXPECT_EQ(run.calls[0].gpr[t2], c.vector);
    EXPECT_EQ(run.calls[0].gpr[t1], c.number);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);  // the kernel returns to the stub's caller
    for (unsigned i = 0; i < 4; i++) EXPECT_EQ(run.calls[0].a[i], 11u * (i + 1));
    EXPECT_EQ(run.reg(v0), 0x77u);
  }
}

}  // namespace card_service_start_test
