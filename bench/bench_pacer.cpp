// Frame pacing and presentation costs of the front end.
// Targets: 600 frames with 5 ms of work each paced at 59.94 Hz: |mean interval
// - period| <= 0.01%, p99 |interval - period| <= 0.25 ms, worst <= 1 ms, and
// at most 2 ms of CPU spent spinning per frame; the software present of a
// 320x240 frame at scale 1 <= 3 ms; a 640x480 screenshot <= 10 ms.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/config_handover.h"
#include "frontend/frame_pacing.h"
#include "frontend/host_present.h"
#include "frontend/host_setup.h"
#include "frontend/presentation.h"
#include "frontend/screenshot.h"
#include "machine/machine.h"
#include "platform/host_clock.h"
#include "runtime/gpu/gpu.h"

namespace {

uint64_t thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void busy_for_ns(uint64_t ns) {
  const uint64_t end = psx_host_perf_counter() + ns;
  while (psx_host_perf_counter() < end) {
  }
}

void BM_PacerCadence(benchmark::State& state) {
  const double period_ms = 1000.0 / 59.94;
  const int frames = 600;
  for (auto _ : state) {
    FramePacer pacer{0};
    std::vector<double> intervals;
    intervals.reserve(frames);
    uint64_t spin_cpu = 0;
    frame_pacer_wait(&pacer, period_ms);  // starts the phase
    uint64_t last = psx_host_perf_counter();
    for (int i = 0; i < frames; ++i) {
      busy_for_ns(5000000);
      const uint64_t cpu0 = thread_cpu_ns();
      frame_pacer_wait(&pacer, period_ms);
      spin_cpu += thread_cpu_ns() - cpu0;
      const uint64_t now = psx_host_perf_counter();
      intervals.push_back(double(now - last) / 1e6);
      last = now;
    }
    double sum = 0;
    std::vector<double> err;
    for (double v : intervals) {
      sum += v;
      err.push_back(std::fabs(v - period_ms));
    }
    std::sort(err.begin(), err.end());
    const double mean = sum / frames;
    state.counters["mean_err_pct"] = std::fabs(mean - period_ms) / period_ms * 100;
    state.counters["p99_err_ms"] = err[size_t(frames * 0.99)];
    state.counters["worst_err_ms"] = err.back();
    state.counters["spin_cpu_ms_per_frame"] = double(spin_cpu) / 1e6 / frames;
  }
}
BENCHMARK(BM_PacerCadence)->Iterations(1)->Unit(benchmark::kMillisecond);

// A dummy-driver window with the software path, over a machine whose display
// shows a 320x240 15-bit picture.
bool software_path() {
  static bool ready = false;
  if (ready) return true;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  machine_reset(nullptr);
  handover_reset_globals();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  sdl_window = SDL_CreateWindow("bench", 0, 0, 1024, 768, 0);
  if (!sdl_window || ensure_sw_sdl_present() != 0) return false;
  gpu_write_gp1(0x08000001u);
  gpu_write_gp1(0x06000000u | 0x260u | ((0x260u + 320u * 8u) << 12));
  gpu_write_gp1(0x07000000u | 16u | ((16u + 240u) << 10));
  gpu_write_gp1(0x03000000u);
  gpu_write_gp0(0x02204060u);  // a fill, so the picture is not blank
  gpu_write_gp0(0x00000000u);
  gpu_write_gp0(0x00F00140u);
  ready = true;
  return true;
}

void BM_SoftwarePresentScale1(benchmark::State& state) {
  if (!software_path()) {
    state.SkipWithError("no dummy video driver");
    return;
  }
  for (auto _ : state) present_frame();
}
BENCHMARK(BM_SoftwarePresentScale1)->Unit(benchmark::kMillisecond);

void BM_Screenshot640x480(benchmark::State& state) {
  if (!software_path()) {
    state.SkipWithError("no dummy video driver");
    return;
  }
  SDL_RenderSetLogicalSize(sdl_renderer, 640, 480);
  SDL_SetWindowSize(sdl_window, 640, 480);
  const std::string path = (std::filesystem::temp_directory_path() / "tessarin_bench_shot.png").string();
  for (auto _ : state) {
    present_shot_request(path.c_str());
    present_shot_capture_sdl(sdl_renderer);
  }
  if (!present_shot_ok()) state.SkipWithError("the screenshot was not written");
  std::filesystem::remove(path);
}
BENCHMARK(BM_Screenshot640x480)->Unit(benchmark::kMillisecond);

}  // namespace
