// The resampling audio ring: its sizes and refusals, the start-up silence,
// underrun fades, overflows, the rate control loop against a producer that
// runs at the same rate or 0.3% fast, and the pitch of a resampled tone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frontend/audio_ring.h"

namespace {

rab_config startup_config(double out_rate = 48000) {
  return rab_config{2, 44100, out_rate, 32, 512, 180, 280, 0.02, 0, 0.005, 75, 0.75, 1.0, 12.0, 235.0};
}

struct Ring {
  rab_state s{};
  explicit Ring(const rab_config& c = startup_config()) { EXPECT_EQ(rab_init(s, c), 0); }
  ~Ring() { rab_free(&s); }
  void push_const(int frames, int16_t v) {
    std::vector<int16_t> buf(size_t(frames) * 2, v);
    rab_push(s, buf.data(), frames);
  }
  std::vector<int16_t> pull(int frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    rab_pull(s, out.data(), frames);
    return out;
  }
};

TEST(AudioRing, StartupSizesAndRefusals) {
  Ring r;
  EXPECT_EQ(r.s.ring_frames, 12382u);
  EXPECT_DOUBLE_EQ(r.s.step, 0.91875);
  EXPECT_EQ(r.s.half, 16);
  EXPECT_DOUBLE_EQ(r.s.read_pos, 15.0);
  // Every phase has unit gain.
  for (int p : {0, 1, 255, 511}) {
    double sum = 0;
    for (int k = 0; k < 32; ++k) sum += r.s.table[p * 32 + k];
    EXPECT_NEAR(sum, 1.0, 1e-5) << p;
  }
  struct Case {
    int channels, taps, phases;
    double in_rate;
    int want;
  } cases[] = {{3, 32, 512, 44100, 2}, {2, 31, 512, 44100, 3}, {2, 2, 512, 44100, 3},
               {2, 32, 8, 44100, 4},   {2, 32, 512, 0, 5},     {1, 32, 512, 44100, 0}};
  for (const Case& c : cases) {
    rab_state s{};
    rab_config cfg = startup_config();
    cfg.channels = c.channels;
    cfg.taps = c.taps;
    cfg.phases = c.phases;
    cfg.in_rate = c.in_rate;
    EXPECT_EQ(rab_init(s, cfg), c.want) << c.channels << " " << c.taps << " " << c.phases << " " << c.in_rate;
    rab_free(&s);
  }
  EXPECT_EQ(rab_init(static_cast<rab_state*>(nullptr), nullptr), 1);
  rab_config d{};
  rab_config_defaults(d);
  EXPECT_EQ(d.in_rate, 48000);
  EXPECT_EQ(d.target_ms, 180);
}

TEST(AudioRing, SilenceUntilTheTargetThenFadeOnUnderrun) {
  Ring r;
  r.push_const(4410, 16384);  // 100 ms
  for (int16_t v : r.pull(1024)) ASSERT_EQ(v, 0);
  EXPECT_EQ(r.s.underruns.load(), 0u);
  EXPECT_EQ(r.s.started, 0);
  r.push_const(3600, 16384);  // past 180 ms of fill
  std::vector<int16_t> out = r.pull(1024);
  EXPECT_EQ(r.s.started, 1);
  // The gain rises over 3 ms (144 frames at 48 kHz) to the full level.
  EXPECT_LT(out[0], 1000);
  EXPECT_NEAR(out[2 * 200], 16384, 2);
  // Drain it: the last sample holds and fades to 0 within 144 frames.
  int first_underrun = -1;
  std::vector<int16_t> all;
  for (int i = 0; i < 12; ++i) {
    const uint64_t before = r.s.underruns.load();
    std::vector<int16_t> o = r.pull(1024);
    if (first_underrun < 0 && r.s.underruns.load() > before)
      first_underrun = int(all.size() / 2) + 1024 - int(r.s.underruns.load() - before);
    all.insert(all.end(), o.begin(), o.end());
  }
  ASSERT_GE(first_underrun, 0);
  EXPECT_GT(r.s.underruns.load(), 0u);
  EXPECT_NE(all[size_t(first_underrun) * 2], 0);
  EXPECT_EQ(all[size_t(first_underrun + 144) * 2], 0);
  EXPECT_EQ(all[size_t(first_underrun + 144) * 2 + 1], 0);
}

TEST(AudioRing, PushingIntoAFullRingDropsTheOldest) {
  Ring r;
  // The ring holds ring_frames - 1 frames beyond the filter's start position.
  r.push_const(12396 + 100, 1000);
  EXPECT_EQ(r.s.overflows.load(), 100u);
  EXPECT_EQ(r.s.pushed.load(), 12496u);
  EXPECT_DOUBLE_EQ(r.s.read_pos, 115.0);
  rab_stats st{};
  rab_get_stats(r.s, st);
  EXPECT_EQ(st.overflows, 100u);
  EXPECT_NEAR(rab_fill_ms(r.s), 12381 * 1000.0 / 44100, 1e-6);
}

// A producer at 44.1 kHz (times `speed`) in one-frame bursts of 1/60 s and a
// consumer pulling 1024 frames at 48 kHz; returns the mean fill and the last
// correction over the final 10 s.
struct RateResult {
  double mean_fill, correction, max_abs_correction;
};
RateResult run_rate_loop(double speed, double seconds) {
  Ring r;
  std::vector<int16_t> chunk(2048 * 2, 1000), out(1024 * 2);
  double produced = 0, t_push = 0, t_pull = 0;
  const double push_dt = 1.0 / 60, pull_dt = 1024.0 / 48000;
  double fill_sum = 0, max_corr = 0;
  int fill_n = 0;
  while (t_pull < seconds) {
    if (t_push <= t_pull) {
      const double due = 44100 * speed * (t_push + push_dt);
      const int n = int(due - produced);
      rab_push(r.s, chunk.data(), n);
      produced += n;
      t_push += push_dt;
    } else {
      rab_pull(r.s, out.data(), 1024);
      t_pull += pull_dt;
      max_corr = std::max(max_corr, std::fabs(r.s.correction.load()));
      if (t_pull > seconds - 10) {
        fill_sum += r.s.fill_ms.load();
        ++fill_n;
      }
    }
  }
  return RateResult{fill_sum / fill_n, r.s.correction.load(), max_corr};
}

TEST(AudioRing, RateControlHoldsTheTarget) {
  const RateResult matched = run_rate_loop(1.0, 60);
  EXPECT_NEAR(matched.mean_fill, 180, 2);
  EXPECT_LE(matched.max_abs_correction, 0.005);
  const RateResult fast = run_rate_loop(1.003, 120);
  EXPECT_NEAR(fast.correction, 0.003, 0.0002);
  EXPECT_NEAR(fast.mean_fill, 207, 3);
  EXPECT_LE(fast.max_abs_correction, 0.005);
  // A producer far too fast pins the correction at its limit, never beyond.
  const RateResult runaway = run_rate_loop(1.05, 20);
  EXPECT_NEAR(runaway.max_abs_correction, 0.005, 1e-12);
}

TEST(AudioRing, SlewLimitsTheCorrectionChange) {
  Ring r;
  r.push_const(12000, 0);  // far above the target
  std::vector<int16_t> out(1024 * 2);
  double prev = 0;
  for (int i = 0; i < 8; ++i) {
    rab_pull(r.s, out.data(), 1024);
    const double c = r.s.correction.load();
    EXPECT_LE(c - prev, 0.0075 * 1024 / 48000 + 1e-12);
    prev = c;
  }
  EXPECT_GT(prev, 0);
}

TEST(AudioRing, ResampledToneKeepsItsPitch) {
  Ring r;
  const int in_frames = 44100 * 31;
  std::vector<int16_t> tone(size_t(in_frames) * 2);
  for (int i = 0; i < in_frames; ++i)
    tone[2 * i] = tone[2 * i + 1] = int16_t(12000 * std::sin(2 * M_PI * 1000.0 * i / 44100));
  std::vector<int16_t> out;
  std::vector<int16_t> buf(1024 * 2);
  int pushed = 0;
  double due = 0;
  while (out.size() / 2 < 48000 * 30) {
    due += 1024.0 * 44100 / 48000;
    const int n = std::min(int(due) - pushed, in_frames - pushed);
    if (n > 0) rab_push(r.s, tone.data() + size_t(pushed) * 2, n);
    pushed += n;
    rab_pull(r.s, buf.data(), 1024);
    out.insert(out.end(), buf.begin(), buf.end());
  }
  // Count rising zero crossings over one second once the rate loop settled.
  const size_t start = 48000 * 28, len = 48000;
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = start; i < start + len; ++i) {
    const int a = out[2 * (i - 1)], b = out[2 * i];
    if (a < 0 && b >= 0) {
      const double at = double(i - 1) + double(-a) / double(b - a);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  ASSERT_GT(crossings, 900);
  const double hz = (crossings - 1) / ((last - first) / 48000.0);
  EXPECT_NEAR(hz, 1000.0, 1.0);
  EXPECT_EQ(r.s.underruns.load(), 0u);
}

}  // namespace
