// Event delivery and re-arm over a small event table: which blocks become
// ready, which handlers run with what, what re-arm restores; restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace event_delivery_test {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kTable = 0x9800u;
constexpr uint32_t kHandlerA = 0x80050000u, kHandlerB = 0x80050100u;

struct Evcb {
  uint32_t cls, status, spec, mode, handler;
};

struct Events {
  explicit Events(const std::vector<Evcb>& blocks)
      : h(test_support::hw_part("bios/kernel/event_delivery")) {
    h.write32(kEventTable, kTable);
    h.write32(kEventTableSize, 28u * static_cast<uint32_t>(blocks.size()));
    for (size_t i = 0; i < blocks.size(); i++) {
      const uint32_t b = kTable + 28u * static_cast<uint32_t>(i);
      h.write32(b, blocks[i].cls);
      h.write32(b + 4, blocks[i].status);
      h.write32(b + 8, blocks[i].spec);
      h.write32(b + 12, blocks[i].mode);
      h.write32(b + 16, blocks[i].handler);
    }
    h.write32(kTable + 28u * static_cast<uint32_t>(blocks.size()), 0xF0000001u);  // past the end: never read
    h.write32(kTable + 28u * static_cast<uint32_t>(blocks.size()) + 4, 0x2000u);
    // A handler may change its arguments: the next block still sees the delivered ones.
    h.stub(kHandlerA, [](CPUState& c) {
      c.gpr[a0] = 0x1111u;
      c.gpr[a1] = 0x2222u;
    });
    h.stub(kHandlerB, 0);
  }
  uint32_t status(int i) { return h.read32(kTable + 28u * static_cast<uint32_t>(i) + 4); }
  HwHarness h;
};

TEST(KernelEventDelivery, MatchingEnabledBlocksAreMarkedOrHaveTheirHandlerCalled) {
  const uint32_t k = 0xF0000003u, s = 0x1000u;
  Events e({
      {k, 0x2000u, s, 0x2000u, 0},          // 0: marked ready
      {k, 0x2000u, s, 0x1000u, kHandlerA},  // 1: handler A
      {k, 0x2000u, s, 0x2000u, kHandlerB},  // 2: marked ready too
      {k, 0x2000u, s, 0x1000u, 0},          // 3: no handler: passed over
      {k, 0x1000u, s, 0x2000u, 0},          // 4: disabled
      {k, 0x4000u, s, 0x1000u, kHandlerB},  // 5: already ready
      {k, 0x2000u, 0x2000u, 0x2000u, 0},    // 6: another spec
      {0xF0000004u, 0x2000u, s, 0x2000u, 0},  // 7: another class
      {k, 0x2000u, s, 0x3000u, kHandlerB},  // 8: another mode: nothing
      {k, 0x2000u, s, 0x1000u, kHandlerB},  // 9: handler B, with the delivered arguments
  });
  const HwRun run = e.h.call(kDeliverEvent, {k, s});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(a0), k);
  EXPECT_EQ(run.reg(a1), s);
  const uint32_t want[] = {0x4000u, 0x2000u, 0x4000u, 0x2000u, 0x1000u, 0x4000u, 0x2000u, 0x2000u, 0x2000u, 0x2000u};
  for (int i = 0; i < 10; i++) EXPECT_EQ(e.status(i), want[i]) << "block " << i;
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kHandlerA);
  EXPECT_EQ(run.calls[1].target, kHandlerB);
  for (const auto& c : run.calls) {
    EXPECT_EQ(c.a[0], k);
    EXPECT_EQ(c.a[1], s);
    EXPECT_EQ(c.ra & 0x1FFFFFu, 0x26D4u);
    EXPECT_EQ(c.sp, HwHarness::kStackTop - 32);
  }
  EXPECT_EQ(e.h.read32(HwHarness::kStackTop), k);  // the caller's argument words
  EXPECT_EQ(e.h.read32(HwHarness::kStackTop + 4), s);
}

TEST(KernelEventDelivery, AnEmptyTableReturnsAtOnce) {
  Events e({});
  const HwRun run = e.h.call(kDeliverEvent, {1, 2});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.calls.empty());
  const HwRun again = e.h.call(kRearmEvents, {1, 2});
  ASSERT_TRUE(again.completed);
}

TEST(KernelEventDelivery, RearmEnablesOnlyReadyMarkReadyBlocksOfTheClassAndSpec) {
  const uint32_t k = 0xF2000003u, s = 2;
  Events e({
      {k, 0x4000u, s, 0x2000u, 0},        // back to enabled
      {k, 0x4000u, s, 0x1000u, 0},        // handler mode: left
      {k, 0x4000u, 3, 0x2000u, 0},        // another spec
      {k + 1, 0x4000u, s, 0x2000u, 0},    // another class
      {k, 0x2000u, s, 0x2000u, 0},        // not ready
      {k, 0x4000u, s, 0x2000u, 0},        // back to enabled
  });
  const HwRun run = e.h.call(kRearmEvents, {k, s});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  const uint32_t want[] = {0x2000u, 0x4000u, 0x4000u, 0x4000u, 0x2000u, 0x2000u};
  for (int i = 0; i < 6; i++) EXPECT_EQ(e.status(i), want[i]) << "block " << i;
}

TEST(KernelEventDelivery, RestartsAtEverySafePointEndTheSame) {
  const uint32_t k = 0xF0000001u, s = 0x1000u;
  for (uint32_t entry : {kDeliverEvent, kRearmEvents}) {
    Events e({{k, 0x2000u, s, 0x2000u, 0}, {k, 0x2000u, s, 0x1000u, kHandlerB}, {k, 0x4000u, s, 0x2000u, 0}});
    const auto rep = e.h.call_restarting(entry, {k, s});
    EXPECT_GT(rep.restarts, 8u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace event_delivery_test
