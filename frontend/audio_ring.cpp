#include "frontend/audio_ring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr auto kRelaxed = std::memory_order_relaxed;

void build_table(rab_state& s) {
  const rab_config& c = s.cfg;
  const double fc = c.in_rate > c.out_rate ? 0.92 * c.out_rate / c.in_rate : 0.92;
  const double half = s.half;
  for (int p = 0; p < c.phases; ++p) {
    float* row = s.table + size_t(p) * size_t(c.taps);
    double sum = 0;
    for (int k = 0; k < c.taps; ++k) {
      const double j = k + 1 - half;
      const double x = j - double(p) / c.phases;
      const double u = x / half;
      const double w = (u > -1 && u < 1) ? 0.42 - 0.5 * std::cos(kPi * (u + 1)) + 0.08 * std::cos(2 * kPi * (u + 1)) : 0;
      const double sx = std::fabs(x * fc) < 1e-9 ? fc : std::sin(kPi * x * fc) / (kPi * x * fc) * fc;
      row[k] = float(w * sx);
      sum += w * sx;
    }
    // Unit gain at every phase.
    if (sum > 1e-12) {
      const float norm = float(1.0 / sum);
      for (int k = 0; k < c.taps; ++k) row[k] *= norm;
    }
  }
}

double move_toward(double v, double target, double by) {
  return v < target ? std::min(v + by, target) : std::max(v - by, target);
}

int16_t to_i16(double v) {
  v = std::clamp(v, -32768.0, 32767.0);
  return int16_t(std::nearbyint(v));
}

}  // namespace

void rab_config_defaults(rab_config& c) {
  c = rab_config{2, 48000, 48000, 32, 512, 180, 280, 0.02, 0, 0.005, 75, 0.75, 1.0, 12.0, 235.0};
}

int rab_init(rab_state* s, const rab_config* cfg) {
  if (!s || !cfg) return 1;
  return rab_init(*s, *cfg);
}

int rab_init(rab_state& s, const rab_config& c) {
  if (c.channels != 1 && c.channels != 2) return 2;
  if (c.taps < 4 || (c.taps & 1)) return 3;
  if (c.phases < 16) return 4;
  if (!(c.in_rate > 0) || !(c.out_rate > 0)) return 5;
  s.cfg = c;
  s.half = c.taps / 2;
  s.table = static_cast<float*>(std::calloc(size_t(c.phases) * size_t(c.taps), sizeof(float)));
  if (!s.table) return 6;
  s.ring_frames = uint64_t(std::max(40 + c.target_ms, c.max_ms) * c.in_rate / 1000) + uint64_t(c.taps) + 2;
  s.ring = static_cast<float*>(std::calloc(size_t(s.ring_frames) * size_t(c.channels), sizeof(float)));
  if (!s.ring) {
    std::free(s.table);
    s.table = nullptr;
    return 7;
  }
  build_table(s);
  s.write_pos = 0;
  s.read_pos = s.half - 1;
  s.step = c.in_rate / c.out_rate;
  s.err_filtered = s.applied_correction = s.integrator = s.gain = 0;
  s.started = 0;
  s.last_left = s.last_right = 0;
  s.pushed.store(0, kRelaxed);
  s.pulled.store(0, kRelaxed);
  s.underruns.store(0, kRelaxed);
  s.overflows.store(0, kRelaxed);
  s.fill_ms.store(0, kRelaxed);
  s.correction.store(0, kRelaxed);
  return 0;
}

void rab_free(rab_state* s) {
  if (!s) return;
  std::free(s->table);
  std::free(s->ring);
  s->table = nullptr;
  s->ring = nullptr;
}

void rab_push(rab_state& s, const int16_t* frames, int32_t count) {
  if (count <= 0) return;
  const int ch = s.cfg.channels;
  double fill = double(s.write_pos) - s.read_pos;
  uint64_t dropped = 0;
  for (int32_t i = 0; i < count; ++i) {
    // A full ring drops its oldest frame.
    if (fill >= double(s.ring_frames) - 1) {
      ++dropped;
      s.read_pos += 1;
      fill -= 1;
    }
    float* dst = s.ring + size_t((s.write_pos + uint64_t(i)) % s.ring_frames) * size_t(ch);
    for (int c = 0; c < ch; ++c) dst[c] = float(frames[size_t(i) * size_t(ch) + size_t(c)]) * (1.0f / 32768.0f);
    fill += 1;
  }
  s.write_pos += uint64_t(count);
  s.pushed.fetch_add(uint64_t(count), kRelaxed);
  if (dropped) s.overflows.fetch_add(dropped, kRelaxed);
}

