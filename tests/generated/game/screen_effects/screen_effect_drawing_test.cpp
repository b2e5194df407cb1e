// The screen-effect drawing: which primitives each copy mode and fade state
// links, into which ordering-table entry and in what order, the columns'
// edges and texture pages, and the fade tiles' scaled colours.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace screen_effect_drawing_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kDrawAreaX = 0x800E6D38u, kDrawAreaY = 0x800E6D3Au;
// A frame record and its ordering table in plain RAM.
constexpr uint32_t kFrameRecord = 0x80130000u, kTable = 0x80140000u;

std::vector<const HwFunction*> all() {
  return test_support::hw_part("game/screen_effects/screen_effect_drawing");
}

// One primitive builder call: the entry, then the arguments in order
// (a1-a3 and the stack words).
struct Prim {
  uint32_t target = 0;
  std::vector<uint32_t> args;
};

// The machine with the frame's table wired, the word routines computing
// their results as the GPU library does, and the builders recorded.
struct Screen {
  HwHarness h{all()};
  std::vector<Prim> prims;
  std::vector<std::vector<uint32_t>> pages;  // the page word calls' arguments
  Screen() {
    h.write32(kCurrentBufferRecord, kFrameRecord);
    h.write32(kFrameRecord + 4, kTable);
    h.write16(kDrawAreaX, 0);
    h.write16(kDrawAreaY, 0);
    h.stub(kTexturePageWord, [this](CPUState& c) {
      const uint32_t* r = c.gpr;
      pages.push_back({r[a0], r[a1], r[a2], r[a3]});
      c.gpr[v0] = ((r[a0] & 3) << 7) | ((r[a1] & 3) << 5) | ((r[a3] & 0x100) >> 4) | ((r[a2] & 0x3FF) >> 6) |
                  ((r[a3] & 0x200) << 2);
    });
    h.stub(kColourTableWord, [](CPUState& c) {
      c.gpr[v0] = ((c.gpr[a1] << 6) | ((static_cast<int32_t>(c.gpr[a0]) >> 4) & 0x3F)) & 0xFFFF;
    });
    record(kDrawTile, 5);
    record(kDrawTexturedQuad, 11);
  }
  void record(uint32_t target, uint32_t stack_words) {
    h.stub(target, [this, target, stack_words](CPUState& c) {
      Prim p;
      p.target = target;
      for (uint32_t i = a0; i <= a3; i++) p.args.push_back(c.gpr[i]);
      for (uint32_t i = 0; i < stack_words; i++) p.args.push_back(h.read32(c.gpr[sp] + 16 + 4 * i));
      prims.push_back(p);
    });
  }
  void copy(uint32_t mode, uint32_t entry, int32_t x, int32_t y, int32_t w, int32_t ht, uint32_t red,
            uint32_t green, uint32_t blue) {
    h.write16(kScreenCopyMode, mode);
    h.write32(kScreenCopyEntry, entry);
    h.write16(kScreenCopyX, static_cast<uint32_t>(x));
    h.write16(kScreenCopyY, static_cast<uint32_t>(y));
    h.write16(kScreenCopyWidth, static_cast<uint32_t>(w));
    h.write16(kScreenCopyHeight, static_cast<uint32_t>(ht));
    h.write8(kScreenCopyRed, red);
    h.write8(kScreenCopyGreen, green);
    h.write8(kScreenCopyBlue, blue);
  }
  void fade(uint32_t index, uint32_t level, uint32_t red, uint32_t green, uint32_t blue, uint32_t grey) {
    h.write16(kColourFadeEntry, index);
    h.write16(kColourFadeLevel, level);
    h.write16(kColourFadeRed, red);
    h.write16(kColourFadeGreen, green);
    h.write16(kColourFadeBlue, blue);
    h.write16(kColourFadeGrey, grey);
  }
  HwRun draw() {
    HwRun run = h.call(kDrawScreenEffects);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
    return run;
  }
};

TEST(ScreenEffectDrawing, NoCopyModeAndNoFadeLinkNothing) {
  for (uint32_t mode : {0u, 3u, 0xFFFFu, 0x101u}) {
    SCOPED_TRACE(mode);
    Screen s;
    s.copy(mode, 0, 0, 0, 320, 240, 128, 128, 128);
    s.fade(0, 4096, 255, 255, 255, 255);
    const HwRun run = s.draw();
    EXPECT_TRUE(run.calls.empty());
  }
}

