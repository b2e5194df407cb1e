// Multi-part sprites: nothing written for a null definition or a zero
// scale, an empty definition, the plain part's corners and texels, the
// pull-ins for large scales, turns and mirroring, the quarter turn, the
// semi-transparent command, and three parts' order in buffer and chain.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace sprite_parts_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kDef = 0x80140000u, kBuffer = 0x80150000u, kEntry = 0x80160000u, kOld = 0x12345678u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/services/sprite_parts"); }

struct Part {
  int16_t x, y;
  uint8_t u, v, w, h;
  uint16_t attr, clut;
};

struct Args {
  uint32_t palette = 0x10, attribute = 0, red = 0x11, green = 0x22, blue = 0x33;
  uint32_t scale_x = 256, scale_y = 256, angle = 0;
};

struct Rig {
  HwHarness h{all()};
  Rig() {
    h.write32(kPacketPointer, kBuffer);
    h.write32(kEntry, kOld);
    h.write_bytes(kBuffer, std::vector<uint8_t>(160, 0xAA));
    h.stub(kSine, [](CPUState& c) { c.gpr[v0] = c.gpr[a0] == 1024 ? 4096 : 0; });
    h.stub(kCosine, [](CPUState& c) { c.gpr[v0] = c.gpr[a0] == 1024 ? 0 : 4096; });
  }
  void define(const std::vector<Part>& parts) {
    h.write16(kDef, static_cast<uint32_t>(parts.size()));
    for (size_t i = 0; i < parts.size(); i++) {
      const uint32_t at = kDef + 2 + 12 * static_cast<uint32_t>(i);
      const Part& p = parts[i];
      h.write16(at + 0, static_cast<uint16_t>(p.x));
      h.write16(at + 2, static_cast<uint16_t>(p.y));
      h.write8(at + 4, p.u);
      h.write8(at + 5, p.v);
      h.write8(at + 6, p.w);
      h.write8(at + 7, p.h);
      h.write16(at + 8, p.attr);
      h.write16(at + 10, p.clut);
    }
  }
  HwRun draw(const Args& a, uint32_t def = kDef) {
    return h.call(kDrawSpriteParts, {kEntry, def, 100, 50},
                  {a.palette, a.attribute, a.red, a.green, a.blue, a.scale_x, a.scale_y, a.angle});
  }
  // Vertex i's x, y, u, v of the primitive at p.
  std::vector<int> vertex(uint32_t p, uint32_t i) {
    return {static_cast<int16_t>(h.read16(p + 8 + 8 * i)), static_cast<int16_t>(h.read16(p + 10 + 8 * i)),
            static_cast<int>(h.read8(p + 12 + 8 * i)), static_cast<int>(h.read8(p + 13 + 8 * i))};
  }
};

TEST(GameSpriteParts, NothingForNullOrZeroScaleAndOnlyThePointerForNoParts) {
  for (int which = 0; which < 3; which++) {
    Rig g;
    g.define({{0, 0, 0, 0, 8, 8, 0, 0}});
    g.h.write32(kPacketPointer, 0x80150004u);
    Args a;
    if (which == 1) a.scale_x = 0x10000u;  // only the low halfword counts
    if (which == 2) a.scale_y = 0;
    const HwRun run = g.draw(a, which == 0 ? 0 : kDef);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(g.h.read32(kPacketPointer), 0x80150004u);
    EXPECT_EQ(g.h.read32(kEntry), kOld);
    EXPECT_EQ(g.h.read32(kBuffer + 4), 0xAAAAAAAAu);
  }
  Rig g;
  g.define({});
  ASSERT_TRUE(g.draw(Args{}).completed);
  EXPECT_EQ(g.h.read32(kPacketPointer), kBuffer);
  EXPECT_EQ(g.h.read32(kEntry), kOld);
}

TEST(GameSpriteParts, PlainPartCornersTexelsAndWords) {
  Rig g;
  g.define({{-4, 6, 10, 20, 16, 8, 0x0123, 0x7F00}});
  const HwRun run = g.draw(Args{});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.calls.empty()) << "no turn, no sine";
  EXPECT_EQ(g.h.read32(kBuffer), 0x09345678u);
  EXPECT_EQ(g.h.read32(kBuffer + 4), 0x2C332211u);
  EXPECT_EQ(g.h.read16(kBuffer + 14), 0x7F10u);
  EXPECT_EQ(g.h.read16(kBuffer + 22), 0x123u);
  EXPECT_EQ(g.vertex(kBuffer, 0), (std::vector<int>{96, 56, 10, 20}));
  EXPECT_EQ(g.vertex(kBuffer, 1), (std::vector<int>{112, 56, 26, 20}));
  EXPECT_EQ(g.vertex(kBuffer, 2), (std::vector<int>{96, 64, 10, 28}));
  EXPECT_EQ(g.vertex(kBuffer, 3), (std::vector<int>{112, 64, 26, 28}));
  EXPECT_EQ(g.h.read16(kBuffer + 30), 0xAAAAu);
  EXPECT_EQ(g.h.read16(kBuffer + 38), 0xAAAAu);
  EXPECT_EQ(g.h.read32(kEntry), 0x12000000u | (kBuffer & 0xFFFFFFu));
  EXPECT_EQ(g.h.read32(kPacketPointer), kBuffer + 40);
}

