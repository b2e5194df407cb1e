// The card event waits and polls: the result by flags, each set's own flags
// cleared and the other set's events tested, the pass cost of the wait; the
// event close stub.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_event_waits_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kDescriptors = 0x800E85E0u, kFlags = 0x800E8600u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/card_event_waits"); }

TEST(CardEventWaits, ResultsByFlagsAndTheSetsCleared) {
  struct Case {
    uint32_t completed, error, time_out, new_card, mask, result;
  } cases[] = {{1, 0, 0, 0, 1, 0}, {1, 1, 0, 0, 3, 1}, {0, 0, 1, 0, 4, 2}, {0, 1, 1, 0, 6, 3},
               {0, 0, 0, 1, 8, 4}, {1, 0, 0, 1, 9, 4}, {0, 1, 0, 1, 10, 5}, {1, 1, 1, 1, 15, 7}};
  for (int set = 0; set < 2; set++) {
    for (const Case& c : cases) {
      SCOPED_TRACE(set);
      SCOPED_TRACE(c.mask);
      HwHarness h(all());
      h.stub(kB0Call0B, 1);
      for (uint32_t n = 0; n < 8; n++) {
        h.write32(kDescriptors + 4 * n, 0x100 + n);
        h.write32(kFlags + 4 * n, 0x5);  // the other set keeps whatever it holds
      }
      const uint32_t flags = kFlags + 16 * set;
      h.write32(flags, c.completed);
      h.write32(flags + 4, c.error);
      h.write32(flags + 8, c.time_out);
      h.write32(flags + 12, c.new_card);
      const uint32_t poll = set ? kMemCardSecondEventMask : kMemCardFirstEventMask;
      const uint32_t wait = set ? kMemCardWaitSecondEvents : kMemCardWaitFirstEvents;
      EXPECT_EQ(h.call(poll).reg(v0), c.mask);
      EXPECT_EQ(h.call(poll).reg(v0), c.mask);
      EXPECT_EQ(h.read32(flags + 4), c.error);
      const HwRun run = h.call(wait);
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      EXPECT_EQ(run.reg(v0), c.result);
      ASSERT_EQ(run.calls.size(), 4u);
      for (uint32_t n = 0; n < 4; n++) EXPECT_EQ(run.calls[n].a[0], 0x100 + 4 * (1 - set) + n);
      for (uint32_t n = 0; n < 4; n++) {
        EXPECT_EQ(h.read32(flags + 4 * n), 0u);
        EXPECT_EQ(h.read32(kFlags + 16 * (1 - set) + 4 * n), 0x5u);
      }
    }
  }
}

TEST(CardEventWaits, TheWaitPollsUntilAHandlerRaisesAFlag) {
  uint64_t cycles[2] = {};
  uint32_t safe_points[2] = {};
  const uint32_t passes[2] = {3, 13};
  for (int i = 0; i < 2; i++) {
    auto hp = std::make_shared<HwHarness*>(nullptr);
    HwHarnessOptions o;
    const uint32_t n = passes[i];
    o.on_safe_point = [hp, n](uint32_t pass, uint32_t) {
      if (pass == n) (*hp)->write32(kFlags + 8, 1);  // the time-out's handler
    };
    HwHarness h(all(), o);
    *hp = &h;
    h.stub(kB0Call0B, 1);
    for (uint32_t m = 0; m < 8; m++) h.write32(kFlags + 4 * m, 0);
    const HwRun run = h.call(kMemCardWaitFirstEvents);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 2u);
    EXPECT_EQ(h.read32(kFlags + 8), 0u);
    cycles[i] = run.cycles;
    safe_points[i] = run.safe_points;
  }
  // Each pass goes back through the loop head; ten more passes cost at least ten times the loop's sixteen instructions.
  EXPECT_EQ(safe_points[1] - safe_points[0], 10u);
  EXPECT_GE(cycles[1] - cycles[0], 10u * 16u);
  HwHarness h(all());
  h.stub(kB0Call0B, 1);
  h.write32(kFlags + 16 + 4, 1);
  const auto report = h.call_restarting(kMemCardWaitSecondEvents);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardEventWaits, TheCloseStub) {
  HwHarness h(all());
  h.stub(kB0CallVector, 0x9);
  const HwRun run = h.call(kB0Call09, {0x123});
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].gpr[t1], 0x09u);
  EXPECT_EQ(run.calls[0].gpr[t2], kB0CallVector);
  EXPECT_EQ(run.calls[0].a[0], 0x123u);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
}

}  // namespace card_event_waits_test
