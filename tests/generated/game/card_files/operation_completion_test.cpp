// The card operation's completion: the tick's publication and callback, the
// completion query's wait and poll, the callback exchange, the result codes.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace operation_completion_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace card_record;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kLastKind = 0x800E84F0u, kLastResult = 0x800E84F4u, kCallbackRoutine = 0x80170000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/operation_completion"); }

TEST(CardOperationCompletion, EventIndexesBecomeResultCodes) {
  HwHarness h(all());
  const uint32_t cases[][2] = {{0, 0},      {1, 2},      {2, 1},      {3, 0x8003},
                               {4, 3},      {5, 0x8005}, {8, 0x8008}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (const auto& c : cases) EXPECT_EQ(h.call(kMemCardEventResult, {c[0]}).reg(v0), c[1]) << c[0];
  // The exchange returns the previous callback.
  h.write32(field(kCallback), 0);
  EXPECT_EQ(h.call(kMemCardSetCallback, {0x80123456u}).reg(v0), 0u);
  EXPECT_EQ(h.call(kMemCardSetCallback, {0}).reg(v0), 0x80123456u);
  EXPECT_EQ(h.read32(field(kCallback)), 0u);
}

TEST(CardOperationCompletion, TheTickPublishesTheEndAndCallsTheCallback) {
  struct Case {
    const char* what;
    std::vector<uint32_t> empties;  // what the empty test answers, in order
    uint32_t callback;
    bool completes;
  } cases[] = {{"empty already", {1}, kCallbackRoutine, false},
               {"still running", {0, 0}, kCallbackRoutine, false},
               {"just finished", {0, 1}, kCallbackRoutine, true},
               {"just finished, no callback", {0, 1}, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    auto empties = std::make_shared<std::deque<uint32_t>>(c.empties.begin(), c.empties.end());
    h.stub(kMemCardStackEmpty, [empties](CPUState& cpu) {
      cpu.gpr[v0] = empties->front();
      empties->pop_front();
    });
    h.stub(kMemCardStackRun, 0);
    HwHarness* hp = &h;
    auto seen = std::make_shared<std::vector<uint32_t>>();
    h.stub(kCallbackRoutine, [hp, seen](CPUState& cpu) {
      *seen = {cpu.gpr[a0], cpu.gpr[a1], hp->read32(field(kKind)), hp->read32(field(kResult))};
    });
    h.write32(field(kKind), 3);
    h.write32(field(kResult), 0x8005);
    h.write32(field(kDone), 0);
    h.write32(field(kCallback), c.callback);
    h.write32(field(kPortTicks), 7);
    h.write32(field(kPortTicks + 4), 0xFFFFFFFFu);
    const HwRun run = h.call(kMemCardTick);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_TRUE(empties->empty());
    EXPECT_EQ(h.read32(field(kPortTicks)), 8u);
    EXPECT_EQ(h.read32(field(kPortTicks + 4)), 0u);
    EXPECT_EQ(h.read32(field(kDone)), c.completes ? 1u : 0u);
    EXPECT_EQ(h.read32(field(kKind)), c.completes ? 0u : 3u);
    EXPECT_EQ(h.read32(field(kResult)), c.completes ? 0u : 0x8005u);
    if (c.completes) {
      EXPECT_EQ(h.read32(kLastKind), 3u);
      EXPECT_EQ(h.read32(kLastResult), 0x8005u);
    }
    // The callback gets the published kind and result; the record's are 0 by then.
    EXPECT_EQ(*seen, c.completes && c.callback ? (std::vector<uint32_t>{3, 0x8005, 0, 0}) : std::vector<uint32_t>{});
  }
}

TEST(CardOperationCompletion, TheQueryPollsOrWaits) {
  constexpr uint32_t kKindOut = 0x80180000u, kResultOut = 0x80180004u;
  struct Case {
    const char* what;
    uint32_t kind, result, done, no_wait, kind_to, result_to, ret, kind_out, result_out, done_after;
  } cases[] = {
      {"nothing", 0, 0, 0, 1, kKindOut, kResultOut, 0xFFFFFFFFu, 0xEE, 0xEE, 0},
      {"running", 5, 0, 0, 1, kKindOut, kResultOut, 0, 5, 0, 0},
      {"running, no addresses", 5, 0, 0, 1, 0, 0, 0, 0xEE, 0xEE, 0},
      {"finished", 0, 0, 1, 1, kKindOut, kResultOut, 1, 2, 0x8003, 0},
      {"finished, no kind wanted", 0, 0, 1, 0, 0, kResultOut, 1, 0xEE, 0x8003, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    h.write32(field(kKind), c.kind);
    h.write32(field(kResult), c.result);
    h.write32(field(kDone), c.done);
    h.write32(kLastKind, 2);
    h.write32(kLastResult, 0x8003);
    h.write32(kKindOut, 0xEE);
    h.write32(kResultOut, 0xEE);
    const HwRun run = h.call(kMemCardWaitDone, {c.no_wait, c.kind_to, c.result_to});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.ret);
    EXPECT_EQ(h.read32(kKindOut), c.kind_out);
    EXPECT_EQ(h.read32(kResultOut), c.result_out);
    EXPECT_EQ(h.read32(field(kDone)), c.done_after);
  }
  // Waiting: the tick (an interrupt between the passes) finishes the operation.
  auto hp = std::make_shared<HwHarness*>(nullptr);
  HwHarnessOptions o;
  o.on_loop_point = [hp](uint32_t pass) {
    if (pass == 5) {
      (*hp)->write32(field(kDone), 1);
      (*hp)->write32(field(kKind), 0);
      (*hp)->write32(kLastKind, 4);
      (*hp)->write32(kLastResult, 1);
    }
  };
  HwHarness h(all(), o);
  *hp = &h;
  h.write32(field(kKind), 4);
  h.write32(field(kDone), 0);
  const HwRun run = h.call(kMemCardWaitDone, {0, kKindOut, kResultOut});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.loop_points, 5u);
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(h.read32(kKindOut), 4u);
  EXPECT_EQ(h.read32(kResultOut), 1u);
  EXPECT_EQ(h.read32(field(kDone)), 0u);
}

TEST(CardOperationCompletion, TickAndQuerySurviveRestarts) {
  HwHarness h(all());
  // The stack as guest memory (restored with it): the run empties it.
  constexpr uint32_t kLevel = 0x800A6244u;
  HwHarness* hp = &h;
  h.stub(kMemCardStackEmpty, [hp](CPUState& c) { c.gpr[v0] = hp->read32(kLevel) >> 31; });
  h.stub(kMemCardStackRun, [hp](CPUState&) { hp->write32(kLevel, 0xFFFFFFFFu); });
  h.write32(kLevel, 0);
  h.stub(kCallbackRoutine, 0);
  h.write32(field(kKind), 3);
  h.write32(field(kCallback), kCallbackRoutine);
  auto report = h.call_restarting(kMemCardTick);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  EXPECT_EQ(h.read32(field(kDone)), 1u);  // the operation did complete
  h.write32(field(kKind), 2);
  h.write32(field(kDone), 1);
  report = h.call_restarting(kMemCardWaitDone, {0, 0x80180000u, 0x80180004u});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace operation_completion_test
