// The resampling audio ring's costs and quality.
// Targets: a 1024-frame pull (44.1 -> 48 kHz, 32 taps, stereo) <= 0.2 ms; one
// vertical blank's push (735 frames) <= 50 us; a resampled 1 kHz tone keeps a
// signal-to-noise ratio >= 60 dB. The SNR is printed beside sox resampling the
// same input (when sox is installed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/audio_ring.h"

namespace {

rab_config startup_config() {
  return rab_config{2, 44100, 48000, 32, 512, 180, 280, 0.02, 0, 0.005, 75, 0.75, 1.0, 12.0, 235.0};
}

std::vector<int16_t> tone(int frames, double hz, double rate, double amp) {
  std::vector<int16_t> v(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) v[2 * i] = v[2 * i + 1] = int16_t(std::lround(amp * std::sin(2 * M_PI * hz * i / rate)));
  return v;
}

// SNR of the left channel against the best-fitting sine near `hz`.
double snr_db(const std::vector<double>& x, double rate, double hz) {
  double best = -1e9;
  for (double f = hz * 0.9999; f <= hz * 1.0001; f += hz * 0.000002) {
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const double s = std::sin(2 * M_PI * f * double(i) / rate), c = std::cos(2 * M_PI * f * double(i) / rate);
      ss += s * s;
      sc += s * c;
      cc += c * c;
      xs += x[i] * s;
      xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double sig = 0, noise = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const double fit = a * std::sin(2 * M_PI * f * double(i) / rate) + b * std::cos(2 * M_PI * f * double(i) / rate);
      sig += fit * fit;
      noise += (x[i] - fit) * (x[i] - fit);
    }
    best = std::max(best, 10 * std::log10(sig / std::max(noise, 1e-30)));
  }
  return best;
}

void BM_RabPull1024(benchmark::State& state) {
  rab_state s{};
  rab_init(s, startup_config());
  const std::vector<int16_t> in = tone(941, 1000, 44100, 12000);
  std::vector<int16_t> out(2048);
  for (int i = 0; i < 10; ++i) rab_push(s, in.data(), 941);
  for (auto _ : state) {
    rab_push(s, in.data(), 941);  // keep it fed (a tenth of the loop's time)
    rab_pull(s, out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["underruns"] = double(s.underruns.load());
  rab_free(&s);
}
BENCHMARK(BM_RabPull1024)->Unit(benchmark::kMicrosecond);

void BM_RabPushVblank(benchmark::State& state) {
  rab_state s{};
  rab_init(s, startup_config());
  const std::vector<int16_t> in = tone(735, 1000, 44100, 12000);
  std::vector<int16_t> out(2 * 800);
  for (auto _ : state) {
    rab_push(s, in.data(), 735);
    state.PauseTiming();
    rab_pull(s, out.data(), 800);  // drain what was pushed
    state.ResumeTiming();
  }
  rab_free(&s);
}
BENCHMARK(BM_RabPushVblank)->Unit(benchmark::kMicrosecond);

void BM_ResampledToneSnr(benchmark::State& state) {
  const int seconds = 12;
  const std::vector<int16_t> in = tone(44100 * seconds, 1000, 44100, 16000);
  double ring_snr = 0;
  for (auto _ : state) {
    // The filter's own quality: the rate control held still (its correction
    // would bend the tone's pitch while the window is measured).
    rab_config cfg = startup_config();
    cfg.kp = 0;
    rab_state s{};
    rab_init(s, cfg);
    std::vector<int16_t> buf(2048);
    std::vector<double> left;
    double due = 0;
    int pushed = 0;
    while (left.size() < size_t(48000 * (seconds - 1))) {
      due += 1024.0 * 44100 / 48000;
      const int n = std::min(int(due) - pushed, 44100 * seconds - pushed);
      if (n > 0) rab_push(s, in.data() + size_t(pushed) * 2, n);
      pushed += n;
      rab_pull(s, buf.data(), 1024);
      for (int i = 0; i < 1024; ++i) left.push_back(buf[2 * i]);
    }
    // One settled second.
    std::vector<double> window(left.end() - 48000, left.end());
    ring_snr = snr_db(window, 48000, 1000);
    rab_free(&s);
  }
  state.counters["ring_snr_db"] = ring_snr;

  // sox on the same input.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tessarin_bench_audio";
  std::filesystem::create_directories(dir);
  const std::filesystem::path raw_in = dir / "in.raw", raw_out = dir / "out.raw";
  std::ofstream(raw_in, std::ios::binary).write(reinterpret_cast<const char*>(in.data()), std::streamsize(in.size() * 2));
  const std::string cmd = "sox -t raw -r 44100 -e signed -b 16 -c 2 " + raw_in.string() + " -t raw -r 48000 -e signed -b 16 -c 2 " +
                          raw_out.string() + " 2>/dev/null";
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream f(raw_out, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    std::vector<double> window;
    for (size_t i = 48000 * 5; i < 48000 * 6 && 2 * i < samples.size(); ++i) window.push_back(samples[2 * i]);
    state.counters["sox_snr_db"] = snr_db(window, 48000, 1000);
  } else {
    std::printf("sox not available: no comparison\n");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ResampledToneSnr)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
