// Presentation-only smoothing: the frame interpolation schedule, 60 FPS
// smoothing with its scene-cut rule, and the two-frame blend.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "frontend/config_handover.h"
#include "frontend/frame_interpolation.h"
#include "tests/support/core_machine.h"

namespace {

TEST(InterpolationSchedule, ThirtyToSixtyShowsEachFrameTwice) {
  FrameInterpSchedule s{};
  const uint64_t f = 10000000, t0 = 5000000;
  ASSERT_EQ(frame_interpolation_schedule_begin(&s, t0, f, 30, 60), 1);
  EXPECT_NEAR(s.span_end - s.span_start, 333333.33, 0.01);
  EXPECT_NEAR(s.present_period, 166666.67, 0.01);
  uint64_t when = 0;
  double alpha = 0;
  ASSERT_EQ(frame_interpolation_schedule_next(&s, t0, &when, &alpha), 1);
  EXPECT_EQ(when, t0 + 166667u);
  EXPECT_DOUBLE_EQ(alpha, 0.5);
  ASSERT_EQ(frame_interpolation_schedule_next(&s, t0, &when, &alpha), 1);
  EXPECT_EQ(when, t0 + 333333u);
  EXPECT_DOUBLE_EQ(alpha, 1.0);
  EXPECT_EQ(frame_interpolation_schedule_next(&s, t0, &when, &alpha), 0);
  EXPECT_EQ(frame_interpolation_schedule_end(&s), t0 + 333333u);

  // The next frame's span follows on, its first present half-way through it.
  const uint64_t t1 = t0 + 333333;
  ASSERT_EQ(frame_interpolation_schedule_begin(&s, t1, f, 30, 60), 1);
  EXPECT_NEAR(s.span_start, double(t0) + 333333.33, 0.01);
  ASSERT_EQ(frame_interpolation_schedule_next(&s, t1, &when, &alpha), 1);
  EXPECT_NEAR(alpha, 0.5, 1e-6);

  // More than four source periods late: the phase restarts at now.
  const uint64_t late = t1 + 5 * 333334;
  ASSERT_EQ(frame_interpolation_schedule_begin(&s, late, f, 30, 60), 1);
  EXPECT_DOUBLE_EQ(s.span_start, double(late));
  EXPECT_DOUBLE_EQ(s.next_present, double(late) + f / 60.0);
}

TEST(InterpolationSchedule, BadInputEmptiesTheSchedule) {
  struct Case {
    uint64_t f;
    double src, dst;
  } cases[] = {
      {10000000, 61, 60},  // source faster than presents
      {10000000, 0.5, 60},
      {10000000, 30, 1001},
      {0, 30, 60},
      {10000000, std::numeric_limits<double>::infinity(), 60},
      {10000000, 30, std::nan("")},
      {50, 30, 60},  // a present period under one tick
  };
  for (const Case& c : cases) {
    FrameInterpSchedule s{1, 2, 3, 4, 5};
    EXPECT_EQ(frame_interpolation_schedule_begin(&s, 1000, c.f, c.src, c.dst), 0) << c.src << " " << c.dst;
    EXPECT_EQ(s.present_period, 0.0);
    EXPECT_EQ(s.last_end, 0.0);
    EXPECT_EQ(frame_interpolation_schedule_next(&s, 1000, nullptr, nullptr), 0);
    EXPECT_EQ(frame_interpolation_schedule_end(&s), 0u);
  }
  EXPECT_EQ(frame_interpolation_schedule_begin(nullptr, 1000, 1000000, 30, 60), 0);
}

TEST(InterpolationSchedule, APresentAskedForLateIsClampedToTheSpanEnd) {
  FrameInterpSchedule s{};
  const uint64_t f = 1000000;
  ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1000000, f, 30, 120), 1);
  uint64_t when = 0;
  double alpha = 0;
  // Called after the span's end: the present is clamped to the end.
  ASSERT_EQ(frame_interpolation_schedule_next(&s, 1000000 + 40000, &when, &alpha), 1);
  EXPECT_EQ(when, 1000000u + 33333u);
  EXPECT_DOUBLE_EQ(alpha, 1.0);
}

