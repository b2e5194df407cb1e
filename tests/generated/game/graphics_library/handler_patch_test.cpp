// The exception handler's patch: all six words matched and replaced in a
// critical section, five of six or a second call leaving the handler alone,
// the calls in order (the kernel's table call, the cache flush straight to
// the kernel), the interrupts enabled afterwards whatever they were, and
// the critical-section stubs' results.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace handler_patch_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kSavedRa = 0x800E7078u, kMatch = 0x8008126Cu, kCode = 0x80081284u;
constexpr uint32_t kC0Table = 0x80120000u, kHandler = 0x80121000u;
constexpr uint32_t kSrInterrupts = 0x1u, kSrMask10 = 0x400u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/graphics_library/handler_patch"); }

// The tables and a handler whose words at +40 match in all but `differ`
// (6: none differs); the kernel's two calls stubbed, each checking its number.
void machine(HwHarness& h, uint32_t differ, std::vector<uint32_t>* sr_in_calls = nullptr) {
  for (uint32_t k = 0; k < 6; k++) {
    h.write32(kMatch + 4 * k, 0x11110000u + k);
    h.write32(kCode + 4 * k, 0x22220000u + k);
    h.write32(kHandler + 40 + 4 * k, k == differ ? 0x33330000u : 0x11110000u + k);
  }
  h.write32(kHandler + 36, 0x44444444u);
  h.write32(kHandler + 64, 0x55555555u);
  h.write32(kC0Table + 24, kHandler);
  h.stub(kB0CallVector, [sr_in_calls](CPUState& c) {
    EXPECT_EQ(c.gpr[t1], 0x56u);
    if (sr_in_calls) sr_in_calls->push_back(c.cop0[12]);
    c.gpr[v0] = kC0Table;
  });
  h.stub(kA0CallVector, [sr_in_calls](CPUState& c) {
    EXPECT_EQ(c.gpr[t1], 0x44u);
    if (sr_in_calls) sr_in_calls->push_back(c.cop0[12]);
    c.gpr[v0] = 0;
  });
}

TEST(GfxHandlerPatch, AllSixMatchedAreReplacedInACriticalSection) {
  HwHarness h(all());
  std::vector<uint32_t> sr_in_calls;
  machine(h, 6, &sr_in_calls);
  h.cpu().cop0[12] |= kSrInterrupts | kSrMask10;
  const HwRun run = h.call(kPatchExceptionHandler);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(h.read32(kHandler + 40 + 4 * k), 0x22220000u + k) << k;
  EXPECT_EQ(h.read32(kHandler + 36), 0x44444444u);
  EXPECT_EQ(h.read32(kHandler + 64), 0x55555555u);
  EXPECT_EQ(h.read32(kSavedRa), HwHarness::kSentinel);
  std::vector<uint32_t> order;
  for (const auto& c : run.calls) order.push_back(c.target);
  EXPECT_EQ(order, (std::vector<uint32_t>{kEnterCritical, kB0CallVector, kA0Call44, kA0CallVector, kExitCritical}));
  // The kernel's vectors in t2; the flush returns to the patch, not to the stub.
  EXPECT_EQ(run.calls[1].gpr[t2], kB0CallVector);
  EXPECT_EQ(run.calls[3].gpr[t2], kA0CallVector);
  EXPECT_EQ(run.calls[3].ra, run.calls[2].ra);
  // Interrupts off for both kernel calls, on again at the end.
  ASSERT_EQ(sr_in_calls.size(), 2u);
  for (uint32_t sr : sr_in_calls) EXPECT_EQ(sr & kSrInterrupts, 0u);
  EXPECT_EQ(run.cpu.cop0[12] & (kSrInterrupts | kSrMask10), kSrInterrupts | kSrMask10);
  // A second call finds the replacement and writes nothing.
  const HwRun again = h.call(kPatchExceptionHandler);
  ASSERT_TRUE(again.completed);
  for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(h.read32(kHandler + 40 + 4 * k), 0x22220000u + k) << k;
  EXPECT_EQ(again.calls.size(), 5u);
}

TEST(GfxHandlerPatch, AnyDifferingWordLeavesTheHandlerAlone) {
  for (uint32_t differ : {0u, 3u, 5u}) {
    SCOPED_TRACE(differ);
    HwHarness h(all());
    machine(h, differ);
    h.cpu().cop0[12] &= ~(kSrInterrupts | kSrMask10);
    const std::vector<uint8_t> before = h.read_bytes(kHandler + 32, 40);
    const HwRun run = h.call(kPatchExceptionHandler);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read_bytes(kHandler + 32, 40), before);
    // The flush and the end of the critical section all the same; the
    // interrupts end up enabled though they were not before.
    EXPECT_EQ(run.calls.size(), 5u);
    EXPECT_EQ(run.calls.back().target, kExitCritical);
    EXPECT_EQ(run.cpu.cop0[12] & (kSrInterrupts | kSrMask10), kSrInterrupts | kSrMask10);
    const auto report = h.call_restarting(kPatchExceptionHandler);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(GfxHandlerPatch, TheStubsEnterAndLeaveTheKernel) {
  HwHarness h(all());
  machine(h, 6);
  // The flush stub leaves for the kernel with ra as it was: back to the caller.
  HwRun run = h.call(kA0Call44);
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kA0CallVector);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
  // Entering reports the previous enable bit and clears it; leaving sets it and 0x400.
  for (uint32_t before : {0u, 1u}) {
    h.cpu().cop0[12] = (h.cpu().cop0[12] & ~kSrInterrupts) | before;
    run = h.call(kEnterCritical);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), before);
    EXPECT_EQ(run.reg(a0), 1u);
    EXPECT_EQ(run.cpu.cop0[12] & kSrInterrupts, 0u);
    run = h.call(kExitCritical);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(run.reg(a0), 2u);
    EXPECT_EQ(run.cpu.cop0[12] & (kSrInterrupts | kSrMask10), kSrInterrupts | kSrMask10);
  }
}

}  // namespace handler_patch_test
