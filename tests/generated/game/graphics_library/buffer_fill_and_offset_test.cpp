// The buffer fill and the drawing offset: the current buffer's fill packet
// (16-bit and 24-bit widths, an odd width) linked into the record's entry,
// and the offset through the drawing environment or the GTE (the other
// buffer's origin, signed sums).
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace buffer_fill_and_offset_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kTableRecord = 0x80110000u, kEntry = 0x80110100u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/graphics_library/buffer_fill_and_offset"); }

void screen(HwHarness& h, uint32_t width, uint32_t height, uint32_t index) {
  h.write32(kGraphicsScreenWidth, width);
  h.write32(kGraphicsScreenHeight, height);
  h.write16(kBufferIndex, index);
  h.write16(kBufferOriginX, 0);
  h.write16(kBufferOriginX + 2, 0);
  h.write16(kBufferOriginY, 0);
  h.write16(kBufferOriginY + 2, 240);
}

TEST(GfxBufferFill, TheCurrentBuffersPacketTakesColourAndRectangleAndIsLinked) {
  struct Case {
    uint32_t width, colour24, index, want_width, want_y;
  } const cases[] = {{320, 0, 0, 320, 0}, {320, 1, 0, 480, 0}, {321, 1, 1, 481, 240}, {320, 0, 1, 320, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    HwHarness h(all());
    screen(h, c.width, 240, c.index);
    h.write8(kGraphicsDispEnv + 17, c.colour24);
    for (uint32_t a = kBufferFillPackets; a < kBufferFillPackets + 32; a += 4) h.write32(a, 0x5A5A5A5Au);
    h.write32(kTableRecord + 16, kEntry);
    h.stub(kLinkPacket, 0);
    const HwRun run = h.call(kQueueBufferFill, {0x112, 0x234, 0x356, kTableRecord});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    const uint32_t p = kBufferFillPackets + 16 * c.index;
    EXPECT_EQ(h.read32(p), 0x5A5A5A5Au);                 // header: the set-up's
    EXPECT_EQ(h.read32(p + 4), 0x5A563412u);             // red, green, blue low bytes; the command kept
    EXPECT_EQ(h.read16(p + 8), 0u);
    EXPECT_EQ(h.read16(p + 10), c.want_y);
    EXPECT_EQ(h.read16(p + 12), c.want_width);
    EXPECT_EQ(h.read16(p + 14), 240u);
    const uint32_t other = kBufferFillPackets + 16 * (1 - c.index);
    for (uint32_t k = 0; k < 16; k += 4) EXPECT_EQ(h.read32(other + k), 0x5A5A5A5Au);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kLinkPacket);
    EXPECT_EQ(run.calls[0].a[0], kEntry);
    EXPECT_EQ(run.calls[0].a[1], p);
    const auto report = h.call_restarting(kQueueBufferFill, {1, 2, 3, kTableRecord});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

struct Offset {
  uint32_t mode, index;
  int32_t origin_x0, origin_y0, origin_x1, origin_y1, centre_x, centre_y;
};

void offsets(HwHarness& h, const Offset& o) {
  h.write16(kOffsetMode, o.mode);
  h.write16(kBufferIndex, o.index);
  h.write16(kBufferOriginX, static_cast<uint32_t>(o.origin_x0));
  h.write16(kBufferOriginY, static_cast<uint32_t>(o.origin_y0));
  h.write16(kBufferOriginX + 2, static_cast<uint32_t>(o.origin_x1));
  h.write16(kBufferOriginY + 2, static_cast<uint32_t>(o.origin_y1));
  h.write16(kScreenCentreX, static_cast<uint32_t>(o.centre_x));
  h.write16(kScreenCentreY, static_cast<uint32_t>(o.centre_y));
  h.write16(kScreenOffsetX, 0x7777);
  h.write16(kScreenOffsetY, 0x7777);
}

TEST(GfxDrawOffset, TheDrawingEnvironmentModeTakesTheCurrentBuffer) {
  HwHarness h(all());
  offsets(h, {4, 1, 0, 0, 0, 240, 160, 120});
  uint32_t offset_seen = 0;
  h.stub(kPutDrawEnv, [&](CPUState& c) {
    offset_seen = h.read32(kGraphicsDrawEnv + 8);
    c.gpr[v0] = c.gpr[a0];
  });
  const HwRun run = h.call(kApplyDrawOffset);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), kGraphicsDrawEnv);
  EXPECT_EQ(offset_seen, 160u | (360u << 16));
  EXPECT_EQ(h.read16(kScreenOffsetX), 0u);
  EXPECT_EQ(h.read16(kScreenOffsetY), 0u);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], kGraphicsDrawEnv);
}

TEST(GfxDrawOffset, TheGteModeTakesTheOtherBuffersOriginSigned) {
  struct Case {
    Offset o;
    int32_t x, y;
  } const cases[] = {
      {{0, 1, 0, 0, 0, 240, 160, 120}, 160, 120},
      {{0, 0, 0, 0, 0, 240, 160, 120}, 160, 360},
      {{0, 0, 0, 0, -16, 8, 160, -120}, 144, -112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    HwHarness h(all());
    offsets(h, c.o);
    const uint32_t draw_offset = h.read32(kGraphicsDrawEnv + 8);
    h.stub(kSetGteScreenOffset, [](CPUState& s) {
      s.gpr[a0] <<= 16;
      s.gpr[a1] <<= 16;
    });
    const HwRun run = h.call(kApplyDrawOffset);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kSetGteScreenOffset);
    EXPECT_EQ(run.calls[0].a[0], static_cast<uint32_t>(c.x));
    EXPECT_EQ(run.calls[0].a[1], static_cast<uint32_t>(c.y));
    EXPECT_EQ(h.read16(kScreenOffsetX), static_cast<uint32_t>(c.x) & 0xFFFFu);
    EXPECT_EQ(h.read16(kScreenOffsetY), static_cast<uint32_t>(c.y) & 0xFFFFu);
    EXPECT_EQ(h.read32(kGraphicsDrawEnv + 8), draw_offset);
    const auto report = h.call_restarting(kApplyDrawOffset);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace buffer_fill_and_offset_test
