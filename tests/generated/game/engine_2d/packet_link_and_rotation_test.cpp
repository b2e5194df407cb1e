// The packet link (tag from the entry, the size added whatever the packet's
// place, then the entry) and the point turn (the sums, the arithmetic shift's
// rounding, truncation, the order of the two stores).
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace packet_link_and_rotation_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBuffer = 0x80120000u, kEntry = 0x80110000u, kOldEntry = 0x12345678u;

std::vector<const HwFunction*> helpers() { return test_support::hw_part("game/engine_2d/packet_link_and_rotation"); }

TEST(GamePacketLink, LinksAheadOfTheEntryAndAddsTheSize) {
  struct Case {
    uint32_t size, advance;
  } cases[] = {{16, 16}, {0, 0}, {0x10024u, 0x24}};
  for (const Case& c : cases) {
    HwHarness h(helpers());
    const uint32_t packet = 0x80121000u;  // not where the pointer is
    h.write32(kPacketPointer, kBuffer);
    h.write32(kEntry, kOldEntry);
    h.write32(packet, 0x05ABCDEFu);
    const HwRun run = h.call(kLinkBuiltPacket, {kEntry, c.size, packet});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read32(packet), 0x05345678u);
    EXPECT_EQ(h.read32(kEntry), 0x12000000u | (packet & 0xFFFFFFu));
    EXPECT_EQ(h.read32(kPacketPointer), kBuffer + c.advance);
  }
  // Into an empty entry of a forward-cleared table: entry, packet, next entry.
  HwHarness h(helpers());
  h.write32(kPacketPointer, kBuffer);
  h.write32(kEntry, (kEntry + 4) & 0xFFFFFFu);
  h.write32(kBuffer, 0x03000000u);
  ASSERT_TRUE(h.call(kLinkBuiltPacket, {kEntry, 16, kBuffer}).completed);
  EXPECT_EQ(h.read32(kEntry), kBuffer & 0xFFFFFFu);
  EXPECT_EQ(h.read32(kBuffer), 0x03000000u | ((kEntry + 4) & 0xFFFFFFu));
}

TEST(GamePointRotation, TurnsTheOffsetAboutThePivot) {
  constexpr uint32_t kOutX = 0x80130000u, kOutY = 0x80130010u;
  struct Case {
    uint32_t px, py, s, c, x, y;
    uint16_t want_x, want_y;
  } cases[] = {
      {100, 50, 0, 4096, 7, 0xFFFFFFFDu, 107, 47},                      // no turn
      {100, 50, 4096, 0, 7, 3, 103, 43},                                // a quarter: (y, -x)
      {100, 50, 0x12340000u, 0xFFFF1000u, 7, 3, 107, 53},               // upper halves ignored
      {0x12345u, 0, 0, 4096, 0, 0, 0x2345, 0},                         // the pivot used whole, stored low
      {0, 0, 0, 4096, 0xFFFF8000u, 0, 0x8000, 0},                      // -32768 offset
      {0, 0, 0, 2048, 0xFFFFFFFFu, 1, 0xFFFF, 0},                      // -0.5 rounds down, 0.5 to 0
      {10, 10, 2896, 2896, 100, 0, static_cast<uint16_t>(10 + 70), static_cast<uint16_t>(10 - 71)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << " " << c.s << " " << c.c << " " << c.x << " " << c.y);
    HwHarness h(helpers());
    const HwRun run = h.call(kRotatePoint, {c.px, c.py, c.s, c.c}, {c.x, c.y, kOutX, kOutY});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read16(kOutX), c.want_x);
    EXPECT_EQ(h.read16(kOutY), c.want_y);
  }
  // x is stored first: one halfword for both keeps y.
  HwHarness h(helpers());
  ASSERT_TRUE(h.call(kRotatePoint, {5, 9, 0, 4096}, {1, 1, kOutX, kOutX}).completed);
  EXPECT_EQ(h.read16(kOutX), 10u);
}

}  // namespace packet_link_and_rotation_test