// The polygon arguments of one column: entry, left, top, right, bottom,
// texture corners, colour table 0, page, colour, flags.
std::vector<uint32_t> column(uint32_t entry, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom,
                             uint32_t page, uint32_t red, uint32_t green, uint32_t blue, uint32_t flags) {
  return {entry, left, top, right, bottom, 0, 0, 64, 240, 0, page, red, green, blue, flags};
}

TEST(ScreenEffectDrawing, CopiesLinkFiveScaledColumnsIntoTheirEntry) {
  struct Case {
    const char* name;
    uint32_t mode, entry;
    int32_t x, y, w, h;
    uint32_t draw_x, draw_y;
    uint32_t expect_entry;
    std::vector<uint32_t> lefts, rights;  // 16-bit edges per column, c = 0, 64, ... 256
    std::vector<uint32_t> page_x;         // the page word's x per column
    uint32_t page_y;
  } cases[] = {
      {"opaque default", 2, 0, 0, 0, 320, 240, 0, 0, kTable + 64,
       {0, 64, 128, 192, 256}, {64, 128, 192, 256, 320}, {0, 64, 128, 192, 256}, 0},
      {"blended default", 1, 0, 0, 0, 320, 240, 320, 256, kTable + 960,
       {0, 64, 128, 192, 256}, {64, 128, 192, 256, 320}, {320, 384, 448, 512, 576}, 0x100},
      {"half width from x 10", 2, 0x800B0000u, 10, 20, 160, 100, 0, 0x1FF, 0x800B0000u,
       {10, 42, 74, 106, 138}, {42, 74, 106, 138, 170}, {0, 64, 128, 192, 256}, 0x100},
      {"width 0", 1, 0x800B0004u, 30, 0, 0, 240, 0, 0, 0x800B0004u,
       {30, 30, 30, 30, 30}, {30, 30, 30, 30, 30}, {0, 64, 128, 192, 256}, 0},
      // -7 x 64 / 320 is -1.4: truncated toward zero, not down.
      {"negative width", 2, 0, 0, 5, -7, 240, 0, 0, kTable + 64,
       {0, 0xFFFF, 0xFFFE, 0xFFFC, 0xFFFB}, {0xFFFF, 0xFFFE, 0xFFFC, 0xFFFB, 0xFFF9}, {0, 64, 128, 192, 256}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    s.h.write16(kDrawAreaX, c.draw_x);
    s.h.write16(kDrawAreaY, c.draw_y);
    s.h.write16(kEffectBlockX, 0);
    s.h.write16(kEffectBlockY, 240);
    s.copy(c.mode, c.entry, c.x, c.y, c.w, c.h, 0x90, 0x80, 0x70);
    s.fade(0, 0, 0, 0, 0, 0);
    s.draw();
    const bool blended = c.mode == 1;
    ASSERT_EQ(s.prims.size(), blended ? 6u : 5u);
    const uint32_t flags = blended ? 0x2000 : 0;
    for (uint32_t i = 0; i < 5; i++) {
      SCOPED_TRACE(i);
      const uint32_t page = (2 << 7) | (c.page_y >> 4) | ((c.page_x[i] & 0x3FF) >> 6);
      EXPECT_EQ(s.pages[i + (blended ? 1 : 0)], (std::vector<uint32_t>{2, 0, c.page_x[i], c.page_y}));
      EXPECT_EQ(s.prims[i + (blended ? 1 : 0)].args,
                column(c.expect_entry, c.lefts[i], static_cast<uint32_t>(c.y) & 0xFFFF, c.rights[i],
                       static_cast<uint32_t>(c.y + c.h) & 0xFFFF, page, 0x90, 0x80, 0x70, flags));
    }
    if (blended) {
      // The backing quad first: the block's one texel, the block's row 15 as
      // colour table, 4-bit page with semi-transparency mode 1.
      EXPECT_EQ(s.prims[0].args, (std::vector<uint32_t>{c.expect_entry, 0, 0, 320, 240, 0, 240, 0, 240, 0x3FC0,
                                                        0x0020, 0, 0, 0, 0x2000}));
      EXPECT_EQ(s.pages[0], (std::vector<uint32_t>{0, 1, 0, 240}));
    }
  }
}

TEST(ScreenEffectDrawing, TheBackingQuadFollowsTheBlocksPlace) {
  Screen s;
  s.h.write16(kEffectBlockX, 0x150);
  s.h.write16(kEffectBlockY, 0x1F0);
  s.copy(1, 0, 0, 0, 320, 240, 128, 128, 128);
  s.fade(0, 0, 0, 0, 0, 0);
  const HwRun run = s.draw();
  ASSERT_EQ(s.prims.size(), 6u);
  // The blended copy's call, then its first: the colour-table word of the block's row 15.
  ASSERT_GE(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kBlendedScreenCopy);
  EXPECT_EQ(run.calls[1].target, kColourTableWord);
  EXPECT_EQ(run.calls[1].a[0], 0x150u);
  EXPECT_EQ(run.calls[1].a[1], 0x1FFu);
  const uint32_t clut = ((0x1FFu << 6) | (0x150u >> 4)) & 0xFFFF;
  const uint32_t page = (1 << 5) | (0x100 >> 4) | (0x150 >> 6);
  EXPECT_EQ(s.prims[0].args, (std::vector<uint32_t>{kTable + 960, 0, 0, 320, 240, 0x150, 240, 0x150, 240, clut, page,
                                                    0, 0, 0, 0x2000}));
}

TEST(ScreenEffectDrawing, FadeTilesCarryTheScaledColoursAdditiveFirst) {
  struct Case {
    const char* name;
    uint32_t index, level, red, green, blue, grey;
    std::vector<uint32_t> add;  // red, green, blue
    bool subtract;
    uint32_t k;
  } cases[] = {
      {"full red", 3, 4096, 255, 0, 0, 0, {255, 0, 0}, false, 0},
      {"half red", 3, 2048, 255, 0, 0, 0, {127, 0, 0}, false, 0},
      {"256 wraps to 0", 3, 4096, 256, 10, 20, 0, {0, 10, 20}, false, 0},
      {"grey at full strength", 200, 4096, 0, 0, 0, 255, {0, 0, 0}, true, 255},
      {"level 0 still linked", 1, 0, 255, 255, 255, 9, {0, 0, 0}, true, 0},
      {"negative red", 3, 4096, 0xFFFF, 0, 0, 0, {255, 0, 0}, false, 0},
      {"wrapped level", 3, 0x8530, 0xFFFF, 100, 0, 255, {7, 0, 0}, true, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    s.copy(0, 0, 0, 0, 320, 240, 128, 128, 128);
    s.fade(c.index, c.level, c.red, c.green, c.blue, c.grey);
    s.draw();
    ASSERT_EQ(s.prims.size(), c.subtract ? 2u : 1u);
    const uint32_t entry = kTable + 4 * c.index;
    EXPECT_EQ(s.prims[0].args, (std::vector<uint32_t>{entry, 0, 0, 320, 240, c.add[0], c.add[1], c.add[2], 0x2020}));
    if (c.subtract) {
      EXPECT_EQ(s.prims[1].args, (std::vector<uint32_t>{entry, 0, 0, 320, 240, c.k, c.k, c.k, 0x2040}));
    }
  }
}

TEST(ScreenEffectDrawing, CopyComesBeforeTheFadeAndAllSurvivesRestarts) {
  Screen s;
  s.copy(1, 0, 0, 0, 320, 240, 128, 128, 128);
  s.fade(4, 4096, 10, 20, 30, 40);
  const HwRun run = s.draw();
  std::vector<uint32_t> targets;
  for (const auto& c : run.calls) targets.push_back(c.target);
  // The blended copy and what it calls, its tail (entered as it falls through), then the tiles.
  std::vector<uint32_t> expected = {kBlendedScreenCopy, kColourTableWord, kTexturePageWord, kDrawTexturedQuad};
  for (int i = 0; i < 5; i++) {
    expected.push_back(kTexturePageWord);
    expected.push_back(kDrawTexturedQuad);
  }
  expected.push_back(kBlendedScreenCopyTail);
  expected.push_back(kDrawTile);
  expected.push_back(kDrawTile);
  EXPECT_EQ(targets, expected);

  for (uint32_t mode : {1u, 2u}) {
    SCOPED_TRACE(mode);
    Screen r;
    r.copy(mode, 0, 8, 8, 200, 100, 128, 128, 128);
    r.fade(4, 2048, 10, 20, 30, 40);
    const auto report = r.h.call_restarting(kDrawScreenEffects);
    EXPECT_GE(report.restarts, 12u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace screen_effect_drawing_test