// A frame of `n` pixels all `value`.
std::vector<uint32_t> frame(uint32_t value, size_t n = 64 * 64) { return std::vector<uint32_t>(n, value); }

class Smoothing : public ::testing::Test {
 protected:
  void SetUp() override {
    g_smooth_60fps = 1;
    smooth_60_reset();
  }
  void TearDown() override {
    g_smooth_60fps = 0;
    smooth_60_reset();
  }
  std::vector<uint32_t> show(std::vector<uint32_t> px, int w = 64, int h = 64, bool eligible = true) {
    smooth_60_present(px.data(), w, h, eligible);
    return px;
  }
};

TEST_F(Smoothing, ANewFrameAfterARepeatIsShownAsTheAverageOnce) {
  const auto a = frame(0xFF102030u);
  auto b = a;
  for (int i = 0; i < 8; ++i) b[size_t(i) * 97] = 0xFF708090u;  // a few pixels move
  testing::internal::CaptureStdout();
  EXPECT_EQ(show(a), a);
  EXPECT_EQ(show(a), a);  // repeated
  const auto shown = show(b);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown[0], blend_pixels(0xFF708090u, 0xFF102030u));
  EXPECT_EQ(shown[1], 0xFF102030u);
  EXPECT_EQ(out, "tessarin: 60 FPS smoothing active (guest timing preserved)\n");
  // A new frame right after a new one is not blended; after it repeats, the
  // next new one is.
  auto c = b;
  c[5] = 0xFFFFFFFFu;
  EXPECT_EQ(show(c), c);
  EXPECT_EQ(show(c), c);
  auto d = c;
  d[5] = 0xFF000000u;
  EXPECT_EQ(show(d)[5], blend_pixels(0xFFFFFFFFu, 0xFF000000u));
}

TEST_F(Smoothing, SceneCutsSizeChangesAndIneligibleFramesAreNotBlended) {
  const auto a = frame(0xFF000000u);
  const auto white = frame(0xFFFFFFFFu);
  show(a);
  show(a);
  EXPECT_EQ(show(white), white) << "a cut to a new scene";
  show(white);
  // Another size resets the reference.
  const auto small = frame(0xFF000000u, 32 * 32);
  EXPECT_EQ(show(small, 32, 32), small);
  EXPECT_TRUE(g_smooth_60_state.valid);
  EXPECT_EQ(g_smooth_60_state.width, 32u);
  // A frame that is not eligible clears the state.
  show(small, 32, 32, false);
  EXPECT_FALSE(g_smooth_60_state.valid);
  EXPECT_TRUE(g_smooth_60_state.prev.empty());
  // Off: nothing is kept.
  g_smooth_60fps = 0;
  show(a);
  EXPECT_FALSE(g_smooth_60_state.valid);
}

TEST(TwoFrameBlend, AveragesWithTheFrameBeforeWithinItsLimits) {
  test_support::ScopedEnv on("PSX_FRAME_BLEND", "1");
  g_smooth_60fps = 0;
  frame_blend_reset();
  auto a = frame(0xFF000000u);
  auto b = frame(0xFFFEFEFEu);
  frame_blend_two(a.data(), 64, 64, true);
  EXPECT_EQ(a[0], 0xFF000000u) << "the first frame is only held";
  frame_blend_two(b.data(), 64, 64, true);
  EXPECT_EQ(b[0], 0xFF7F7F7Fu);
  // With 60 FPS smoothing on, the blend does nothing.
  g_smooth_60fps = 1;
  auto c = frame(0xFF000000u);
  frame_blend_two(c.data(), 64, 64, true);
  EXPECT_EQ(c[0], 0xFF000000u);
  g_smooth_60fps = 0;
  // 1024 x 512 is more than the held frame's room: never blended.
  auto big = frame(0xFF000000u, 1024 * 512);
  frame_blend_two(big.data(), 1024, 512, true);
  auto big2 = frame(0xFFFEFEFEu, 1024 * 512);
  frame_blend_two(big2.data(), 1024, 512, true);
  EXPECT_EQ(big2[0], 0xFFFEFEFEu);
  frame_blend_reset();
}

}  // namespace
