// The card events: the set-up's sixteen BIOS calls in order and the
// descriptors kept, the critical section left only when entered here, the
// reset's tests and cleared flags, the teardown, the handlers' flags.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace game_card_events_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kDescriptors = 0x800E85E0u, kFlags = 0x800E8600u;
constexpr uint32_t kSpecs[4] = {0x0004u, 0x8000u, 0x0100u, 0x2000u};

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/card_events"); }

void stub_bios(HwHarness& h, uint32_t enter) {
  h.stub(kEnterCritical, enter);
  h.stub(kExitCritical, 0);
  h.stub(kB0Call08, [](CPUState& c) { c.gpr[v0] = 0xF1000000u | (c.gpr[a3] & 0xFFFF); });
  for (uint32_t t : {kB0Call0C, kB0Call0B, kB0Call09}) h.stub(t, 1);
}

TEST(CardEvents, TheSetUpOpensEnablesAndResetsInOrder) {
  for (uint32_t enter : {1u, 0u}) {
    SCOPED_TRACE(enter);
    HwHarness h(all());
    stub_bios(h, enter);
    for (uint32_t n = 0; n < 8; n++) h.write32(kFlags + 4 * n, 1);
    const HwRun run = h.call(kMemCardEventsOpen);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    // enter, 8 opens, 8 enables, the reset (a function under test, then its 8 tests), the leave.
    ASSERT_EQ(run.calls.size(), 1u + 8 + 8 + 1 + 8 + enter);
    EXPECT_EQ(run.calls[0].target, kEnterCritical);
    for (uint32_t n = 0; n < 8; n++) {
      const auto& open = run.calls[1 + n];
      EXPECT_EQ(open.target, kB0Call08);
      EXPECT_EQ(open.a[0], n < 4 ? 0xF4000001u : 0xF0000011u);
      EXPECT_EQ(open.a[1], kSpecs[n % 4]);
      EXPECT_EQ(open.a[2], 0x1000u);
      EXPECT_EQ(open.a[3], kMemCardEventHandler0 + 20 * n);
      const uint32_t descriptor = 0xF1000000u | ((kMemCardEventHandler0 + 20 * n) & 0xFFFF);
      EXPECT_EQ(h.read32(kDescriptors + 4 * n), descriptor);
      EXPECT_EQ(run.calls[9 + n].target, kB0Call0C);
      EXPECT_EQ(run.calls[9 + n].a[0], descriptor);
      EXPECT_EQ(run.calls[18 + n].target, kB0Call0B);
      EXPECT_EQ(run.calls[18 + n].a[0], descriptor);
      EXPECT_EQ(h.read32(kFlags + 4 * n), 0u);
    }
    EXPECT_EQ(run.calls[17].target, kMemCardEventsClear);
    if (enter) {
      EXPECT_EQ(run.calls.back().target, kExitCritical);
    }
    EXPECT_EQ(run.reg(v0), enter ? 0u : 1u);
  }
  HwHarness h(all());
  stub_bios(h, 1);
  const auto report = h.call_restarting(kMemCardEventsOpen);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardEvents, TheTeardownClosesAndTheHandlersSetTheirFlags) {
  for (uint32_t enter : {1u, 0u}) {
    HwHarness h(all());
    stub_bios(h, enter);
    for (uint32_t n = 0; n < 8; n++) h.write32(kDescriptors + 4 * n, 0x100 + n);
    const HwRun run = h.call(kMemCardEventsClose);
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(run.calls.size(), 1u + 8 + enter);
    for (uint32_t n = 0; n < 8; n++) {
      EXPECT_EQ(run.calls[1 + n].target, kB0Call09);
      EXPECT_EQ(run.calls[1 + n].a[0], 0x100 + n);
    }
    EXPECT_EQ(run.reg(v0), enter ? 0u : 1u);
  }
  for (uint32_t n = 0; n < 8; n++) {
    SCOPED_TRACE(n);
    HwHarness h(all());
    for (uint32_t m = 0; m < 9; m++) h.write32(kFlags + 4 * m, 0);
    for (int twice = 0; twice < 2; twice++) {
      const HwRun run = h.call(kMemCardEventHandler0 + 20 * n);
      ASSERT_TRUE(run.completed);
      EXPECT_EQ(run.reg(v0), 0u);
      for (uint32_t m = 0; m < 9; m++) EXPECT_EQ(h.read32(kFlags + 4 * m), m == n ? 1u : 0u);
    }
  }
}

TEST(CardEvents, ResetAndTeardownSurviveRestarts) {
  for (uint32_t entry : {kMemCardEventsClear, kMemCardEventsClose}) {
    HwHarness h(all());
    stub_bios(h, 1);
    for (uint32_t n = 0; n < 8; n++) h.write32(kFlags + 4 * n, 1);
    const auto report = h.call_restarting(entry);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace game_card_events_test
