// The sequence stop entries' arguments and the input volume entry's requests,
// the clamp, and the selectors it refuses.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace sequence_stop_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/sequence_stop"); }

TEST(SpuSequenceStop, StopEntriesPassSlotAndIndex) {
  HwHarness h(all());
  h.stub(kSeqStop, 0);
  HwRun run = h.call(kSeqStopSlot, {0x10003u, 9});
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 3u);
  EXPECT_EQ(run.calls[0].a[1], 0u);
  run = h.call(kSeqStopRecord, {0xFFFFu, 0x20004u});
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0xFFFFFFFFu);
  EXPECT_EQ(run.calls[0].a[1], 4u);
}

TEST(SpuSequenceStop, InputVolumeRequests) {
  struct Case {
    uint32_t selector, left, right, mask, off, l, r;
  } cases[] = {{0, 127, 127, 0xC0, 16, 0x7FFE, 0x7FFE},   {1, 64, 200, 0xC00, 28, 0x4080, 0x7FFE},
               {0x100, 1, 0, 0xC0, 16, 258, 0},           {0, 0xFFFF, 0x10005, 0xC0, 16, 0xFEFE, 1290}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    HwHarness h(all());
    for (uint32_t o = 0; o < 40; o += 4) h.write32(HwHarness::kStackTop - 64 + 16 + o, 0x5A5A5A5Au);
    std::vector<uint32_t> record;
    h.stub(kSetSpuCommonAttributes, [&](CPUState& cpu) {
      for (uint32_t o = 0; o < 40; o += 2) record.push_back(h.read16(cpu.gpr[a0] + o));
    });
    const HwRun run = h.call(kSetInputVolume, {c.selector, c.left, c.right});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(record.size(), 20u);
    EXPECT_EQ(record[0] | (record[1] << 16), c.mask);
    for (uint32_t o = 4; o < 40; o += 2) {
      const uint32_t want = o == c.off ? c.l : o == c.off + 2 ? c.r : 0x5A5Au;
      EXPECT_EQ(record[o / 2], want) << o;
    }
  }
  // Any other selector would hand on whatever the stack held as the mask.
  for (uint32_t selector : {2u, 0xFFu}) {
    HwHarness h(all());
    h.stub(kSetSpuCommonAttributes, 0);
    const HwRun run = h.call(kSetInputVolume, {selector, 127, 127});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.calls.empty()) << selector;
  }
}

}  // namespace sequence_stop_test
