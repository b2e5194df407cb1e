#include "frontend/frame_interpolation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/config_handover.h"
#include "platform/switches.h"

Smooth60State g_smooth_60_state;

namespace {

double s_test_alpha = -1.0;

// The two-frame blend's held frame.
constexpr int kBlendMaxPixels = 0x50000;
std::vector<uint32_t> s_blend_prev;
int s_blend_prev_px = 0;

}  // namespace

// ---- frame interpolation schedule ------------------------------------------

void frame_interpolation_schedule_reset(FrameInterpSchedule* s) {
  if (s) std::memset(s, 0, sizeof(*s));
}

int frame_interpolation_schedule_begin(FrameInterpSchedule* s, uint64_t now, uint64_t frequency, double source_hz,
                                       double target_hz) {
  if (!s) return 0;
  if (frequency == 0 || !std::isfinite(source_hz) || !std::isfinite(target_hz) || source_hz < 1.0 ||
      source_hz > target_hz || source_hz > 1000.0 || target_hz > 1000.0) {
    frame_interpolation_schedule_reset(s);
    return 0;
  }
  const double source_period = double(frequency) / source_hz;
  const double present_period = double(frequency) / target_hz;
  if (source_period < 1.0 || present_period < 1.0) {
    frame_interpolation_schedule_reset(s);
    return 0;
  }
  const double t = double(now);
  // A first span, a clock that went back, or more than four source periods
  // late: restart the phase at now. Otherwise the span follows the last one.
  if (s->last_end <= 0 || s->last_end > t + source_period || t > s->last_end + 4 * source_period) {
    s->span_start = t;
    s->span_end = t + source_period;
    s->next_present = t + present_period;
  } else {
    s->span_start = s->last_end;
    s->span_end = s->last_end + source_period;
  }
  s->last_end = s->span_end;
  s->present_period = present_period;
  // Catch up whole present periods that are already past (one merely due now stays).
  if (t >= s->next_present + present_period) {
    const double n = std::floor((t - s->next_present) / present_period);
    s->next_present += n * present_period;
  }
  return 1;
}

int frame_interpolation_schedule_next(FrameInterpSchedule* s, uint64_t now, uint64_t* deadline, double* alpha) {
  if (!s || s->present_period <= 0) return 0;
  if (s->next_present > s->span_end + 0.5) return 0;
  const double t = s->next_present;
  s->next_present += s->present_period;
  const double p = std::min(s->span_end, std::max(double(now), t));
  const double len = s->span_end - s->span_start;
  double a = len > 0 ? (p - s->span_start) / len : 1.0;
  a = std::clamp(a, 0.0, 1.0);
  if (s_test_alpha >= 0) a = s_test_alpha;
  if (deadline) *deadline = uint64_t(p + 0.5);
  if (alpha) *alpha = double(float(a));
  return 1;
}

uint64_t frame_interpolation_schedule_end(const FrameInterpSchedule* s) {
  if (!s || s->span_end <= 0) return 0;
  return uint64_t(s->span_end + 0.5);
}

void frame_interpolation_schedule_set_test_alpha(double alpha) { s_test_alpha = alpha; }

// ---- 60 FPS smoothing -------------------------------------------------------

void smooth_60_reset() {
  Smooth60State& st = g_smooth_60_state;
  st.prev.clear();
  st.hash = 0;
  st.width = st.height = 0;
  st.valid = st.repeated = false;
}

namespace {

// FNV-style hash over at most about 4096 samples of the frame.
uint64_t sample_hash(const uint32_t* px, size_t n, size_t stride) {
  uint64_t x = 0x14650FB0739D0383ull;
  for (size_t i = 0; i < n; i += stride) x = (x ^ px[i]) * 0x100000001B3ull;
  return (x ^ n) * 0x100000001B3ull;
}

void keep_frame(Smooth60State& st, const uint32_t* px, size_t n, uint64_t hash) {
  st.prev.assign(px, px + n);
  st.hash = hash;
  st.repeated = false;
}

// Most sampled pixels changed a lot: a new scene, which is not blended.
bool scene_cut(const std::vector<uint32_t>& prev, const uint32_t* px, size_t n, size_t stride) {
  uint64_t samples = 0, strong = 0, sum = 0;
  for (size_t i = 0; i < n; i += stride) {
    const uint32_t a = prev[i], b = px[i];
    const int dr = std::abs(int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF));
    const int dg = std::abs(int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF));
    const int db = std::abs(int(a & 0xFF) - int(b & 0xFF));
    const uint32_t d = uint32_t(dr + dg + db);
    ++samples;
    strong += d > 320;
    sum += d;
  }
  return 4 * strong > 3 * samples && sum > 360 * samples;
}

}  // namespace

void smooth_60_present(uint32_t* px, int width, int height, bool eligible) {
  Smooth60State& st = g_smooth_60_state;
  if (!eligible || !px || !g_smooth_60fps || width <= 0 || height <= 0) {
    if (st.valid) smooth_60_reset();
    return;
  }
  const size_t n = size_t(width) * size_t(height);
  const size_t stride = n < 4096 ? 1 : n >> 12;
  const uint64_t hash = sample_hash(px, n, stride);
  if (!st.valid || st.width != uint32_t(width) || st.height != uint32_t(height)) {
    keep_frame(st, px, n, hash);
    st.width = uint32_t(width);
    st.height = uint32_t(height);
    st.valid = true;
    return;
  }
  if (hash == st.hash && std::memcmp(st.prev.data(), px, n * 4) == 0) {
    st.repeated = true;
    return;
  }
  if (!st.repeated || scene_cut(st.prev, px, n, stride)) {
    keep_frame(st, px, n, hash);
    return;
  }
  if (!st.logged) {
    std::printf("tessarin: 60 FPS smoothing active (guest timing preserved)\n");
    st.logged = true;
  }
  st.repeated = false;
  st.hash = hash;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t fresh = px[i];
    px[i] = blend_pixels(st.prev[i], fresh);
    st.prev[i] = fresh;
  }
}

// ---- two-frame blend --------------------------------------------------------

void frame_blend_reset() { s_blend_prev_px = 0; }

void frame_blend_two(uint32_t* px, int width, int height, bool eligible) {
  if (!eligible || !px || !psx_switches().frame_blend || g_smooth_60fps || width <= 0 || height <= 0) return;
  const int n = width * height;
  if (n > kBlendMaxPixels) return;
  if (s_blend_prev.size() < size_t(kBlendMaxPixels)) s_blend_prev.resize(kBlendMaxPixels);
  if (s_blend_prev_px == n) {
    for (int i = 0; i < n; ++i) {
      const uint32_t fresh = px[i];
      px[i] = blend_pixels(fresh, s_blend_prev[size_t(i)]);
      s_blend_prev[size_t(i)] = fresh;
    }
  } else {
    std::memcpy(s_blend_prev.data(), px, size_t(n) * 4);
    s_blend_prev_px = n;
  }
}
