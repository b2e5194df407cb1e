// Buffer origins, drawing area and projection set-up: the drawing area on
// the current buffer before the put, the origins and their copies by offset
// mode, the centre's halves and the words the projection set-up leaves,
// and the projection distance handed on.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace buffer_origins_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kDepthLimit = 0x800E6DC8u, kDepthShift = 0x800E6DD0u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/graphics_library/buffer_origins"); }

TEST(GfxBufferOrigins, TheDrawingAreaFollowsTheCurrentBufferBeforeThePut) {
  for (uint32_t index : {0u, 1u}) {
    SCOPED_TRACE(index);
    HwHarness h(all());
    h.write16(kBufferIndex, index);
    const uint32_t area[4] = {8, 0xFFF0u, 304, 224};  // y = -16
    for (uint32_t k = 0; k < 4; k++) h.write16(kBaseDrawArea + 2 * k, area[k]);
    h.write16(kBufferOriginX, 0);
    h.write16(kBufferOriginY, 0);
    h.write16(kBufferOriginX + 2, 512);
    h.write16(kBufferOriginY + 2, 256);
    std::vector<uint32_t> seen;
    h.stub(kPutDrawEnv, [&](CPUState& c) {
      for (uint32_t k = 0; k < 4; k++) seen.push_back(h.read16(kGraphicsDrawEnv + 2 * k));
      c.gpr[v0] = c.gpr[a0];
    });
    const HwRun run = h.call(kApplyBufferDrawArea);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), kGraphicsDrawEnv);
    const std::vector<uint32_t> want{8 + 512 * index, (0xFFF0u + 256 * index) & 0xFFFFu, 304, 224};
    EXPECT_EQ(seen, want);
  }
}

TEST(GfxBufferOrigins, TheOriginsAndTheirCopiesFollowTheOffsetMode) {
  for (uint32_t mode : {0u, 4u}) {
    SCOPED_TRACE(mode);
    HwHarness h({test_support::hw_function("func_8007EDC0")});
    h.write16(kOffsetMode, mode);
    for (uint32_t a : {kGteBufferOriginX, kGteBufferOriginX + 2, kGteBufferOriginY, kGteBufferOriginY + 2})
      h.write16(a, 0x1111);
    std::vector<uint32_t> origins_seen;
    h.stub(kApplyBufferDrawArea, [&](CPUState&) {
      for (uint32_t k = 0; k < 4; k++) origins_seen.push_back(h.read16(kBufferOriginX + 2 * k));
    });
    h.stub(kApplyDrawOffset, 0);
    const HwRun run = h.call(kSetBufferOrigins, {0x10000u, 0x20010u, 320, 240});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].target, kApplyBufferDrawArea);
    EXPECT_EQ(run.calls[1].target, kApplyDrawOffset);
    // x0, x1, y0, y1 at their low 16 bits.
    EXPECT_EQ(origins_seen, (std::vector<uint32_t>{0, 320, 0x10, 240}));
    const uint32_t copies[4] = {0, 320, 0x10, 240};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(h.read16(kGteBufferOriginX + 2 * k), mode ? 0u : copies[k]) << k;
  }
}

TEST(GfxBufferOrigins, TheCentreIsHalfTheScreenAndTheModeIsReset) {
  struct Case {
    int32_t width, height, x, y;
  } const cases[] = {{320, 240, 160, 120}, {321, 481, 160, 240}, {-3, 0, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    HwHarness h(all());
    h.write32(kGraphicsScreenWidth, static_cast<uint32_t>(c.width));
    h.write32(kGraphicsScreenHeight, static_cast<uint32_t>(c.height));
    h.write32(kObjectDrawMode, 3);
    uint32_t centre_seen = 0;
    h.stub(kApplyDrawOffset, [&](CPUState&) { centre_seen = h.read32(kScreenCentreX); });
    const HwRun run = h.call(kCentreProjection);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(centre_seen, (static_cast<uint32_t>(c.x) & 0xFFFFu) | (static_cast<uint32_t>(c.y) << 16));
    EXPECT_EQ(h.read32(kDepthShift), 10u);
    EXPECT_EQ(h.read32(kObjectDrawMode), 0u);
    EXPECT_EQ(h.read32(kDepthLimit), 0x3FFFu);
    const auto report = h.call_restarting(kCentreProjection);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(GfxBufferOrigins, TheProjectionDistanceIsHandedOnUnchanged) {
  HwHarness h(all());
  h.stub(kSetGteProjectionDistance, 0);
  const HwRun run = h.call(kSetProjection, {0x12345678u});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kSetGteProjectionDistance);
  EXPECT_EQ(run.calls[0].a[0], 0x12345678u);
  EXPECT_EQ(run.calls[0].sp, HwHarness::kStackTop - 24);
  h.stub(kPutDrawEnv, 0);
  h.stub(kApplyDrawOffset, 0);
  for (uint32_t entry : {kSetBufferOrigins, kSetProjection}) {
    const auto report = h.call_restarting(entry, {1, 2, 3, 4});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace buffer_origins_test
