// End to end: a 440 Hz sine, ADPCM-encoded by the test encoder, played by one
// voice for 2 s; the audio trace dumps the SPU output as WAVE and sox measures
// its frequency and level.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/devices/audio_trace.h"
#include "runtime/devices/spu.h"
#include "spu_test_support.h"
#include "tests/support/test_paths.h"

extern char** environ;

using namespace spu_test;

namespace {

// Runs a program with an argument list (no shell); returns its exit status
// and everything it wrote to stdout and stderr.
int run_program(const std::vector<std::string>& args, std::string& output) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) output.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double stat_value(const std::string& out, const std::string& label) {
  const size_t p = out.find(label);
  if (p == std::string::npos) return NAN;
  const size_t colon = out.find(':', p);
  return std::strtod(out.c_str() + colon + 1, nullptr);
}

TEST(SpuSineWav, VoicePlaysA440HzSineForTwoSeconds) {
  constexpr int kRate = 44100, kFrames = 2 * kRate;
  constexpr double kAmp = 16384;
  spu_init();
  audio_trace_init();
  std::vector<int16_t> pcm(kFrames);
  for (int i = 0; i < kFrames; i++) pcm[i] = int16_t(std::lround(kAmp * std::sin(2 * M_PI * 440.0 * i / kRate)));
  const auto adpcm = adpcm_encode(pcm, 0x01);  // the last block ends the sample
  ASSERT_LE(0x1000 + adpcm.size(), kSpuRamBytes);
  std::memcpy(spu_get_ram_ptr() + 0x1000, adpcm.data(), adpcm.size());

  // Attack at once, hold at sustain; voice and main volume 0x3FFF (x 0x7FFE).
  setup_voice(0, 0x1000, 0x1000, 0x00FF, 0x1FC0, 0x3FFF);
  w(kMainL, 0x3FFF);
  w(kMainR, 0x3FFF);
  w(kCtrl, 0x8000);
  key_on(1);
  const uint64_t first = audio_trace_tap_total(0);
  for (int done = 0; done < kFrames; done += 735) render(std::min(735, kFrames - done));

  const auto path = (test_support::temp_dir() / "out.wav").string();
  ASSERT_EQ(audio_trace_dump_wav(0, path.c_str(), int64_t(first), kFrames), uint64_t(kFrames));

  // sox's stat treats a stereo file as one interleaved stream (its rough
  // frequency comes out 1/sqrt 2 low when both channels are alike), so each
  // channel is measured on its own.
  for (const char* channel : {"1", "2"}) {
    SCOPED_TRACE(channel);
    std::string out;
    const int rc = run_program({"sox", path, "-n", "remix", channel, "stat"}, out);
    ASSERT_EQ(rc, 0) << "sox (installed by scripts/dev.sh) must run: " << out;
    const double freq = stat_value(out, "Rough   frequency");
    const double rms = stat_value(out, "RMS     amplitude");
    EXPECT_NEAR(freq, 440.0, 440.0 * 0.02) << out;
    // Sine RMS is amplitude / sqrt 2, scaled by the envelope (full), the voice
    // and main volumes (0x7FFE / 0x8000 each) and the interpolation's gain at
    // 440 Hz, which is within half a percent of 1.
    const double expected = kAmp / 32768.0 / std::sqrt(2.0) * std::pow(32766.0 / 32768.0, 2);
    EXPECT_NEAR(rms, expected, expected * 0.02) << out;
  }
  // The voice ended with its sample: it has stopped by now.
  render(64);
  EXPECT_EQ(Snap().active(0), 0);
}

}  // namespace
