// End to end: `tessarin` boots a guest program that keys an SPU voice on a
// looped sine; SDL's disk audio driver captures what the device plays. The
// capture is silent while the ring fills (about 0.2 s), then holds the tone's
// pitch with no gap.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/host_audio.h"
#include "frontend/settings_api.h"
#include "platform/switches.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace frontend_test;

namespace {

uint64_t s_first = 0;
uint64_t s_start_ms = 0, s_prev_ms = 0, s_max_gap_ms = 0;
void note_rate() {
  write_text(fs::absolute("rate.txt"), std::to_string(g_audio_host_rate));
  write_text(fs::absolute("ring.txt"), "underruns=" + std::to_string(s_drc.underruns.load()) +
                                           " overflows=" + std::to_string(s_drc.overflows.load()) +
                                           " pushed=" + std::to_string(s_drc.pushed.load()) +
                                           " pulled=" + std::to_string(s_drc.pulled.load()) +
                                           " correction=" + std::to_string(s_drc.correction.load()));
}
void frame_hook() {
  const uint64_t now = SDL_GetTicks64();
  if (s_first == 0) {
    s_first = s_frame_count;
    s_start_ms = now;
  } else {
    s_max_gap_ms = std::max(s_max_gap_ms, now - s_prev_ms);
  }
  s_prev_ms = now;
  if (s_frame_count - s_first == 300) {
    write_text(fs::absolute("pace.txt"), std::to_string(now - s_start_ms) + " " + std::to_string(s_max_gap_ms));
    psx_write_word(0x801F0000u, 1);  // about 5 s
  }
}

// SDL's disk driver waits a whole number of milliseconds per 1024-frame
// buffer and its sleeps overshoot by what the machine's load adds, so the
// wait that makes it consume in real time (23.22 ms a buffer at 44.1 kHz) is
// measured here; the ring's rate control covers the rest.
int disk_audio_delay_ms() {
  const uint64_t f = SDL_GetPerformanceFrequency();
  const uint64_t t0 = SDL_GetPerformanceCounter();
  for (int i = 0; i < 10; ++i) SDL_Delay(20);
  const double per = double(SDL_GetPerformanceCounter() - t0) * 1000.0 / double(f) / 10;
  return int(std::clamp(std::lround(1024.0 * 1000 / 44100 - (per - 20)), 1L, 23L));
}

TEST(AudioRun, SpuToneReachesTheDeviceAfterTheRingFills) {
  const std::string delay = std::to_string(disk_audio_delay_ms());
  const fs::path dir = test_support::temp_dir();
  const SyntheticBios bios = make_synthetic_bios(dir);
  fs::create_directories(dir / "cards");
  const fs::path capture = dir / "capture.raw";
  const std::vector<std::string> args = {"--bios", bios.image.string(), "--memcard-dir", (dir / "cards").string(),
                                         "--renderer", "software"};
  const fs::path program = test_support::guest_dir() / "spu_tone.bin";
  ProcResult r = run_startup_child(args, dir, [=] {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", delay.c_str(), 1);
    ::setenv("TESSARIN_NO_DIALOGS", "1", 1);
    psx_switches_reload();
    register_exe_boot_backend(bios, program);
    mod_register_frame_hook(frame_hook);
    std::atexit(note_rate);
  });
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string ring = read_text(dir / "ring.txt");
  SCOPED_TRACE(ring);
  EXPECT_NE(ring.find("pushed=220500 "), std::string::npos);  // 300 frames of the SPU's output
  // The guest must run about in real time for the device to play without a
  // gap: on a machine too busy for that (a frame late by most of the ring's
  // 180 ms, or the guest 12% slow, which drains the ring before the measured
  // second ends) the capture tells nothing about the output.
  unsigned long run_ms = 0, max_gap_ms = 0;
  std::sscanf(read_text(dir / "pace.txt").c_str(), "%lu %lu", &run_ms, &max_gap_ms);
  if (max_gap_ms > 150 || run_ms > 5600)
    GTEST_SKIP() << "the guest did not keep real time: " << run_ms << " ms for 300 frames, a gap of " << max_gap_ms
                 << " ms";

  std::ifstream in(capture, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t frames = bytes.size() / 4;
  const double rate = std::stod(read_text(dir / "rate.txt"));  // what the device granted
  ASSERT_GT(frames, size_t(rate * 4)) << "captured " << frames << " frames";
  std::vector<int16_t> left(frames);
  for (size_t i = 0; i < frames; ++i) left[i] = int16_t(uint8_t(bytes[4 * i]) | (uint8_t(bytes[4 * i + 1]) << 8));

  size_t onset = 0;
  while (onset < frames && left[onset] == 0) ++onset;
  EXPECT_GE(onset / rate, 0.17) << "the ring plays nothing before it holds 180 ms";
  EXPECT_LE(onset / rate, 1.0);

  // The disk driver's clock runs as fast as its sleeps let it, a few percent
  // off real time on a loaded machine: the ring's 180 ms on either side keep
  // its output whole for the first second after the onset whatever that
  // error, and that second is measured: no 10 ms window below the RMS floor,
  // and the pitch by rising zero crossings.
  const size_t from = onset + size_t(rate * 0.1), to = std::min(frames, onset + size_t(rate * 1.1));
  ASSERT_GE(to, from + size_t(rate));
  const size_t win = size_t(rate / 100);
  double min_rms = 1e9;
  for (size_t w = from; w + win <= to; w += win) {
    double sum = 0;
    for (size_t i = w; i < w + win; ++i) sum += double(left[i]) * left[i];
    min_rms = std::min(min_rms, std::sqrt(sum / double(win)));
  }
  EXPECT_GT(min_rms, 1000.0);
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (left[i - 1] < 0 && left[i] >= 0) {
      const double at = double(i - 1) + double(-left[i - 1]) / double(left[i] - left[i - 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  ASSERT_GT(crossings, 100);
  const double hz = (crossings - 1) / ((last - first) / rate);
  EXPECT_NEAR(hz, 787.5, 787.5 * 0.005);
}

}  // namespace
