// The 8x8 sprite: its words from the worked example, the truncations, the
// colour bytes left alone, the link and the pointer's advance.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace sprite_builder_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBuffer = 0x80120000u, kEntry = 0x80110000u, kOldEntry = 0x12345678u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_2d/sprite_builder"); }

TEST(GameSprite8, WritesTheSpriteLinksItAndAdvancesBySixteen) {
  struct Case {
    uint32_t x, y, u, v, clut;
    uint32_t word2, word3;
  } cases[] = {{10, 20, 0x40, 0x80, 0x7FC0, 0x0014000Au, 0x7FC08040u},
               {0x1000A, 0xFFFF0014u, 0x123, 0x01FF, 0x12347FC0u, 0x0014000Au, 0x7FC0FF23u}};
  for (const Case& c : cases) {
    HwHarness h(all());
    h.write32(kPacketPointer, kBuffer);
    h.write32(kEntry, kOldEntry);
    h.write_bytes(kBuffer, std::vector<uint8_t>(32, 0xAA));
    const HwRun run = h.call(kDrawSprite8, {kEntry, c.x, c.y, c.u}, {c.v, c.clut});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read32(kBuffer), 0x03345678u);
    EXPECT_EQ(h.read32(kBuffer + 4), 0x75AAAAAAu) << "the colour bytes are not written";
    EXPECT_EQ(h.read32(kBuffer + 8), c.word2);
    EXPECT_EQ(h.read32(kBuffer + 12), c.word3);
    EXPECT_EQ(h.read32(kEntry), 0x12000000u | (kBuffer & 0xFFFFFFu));
    EXPECT_EQ(h.read32(kPacketPointer), kBuffer + 16);
    EXPECT_EQ(run.reg(v0), kBuffer + 16);
    EXPECT_EQ(h.read32(kBuffer + 16), 0xAAAAAAAAu);
    // A second sprite comes first and leads to the first.
    ASSERT_TRUE(h.call(kDrawSprite8, {kEntry, 1, 2, 3}, {4, 5}).completed);
    EXPECT_EQ(h.read32(kEntry), 0x12000000u | ((kBuffer + 16) & 0xFFFFFFu));
    EXPECT_EQ(h.read32(kBuffer + 16), 0x03000000u | (kBuffer & 0xFFFFFFu));
    EXPECT_EQ(h.read32(kPacketPointer), kBuffer + 32);
  }
}

}  // namespace sprite_builder_test
