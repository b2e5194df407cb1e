// Still-image loading: pixel modes and refusals, rectangle and table-count
// queries, whole-image and single-block uploads with their waits and the
// places written back into the image, and the colour-table selections with
// their index limits.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace still_image_loading_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kImage = 0x80150000u, kOut = 0x80160000u;
constexpr uint32_t kRefused = 0xFFFFFFFFu;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/screen_effects/still_image_loading"); }

using Args = std::array<uint32_t, 4>;

struct Rect {
  uint32_t x, y, w, h;
  bool operator==(const Rect&) const = default;
};

struct Upload {
  Rect rect;
  uint32_t rect_at, data;
  bool operator==(const Upload&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Upload& u) {
  return o << "(" << u.rect.x << "," << u.rect.y << "," << u.rect.w << "," << u.rect.h << " @" << std::hex
           << u.rect_at << " from " << u.data << std::dec << ")";
}

// An image in RAM, the header parse working as the runtime library's does,
// and the uploads and waits recorded in order (an upload with its rectangle
// as it stood at the call, a wait as a zero entry).
struct Images {
  HwHarness h{all()};
  uint32_t read_pointer = 0;
  std::vector<Upload> uploads;
  std::vector<uint32_t> order;  // kLoadImage / kDrawSync
  uint32_t clut_rect = 0, clut_data = 0, pixel_rect = 0, pixel_data = 0;

  Images() {
    h.stub(kSetImageReadPointer, [this](CPUState& c) {
      read_pointer = c.gpr[a0];
      c.gpr[v0] = 0;
    });
    h.stub(kReadImageHeader, [this](CPUState& c) {
      const uint32_t rec = c.gpr[a0], img = read_pointer;
      c.gpr[v0] = 0;
      if (h.read32(img) != 0x10) return;
      const uint32_t flags = h.read32(img + 4);
      uint32_t pixels = img + 8;
      h.write32(rec, flags);
      if (flags & 8) {
        h.write32(rec + 4, img + 12);
        h.write32(rec + 8, img + 20);
        pixels = img + 8 + (h.read32(img + 8) & ~3u);
      } else {
        h.write32(rec + 4, 0);
        h.write32(rec + 8, 0);
      }
      h.write32(rec + 12, pixels + 4);
      h.write32(rec + 16, pixels + 12);
      c.gpr[v0] = rec;
    });
    h.stub(kLoadImage, [this](CPUState& c) {
      const uint32_t at = c.gpr[a0];
      uploads.push_back({{h.read16(at), h.read16(at + 2), h.read16(at + 4), h.read16(at + 6)}, at, c.gpr[a1]});
      order.push_back(kLoadImage);
    });
    h.stub(kDrawSync, [this](CPUState& c) {
      EXPECT_EQ(c.gpr[a0], 0u);
      order.push_back(kDrawSync);
    });
  }

  // Identifier, flags, an optional colour-table block, a pixel block. The
  // colour-table block's length word is its rectangle's unless given.
  void build(uint32_t id, uint32_t flags, Rect clut, Rect pixels, uint32_t clut_length = 0) {
    h.write32(kImage, id);
    h.write32(kImage + 4, flags);
    uint32_t at = kImage + 8;
    if (flags & 8) {
      const uint32_t length = clut_length ? clut_length : 12 + clut.w * clut.h * 2;
      h.write32(at, length);
      put_rect(at + 4, clut);
      clut_rect = at + 4;
      clut_data = at + 12;
      at += length & ~3u;
    }
    h.write32(at, 12 + pixels.w * pixels.h * 2);
    put_rect(at + 4, pixels);
    pixel_rect = at + 4;
    pixel_data = at + 12;
  }
  void put_rect(uint32_t at, Rect r) {
    h.write16(at, r.x);
    h.write16(at + 2, r.y);
    h.write16(at + 4, r.w);
    h.write16(at + 6, r.h);
  }
  Rect rect_at(uint32_t at) { return {h.read16(at), h.read16(at + 2), h.read16(at + 4), h.read16(at + 6)}; }

