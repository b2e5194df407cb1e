// Presentation rules: the window's size, the panel match and the swap
// interval it allows, the present-mode table, the adaptive aspect, the
// software path's destination for short frames, and 24-bit staging.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/config_handover.h"
#include "frontend/host_present.h"
#include "frontend/host_setup.h"
#include "frontend/presentation.h"

namespace {

TEST(WindowSize, DesktopBoundsRequestedWidthAndNoBounds) {
  struct Case {
    bool known;
    int bw, bh, requested, num, den, w, h;
  } cases[] = {
      // 1920 wide would need 1440 rows: fitted to the 1040 rows instead.
      {true, 1920, 1040, 0, 4, 3, 1386, 1039},
      // A requested width below 640 is raised to it.
      {true, 1920, 1040, 500, 4, 3, 640, 480},
      {true, 1920, 1040, 800, 16, 9, 800, 450},
      // A requested width is capped at the desktop's.
      {true, 1024, 768, 4000, 4, 3, 1024, 768},
      {false, 0, 0, 0, 4, 3, 1280, 960},
      {false, 0, 0, 300, 4, 3, 640, 480},
      {false, 0, 0, 1000, 16, 9, 1000, 562},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    host_window_size(c.known, c.bw, c.bh, c.requested, c.num, c.den, &w, &h);
    EXPECT_EQ(w, c.w) << c.bw << "x" << c.bh << " requested " << c.requested;
    EXPECT_EQ(h, c.h) << c.bw << "x" << c.bh << " requested " << c.requested;
  }
}

class Cadence : public ::testing::Test {
 protected:
  void SetUp() override {
    handover_reset_globals();
    g_guest_frame_period_ms = g_frame_period_ms = 1000.0 / 59.94;
    g_host_refresh_hz = 0;
    g_host_refresh_display_idx = -2;
    g_present_vsync_disabled = 0;
    g_netplay_vsync_forced_off = 0;
  }
  void TearDown() override { SetUp(); }
};

TEST_F(Cadence, PanelsWithinTwoPercentOfTheGuestRatePaceThroughVsync) {
  struct Case {
    int panel_hz;
    bool matched;
    double period_ms;
    const char* line;
  } cases[] = {
      {60, true, 1000.0 / 60, "tessarin: sync-to-host-refresh: pacing to 60.0 Hz panel (16.6667 ms/frame)\n"},
      // |61 - 59.94| = 1.06 <= 1.1988
      {61, true, 1000.0 / 61, "tessarin: sync-to-host-refresh: pacing to 61.0 Hz panel (16.3934 ms/frame)\n"},
      {50, false, 1000.0 / 59.94,
       "tessarin: host panel 50.0 Hz does not match guest cadence; keeping 59.94 Hz pacing\n"},
      {144, false, 1000.0 / 59.94,
       "tessarin: host panel 144.0 Hz does not match guest cadence; keeping 59.94 Hz pacing\n"},
      {0, false, 1000.0 / 59.94, "tessarin: host refresh unknown; keeping 59.94 Hz pacing\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    host_cadence_note_refresh(0, c.panel_hz, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_NEAR(g_frame_period_ms, c.period_ms, 1e-9) << c.panel_hz;
    EXPECT_EQ(present_vsync_owns_cadence(), c.matched ? 1 : 0) << c.panel_hz;
    EXPECT_EQ(present_effective_swap_interval(), c.matched ? 1 : 0) << c.panel_hz;
  }
  // With frame interpolation on, the driver never paces.
  host_cadence_note_refresh(0, 60, 1);
  g_frame_interpolation = 1;
  EXPECT_EQ(present_effective_swap_interval(), 0);
  EXPECT_EQ(psx_present_vsync_owns_cadence(), 0);
  g_frame_interpolation = 0;
  // Slow presents switch it off for good.
  g_present_vsync_disabled = 1;
  EXPECT_EQ(present_effective_swap_interval(), 0);
}

TEST_F(Cadence, ASmallChangeOnTheSameDisplayIsIgnoredUnlessForced) {
  testing::internal::CaptureStdout();
  host_cadence_note_refresh(0, 60, 1);
  host_cadence_note_refresh(0, 60, 0);  // same display, same rate: nothing
  g_host_refresh_hz = 60.04;            // a change of 0.05 Hz or less is ignored
  host_cadence_note_refresh(0, 60, 0);
  host_cadence_note_refresh(1, 60, 0);  // another display probes again
  const std::string out = testing::internal::GetCapturedStdout();
  size_t lines = 0;
  for (char ch : out) lines += ch == '\n';
  EXPECT_EQ(lines, 2u) << out;
  EXPECT_EQ(g_host_refresh_display_idx, 1);
  // The PAL guest on a 60 Hz panel keeps its 20 ms wall-clock pacing.
  g_guest_frame_period_ms = 20.0;
  testing::internal::CaptureStdout();
  host_cadence_note_refresh(1, 60, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(g_frame_period_ms, 20.0);
  EXPECT_EQ(present_effective_swap_interval(), 0);
}

TEST(PresentMode, TableOfConditionsInOrder) {
  GpuDisplayInfo plain{0, 0, 320, 240, 0, 0, 0, 0, 0, 0};
  GpuDisplayInfo d24{0, 0, 320, 240, 480, 0, 0, 0, 1, 0};
  struct Case {
    const char* what;
    GpuDisplayInfo info;
    PresentInputs in;
    PresentChoice want;
  } cases[] = {
      {"24-bit uses the frame height", d24, {true, false, true, true, true, 64}, {1, 320, 480, true}},
      {"not engaged", plain, {false, false, true, true, true, 64}, {1, 320, 240, true}},
      {"engine says 4:3", plain, {true, true, true, true, true, 64}, {1, 320, 240, true}},
      {"native wide", plain, {true, false, true, true, true, 64}, {2, 384, 240, false}},
      {"wide not supported, option on: pillarboxed", plain, {true, false, true, false, true, 64}, {3, 320, 240, true}},
      {"stretched", plain, {true, false, false, true, false, 0}, {3, 320, 240, false}},
  };
  for (const Case& c : cases) {
    const PresentChoice got = present_choose_mode(c.info, c.in);
    EXPECT_EQ(got.mode, c.want.mode) << c.what;
    EXPECT_EQ(got.output_width, c.want.output_width) << c.what;
    EXPECT_EQ(got.output_height, c.want.output_height) << c.what;
    EXPECT_EQ(got.shown_43, c.want.shown_43) << c.what;
  }
}

TEST(AdaptiveAspect, WindowShapesUpToTheWidest) {
  struct Case {
    int w, h, num, den;
  } cases[] = {
      {1500, 1000, 3, 2},   // 3:2 stays 3:2
      {2100, 900, 16, 9},   // 21:9 is capped at 16:9
      {800, 600, 4, 3},     // 4:3
      {600, 800, 4, 3},     // narrower than 4:3
      {1921, 1080, 16, 9},  // a pixel over 16:9
      {1280, 720, 16, 9},
  };
  for (const Case& c : cases) {
    int num = 0, den = 0;
    adaptive_aspect_for(c.w, c.h, 16, 9, &num, &den);
    EXPECT_EQ(num, c.num) << c.w << "x" << c.h;
    EXPECT_EQ(den, c.den) << c.w << "x" << c.h;
  }
}

TEST(SoftwarePresent, ShortFramesKeepTheirLineHeightAndAreCentred) {
  struct Case {
    int logical_w, k, out_h;
    bool shown_43;
    SDL_Rect want;
  } cases[] = {
      {640, 1, 224, true, {0, 16, 640, 448}},
      {1280, 2, 224, true, {0, 32, 1280, 896}},
      {640, 1, 240, true, {0, 0, 640, 480}},
      {853, 1, 240, true, {106, 0, 640, 480}},
      {853, 1, 224, false, {0, 0, 853, 480}},
      {640, 1, 0, true, {0, 239, 640, 1}},
  };
  for (const Case& c : cases) {
    const SDL_Rect r = sw_present_dest_rect(c.logical_w, c.k, c.shown_43, c.out_h);
    EXPECT_EQ(r.x, c.want.x) << c.out_h << " k=" << c.k;
    EXPECT_EQ(r.y, c.want.y) << c.out_h << " k=" << c.k;
    EXPECT_EQ(r.w, c.want.w) << c.out_h << " k=" << c.k;
    EXPECT_EQ(r.h, c.want.h) << c.out_h << " k=" << c.k;
  }
}

TEST(Depth24Staging, TheFrameIsFrameHeightRowsBlackWhereNothingWasCopied) {
  // 240 rows of picture in a 480-row frame, starting at row 100.
  GpuDisplayInfo info{0, 0, 16, 240, 480, 100, 0, 0, 1, 0};
  std::vector<uint32_t> buf(16 * 480, 0x12345678u);
  depth24_stage_scanout(&info, buf.data(), 16);
  for (int row : {0, 99, 340, 479})
    for (int col = 0; col < 16; ++col) EXPECT_EQ(buf[size_t(row) * 16 + col], 0xFF000000u) << row;
  // Every staged pixel is opaque.
  for (uint32_t p : buf) ASSERT_EQ(p >> 24, 0xFFu);
  // A destination row past the frame copies nothing.
  GpuDisplayInfo past = info;
  past.dest_row = 480;
  std::fill(buf.begin(), buf.end(), 0x1u);
  depth24_stage_scanout(&past, buf.data(), 16);
  for (uint32_t p : buf) ASSERT_EQ(p, 0xFF000000u);
}

}  // namespace