int32_t rab_pull(rab_state& s, int16_t* out, int32_t count) {
  const rab_config& c = s.cfg;
  const double fill_ms = std::max(double(s.write_pos) - s.read_pos, 0.0) * 1000 / c.in_rate;
  s.fill_ms.store(fill_ms, kRelaxed);
  if (!s.started && fill_ms >= c.target_ms) s.started = 1;

  double dt_ms = count * 1000.0 / c.out_rate;
  double dt_s;
  if (dt_ms < 0.1) {
    dt_ms = 0.1;
    dt_s = 1e-4;
  } else {
    dt_ms = std::min(dt_ms, 100.0);
    dt_s = dt_ms / 1000;
  }
  const double err =
      (fill_ms > c.target_ms - c.deadband_ms && fill_ms < c.target_ms + c.deadband_ms) ? 0 : (fill_ms - c.target_ms) / c.target_ms;
  s.err_filtered += (err - s.err_filtered) * dt_ms / (c.filter_ms + dt_ms);
  const double raw = c.kp * s.err_filtered + s.integrator;
  const double mc = c.max_correction;
  // Anti-windup: no integration while the output is pinned in the error's direction.
  if ((raw >= -mc && raw <= mc) || (raw > mc && s.err_filtered < 0) || (raw < -mc && s.err_filtered > 0))
    s.integrator = std::clamp(s.integrator + s.err_filtered * c.ki * dt_s, -mc, mc);
  const double target = std::clamp(raw, -mc, mc);
  const double limit = c.slew_percent_per_s / 100 * dt_s;
  s.applied_correction += std::clamp(target - s.applied_correction, -limit, limit);
  s.correction.store(s.applied_correction, kRelaxed);
  s.step = c.in_rate / c.out_rate * (1 + s.applied_correction);

  const double ramp = 1 / (c.out_rate * 0.003);
  const bool started = s.started != 0;
  const int ch = c.channels;
  const int taps = c.taps;
  const int64_t half = s.half;
  uint64_t underruns = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t base = int64_t(std::floor(s.read_pos));
    const int64_t first = base - half + 1;
    float sample[2] = {s.last_left, s.last_right};
    if (started && int64_t(s.write_pos) > base + half && first >= 0) {
      int phase = int((s.read_pos - double(base)) * c.phases);
      phase = std::min(phase, c.phases - 1);
      const float* coeff = s.table + size_t(phase) * size_t(taps);
      for (int chn = 0; chn < ch; ++chn) {
        float acc = 0;
        for (int k = 0; k < taps; ++k)
          acc += coeff[k] * s.ring[size_t((uint64_t(first) + uint64_t(k)) % s.ring_frames) * size_t(ch) + size_t(chn)];
        sample[chn] = acc;
      }
      s.last_left = sample[0];
      if (ch == 2) s.last_right = sample[1];
      s.read_pos += s.step;
      s.gain = move_toward(s.gain, 1, ramp);
    } else {
      s.gain = move_toward(s.gain, 0, ramp);
      if (started && int64_t(s.write_pos) <= base + half) ++underruns;
    }
    for (int chn = 0; chn < ch; ++chn)
      out[size_t(i) * size_t(ch) + size_t(chn)] = to_i16(double(sample[chn]) * s.gain * 32768);
  }
  if (underruns) s.underruns.fetch_add(underruns, kRelaxed);
  s.pulled.fetch_add(uint64_t(count), kRelaxed);
  return count;
}

double rab_fill_ms(const rab_state& s) {
  return std::max(double(s.write_pos) - s.read_pos, 0.0) * 1000 / s.cfg.in_rate;
}

void rab_get_stats(const rab_state& s, rab_stats& out) {
  out.pushed = s.pushed.load(kRelaxed);
  out.pulled = s.pulled.load(kRelaxed);
  out.underruns = s.underruns.load(kRelaxed);
  out.overflows = s.overflows.load(kRelaxed);
  out.fill_ms = s.fill_ms.load(kRelaxed);
  out.correction = s.correction.load(kRelaxed);
}