  // Unused argument registers are passed as 0.
  HwRun run(uint32_t entry, Args a) {
    uploads.clear();
    order.clear();
    HwRun r = h.call(entry, {a[0], a[1], a[2], a[3]});
    EXPECT_TRUE(r.completed);
    EXPECT_TRUE(r.kept.empty()) << r.kept[0];
    EXPECT_EQ(r.reg(sp), HwHarness::kStackTop);
    return r;
  }
};

constexpr Rect kClut4{0x300, 0x1E0, 64, 16};
constexpr Rect kClut8{0, 0x1F0, 256, 3};
constexpr Rect kPixels{32, 8, 4, 2};

TEST(StillImageLoading, PixelModeOfIdentifierAndFlags) {
  struct Case {
    uint32_t id, flags, mode;
  } cases[] = {{0x10, 0, 0},         {0x10, 8, 0},         {0x10, 0x109, 1}, {0x10, 0xFFFFFFF8u, 0},
               {0x10, 2, kRefused},  {0x10, 7, kRefused},  {0x11, 0, kRefused}, {0x110, 1, kRefused}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " " << c.flags);
    Images im;
    im.h.write32(kImage, c.id);
    im.h.write32(kImage + 4, c.flags);
    const HwRun run = im.run(kStillImagePixelMode, {kImage});
    EXPECT_EQ(run.reg(v0), c.mode);
    EXPECT_TRUE(run.calls.empty());
  }
}

TEST(StillImageLoading, EveryRoutineRefusesForeignAndDirectColourImagesBeforeParsing) {
  struct Entry {
    uint32_t entry;
    Args args;
  };
  const Entry entries[] = {
      {kStillImagePixelRect, {kOut, kImage}}, {kStillImageClutRect, {kOut, kImage}},
      {kStillImageClutCount, {kImage}},       {kLoadStillImage, {kImage}},
      {kLoadStillImageNoWait, {kImage}},      {kLoadStillPixelsAt, {100, 200, kImage}},
      {kLoadStillClutAt, {100, 200, kImage}}, {kLoadStillPixelsMoved, {1, 1, kImage}},
      {kLoadStillClutMoved, {1, 1, kImage}},  {kLoadStillClutColumn, {0, 0, 0, kImage}},
      {kLoadStillClutRow, {0, 0, 0, kImage}}, {kLoadStillCluts, {0, 0, 0, kImage}},
  };
  for (uint32_t id_flags : {0x11u, 0x10u}) {
    for (const Entry& e : entries) {
      SCOPED_TRACE(::testing::Message() << std::hex << e.entry << " id " << id_flags);
      Images im;
      // 0x11: a foreign identifier; 0x10 with flags 0x0A: a 16-bit image with a colour table.
      im.build(id_flags, 0x0A, kClut4, kPixels);
      im.h.write32(kOut, 0xAAAAAAAAu);
      im.h.write32(kOut + 4, 0xAAAAAAAAu);
      const HwRun run = im.run(e.entry, e.args);
      EXPECT_EQ(run.reg(v0), kRefused);
      // The pixel mode's answer is the only call.
      ASSERT_EQ(run.calls.size(), 1u);
      EXPECT_EQ(run.calls[0].target, kStillImagePixelMode);
      EXPECT_EQ(im.read_pointer, 0u);
      EXPECT_EQ(im.rect_at(im.clut_rect), kClut4);
      EXPECT_EQ(im.rect_at(im.pixel_rect), kPixels);
      EXPECT_EQ(im.h.read32(kOut), 0xAAAAAAAAu);
    }
  }
}

TEST(StillImageLoading, RectanglesAndTableCounts) {
  struct Case {
    const char* name;
    uint32_t flags;
    Rect clut;
    uint32_t count;
    uint32_t clut_length = 0;
  } cases[] = {
      {"4-bit, 64 wide", 8, {0x300, 0x1E0, 64, 16}, 4},
      {"4-bit, 8 wide", 8, {0x300, 0x1E0, 8, 1}, 0},
      {"4-bit, -32 wide", 8, {0x300, 0x1E0, 0xFFE0, 1}, 0xFFFFFFFEu},  // toward zero: -2
      {"8-bit, 256 x 3", 9, {0, 0x1F0, 256, 3}, 3},
      {"8-bit, 0xFFFF rows", 9, {0, 0x1F0, 256, 0xFFFF}, kRefused, 12 + 512},  // read signed: -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Images im;
    im.build(0x10, c.flags, c.clut, kPixels, c.clut_length);
    EXPECT_EQ(im.run(kStillImageClutCount, {kImage}).reg(v0), c.count);
    HwRun run = im.run(kStillImagePixelRect, {kOut, kImage});
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(im.rect_at(kOut), kPixels);
    run = im.run(kStillImageClutRect, {kOut, kImage});
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(im.rect_at(kOut), c.clut);
    EXPECT_TRUE(im.uploads.empty());
    EXPECT_EQ(im.read_pointer, kImage);
  }
}

