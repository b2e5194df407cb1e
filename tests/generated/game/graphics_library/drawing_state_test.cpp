// The 3D library's state routines: the drawing mode's valid and reported
// values, the ambient colour's multiples of 16 in the GTE, the 3D set-up's
// calls and cleared offset record, and the packet pointer's setter.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace drawing_state_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBadModeFormat = 0x80011804u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/graphics_library/drawing_state"); }

TEST(GfxDrawingState, TheModeIsStoredForZeroToThreeAndReportedOtherwise) {
  struct Case {
    uint32_t mode;
    bool valid;
  } const cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, false}, {0xFFFFFFFFu, false}, {0x80000000u, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HwHarness h(all());
    h.write32(kObjectDrawMode, 7);
    h.stub(kGameFormattedPrint, 0);
    const HwRun run = h.call(kSetObjectDrawMode, {c.mode});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(h.read32(kObjectDrawMode), c.valid ? c.mode : 7u);
    if (c.valid) {
      EXPECT_TRUE(run.calls.empty());
    } else {
      ASSERT_EQ(run.calls.size(), 1u);
      EXPECT_EQ(run.calls[0].a[0], kBadModeFormat);
      EXPECT_EQ(run.calls[0].a[1], c.mode);
    }
    const auto report = h.call_restarting(kSetObjectDrawMode, {c.mode});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(GfxDrawingState, TheAmbientColourComesDownToMultiplesOf16) {
  HwHarness h({test_support::hw_function("func_8007F560"), test_support::hw_function("func_80080D90")});
  const HwRun run = h.call(kSetAmbientColour, {4095, 4096, 15});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 255u);
  EXPECT_EQ(run.calls[0].a[1], 256u);
  EXPECT_EQ(run.calls[0].a[2], 0u);
  EXPECT_EQ(run.cpu.cop2_ctrl[13], 4080u);
  EXPECT_EQ(run.cpu.cop2_ctrl[14], 4096u);
  EXPECT_EQ(run.cpu.cop2_ctrl[15], 0u);
  const HwRun negative = h.call(kSetAmbientColour, {0xFFFFFFFFu, 0xFFFFFFF0u, 17});
  EXPECT_EQ(negative.cpu.cop2_ctrl[13], 0xFFFFFFF0u);
  EXPECT_EQ(negative.cpu.cop2_ctrl[14], 0xFFFFFFF0u);
  EXPECT_EQ(negative.cpu.cop2_ctrl[15], 16u);
  const auto report = h.call_restarting(kSetAmbientColour, {4095, 4096, 15});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GfxDrawingState, TheSetUpClearsFarColourOffsetAndItsRecord) {
  HwHarness h(all());
  h.write16(kScreenOffsetX, 0x1234);
  h.write16(kScreenOffsetY, 0x5678);
  h.stub(kGteSetUp, 0);
  h.stub(kSetGteFarColour, 0);
  h.stub(kSetGteScreenOffset, 0);
  const HwRun run = h.call(kSetUp3d);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  ASSERT_EQ(run.calls.size(), 3u);
  EXPECT_EQ(run.calls[0].target, kGteSetUp);
  EXPECT_EQ(run.calls[1].target, kSetGteFarColour);
  EXPECT_EQ(run.calls[1].a[0], 0u);
  EXPECT_EQ(run.calls[1].a[1], 0u);
  EXPECT_EQ(run.calls[1].a[2], 0u);
  EXPECT_EQ(run.calls[2].target, kSetGteScreenOffset);
  EXPECT_EQ(run.calls[2].a[0], 0u);
  EXPECT_EQ(run.calls[2].a[1], 0u);
  EXPECT_EQ(h.read16(kScreenOffsetX), 0u);
  EXPECT_EQ(h.read16(kScreenOffsetY), 0u);
  const auto report = h.call_restarting(kSetUp3d);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GfxDrawingState, ThePacketPointerIsStoredAsGiven) {
  HwHarness h(all());
  for (uint32_t value : {0x80123450u, 0u, 0xFFFFFFFFu}) {
    const HwRun run = h.call(kSetPacketPointer, {value});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read32(kPacketPointer), value);
  }
}

}  // namespace drawing_state_test
