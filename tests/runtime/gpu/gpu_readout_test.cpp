// Display read-out (15- and 24-bit), the 24-bit upload span and scan-out
// band, and the screen colour model.
#include <cstdlib>

#include "gpu_fixture.h"
#include "platform/switches.h"

using gpu_test::gp0;
using gpu_test::xy;

namespace {

class GpuReadout : public GpuFixture {
 protected:
  void TearDown() override {
    unsetenv("PSX_SCREEN");
    psx_switches_reload();
    gpu_set_screen_kind(0);
    GpuFixture::TearDown();
  }
};

TEST_F(GpuReadout, FifteenBitPixelsWrapAndExpandWithoutTheModel) {
  gp0({0xA0000000u, xy(1023, 511), 0x00010002u, 0x001F7FFFu});  // wraps to column 0
  GpuDisplayInfo info{1023, 511, 320, 240, 240, 0, 0, 0, 0, 0};
  uint8_t r, g, b;
  gpu_display_pixel_rgb(&info, 0, 0, &r, &g, &b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{248, 248, 248}));
  EXPECT_EQ(gpu_display_pixel_argb(&info, 1, 0), 0xFFF80000u);
}

TEST_F(GpuReadout, TwentyFourBitPixelsAndRows) {
  // Bytes R G B R G B at the start of row 3.
  gp0({0xA0000000u, xy(0, 3), 0x00010004u, 0x33221100u + 0x00000000u, 0x77665544u});
  GpuDisplayInfo info{0, 3, 320, 240, 240, 0, 0, 0, 1, 0};
  EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), 0xFF001122u);
  EXPECT_EQ(gpu_display_pixel_argb(&info, 1, 0), 0xFF334455u);
  uint32_t row[4];
  gpu_depth24_present_row(&info, 0, row, 4);
  EXPECT_EQ(row[0], 0xFF001122u);
  EXPECT_EQ(row[1], 0xFF334455u);
  info.x = 1023;
  EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), 0xFF000000u);
  row[0] = 1;
  gpu_depth24_present_row(&info, 0, row, 4);
  EXPECT_EQ(row[0], 0xFF000000u);
  info.x = 0;
  gp0({0xA0000000u, xy(1021, 3), 0x00010002u, 0xDDCCAB00u});  // bytes 2042..2045
  std::vector<uint32_t> wide(700, 1);
  gpu_depth24_present_row(&info, 0, wide.data(), 700);
  EXPECT_EQ(wide[681], 0xFFABCCDDu) << "the last whole pixel ends at byte 2045";
  EXPECT_EQ(wide[682], 0xFF000000u) << "a row holds at most 682 pixels";
  EXPECT_EQ(wide[699], 0xFF000000u);
  EXPECT_EQ(gpu_display_pixel_argb(&info, 682, 0), 0xFF000000u);
}

