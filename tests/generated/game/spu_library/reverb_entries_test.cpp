// The reverb entries: the depths divided by 127 across the split routine,
// the type's sign and bounds, and the switch calls.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace reverb_entries_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace voice_tables;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/reverb_entries"); }

void prepare(HwHarness& h) {
  h.write32(kReverbRequest + kRevMask, 0x99);
  h.write32(kReverbRequest + kRevMode, 0x77);
  h.write16(kReverbRequest + kRevLeft, 0x1111);
  h.write16(kReverbRequest + kRevRight, 0x2222);
  h.write32(kReverbRequest + 12, 0x3333);
  h.write32(kReverbRequest + 16, 0x4444);
  h.stub(kSetReverbAttributes, 0x5A);
  h.stub(kReverbSwitch, 0x6B);
}

TEST(SpuReverbEntries, DepthsDivideBy127) {
  struct Case {
    uint32_t left, right, l, r;
  } cases[] = {{127, 127, 0x7FFF, 0x7FFF}, {0xFFFF, 0, 0xFEFE, 0}, {64, 1, 16512, 258}, {128, 0x10030, 0x8101, 12384}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    HwHarness h(all());
    prepare(h);
    const HwRun run = h.call(kSpuReverbDepth, {c.left, c.right});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0x5Au);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], kReverbRequest);
    EXPECT_EQ(h.read32(kReverbRequest + kRevMask), 6u);
    EXPECT_EQ(h.read16(kReverbRequest + kRevLeft), c.l);
    EXPECT_EQ(h.read16(kReverbRequest + kRevRight), c.r);
    EXPECT_EQ(h.read32(kReverbRequest + kRevMode), 0x77u);
    EXPECT_EQ(h.read32(kReverbRequest + 12), 0x3333u);
  }
}

TEST(SpuReverbEntries, TypeSignAndBounds) {
  struct Case {
    uint32_t arg, result, mode;
    bool switched_off, applied;
  } cases[] = {{3, 3, 3, false, true},          {0xFFFFFFFDu, 3, 0x103, false, true}, {0, 0, 0, true, true},
               {9, 9, 9, false, true},          {0xFFFFFFF7u, 9, 0x109, false, true}, {10, 0xFFFFFFFFu, 0x77, false, false},
               {0xFFFFFFF6u, 0xFFFFFFFFu, 0x77, false, false}, {0xFFFF8000u, 0xFFFFFFFFu, 0x77, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    HwHarness h(all());
    prepare(h);
    const HwRun run = h.call(kSpuReverbType, {c.arg});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    std::vector<uint32_t> want;
    if (c.switched_off) want.push_back(kReverbSwitch);
    if (c.applied) want.push_back(kSetReverbAttributes);
    ASSERT_EQ(run.calls.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
      EXPECT_EQ(run.calls[i].target, want[i]);
    }
    if (c.switched_off) {
      EXPECT_EQ(run.calls[0].a[0], 0u);
    }
    EXPECT_EQ(h.read32(kReverbRequest + kRevMask), c.applied ? 1u : 0x99u);
    EXPECT_EQ(h.read32(kReverbRequest + kRevMode), c.mode);
    EXPECT_EQ(h.read16(kReverbRequest + kRevLeft), 0x1111u);
  }
}

TEST(SpuReverbEntries, OffAndOn) {
  for (auto [entry, arg] : {std::pair{kSpuReverbOff, 0u}, std::pair{kSpuReverbOn, 1u}}) {
    HwHarness h(all());
    prepare(h);
    const HwRun run = h.call(entry);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kReverbSwitch);
    EXPECT_EQ(run.calls[0].a[0], arg);
    EXPECT_EQ(run.reg(v0), 0x6Bu);
  }
}

}  // namespace reverb_entries_test
