// Texture and colour-table uploads: the rectangle each builds (its width by
// the colour mode), the load it queues, and the two encoders.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/gpu_fixture.h"
#include "tests/support/hw_harness.h"

namespace texture_upload_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return gpu_fixture::parts({"texture_upload"}); }

// The rectangle the load was handed, read while the load runs.
struct Seen {
  uint32_t rect = 0, data = 0;
  int16_t x = 0, y = 0, w = 0, h = 0;
};
void watch_load(HwHarness& h, Seen* seen) {
  h.stub(kLoadImage, [&h, seen](CPUState& c) {
    seen->rect = c.gpr[a0];
    seen->data = c.gpr[a1];
    seen->x = static_cast<int16_t>(h.read16(c.gpr[a0] + 0));
    seen->y = static_cast<int16_t>(h.read16(c.gpr[a0] + 2));
    seen->w = static_cast<int16_t>(h.read16(c.gpr[a0] + 4));
    seen->h = static_cast<int16_t>(h.read16(c.gpr[a0] + 6));
    c.gpr[v0] = 0x5555u;
  });
}

TEST(GpuLibraryTextureUpload, TheTextureRectangleTakesItsWidthFromTheColourMode) {
  struct Case {
    uint32_t mode, semi, x, y, width, height;
    int16_t w;
    uint32_t page;
  } cases[] = {
      {0, 0, 640, 0, 128, 32, 32, 0x000A},  {0, 0, 640, 0, 7, 8, 1, 0x000A},   {0, 0, 640, 0, 0xFFFFFFF9u, 8, -1, 0x000A},
      {1, 0, 640, 0, 7, 8, 3, 0x008A},      {1, 3, 0, 256, 0xFFFFFFF9u, 8, -3, 0x00F0},
      {2, 1, 320, 256, 7, 8, 7, 0x0135},    {3, 0, 64, 512, 100, 8, 0x1234, 0x0981},  // w as the frame held it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " width " << static_cast<int32_t>(c.width));
    HwHarness h(all());
    Seen seen;
    watch_load(h, &seen);
    h.write16(HwHarness::kStackTop - 48 + 16 + 4, 0x1234);  // the stack slot of the width
    const HwRun run = h.call(kLoadTexture, {0x80150000u, c.mode, c.semi, c.x}, {c.y, c.width, c.height});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.page);
    EXPECT_EQ(seen.data, 0x80150000u);
    EXPECT_EQ(seen.x, static_cast<int16_t>(c.x));
    EXPECT_EQ(seen.y, static_cast<int16_t>(c.y));
    EXPECT_EQ(seen.w, c.w);
    EXPECT_EQ(seen.h, static_cast<int16_t>(c.height));
    // The page word from the encoder (a function under test) with the arguments as passed.
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[1].target, kTexturePageWord);
    EXPECT_EQ(run.calls[1].a[0], c.mode);
    EXPECT_EQ(run.calls[1].a[1], c.semi);
    EXPECT_EQ(run.calls[1].a[2], c.x);
    EXPECT_EQ(run.calls[1].a[3], c.y);
  }
}

TEST(GpuLibraryTextureUpload, TheColourTableIsOneRowOfSixteen) {
  struct Case {
    uint32_t x, y, id;
  } cases[] = {{0, 480, 0x7800}, {16, 480, 0x7801}, {1008, 480, 0x783F}, {32, 1, 0x0042}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    HwHarness h(all());
    Seen seen;
    watch_load(h, &seen);
    const HwRun run = h.call(kLoadColourTable, {0x80150000u, c.x, c.y});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.id);
    EXPECT_EQ(seen.data, 0x80150000u);
    EXPECT_EQ(seen.x, static_cast<int16_t>(c.x));
    EXPECT_EQ(seen.y, static_cast<int16_t>(c.y));
    EXPECT_EQ(seen.w, 16);
    EXPECT_EQ(seen.h, 1);
  }
}

TEST(GpuLibraryTextureUpload, TheEncodersPackTheirFields) {
  HwHarness h(all());
  struct Page {
    uint32_t mode, semi, x, y, word;
  } pages[] = {{2, 1, 320, 256, 0x0135}, {0, 0, 0, 512, 0x0800}, {0, 0, 1024, 0, 0}, {7, 7, 0x3FF, 0x3FF, 0x09FF}};
  for (const Page& p : pages) {
    const HwRun run = h.call(kTexturePageWord, {p.mode, p.semi, p.x, p.y});
    EXPECT_EQ(run.reg(v0), p.word) << p.x << "," << p.y;
  }
  struct Table {
    uint32_t x, y, id;
  } tables[] = {{0xFFFFFFF0u, 0, 0x003F}, {0, 480, 0x7800}, {16, 480, 0x7801}, {1008, 1023, 0xFFFF}};
  for (const Table& t : tables) {
    const HwRun run = h.call(kColourTableWord, {t.x, t.y});
    EXPECT_EQ(run.reg(v0), t.id) << t.x << "," << t.y;
  }
}

TEST(GpuLibraryTextureUpload, TheUploadsEndAlikeWhenRestarted) {
  for (uint32_t entry : {kLoadTexture, kLoadColourTable}) {
    HwHarness h(all());
    h.stub(kLoadImage, 0);
    const auto rep = h.call_restarting(entry, {0x80150000u, 1, 2, 64}, {256, 64, 32});
    EXPECT_GT(rep.restarts, 0u);
    for (const auto& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace texture_upload_test
