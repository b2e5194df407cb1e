// The default drawing and display environments: every field they set, the
// display-draw flag by the video mode's field height, and what they leave.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/gpu_library/disp_env.h"
#include "generated/game/gpu_library/draw_env.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/gpu_fixture.h"
#include "tests/support/hw_harness.h"

namespace default_environments_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kEnv = 0x80130000u;

std::vector<const HwFunction*> all() { return gpu_fixture::parts({"default_environments"}); }

TEST(GpuLibraryDefaultEnvironments, TheDrawingRecordDrawsIntoItsRectangle) {
  struct Case {
    uint32_t video, x, y, w, h, display_draw;
  } cases[] = {{0, 0, 0, 320, 240, 1},   {0, 0, 0, 320, 256, 1},          {0, 0, 0, 320, 257, 0},
               {1, 0, 0, 320, 288, 1},   {1, 0, 0, 320, 289, 0},          {0, 0, 240, 320, 240, 1},
               {5, 0, 0, 320, 0xFFFFFFFBu, 1}, {0, 0x10000, 0x1FFFF, 640, 0x1000, 0}};  // stores keep 16 bits
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "video " << c.video << " h " << static_cast<int32_t>(c.h));
    HwHarness h(all());
    for (uint32_t i = 0; i < 92; i++) h.write8(kEnv + i, 0xEE);
    h.stub(kGetVideoMode, c.video);
    const HwRun run = h.call(kDefaultDrawEnv, {kEnv, c.x, c.y, c.w}, {c.h});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), kEnv);
    EXPECT_EQ(h.read16(kEnv + draw_env::kAreaX), c.x & 0xFFFF);
    EXPECT_EQ(h.read16(kEnv + draw_env::kAreaY), c.y & 0xFFFF);
    EXPECT_EQ(h.read16(kEnv + draw_env::kAreaW), c.w & 0xFFFF);
    EXPECT_EQ(h.read16(kEnv + draw_env::kAreaH), c.h & 0xFFFF);
    EXPECT_EQ(h.read16(kEnv + draw_env::kOffsetX), c.x & 0xFFFF);
    EXPECT_EQ(h.read16(kEnv + draw_env::kOffsetY), c.y & 0xFFFF);
    for (uint32_t k = 0; k < 8; k += 2) EXPECT_EQ(h.read16(kEnv + draw_env::kTextureWindow + k), 0u);
    EXPECT_EQ(h.read16(kEnv + draw_env::kModeBits), 10u);
    EXPECT_EQ(h.read8(kEnv + draw_env::kDither), 1u);
    EXPECT_EQ(h.read8(kEnv + draw_env::kDisplayDraw), c.display_draw);
    for (uint32_t k = draw_env::kClear; k <= draw_env::kClearBlue; k++) EXPECT_EQ(h.read8(kEnv + k), 0u);
    for (uint32_t k = draw_env::kPacket; k < 92; k++) ASSERT_EQ(h.read8(kEnv + k), 0xEEu) << k;
  }
}

TEST(GpuLibraryDefaultEnvironments, TheDisplayRecordShowsItsRectangleWithTheWholeWindow) {
  HwHarness h(all());
  for (uint32_t i = 0; i < 24; i++) h.write8(kEnv + i, 0xEE);
  const HwRun run = h.call(kDefaultDispEnv, {kEnv, 0x10010, 240, 320}, {0x800000F0u});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), kEnv);
  EXPECT_EQ(h.read16(kEnv + disp_env::kAreaX), 0x10u);
  EXPECT_EQ(h.read16(kEnv + disp_env::kAreaY), 240u);
  EXPECT_EQ(h.read16(kEnv + disp_env::kAreaW), 320u);
  EXPECT_EQ(h.read16(kEnv + disp_env::kAreaH), 0xF0u);
  for (uint32_t k = disp_env::kOutputX; k < disp_env::kBytes; k++) EXPECT_EQ(h.read8(kEnv + k), 0u) << k;
  for (uint32_t k = disp_env::kBytes; k < 24; k++) EXPECT_EQ(h.read8(kEnv + k), 0xEEu);
}

TEST(GpuLibraryDefaultEnvironments, TheDrawingDefaultEndsAlikeWhenRestarted) {
  HwHarness h(all());
  h.stub(kGetVideoMode, 1);
  const auto rep = h.call_restarting(kDefaultDrawEnv, {kEnv, 0, 0, 320}, {240});
  EXPECT_GT(rep.restarts, 0u);
  for (const auto& d : rep.differences) ADD_FAILURE() << d;
}

}  // namespace default_environments_test
