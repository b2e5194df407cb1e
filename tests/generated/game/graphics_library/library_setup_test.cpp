// The graphics library's set-up and display mode: the call order of the
// set-up with the records each put sees, the reset mode and the flags'
// fields, the video mode's offset, the mode change's fields without a reset,
// and the screen-size step's matrices, aspect and defaults (the worked
// sizes, a width of 0, wide arguments).
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace library_setup_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kAspect = 0x800E6E78u;
constexpr uint32_t kDrawEnv = kGraphicsDrawEnv, kDispEnv = kGraphicsDispEnv;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/graphics_library/library_setup"); }

void stub_neighbours(HwHarness& h, uint32_t video_mode) {
  h.stub(kGpuReset, 0);
  h.stub(kPutDrawEnv, [](CPUState& c) { c.gpr[v0] = c.gpr[a0]; });
  h.stub(kGetVideoMode, video_mode);
  h.stub(kPutDispEnv, [](CPUState& c) { c.gpr[v0] = c.gpr[a0]; });
  h.stub(kSetUp3d, 0);
  h.stub(kApplyBufferDrawArea, 0);
  h.stub(kApplyDrawOffset, 0);
}

// Garbage over the block the set-up rebuilds.
void dirty(HwHarness& h) {
  for (uint32_t a = 0x800E6D00u; a < 0x800E6E98u; a += 4) h.write32(a, 0xA5A5A5A5u);
}

