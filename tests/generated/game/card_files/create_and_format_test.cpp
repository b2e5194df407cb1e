// The synchronous create and format entries: the busy refusal and the
// workers' outcomes turned into result codes.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/card_files/card_events_fixture.h"
#include "tests/support/hw_harness.h"

namespace create_and_format_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace card_record;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/create_and_format"); }

TEST(CardCreateAndFormat, WorkerOutcomesBecomeResultCodes) {
  struct Case {
    uint32_t entry, worker, outcome, result;
  } cases[] = {
      {kMemCardCreate, kMemCardCreateWorker, 0, 0},          {kMemCardCreate, kMemCardCreateWorker, 0xFFFFFFFFu, 7},
      {kMemCardCreate, kMemCardCreateWorker, 0xFFFFFFFEu, 4}, {kMemCardCreate, kMemCardCreateWorker, 0xFFFFFFFDu, 6},
      {kMemCardCreate, kMemCardCreateWorker, 4, 2},          {kMemCardCreate, kMemCardCreateWorker, 1, 2},
      {kMemCardCreate, kMemCardCreateWorker, 2, 1},          {kMemCardCreate, kMemCardCreateWorker, 6, 0x8006},
      {kMemCardFormat, kMemCardFormatWorker, 0, 0},          {kMemCardFormat, kMemCardFormatWorker, 4, 2},
      {kMemCardFormat, kMemCardFormatWorker, 1, 2},          {kMemCardFormat, kMemCardFormatWorker, 2, 1},
      {kMemCardFormat, kMemCardFormatWorker, 3, 0x8003},     {kMemCardFormat, kMemCardFormatWorker, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    SCOPED_TRACE(c.outcome);
    HwHarness h(all());
    h.write32(field(kKind), 0);
    h.write32(field(kKnownMask), 0x1);
    h.stub(c.worker, c.outcome);
    h.stub(kMemCardEventResult, [](CPUState& cpu) { cpu.gpr[v0] = card_events_fixture::event_result(cpu.gpr[a0]); });
    const HwRun run = h.call(c.entry, {0x10, 0x80150000u, 3, 0x44});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(run.calls[0].target, c.worker);
    EXPECT_EQ(run.calls[0].a[0], 0x10u);
    EXPECT_EQ(run.calls[0].a[1], 0x80150000u);
    EXPECT_EQ(run.calls[0].a[2], 3u);
    if (c.entry == kMemCardFormat) {
      EXPECT_EQ(run.calls[0].a[3], 0x44u);
    }
    EXPECT_EQ(h.read32(field(kKnownMask)), c.entry == kMemCardCreate ? 0x10001u : 0x1u);
  }
}

TEST(CardCreateAndFormat, AnyRunningOperationRefuses) {
  for (uint32_t entry : {kMemCardCreate, kMemCardFormat}) {
    for (uint32_t kind : {3u, 0xFFFFFFFFu}) {
      HwHarness h(all());
      h.write32(field(kKind), kind);
      h.write32(field(kKnownMask), 0);
      h.stub(kGameFormattedPrint, 0);
      const HwRun run = h.call(entry, {0x10, 0x80150000u, 3});
      ASSERT_TRUE(run.completed) << run.missing;
      ASSERT_EQ(run.calls.size(), 1u);
      EXPECT_EQ(run.calls[0].a[0], kMsgOperationBusy);
      EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
      EXPECT_EQ(h.read32(field(kKnownMask)), 0u);
    }
  }
}

TEST(CardCreateAndFormat, SurviveRestarts) {
  for (uint32_t entry : {kMemCardCreate, kMemCardFormat}) {
    HwHarness h(all());
    h.write32(field(kKind), 0);
    h.stub(kMemCardCreateWorker, 2);
    h.stub(kMemCardFormatWorker, 2);
    h.stub(kMemCardEventResult, 1);
    const auto report = h.call_restarting(entry, {0x10, 0x80150000u, 3});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace create_and_format_test