TEST(StillImageLoading, WholeImageLoadsPixelsThenTheColourTable) {
  for (uint32_t entry : {kLoadStillImage, kLoadStillImageNoWait}) {
    SCOPED_TRACE(entry);
    Images im;
    im.build(0x10, 9, kClut8, kPixels);
    const HwRun run = im.run(entry, {kImage});
    EXPECT_EQ(run.reg(v0), 0u);
    const std::vector<Upload> want = {{kPixels, im.pixel_rect, im.pixel_data}, {kClut8, im.clut_rect, im.clut_data}};
    EXPECT_EQ(im.uploads, want);
    std::vector<uint32_t> order = {kLoadImage, kLoadImage};
    if (entry == kLoadStillImage) order.push_back(kDrawSync);
    EXPECT_EQ(im.order, order);
  }
}

TEST(StillImageLoading, ABlockLoadedAtANewPlaceKeepsIt) {
  struct Case {
    const char* name;
    uint32_t entry, a0, a1;
    bool clut_block;
    uint32_t x, y;
  } cases[] = {
      {"pixels at (100, 200)", kLoadStillPixelsAt, 100, 200, false, 100, 200},
      {"pixels at 16-bit place", kLoadStillPixelsAt, 0x12345, 0xFFFF0001u, false, 0x2345, 1},
      {"colour table at (640, 480)", kLoadStillClutAt, 640, 480, true, 640, 480},
      {"pixels moved left by 16", kLoadStillPixelsMoved, 0xFFF0, 0, false, 16, 8},
      {"pixels moved by (-40, 3) wraps", kLoadStillPixelsMoved, 0xFFFFFFD8u, 3, false, 0xFFF8, 11},
      {"colour table moved by (16, -1)", kLoadStillClutMoved, 16, 0xFFFF, true, 0x310, 0x1DF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Images im;
    im.build(0x10, 8, kClut4, kPixels);
    const HwRun run = im.run(c.entry, {c.a0, c.a1, kImage});
    EXPECT_EQ(run.reg(v0), 0u);
    const Rect base = c.clut_block ? kClut4 : kPixels;
    const Rect moved{c.x, c.y, base.w, base.h};
    const uint32_t rect = c.clut_block ? im.clut_rect : im.pixel_rect;
    const uint32_t data = c.clut_block ? im.clut_data : im.pixel_data;
    EXPECT_EQ(im.uploads, (std::vector<Upload>{{moved, rect, data}}));
    EXPECT_EQ(im.order, (std::vector<uint32_t>{kLoadImage, kDrawSync}));
    EXPECT_EQ(im.rect_at(rect), moved);
    EXPECT_EQ(im.rect_at(c.clut_block ? im.pixel_rect : im.clut_rect), c.clut_block ? kPixels : kClut4);
    // A whole-image load afterwards uses the new place.
    im.run(kLoadStillImage, {kImage});
    ASSERT_EQ(im.uploads.size(), 2u);
    EXPECT_EQ(im.uploads[c.clut_block ? 1 : 0].rect, moved);
  }
}

TEST(StillImageLoading, FourBitColourTableColumn) {
  struct Case {
    uint32_t index;
    bool accepted;
    uint32_t first_offset;  // from the colour data; each next row 128 bytes on
  } cases[] = {{2, true, 64}, {0, true, 0}, {4, true, 128}, {5, false, 0}, {0x10002, true, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Images im;
    im.build(0x10, 8, kClut4, kPixels);
    const HwRun run = im.run(kLoadStillClutColumn, {640, 480, c.index, kImage});
    if (!c.accepted) {
      EXPECT_EQ(run.reg(v0), kRefused);
      EXPECT_TRUE(im.uploads.empty());
      EXPECT_EQ(im.rect_at(im.clut_rect), kClut4);
      continue;
    }
    EXPECT_EQ(run.reg(v0), 0u);
    ASSERT_EQ(im.uploads.size(), 16u);
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < 16; i++) {
      EXPECT_EQ(im.uploads[i], (Upload{{640, 480 + i, 16, 1}, im.clut_rect, im.clut_data + c.first_offset + 128 * i}))
          << i;
      order.push_back(kLoadImage);
      order.push_back(kDrawSync);
    }
    EXPECT_EQ(im.order, order);
    EXPECT_EQ(im.rect_at(im.clut_rect), (Rect{640, 495, 16, 1}));
  }
}

TEST(StillImageLoading, EightBitColourTableRow) {
  struct Case {
    uint32_t index;
    bool accepted;
  } cases[] = {{1, true}, {0, true}, {3, true}, {4, false}, {0xFFFF0001u, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Images im;
    im.build(0x10, 9, kClut8, kPixels);
    const HwRun run = im.run(kLoadStillClutRow, {0, 480, c.index, kImage});
    if (!c.accepted) {
      EXPECT_EQ(run.reg(v0), kRefused);
      EXPECT_TRUE(im.uploads.empty());
      EXPECT_EQ(im.rect_at(im.clut_rect), kClut8);
      continue;
    }
    const uint32_t index = c.index & 0xFFFF;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(im.uploads, (std::vector<Upload>{{{0, 480 + index, 256, 1}, im.clut_rect, im.clut_data + 512 * index}}));
    EXPECT_EQ(im.order, (std::vector<uint32_t>{kLoadImage, kDrawSync}));
    EXPECT_EQ(im.rect_at(im.clut_rect), (Rect{0, 480 + index, 256, 1}));
  }
}

TEST(StillImageLoading, SelectionPicksTheLoaderByModeAndAnswersZeroOnceOneRan) {
  {
    // 8-bit, index out of range: the loader refuses, the selection answers 0.
    Images im;
    im.build(0x10, 9, kClut8, kPixels);
    const HwRun run = im.run(kLoadStillCluts, {0, 480, 9, kImage});
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_TRUE(im.uploads.empty());
  }
  {
    // 16-bit: -1 without parsing the header.
    Images im;
    im.build(0x10, 2, kClut8, kPixels);
    const HwRun run = im.run(kLoadStillCluts, {0, 480, 0, kImage});
    EXPECT_EQ(run.reg(v0), kRefused);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kStillImagePixelMode);
    EXPECT_EQ(im.read_pointer, 0u);
  }
  struct Case {
    uint32_t flags, loader;
    std::vector<uint32_t> calls;  // the pixel mode and the piece that answers it, then the loader alone
  } cases[] = {
      {8, kLoadStillClutColumn,
       {kStillImagePixelMode, kStillImagePixelModeZero, kStillImagePixelModeReturn, kLoadStillClutColumn}},
      {9, kLoadStillClutRow, {kStillImagePixelMode, kStillImagePixelModeReturn, kLoadStillClutRow}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Images im;
    im.build(0x10, c.flags, c.flags == 8 ? kClut4 : kClut8, kPixels);
    im.h.stub(c.loader, kRefused);
    const HwRun run = im.run(kLoadStillCluts, {0x10280u, 0xFFFF01E0u, 0x20001u, kImage});
    EXPECT_EQ(run.reg(v0), 0u);
    std::vector<uint32_t> targets;
    for (const auto& k : run.calls) targets.push_back(k.target);
    ASSERT_EQ(targets, c.calls);
    const auto& loader = run.calls.back();
    EXPECT_EQ(loader.a[0], 0x280u);
    EXPECT_EQ(loader.a[1], 0x1E0u);
    EXPECT_EQ(loader.a[2], 1u);
    EXPECT_EQ(loader.a[3], kImage);
    EXPECT_EQ(im.read_pointer, 0u);  // the selection does not parse the header itself
  }
  // Through the real loader: the 4-bit column lands.
  Images im;
  im.build(0x10, 8, kClut4, kPixels);
  EXPECT_EQ(im.run(kLoadStillCluts, {640, 480, 1, kImage}).reg(v0), 0u);
  EXPECT_EQ(im.uploads.size(), 16u);
}

TEST(StillImageLoading, LoadersSurviveRestarts) {
  struct Case {
    uint32_t entry, flags;
    Rect clut;
    Args args;
    uint32_t min_restarts;
  };
  const Case cases[] = {
      {kLoadStillCluts, 8, kClut4, {640, 480, 2, kImage}, 30},
      {kLoadStillClutRow, 9, kClut8, {0, 480, 1, kImage}, 5},
      {kLoadStillImage, 8, kClut4, {kImage}, 6},
      {kLoadStillClutMoved, 8, kClut4, {0xFFF0, 2, kImage}, 5},
      {kStillImageClutCount, 9, kClut8, {kImage}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Images im;
    im.build(0x10, c.flags, c.clut, kPixels);
    const auto report = im.h.call_restarting(c.entry, {c.args[0], c.args[1], c.args[2], c.args[3]});
    EXPECT_GE(report.restarts, c.min_restarts);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace still_image_loading_test
