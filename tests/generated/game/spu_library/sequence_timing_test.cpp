// The sequencer's timing step: the time left counted down, with and without
// the divider, and the events read in one tick until their deltas reach the
// step.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "generated/game/spu_library/sequence_record.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace sequence_timing_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRecords = 0x80120000u, kRec = kRecords + 176 * 2;  // slot 4, index 2

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/sequence_timing"); }

TEST(SpuSequenceTiming, TicksAndEventReads) {
  struct Case {
    const char* name;
    uint32_t due, step, divider;
    std::vector<uint32_t> deltas;  // what each event read stores as the next delta
    size_t reads;
    uint32_t due_after, divider_after;
  } cases[] = {
      {"due exactly now", 10, 10, 0xFFFF, {3}, 1, 3, 0xFFFF},
      {"events until the step", 2, 10, 0xFFFF, {3, 4, 5}, 3, 4, 0xFFFF},
      {"zero deltas follow at once", 0, 10, 0xFFFF, {0, 0, 0, 12}, 4, 2, 0xFFFF},
      {"deltas reach the step exactly", 0, 10, 0xFFFF, {10}, 1, 0, 0xFFFF},
      {"not due, no divider", 25, 10, 0xFFFF, {}, 0, 15, 0xFFFF},
      {"not due, divider reloads", 25, 10, 0, {}, 0, 24, 10},
      {"not due, divider counts", 25, 10, 3, {}, 0, 25, 2},
      {"overflowed difference", 0x7FFFFFFFu, 0xFFFF, 0xFFFF, {}, 0, 0x7FFFFFFFu, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    h.write32(kSeqSlotTable + 4 * 4, kRecords);
    h.write32(kRec + seq_record::kDue, c.due);
    h.write16(kRec + seq_record::kStep, c.step);
    h.write16(kRec + seq_record::kDivider, c.divider);
    std::deque<uint32_t> deltas(c.deltas.begin(), c.deltas.end());
    h.stub(kSeqReadEvent, [&](CPUState&) {
      ASSERT_FALSE(deltas.empty());
      h.write32(kRec + seq_record::kDue, deltas.front());
      deltas.pop_front();
    });
    const HwRun run = h.call(kSeqTimingStep, {0x30004u, 0x10002u});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), c.reads);
    for (const auto& call : run.calls) {
      EXPECT_EQ(call.a[0], 4u);
      EXPECT_EQ(call.a[1], 2u);
    }
    EXPECT_EQ(h.read32(kRec + seq_record::kDue), c.due_after);
    EXPECT_EQ(h.read16(kRec + seq_record::kDivider), c.divider_after);
  }
  HwHarness h(all());
  h.write32(kSeqSlotTable + 4 * 4, kRecords);
  h.write32(kRec + seq_record::kDue, 0);
  h.write16(kRec + seq_record::kStep, 10);
  h.stub(kSeqReadEvent, [&](CPUState&) { h.write32(kRec + seq_record::kDue, 4); });
  const auto report = h.call_restarting(kSeqTimingStep, {4, 2});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace sequence_timing_test