TEST(GameSpriteParts, PullInsMirroringTurnsAndSemiTransparency) {
  struct Case {
    const char* what;
    Part part;
    Args args;
    std::vector<std::vector<int>> vertices;
    uint32_t command;
  } cases[] = {
      {"large scale x", {0, 0, 10, 20, 16, 8, 0, 0}, {0x10, 0, 0, 0, 0, 512, 256, 0},
       {{100, 50, 10, 20}, {132, 50, 25, 20}, {100, 58, 10, 28}, {132, 58, 25, 28}}, 0x2C000000u},
      {"sprite mirrored in x", {2, 0, 0, 20, 16, 8, 0, 0}, {0x10, 0x4000, 0, 0, 0, 256, 256, 0},
       {{98, 50, 255, 20}, {82, 50, 15, 20}, {98, 58, 255, 28}, {82, 58, 15, 28}}, 0x2C000000u},
      {"part and sprite mirrored", {2, 0, 0, 20, 16, 8, 0x4000, 0}, {0x10, 0x4000, 0, 0, 0, 256, 256, 0},
       {{98, 50, 16, 20}, {82, 50, 0, 20}, {98, 58, 16, 28}, {82, 58, 0, 28}}, 0x2C000000u},
      {"part mirrored in y", {0, 0, 10, 20, 16, 8, 0x8000, 0}, {0x10, 0, 0, 0, 0, 256, 256, 0},
       {{100, 50, 10, 27}, {116, 50, 26, 27}, {100, 58, 10, 19}, {116, 58, 26, 19}}, 0x2C000000u},
      {"quarter turn", {4, 2, 10, 20, 16, 8, 0, 0}, {0x10, 0, 0, 0, 0, 256, 256, 1024},
       {{98, 54, 10, 20}, {98, 70, 25, 20}, {90, 54, 10, 27}, {90, 70, 25, 27}}, 0x2C000000u},
      {"semi-transparent by the sprite", {0, 0, 0, 0, 1, 1, 0, 0}, {0x10, 0x2000, 0, 0, 0, 256, 256, 0},
       {{100, 50, 0, 0}, {101, 50, 1, 0}, {100, 51, 0, 1}, {101, 51, 1, 1}}, 0x2E000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.define({c.part});
    const HwRun run = g.draw(c.args);
    ASSERT_TRUE(run.completed) << run.missing;
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(g.vertex(kBuffer, i), c.vertices[i]) << "vertex " << i;
    EXPECT_EQ(g.h.read32(kBuffer + 4), c.command);
    if (c.args.angle) {
      ASSERT_EQ(run.calls.size(), 2u);
      EXPECT_EQ(run.calls[0].target, kSine) << "sine first";
      EXPECT_EQ(run.calls[1].target, kCosine);
    }
  }
}

TEST(GameSpriteParts, PartsLieInReverseAndChainInOrder) {
  Rig g;
  g.define({{0, 0, 0, 0, 4, 4, 0, 1}, {0, 0, 0, 0, 4, 4, 0, 2}, {0, 0, 0, 0, 4, 4, 0, 3}});
  ASSERT_TRUE(g.draw(Args{}).completed);
  // The buffer holds parts 2, 1, 0 (palette 3, 2, 1 plus the offset 0x10).
  EXPECT_EQ(g.h.read16(kBuffer + 14), 0x13u);
  EXPECT_EQ(g.h.read16(kBuffer + 54), 0x12u);
  EXPECT_EQ(g.h.read16(kBuffer + 94), 0x11u);
  const uint32_t b = kBuffer & 0xFFFFFFu;
  EXPECT_EQ(g.h.read32(kEntry), 0x12000000u | (b + 80));
  EXPECT_EQ(g.h.read32(kBuffer + 80) & 0xFFFFFFu, b + 40);
  EXPECT_EQ(g.h.read32(kBuffer + 40) & 0xFFFFFFu, b);
  EXPECT_EQ(g.h.read32(kBuffer) & 0xFFFFFFu, 0x345678u);
  EXPECT_EQ(g.h.read32(kPacketPointer), kBuffer + 120);
  Rig r;
  r.define({{1, 2, 3, 4, 5, 6, 0, 0}, {7, 8, 9, 10, 11, 12, 0x4000, 0}});
  Args turned;
  turned.angle = 1024;
  const auto report = r.h.call_restarting(kDrawSpriteParts, {kEntry, kDef, 100, 50},
                                          {turned.palette, 0, 1, 2, 3, 256, 300, 1024});
  EXPECT_GT(report.restarts, 1u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace sprite_parts_test
