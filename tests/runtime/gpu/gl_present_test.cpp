// The OpenGL presenter: viewport fitting, a pattern presented and read back
// through a screenshot PNG, the bezel only where bars exist, the blended
// present at a fixed weight, and skipping unchanged frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "frontend/host_present.h"
#include "gl_fixture.h"
#include "tests/support/test_paths.h"

namespace {

TEST(OpenglPresent, ViewportFittingTable) {
  struct Case {
    int dw, dh, num, den, force;
    GlViewport want;
  };
  const Case cases[] = {
      {1920, 1080, 4, 3, 0, {240, 0, 1440, 1080}},
      {1000, 1000, 4, 3, 0, {0, 125, 1000, 750}},
      {1920, 1080, 16, 9, 0, {0, 0, 1920, 1080}},
      {1280, 1024, 16, 9, 0, {0, 152, 1280, 720}},
      {1920, 1080, 16, 9, 1, {240, 0, 1440, 1080}},
      {801, 480, 4, 3, 0, {80, 0, 640, 480}},
      {640, 481, 4, 3, 0, {0, 0, 640, 480}},
      {1000, 1000, 16, 0, 0, {0, 125, 1000, 750}},
  };
  for (const Case& c : cases) {
    const GlViewport v = gl_present_fit(c.dw, c.dh, c.num, c.den, c.force);
    EXPECT_EQ(v.x, c.want.x) << c.dw << "x" << c.dh;
    EXPECT_EQ(v.y, c.want.y) << c.dw << "x" << c.dh;
    EXPECT_EQ(v.w, c.want.w) << c.dw << "x" << c.dh;
    EXPECT_EQ(v.h, c.want.h) << c.dw << "x" << c.dh;
  }
}

struct Shot {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * w + x) * 3]; }
};

// Requests a screenshot, runs `present` and decodes the PNG it wrote.
template <class F>
Shot shoot(F present) {
  const std::string path = (test_support::temp_dir() / "gl_shot.png").string();
  std::filesystem::remove(path);
  const uint32_t seq = present_shot_sequence();
  present_shot_request(path.c_str());
  present();
  Shot s;
  EXPECT_EQ(present_shot_sequence(), seq + 1);
  EXPECT_EQ(present_shot_last_result(), 1);
  int n = 0;
  uint8_t* data = stbi_load(path.c_str(), &s.w, &s.h, &n, 3);
  EXPECT_NE(data, nullptr) << path;
  if (data) {
    s.rgb.assign(data, data + size_t(s.w) * s.h * 3);
    stbi_image_free(data);
  }
  return s;
}

uint16_t pattern(int x, int y) {
  return uint16_t((x % 32) | ((y % 32) << 5) | (((x / 32 + y / 32) % 32) << 10));
}

void upload_pattern() {
  std::vector<uint16_t> px(320 * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) px[y * 320 + x] = pattern(x, y);
  gr_vram_transfer_in(0, 0, 320, 240, px.data());
}

// What the software presentation path shows for the pattern: the software
// renderer's read-out of the same VRAM.
std::vector<uint32_t> software_readout() {
  static std::vector<uint16_t> vram(1024 * 512);
  gl_renderer_shutdown();
  gr_set_backend_table_for_test(&SW_BACKEND, 0);
  gr_init(vram.data());
  gr_set_scale(1);
  upload_pattern();
  std::vector<uint32_t> out(320 * 240);
  EXPECT_EQ(gr_render_display(out.data(), 320 * 4, 0, 0, 320, 240), 320 * 240);
  return out;
}

// The texel nearest-sampled at window column j of a viewport of n pixels
// showing `count` texels inset by half a texel; -1 where it sits on a boundary.
int texel_at(int j, int n, int count) {
  const double t = 0.5 + (j + 0.5) * double(count - 1) / double(n);
  const double f = t - std::floor(t);
  if (f < 0.01 || f > 0.99) return -1;
  return int(std::floor(t));
}