TEST_F(GpuReadout, UploadSpanLimitsAndHold) {
  gpu_write_gp1(0x08000010u);  // 24-bit
  gpu_write_gp1(0x07040010u);  // height 240 recorded
  gp0({0xA0000000u, xy(0, 0), 0x000101E0u});  // 480 wide, one row
  for (int i = 0; i < 240; ++i) gpu_write_gp0(0);
  // Span at column 480: 960 bytes from column 0, 560 from column 200.
  const struct { int x, n, expected; } cases[] = {
      {0, 320, 320}, {200, 320, 186}, {200, 100, 100}, {1, 320, 319}, {479, 8, 0}, {480, 8, 0},
      {1504, 8, 0}, {0, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(gpu_depth24_rgb_limit(c.x, c.n), c.expected) << c.x << " " << c.n;
  // A height change while 24-bit resets the span and holds presentation 3 frames.
  gpu_write_gp1(0x07038010u);
  EXPECT_EQ(gpu_depth24_rgb_limit(0, 320), 0);
  EXPECT_EQ(gpu_depth24_present_hold_tick() + gpu_depth24_present_hold_tick() +
                gpu_depth24_present_hold_tick() + gpu_depth24_present_hold_tick(),
            3);
  gpu_write_gp1(0x08000000u);
  EXPECT_EQ(gpu_depth24_rgb_limit(0, 320), 320) << "15-bit displays are not limited";
}

TEST_F(GpuReadout, ScanoutBand) {
  s_d24_skip_fb = Depth24ScanoutBand{};
  GpuDisplayInfo info{10, 20, 4, 0, 240, 0, 0, 0, 1, 0};
  depth24_mark_scanout_band(&info);
  EXPECT_EQ((std::vector<int>{s_d24_skip_fb.x1, s_d24_skip_fb.y1, s_d24_skip_fb.x2, s_d24_skip_fb.y2, s_d24_skip_fb.valid}),
            (std::vector<int>{10, 20, 17, 20, 1}));
  info = GpuDisplayInfo{0, 0, 320, 240, 240, 0, 0, 0, 1, 0};
  depth24_mark_scanout_band(&info);
  EXPECT_EQ((std::vector<int>{s_d24_skip_fb.x1, s_d24_skip_fb.y1, s_d24_skip_fb.x2, s_d24_skip_fb.y2}),
            (std::vector<int>{0, 0, 479, 239}));
  s_d24_skip_fb = Depth24ScanoutBand{};
}

TEST_F(GpuReadout, ScreenKindsAndNames) {
  int k = -1;
  const struct { const char* name; int ok, kind; } names[] = {
      {"raw", 1, 0}, {"crt", 1, 1}, {"composite", 1, 2}, {"trinitron", 1, 3}, {"CRT", 0, -1}, {"", 0, -1}};
  for (const auto& n : names) {
    k = -1;
    EXPECT_EQ(screen_kind_from_name(n.name, &k), n.ok) << n.name;
    EXPECT_EQ(k, n.kind) << n.name;
  }
  EXPECT_EQ(screen_kind_from_name(nullptr, &k), 0);

  gp0({0xA0000000u, xy(0, 0), 0x00010002u, 0x7FFF0000u});
  GpuDisplayInfo info{0, 0, 320, 240, 240, 0, 0, 0, 0, 0};
  const uint32_t raw_white = gpu_display_pixel_argb(&info, 1, 0);
  const uint32_t raw_black = gpu_display_pixel_argb(&info, 0, 0);
  EXPECT_EQ(raw_white, 0xFFF8F8F8u);
  gpu_set_screen_kind(1);
  const uint32_t crt_black = gpu_display_pixel_argb(&info, 0, 0);
  EXPECT_NE(crt_black, raw_black) << "the CRT model lifts black";
  EXPECT_EQ(crt_black & 0xFF, (crt_black >> 8) & 0xFF) << "grey stays grey";
  gpu_set_screen_kind(7);  // out of range: raw
  EXPECT_EQ(gpu_display_pixel_argb(&info, 1, 0), raw_white);
  // An unaccepted PSX_SCREEN leaves the configured kind.
  setenv("PSX_SCREEN", "CRT", 1);
  psx_switches_reload();
  gpu_set_screen_kind(1);
  EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), crt_black);
  setenv("PSX_SCREEN", "raw", 1);
  psx_switches_reload();
  gpu_set_screen_kind(2);
  EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), raw_black) << "an accepted PSX_SCREEN wins";
}

TEST(ColorLut, PassthroughAndModelTables) {
  uint8_t* pass = color_lut_create(nullptr);
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(color_lut_is_passthrough(pass), 1);
  uint8_t r, g, b;
  color_lut_map555(pass, 0xFFFF, &r, &g, &b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{255, 255, 255}));
  color_lut_map555(pass, 0x0421, &r, &g, &b);  // 1,1,1 -> 8
  EXPECT_EQ(r, 8);
  color_lut_destroy(pass);
  EXPECT_EQ(color_lut_is_passthrough(nullptr), 0);

  for (int kind = 1; kind <= 3; ++kind) {
    SCOPED_TRACE(kind);
    const ColorLutParams p{kind, -1.0, 0};
    uint8_t* t = color_lut_create(&p);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(color_lut_is_passthrough(t), 0);
    int prev = -1;
    for (int c = 0; c < 32; ++c) {  // greys rise monotonically
      color_lut_map555(t, uint16_t(c | c << 5 | c << 10), &r, &g, &b);
      EXPECT_GE(int(g), prev);
      prev = g;
    }
    color_lut_map555(t, 0, &r, &g, &b);
    EXPECT_GT(int(r), 0) << "black level lift";
    color_lut_map555(t, 0x7FFF, &r, &g, &b);
    EXPECT_LT(int(g), 255) << "peak below full white";
    color_lut_destroy(t);
  }
}

TEST(ColorLut, MatrixHelpers) {
  const double m[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
  double inv[9], id[9];
  mat_inverse(inv, m);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      id[i * 3 + j] = 0;
      for (int k = 0; k < 3; ++k) id[i * 3 + j] += m[i * 3 + k] * inv[k * 3 + j];
      EXPECT_NEAR(id[i * 3 + j], i == j ? 1.0 : 0.0, 1e-12);
    }
  // sRGB primaries give the standard matrix; white maps to Y = 1.
  const double srgb[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
  double M[9];
  rgb_to_xyz(M, srgb);
  EXPECT_NEAR(M[0], 0.4124, 1e-3);
  EXPECT_NEAR(M[4], 0.7152, 1e-3);
  EXPECT_NEAR(M[8], 0.9505, 1e-3);
  EXPECT_NEAR(M[3] + M[4] + M[5], 1.0, 1e-9);
}

}  // namespace