TEST(GfxLibrarySetUp, TheSetUpResetsPutsBothRecordsAndBuildsTheDefaults) {
  HwHarness h(all());
  dirty(h);
  h.write8(kDispEnv + 18, 0);
  stub_neighbours(h, 0);
  std::vector<uint8_t> draw_seen, disp_seen;
  h.stub(kPutDrawEnv, [&](CPUState& c) {
    draw_seen = h.read_bytes(kDrawEnv, 28);
    c.gpr[v0] = c.gpr[a0];
  });
  h.stub(kPutDispEnv, [&](CPUState& c) {
    disp_seen = h.read_bytes(kDispEnv, 20);
    c.gpr[v0] = c.gpr[a0];
  });
  const HwRun run = h.call(kGraphicsSetUp, {320, 240, 4, 0x10001u}, {0xFFFF0000u});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  std::vector<uint32_t> order;
  for (const auto& c : run.calls) order.push_back(c.target);
  EXPECT_EQ(order, (std::vector<uint32_t>{kGraphicsResetEnvironments, kGpuReset, kPutDrawEnv, kGetVideoMode,
                                          kPutDispEnv, kSetUp3d, kGraphicsScreenSize, kApplyBufferDrawArea,
                                          kApplyDrawOffset}));
  // The five arguments at their low 16 bits, the fifth on the stack.
  EXPECT_EQ(run.calls[0].a[0], 320u);
  EXPECT_EQ(run.calls[0].a[1], 240u);
  EXPECT_EQ(run.calls[0].a[2], 4u);
  EXPECT_EQ(run.calls[0].a[3], 1u);
  EXPECT_EQ(run.calls[0].stack[0], 0u);
  EXPECT_EQ(run.calls[1].a[0], 0u);  // the full reset
  EXPECT_EQ(run.calls[2].a[0], kDrawEnv);
  EXPECT_EQ(run.calls[4].a[0], kDispEnv);
  EXPECT_EQ(run.calls[6].a[0], 320u);
  EXPECT_EQ(run.calls[6].a[1], 240u);
  // The drawing environment as it was put: clip rectangle and clear colour
  // left, the rest cleared but the dither byte.
  ASSERT_EQ(draw_seen.size(), 28u);
  for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(draw_seen[i], 0xA5u) << i;
  for (uint32_t i = 8; i < 22; i++) EXPECT_EQ(draw_seen[i], 0u) << i;
  EXPECT_EQ(draw_seen[22], 1u);
  EXPECT_EQ(draw_seen[23], 0u);
  EXPECT_EQ(draw_seen[24], 0u);
  for (uint32_t i = 25; i < 28; i++) EXPECT_EQ(draw_seen[i], 0xA5u) << i;
  // The display environment: (0, 0, 320, 240, 0, 0, 0, 0), no interlace, 16-bit.
  const std::vector<uint8_t> disp{0, 0, 0, 0, 0x40, 1, 240, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA5};
  EXPECT_EQ(disp_seen, disp);
  EXPECT_EQ(h.read16(kOffsetMode), 4u);
  EXPECT_EQ(h.read16(kBufferIndex), 0u);
  EXPECT_EQ(h.read32(kCoordStamp), 1u);
  EXPECT_EQ(h.read32(kGraphicsScreenWidth), 320u);
  EXPECT_EQ(h.read32(kGraphicsScreenHeight), 240u);
  EXPECT_EQ(h.read16(kAspect + 8), 4096u);
  for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(h.read16(kBaseDrawArea + 2 * k), (k == 2 ? 320u : k == 3 ? 240u : 0u));
  const auto report = h.call_restarting(kGraphicsSetUp, {320, 240, 4, 0}, {0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GfxLibrarySetUp, FlagsChooseTheResetAndFillInterlaceAndOffsetMode) {
  struct Case {
    uint32_t flags, reset, interlace, offset_mode;
  } const cases[] = {{0x35, 3, 1, 4}, {0x10, 0, 0, 0}, {0x20, 0, 0, 0}, {0x31, 3, 1, 0}, {0x04, 0, 0, 4}, {0x10035, 3, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    HwHarness h(all());
    dirty(h);
    stub_neighbours(h, 0);
    const HwRun run = h.call(kGraphicsResetEnvironments, {320, 240, c.flags, 0}, {0x1FF01u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kDispEnv);
    EXPECT_EQ(run.calls[0].a[0], c.reset);
    EXPECT_EQ(h.read8(kDispEnv + 16), c.interlace);
    EXPECT_EQ(h.read8(kDispEnv + 17), 1u);  // the colour flag's low byte
    EXPECT_EQ(h.read16(kOffsetMode), c.offset_mode);
  }
}

TEST(GfxLibrarySetUp, VideoModeOneMovesThePictureDownAndMarksIt) {
  struct Case {
    uint32_t mode, byte18_before, offset_y, byte18;
  } const cases[] = {{1, 0, 24, 1}, {0, 0, 0, 0}, {0, 1, 0, 1}, {2, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HwHarness h(all());
    dirty(h);
    h.write8(kDispEnv + 18, c.byte18_before);
    stub_neighbours(h, c.mode);
    ASSERT_TRUE(h.call(kGraphicsResetEnvironments, {256, 240, 4, 0}, {0}).completed);
    EXPECT_EQ(h.read16(kDispEnv + 10), c.offset_y);
    EXPECT_EQ(h.read8(kDispEnv + 18), c.byte18);
    EXPECT_EQ(h.read16(kDispEnv + 4), 256u);
  }
}

TEST(GfxLibrarySetUp, TheModeChangeRewritesOnlyItsFieldsAndTheDefaults) {
  HwHarness h(all());
  dirty(h);
  h.write32(kCoordStamp, 77);
  const std::vector<uint8_t> draw_before = h.read_bytes(kDrawEnv, 92);
  const std::vector<uint8_t> disp_before = h.read_bytes(kDispEnv, 20);
  const HwRun run = h.call(kGraphicsDisplayMode, {0x10140u, 480, 5, 0x100u}, {1});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 1u);
  // Only the screen-size step is called: no reset, nothing put.
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kGraphicsScreenSize);
  EXPECT_EQ(run.calls[0].a[0], 320u);
  EXPECT_EQ(run.calls[0].a[1], 480u);
  const std::vector<uint8_t> draw = h.read_bytes(kDrawEnv, 92);
  const std::vector<uint8_t> disp = h.read_bytes(kDispEnv, 20);
  for (uint32_t i = 0; i < 92; i++) {
    const uint32_t want = i == 20 || i == 21 || i == 22 || i == 23 || i == 24 ? 0u : draw_before[i];
    EXPECT_EQ(draw[i], want) << "draw +" << i;
  }
  for (uint32_t i = 0; i < 20; i++) {
    uint32_t want = disp_before[i];
    if (i == 4) want = 0x40;
    if (i == 5) want = 0x01;
    if (i == 6) want = 0xE0;
    if (i == 7) want = 0x01;
    if (i == 16) want = 1;
    if (i == 17) want = 1;
    EXPECT_EQ(disp[i], want) << "disp +" << i;
  }
  EXPECT_EQ(h.read16(kOffsetMode), 4u);
  EXPECT_EQ(h.read16(kAspect + 8), 8192u);
  EXPECT_EQ(h.read32(kCoordStamp), 1u);
  const auto report = h.call_restarting(kGraphicsDisplayMode, {320, 240, 4, 0}, {0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GfxLibrarySetUp, TheScreenSizeRebuildsMatricesAspectAndHeaders) {
  struct Case {
    uint32_t w, h, aspect;
  } const cases[] = {{320, 240, 4096}, {640, 480, 4096}, {320, 480, 8192}, {256, 240, 5120}, {0, 240, 0},
                     {0x10140u, 0xF00F0u, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    HwHarness h(all());
    dirty(h);
    const HwRun run = h.call(kGraphicsScreenSize, {c.w, c.h});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(h.read32(kGraphicsScreenWidth), c.w & 0xFFFFu);
    EXPECT_EQ(h.read32(kGraphicsScreenHeight), c.h & 0xFFFFu);
    for (uint32_t e = 0; e < 9; e++) {
      const uint32_t diagonal = e % 4 == 0 ? 4096u : 0u;
      EXPECT_EQ(h.read16(kRotationTemplate + 2 * e), diagonal) << e;
      EXPECT_EQ(h.read16(kAspect + 2 * e), e == 4 ? c.aspect : diagonal) << e;
      EXPECT_EQ(h.read16(kLightDirectionMatrix + 2 * e), 0u) << e;
      EXPECT_EQ(h.read16(kLightColourMatrix + 2 * e), 0u) << e;
    }
    // The template's pad halfword is not written; the copies carry it.
    EXPECT_EQ(h.read16(kRotationTemplate + 18), 0xA5A5u);
    EXPECT_EQ(h.read16(kAspect + 18), 0xA5A5u);
    EXPECT_EQ(h.read16(kLightColourMatrix + 18), 0xA5A5u);
    for (uint32_t k = 0; k < 3; k++) {
      EXPECT_EQ(h.read32(kRotationTemplate + 20 + 4 * k), 0u);
      EXPECT_EQ(h.read32(kLightColourMatrix + 20 + 4 * k), 0u);
    }
    for (uint32_t a : {kGteBufferOriginX, kGteBufferOriginX + 2, kGteBufferOriginY, kGteBufferOriginY + 2,
                       kScreenCentreX, kScreenCentreY})
      EXPECT_EQ(h.read16(a), 0u) << std::hex << a;
    EXPECT_EQ(h.read16(kBaseDrawArea), 0u);
    EXPECT_EQ(h.read16(kBaseDrawArea + 2), 0u);
    EXPECT_EQ(h.read16(kBaseDrawArea + 4), c.w & 0xFFFFu);
    EXPECT_EQ(h.read16(kBaseDrawArea + 6), c.h & 0xFFFFu);
    EXPECT_EQ(h.read32(kCoordStamp), 1u);
    for (uint32_t b = 0; b < 2; b++) {
      EXPECT_EQ(h.read8(kBufferFillPackets + 16 * b + 3), 3u);
      EXPECT_EQ(h.read8(kBufferFillPackets + 16 * b + 7), 2u);
      EXPECT_EQ(h.read8(kBufferFillPackets + 16 * b + 4), 0xA5u);  // the colour is the fill's
    }
    // The buffer origins themselves are the origin setter's.
    EXPECT_EQ(h.read16(kBufferOriginX), 0xA5A5u);
  }
}

}  // namespace library_setup_test