// The presented picture shows, at every window pixel, the software read-out
// of the texel sampled there (so white is 255, as on the software path).
void expect_picture(const Shot& s, const std::vector<uint32_t>& ref, int vx, int vw, int vh) {
  int checked = 0;
  for (int y = 0; y < vh; ++y) {
    const int ty = texel_at(y, vh, 240);
    if (ty < 0) continue;
    for (int x = 0; x < vw; ++x) {
      const int tx = texel_at(x, vw, 320);
      if (tx < 0) continue;
      const uint32_t want = ref[size_t(ty) * 320 + tx];
      const uint8_t* got = s.at(vx + x, y);
      ASSERT_EQ(got[0], (want >> 16) & 255) << x << "," << y;
      ASSERT_EQ(got[1], (want >> 8) & 255) << x << "," << y;
      ASSERT_EQ(got[2], want & 255) << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, vw * vh / 2);
}

TEST(OpenglPresent, PatternThroughScreenshotWithBarsAndBezel) {
  const std::vector<uint32_t> ref = software_readout();
  ASSERT_TRUE(gl_test::start(1, 800, 480));
  upload_pattern();
  Shot s = shoot([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 0); });
  ASSERT_EQ(s.w, 800);
  ASSERT_EQ(s.h, 480);
  expect_picture(s, ref, 80, 640, 480);
  for (int y = 0; y < 480; y += 7)
    for (int x : {0, 40, 79, 720, 799}) {
      const uint8_t* p = s.at(x, y);
      ASSERT_EQ(p[0] | p[1] | p[2], 0) << "bar pixel " << x << "," << y;
    }
  // A bezel fills the bars and nothing else.
  std::vector<uint8_t> bezel(4 * 4 * 4);
  for (size_t i = 0; i < bezel.size(); i += 4) {
    bezel[i] = 10;
    bezel[i + 1] = 200;
    bezel[i + 2] = 30;
    bezel[i + 3] = 255;
  }
  ASSERT_EQ(gl_renderer_set_bezel(bezel.data(), 4, 4), 1);
  gl_renderer_invalidate_present();
  s = shoot([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 0); });
  expect_picture(s, ref, 80, 640, 480);
  for (int y = 0; y < 480; y += 7)
    for (int x : {0, 79, 720, 799}) {
      const uint8_t* p = s.at(x, y);
      ASSERT_EQ(p[0], 10);
      ASSERT_EQ(p[1], 200);
      ASSERT_EQ(p[2], 30);
    }
  // With the display aspect of the window there are no bars: no bezel.
  gl_renderer_set_display_aspect(800, 480);
  gl_renderer_invalidate_present();
  s = shoot([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 0); });
  expect_picture(s, ref, 0, 800, 480);
  EXPECT_EQ(gl_renderer_set_bezel(nullptr, 0, 0), 1);
  EXPECT_EQ(gl_renderer_has_bezel(), 0);
}

TEST(OpenglPresent, UnchangedFramesAreSkippedUntilDrawingOrInvalidation) {
  ASSERT_TRUE(gl_test::start(1));
  upload_pattern();
  for (int i = 0; i < 9; ++i) gl_renderer_present_vram(0, 0, 320, 240, 0, 0);  // 8 forced
  gl_renderer_present_probe_reset();
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  uint64_t skip = 0, swap = 0;
  gl_renderer_present_probe_take(&skip, &swap, nullptr, nullptr);
  EXPECT_EQ(skip, 1u);
  EXPECT_EQ(swap, 0u);
  gr_fill_rect(600, 400, 16, 16, 0x1F);  // outside the shown rectangle
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  gr_fill_rect(10, 10, 4, 4, 0x1F);
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  gl_renderer_present_probe_take(&skip, &swap, nullptr, nullptr);
  EXPECT_EQ(skip, 1u);
  EXPECT_EQ(swap, 1u);
  host_present_set_test_flags(1, 0);  // the driver's vsync paces presentation
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  host_present_set_test_flags(0, 0);
  gl_renderer_present_probe_take(&skip, &swap, nullptr, nullptr);
  EXPECT_EQ(swap, 1u);
  const uint64_t before = gl_renderer_pres_total();
  gl_renderer_present_blank();
  GlPresEntry e{};
  ASSERT_EQ(gl_renderer_pres_get(before, &e), 1);
  EXPECT_EQ(e.kind, 3);
}

TEST(OpenglPresent, BlendedPresentAtAFixedWeight) {
  ASSERT_TRUE(gl_test::start(1, 640, 480));
  gl_renderer_set_interpolation(1, 60, 60, 60, 0);
  frame_interpolation_schedule_set_test_alpha(0.25);
  gr_fill_rect(0, 0, 320, 240, 0x001F);  // red
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  gr_fill_rect(0, 0, 320, 240, 0x7C00);  // blue
  // A source frame that arrives one to four periods late has its due presents
  // dropped as already past; one more than four periods late restarts the
  // schedule, which always presents once. Waiting makes the second case
  // certain on a busy machine.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Shot s = shoot([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 0); });
  frame_interpolation_schedule_set_test_alpha(-1);
  gl_renderer_set_interpolation(0, 60, 60, 60, 0);
  ASSERT_EQ(s.w, 640);
  const uint8_t* p = s.at(320, 240);
  EXPECT_NEAR(p[0], 255 * 0.75, 2);
  EXPECT_EQ(p[1], 0);
  EXPECT_NEAR(p[2], 255 * 0.25, 2);
  GlPresEntry e{};
  ASSERT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - 1, &e), 1);
  EXPECT_EQ(e.kind, 4);
  // The hold after blended presents shows the captured frame itself.
  s = shoot([] { EXPECT_EQ(gl_renderer_present_hold_last(), 1); });
  EXPECT_EQ(s.at(320, 240)[0], 0);
  EXPECT_EQ(s.at(320, 240)[2], 255);
}

}  // namespace
