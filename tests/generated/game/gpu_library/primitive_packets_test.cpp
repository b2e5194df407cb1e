// Primitive packet routines: linking behind a node (and its order), the end
// mark, the semi-transparency bit, the three shapes, the VRAM-copy packet and
// the drawing-mode packet with its texture window.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/gpu_fixture.h"
#include "tests/support/hw_harness.h"

namespace primitive_packets_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kNode = 0x80130000u, kPacket = 0x80131000u, kRect = 0x80132000u;

std::vector<const HwFunction*> all() { return gpu_fixture::parts({"primitive_packets"}); }

TEST(GpuLibraryPrimitivePackets, LinkingKeepsBothLengthsAndReversesTheOrder) {
  HwHarness h(all());
  h.write32(kNode, 0x07FFFFFFu);
  const uint32_t packets[3] = {0x80131000u, 0x80131100u, 0x80131200u};
  for (uint32_t i = 0; i < 3; i++) h.write32(packets[i], (3u + i) << 24 | 0x00ABCDEFu);
  for (uint32_t p : packets) ASSERT_TRUE(h.call(kLinkPacket, {kNode, p}).completed);
  // The node leads to the last packet linked, which leads back to the first.
  EXPECT_EQ(h.read32(kNode), 0x07131200u);
  EXPECT_EQ(h.read32(packets[2]), 0x05131100u);
  EXPECT_EQ(h.read32(packets[1]), 0x04131000u);
  EXPECT_EQ(h.read32(packets[0]), 0x03FFFFFFu);
  // A node linked to itself ends pointing at itself.
  h.write32(kNode, 0x02123456u);
  h.call(kLinkPacket, {kNode, kNode});
  EXPECT_EQ(h.read32(kNode), 0x02130000u);
}

TEST(GpuLibraryPrimitivePackets, TheEndMarkAndTheSemiTransparencyBitTouchOnlyTheirBits) {
  HwHarness h(all());
  h.write32(kPacket, 0x09000123u);
  h.call(kEndPacketList, {kPacket});
  EXPECT_EQ(h.read32(kPacket), 0x09FFFFFFu);
  struct Case {
    uint32_t before, flag, after;
  } cases[] = {{0x74808080u, 1, 0x76808080u}, {0x76808080u, 0x100, 0x76808080u},
               {0x76808080u, 0, 0x74808080u}, {0xFF010203u, 0, 0xFD010203u}};
  for (const Case& c : cases) {
    h.write32(kPacket, 0x04FFFFFFu);
    h.write32(kPacket + 4, c.before);
    h.call(kSetSemiTransparent, {kPacket, c.flag});
    EXPECT_EQ(h.read32(kPacket + 4), c.after) << std::hex << c.before << " " << c.flag;
    EXPECT_EQ(h.read32(kPacket), 0x04FFFFFFu);
  }
}

TEST(GpuLibraryPrimitivePackets, TheShapesWriteTheirLengthAndCodeOnly) {
  struct Case {
    uint32_t entry, tag, word1;
  } cases[] = {{kInitSpritePacket, 0x03ABCDEFu, 0x74112233u},
               {kInitRectPacket, 0x03ABCDEFu, 0x60112233u},
               {kInitLinePacket, 0x04ABCDEFu, 0x50112233u}};
  for (const Case& c : cases) {
    HwHarness h(all());
    h.write32(kPacket, 0xEEABCDEFu);
    h.write32(kPacket + 4, 0xEE112233u);
    h.write32(kPacket + 8, 0x12345678u);
    h.call(c.entry, {kPacket});
    EXPECT_EQ(h.read32(kPacket), c.tag);
    EXPECT_EQ(h.read32(kPacket + 4), c.word1);
    EXPECT_EQ(h.read32(kPacket + 8), 0x12345678u);
  }
}

TEST(GpuLibraryPrimitivePackets, TheCopyPacketIsWrittenWholeAndEmptyForAnEmptyRectangle) {
  struct Case {
    int w, h;
    uint32_t length;
  } cases[] = {{64, 48, 5}, {0, 48, 0}, {64, 0, 0}, {-1, 1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    HwHarness h(all());
    h.write32(kPacket, 0xEE123456u);
    h.write16(kRect + 0, 16);
    h.write16(kRect + 2, 32);
    h.write16(kRect + 4, static_cast<uint32_t>(c.w));
    h.write16(kRect + 6, static_cast<uint32_t>(c.h));
    h.call(kBuildVramCopyPacket, {kPacket, kRect, 0xFFFFFFFFu, 0x10005});
    EXPECT_EQ(h.read32(kPacket), c.length << 24 | 0x123456u);
    EXPECT_EQ(h.read32(kPacket + 4), 0x01000000u);
    EXPECT_EQ(h.read32(kPacket + 8), 0x80000000u);
    EXPECT_EQ(h.read32(kPacket + 12), 0x00200010u);
    EXPECT_EQ(h.read32(kPacket + 16), 0x0005FFFFu);
    EXPECT_EQ(h.read32(kPacket + 20), (static_cast<uint32_t>(c.h) & 0xFFFF) << 16 | (static_cast<uint32_t>(c.w) & 0xFFFF));
  }
}

TEST(GpuLibraryPrimitivePackets, TheDrawingModePacketTakesItsFlagsAndWindow) {
  struct Case {
    uint32_t shown, dither, page;
    bool window;
    int x, y, w, h;
    uint32_t mode, texture_window;
  } cases[] = {
      {0, 0, 0xFFFF, false, 0, 0, 0, 0, 0xE10009FFu, 0},
      {1, 0, 0x60A, false, 0, 0, 0, 0, 0xE100040Au, 0},
      {0, 5, 0x80A, true, 0, 0, 256, 256, 0xE1000A0Au, 0xE2000000u},
      {7, 7, 0, true, 64, 32, 32, 32, 0xE1000600u, 0xE202239Cu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.page << " " << c.window);
    HwHarness h(all());
    h.write32(kPacket, 0xEE123456u);
    h.write32(kPacket + 8, 0x12345678u);
    h.write16(kRect + 0, static_cast<uint32_t>(c.x));
    h.write16(kRect + 2, static_cast<uint32_t>(c.y));
    h.write16(kRect + 4, static_cast<uint32_t>(c.w));
    h.write16(kRect + 6, static_cast<uint32_t>(c.h));
    const HwRun run = h.call(kBuildDrawModePacket, {kPacket, c.shown, c.dither, c.page}, {c.window ? kRect : 0u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read32(kPacket), 0x02123456u);
    EXPECT_EQ(h.read32(kPacket + 4), c.mode);
    EXPECT_EQ(h.read32(kPacket + 8), c.texture_window);
  }
}

}  // namespace primitive_packets_test
