// The SPU hardware reset: what each mode writes, the settle wait's bound and
// message, and the state left.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_reset_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRegs = 0x80124000u, kDmaControl = 0x80125000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/spu_reset"); }

void prepare(HwHarness& h, uint32_t status) {
  h.write32(kSpuRegisterBasePtr, kRegs);
  h.write32(0x800A5968u, kDmaControl);
  h.write32(kDmaControl, 0x00001234u);
  for (uint32_t o = 0; o < 0x200; o += 2) h.write16(kRegs + o, 0x5A5A);
  h.write16(kRegs + 0x1AE, status);
  h.write32(0x800A598Cu, 0);
  h.write32(0x800A5990u, 0x80130000u);
  h.write16(0x800A5970u, 0x77);
  for (uint32_t t : {kSpuShortDelay, kGameFormattedPrint, kSpuWriteIo}) h.stub(t, 0);
}

TEST(SpuReset, FullAndCommonReset) {
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    HwHarness h(all());
    prepare(h, 0);
    const HwRun run = h.call(kSpuReset, {mode});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    std::vector<uint32_t> targets;
    for (const auto& c : run.calls) targets.push_back(c.target);
    std::vector<uint32_t> want = {kSpuShortDelay};
    if (mode == 0) {
      want.push_back(kSpuWriteIo);
      for (int i = 0; i < 8; i++) want.push_back(kSpuShortDelay);
    }
    EXPECT_EQ(targets, want);
    if (mode == 0) {
      EXPECT_EQ(run.calls[1].a[0], 0x800A5998u);
      EXPECT_EQ(run.calls[1].a[1], 16u);
    }
    EXPECT_EQ(h.read32(kDmaControl), 0x000B1234u);
    for (uint32_t v = 0; v < 24; v++) {
      const uint32_t base = kRegs + 16 * v;
      EXPECT_EQ(h.read16(base + 4), mode == 0 ? 0x3FFFu : 0x5A5Au) << v;
      EXPECT_EQ(h.read16(base + 6), mode == 0 ? 0x200u : 0x5A5Au) << v;
      EXPECT_EQ(h.read16(base + 0), mode == 0 ? 0u : 0x5A5Au) << v;
    }
    EXPECT_EQ(h.read16(kRegs + 0x188), mode == 0 ? 0xFFFFu : 0x5A5Au);
    EXPECT_EQ(h.read16(kRegs + 0x18A), mode == 0 ? 0xFFu : 0x5A5Au);
    EXPECT_EQ(h.read16(kRegs + 0x18C), 0xFFFFu);
    EXPECT_EQ(h.read16(kRegs + 0x18E), mode == 0 ? 0xFFu : 0xFFFFu);
    EXPECT_EQ(h.read16(kRegs + 0x1B0), mode == 0 ? 0u : 0x5A5Au);
    EXPECT_EQ(h.read16(kRegs + 0x198), 0u);
    EXPECT_EQ(h.read16(kRegs + 0x1AC), 4u);
    EXPECT_EQ(h.read16(kRegs + 0x1AA), 0xC000u);
    EXPECT_EQ(h.read16(kRegs + 0x180), 0u);
    EXPECT_EQ(h.read16(0x800A5970u), mode == 0 ? 0x200u : 0u);
    EXPECT_EQ(h.read32(0x800A597Cu), 2u);
    EXPECT_EQ(h.read32(0x800A5980u), 3u);
    EXPECT_EQ(h.read32(0x800A5984u), 8u);
    EXPECT_EQ(h.read32(0x800A5988u), 7u);
    EXPECT_EQ(h.read32(0x800A598Cu), 1u);
    EXPECT_EQ(h.read32(0x800A5990u), 0u);
  }
  HwHarness h(all());
  prepare(h, 0);
  const auto report = h.call_restarting(kSpuReset, {0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuReset, SettleWaitIsBoundedAndReported) {
  HwHarness h(all());
  prepare(h, 0x0801);  // bit 11 is not looked at; bit 0 never clears
  const HwRun run = h.call(kSpuReset, {1});
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[1].target, kGameFormattedPrint);
  EXPECT_EQ(run.calls[1].a[0], 0x80011D54u);
  EXPECT_EQ(run.calls[1].a[1], 0x80011D64u);
  // Each of the 3840 further reads costs at least a read, a mask, a count and two branches.
  EXPECT_GE(run.cycles, 3840u * 6u);
  EXPECT_EQ(h.read16(kRegs + 0x1AA), 0xC000u);  // the reset goes on
  HwHarness q(all());
  prepare(q, 0x0800);  // settled at the first read
  EXPECT_EQ(q.call(kSpuReset, {1}).calls.size(), 1u);
}

}  // namespace spu_reset_test
