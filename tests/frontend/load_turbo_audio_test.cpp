// The audio pump on the guest clock and the host frame's load turbo, movie
// skip and audio gate, driven through recording fakes of the drive, the movie
// decoder, the SPU and the guest clock.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "frontend/config_handover.h"
#include "frontend/frontend_devices.h"
#include "frontend/host_audio.h"
#include "frontend/host_osd.h"
#include "frontend/load_turbo.h"
#include "frontend/presentation.h"
#include "tests/support/core_machine.h"

namespace {

struct Fakes {
  int game_started = 1, loading = 0, cd_wait = 0, data_read = 0, xa = 0, boot_turbo = 0;
  uint32_t mdec = 0;
  uint64_t cycles = 0;
  int16_t sample = 1000;
  std::vector<int> renders;  // frames per spu_render call
  std::vector<std::pair<uint32_t, uint16_t>> half_writes;
  std::vector<std::pair<int, uint32_t>> pad_writes;
  uint8_t movie_id = 0;
};
Fakes* s_f = nullptr;

FrontendDeviceCalls fake_calls() {
  FrontendDeviceCalls c{};
  c.game_started = [] { return s_f->game_started; };
  c.cdrom_load_in_progress = [] { return s_f->loading; };
  c.cdrom_savestate_cd_wait_active = [] { return s_f->cd_wait; };
  c.cdrom_data_read_active = [] { return s_f->data_read; };
  c.cdrom_xa_stream_active = [] { return s_f->xa; };
  c.mdec_get_decode_count = [] { return s_f->mdec; };
  c.bios_boot_turbo_active = [] { return s_f->boot_turbo; };
  c.spu_render = [](int16_t* out, int n) {
    s_f->renders.push_back(n);
    for (int i = 0; i < 2 * n; ++i) out[i] = s_f->sample;
  };
  c.cycle_count = [] { return s_f->cycles; };
  c.read_byte = [](uint32_t) { return s_f->movie_id; };
  c.write_half = [](uint32_t a, uint16_t v) { s_f->half_writes.emplace_back(a, v); };
  c.set_pad_buttons = [](int port, uint32_t b) { s_f->pad_writes.emplace_back(port, b); };
  return c;
}

class FrameGates : public ::testing::Test {
 protected:
  void SetUp() override {
    s_f = &f_;
    g_frontend_devices = fake_calls();
    host_audio_reset_for_test();
    load_turbo_reset_for_test();
    host_volume_set(100);
    g_turbo_loads_enabled = 1;
    g_turbo_load_release_frames = 6;
    g_turbo_load_wall_multiplier = 0;
    g_turbo_audio_sink_enabled = 0;
    g_auto_skip_fmv = 1;
    g_fmv_skip_no_xa = 0;
    g_fmv_skip_no_xa_hold = 4;
    g_fmv_skip_total_table = 0;
    g_fmv_skip_movie_id = 0;
    g_fmv_skip_end_total = 3;
  }
  void TearDown() override {
    frontend_devices_reset();
    host_audio_reset_for_test();
    load_turbo_reset_for_test();
    g_turbo_loads_enabled = 0;
    g_auto_skip_fmv = 0;
    s_f = nullptr;
  }
  int rendered() const {
    int n = 0;
    for (int r : f_.renders) n += r;
    return n;
  }
  Fakes f_;
};

// ---- the pump ----------------------------------------------------------------------

TEST_F(FrameGates, PumpRendersDueFramesWithCarryAndClamp) {
  f_.cycles = 1000;
  sdl_audio_pump(false);  // starts the accounting
  EXPECT_TRUE(f_.renders.empty());
  f_.cycles += 768 * 100;
  sdl_audio_pump(false);
  ASSERT_EQ(f_.renders.size(), 1u);
  EXPECT_EQ(f_.renders[0], 100);
  f_.cycles += 767;
  sdl_audio_pump(false);
  EXPECT_EQ(f_.renders.size(), 1u);  // carried
  f_.cycles += 1;
  sdl_audio_pump(false);
  ASSERT_EQ(f_.renders.size(), 2u);
  EXPECT_EQ(f_.renders[1], 1);
  // After a long pause: 2048 frames and the rest dropped.
  f_.cycles += 768ull * 5000 + 700;
  sdl_audio_pump(false);
  EXPECT_EQ(f_.renders.back(), 2048);
  f_.cycles += 768 - 1;
  sdl_audio_pump(false);
  EXPECT_EQ(f_.renders.back(), 2048);  // no carry was kept
  // A resync restarts the accounting and renders nothing.
  g_audio_cycle_resync = 1;
  f_.cycles += 768 * 10;
  const size_t before = f_.renders.size();
  sdl_audio_pump(false);
  EXPECT_EQ(f_.renders.size(), before);
  EXPECT_EQ(g_audio_cycle_resync, 0);
  // The sink renders and counts.
  f_.cycles += 768 * 10;
  sdl_audio_pump(true);
  EXPECT_EQ(f_.renders.back(), 10);
  EXPECT_EQ(g_turbo_audio_sink_frames, 10u);
}

TEST_F(FrameGates, MidframePumpFollowsTheGate) {
  f_.cycles = 1;
  sdl_audio_pump(false);
  f_.cycles += 768 * 5;
  s_audio_gate = 1;
  sdl_audio_pump_midframe();
  EXPECT_TRUE(f_.renders.empty());
  s_audio_gate = 2;
  sdl_audio_pump_midframe();
  EXPECT_EQ(g_turbo_audio_sink_frames, 5u);
}

// The output side needs a device: SDL's dummy driver, ring mode.
class AudioDevice : public FrameGates {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
  void SetUp() override {
    FrameGates::SetUp();
    g_audio_freq = 48000;
    host_audio_open();
    ASSERT_NE(sdl_audio_device, 0u);
    ASSERT_EQ(s_drc_ready, 1);
    // The callback must not pull while the test reads the ring.
    SDL_PauseAudioDevice(sdl_audio_device, 1);
  }
  void TearDown() override {
    psx_sdl_audio_close(sdl_audio_device);
    sdl_audio_device = 0;
    host_audio_ring_free();
    FrameGates::TearDown();
  }
  float last_pushed(int channel) const {
    const uint64_t at = (s_drc.write_pos - 1) % s_drc.ring_frames;
    return s_drc.ring[at * 2 + uint64_t(channel)];
  }
};

TEST_F(AudioDevice, VolumeAndFadeInScaleThePushedFrames) {
  f_.cycles = 5;
  sdl_audio_pump(false);
  f_.sample = -3;
  host_volume_set(50);
  f_.cycles += 768 * 4;
  sdl_audio_pump(false);
  EXPECT_EQ(s_drc.pushed.load(), 4u);
  EXPECT_FLOAT_EQ(last_pushed(0) * 32768.0f, -1.0f);  // -1.5 truncated toward zero
  host_volume_set(100);
  f_.sample = 10000;
  f_.cycles += 768 * 4;
  sdl_audio_pump(false);
  EXPECT_FLOAT_EQ(last_pushed(1) * 32768.0f, 10000.0f);
  // A fade-in starts near silence and counts down.
  sdl_audio_fadein_left = kAudioFadeFrames;
  f_.cycles += 768 * 2;
  sdl_audio_pump(false);
  EXPECT_EQ(sdl_audio_fadein_left, kAudioFadeFrames - 2);
  EXPECT_LT(last_pushed(0) * 32768.0f, 20.0f);
  double fill = -1, target = -1, corr = -1;
  uint64_t under = 9, over = 9;
  int32_t legacy = -1, rate = 0;
  EXPECT_EQ(psx_audio_out_stats(&fill, &target, &under, &over, &corr, &legacy, &rate), 1);
  EXPECT_EQ(target, 180);
  EXPECT_EQ(legacy, 0);
  EXPECT_EQ(rate, g_audio_host_rate);
  EXPECT_EQ(over, 0u);
}

// Queue mode: the frames go to SDL's queue unchanged, and a queue already
// holding more than 200 ms takes nothing more.
class QueueDevice : public FrameGates {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
  void SetUp() override {
    FrameGates::SetUp();
    g_audio_freq = 44100;
    host_audio_open();
    ASSERT_NE(sdl_audio_device, 0u);
    EXPECT_EQ(s_drc_ready, 0);
    SDL_PauseAudioDevice(sdl_audio_device, 1);  // nothing drains the queue
  }
  void TearDown() override {
    psx_sdl_audio_close(sdl_audio_device);
    sdl_audio_device = 0;
    FrameGates::TearDown();
  }
  test_support::ScopedEnv legacy_{"TESSARIN_AUDIO_LEGACY", "1"};
};

TEST_F(QueueDevice, FramesAreQueuedUnchangedUpTo200Ms) {
  ASSERT_TRUE(audio_legacy_mode());
  f_.cycles = 3;
  sdl_audio_pump(false);
  f_.cycles += 768 * 100;
  sdl_audio_pump(false);
  EXPECT_EQ(psx_sdl_audio_queued_size(sdl_audio_device), 400u);
  std::vector<int16_t> filler(10000 * 2, 0);
  psx_sdl_audio_queue(sdl_audio_device, filler.data(), 40000);
  f_.cycles += 768 * 100;
  sdl_audio_pump(false);
  EXPECT_EQ(f_.renders.back(), 100);  // rendered all the same
  EXPECT_EQ(psx_sdl_audio_queued_size(sdl_audio_device), 40400u);
  double fill = 0;
  uint64_t under = 1;
  int32_t legacy = 0;
  EXPECT_EQ(psx_audio_out_stats(&fill, nullptr, &under, nullptr, nullptr, &legacy, nullptr), 1);
  EXPECT_EQ(legacy, 1);
  EXPECT_NEAR(fill, 40400.0 / 176400 * 1000, 1e-9);
  EXPECT_EQ(under, 0u);
  // A resync clears the queue.
  g_audio_cycle_resync = 1;
  sdl_audio_pump(false);
  EXPECT_EQ(psx_sdl_audio_queued_size(sdl_audio_device), 0u);
}

// ---- load turbo ----------------------------------------------------------------------

std::vector<bool> run_loads(const std::vector<int>& loading) {
  std::vector<bool> turbo;
  for (int l : loading) {
    s_f->loading = l;
    turbo.push_back(load_turbo_frame_update());
  }
  return turbo;
}

TEST_F(FrameGates, LoadTurboEngagesAfterThreeVblanksAndReleasesAfterSix) {
  // A load of exactly 3 vblanks never engages.
  EXPECT_EQ(run_loads({1, 1, 1, 0, 0}), (std::vector<bool>{false, false, false, false, false}));
  // 4 vblanks engage on the 4th and hold 6 more after the load ends.
  EXPECT_EQ(run_loads({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}),
            (std::vector<bool>{false, false, false, true, true, true, true, true, true, true, false}));
  // A load again inside the release window engages at once.
  EXPECT_EQ(run_loads({1, 1, 1, 1, 0, 0, 1}), (std::vector<bool>{false, false, false, true, true, true, true}));
  load_turbo_reset_for_test();
  g_turbo_loads_enabled = 0;
  EXPECT_EQ(run_loads({1, 1, 1, 1, 1}), (std::vector<bool>{false, false, false, false, false}));
  // The BIOS boot turbo counts as turbo on its own.
  f_.boot_turbo = 1;
  EXPECT_TRUE(load_turbo_frame_update());
}

TEST_F(FrameGates, LoadTurboShowsOneFrameInThirty) {
  g_frame_period_ms = 16.68;
  int presented = 0;
  s_f->loading = 1;
  for (int i = 0; i < 4; ++i) load_turbo_frame_update();
  for (int i = 0; i < 90; ++i) {
    ASSERT_TRUE(load_turbo_frame_update());
    bool paced = false;
    if (!load_turbo_skip_present(&paced)) ++presented;
    EXPECT_FALSE(paced);  // a multiplier of 1 or less does not wait on the skipped frames
  }
  EXPECT_EQ(presented, 3);
}

TEST_F(FrameGates, TurboSinkDiscardsAudioAndFadesBackIn) {
  g_turbo_audio_sink_enabled = 1;
  f_.cycles = 1;
  sdl_audio_pump(false);
  s_f->loading = 1;
  for (int i = 0; i < 5; ++i) {
    load_turbo_frame_update();
    f_.cycles += 768 * 10;
    host_audio_frame_update();
  }
  EXPECT_EQ(s_audio_gate, 2);
  EXPECT_EQ(g_turbo_audio_sink_frames, 20u);  // the 4th and 5th vblank sank
  s_f->loading = 0;
  for (int i = 0; i < 7; ++i) {
    load_turbo_frame_update();
    host_audio_frame_update();
  }
  EXPECT_EQ(s_audio_gate, 0);
  EXPECT_EQ(sdl_audio_fadein_left, kAudioFadeFrames);
  EXPECT_EQ(g_audio_unmute_resync, 1);
}

// ---- movie skip ---------------------------------------------------------------------

TEST_F(FrameGates, MovieSkipPressesStartOrEndsTheMovie) {
  f_.xa = 1;
  f_.mdec = 1;
  EXPECT_TRUE(movie_skip_frame_update());
  ASSERT_EQ(f_.pad_writes.size(), 1u);
  EXPECT_EQ(f_.pad_writes[0], (std::pair<int, uint32_t>{0, 0xFFF7}));
  // With a table the frame total of the playing movie is overwritten.
  g_fmv_skip_total_table = int(0x800A0000u);
  g_fmv_skip_movie_id = int(0x800A1000u);
  f_.movie_id = 5;
  f_.mdec = 2;
  EXPECT_TRUE(movie_skip_frame_update());
  ASSERT_EQ(f_.half_writes.size(), 1u);
  EXPECT_EQ(f_.half_writes[0], (std::pair<uint32_t, uint16_t>{0x800A000Au, 3}));
}

TEST_F(FrameGates, MovieWithXaStaysSkippedThreeVblanksAfterItsLastFrame) {
  f_.xa = 1;
  f_.mdec = 7;
  std::vector<bool> skip;
  skip.push_back(movie_skip_frame_update());
  for (int i = 0; i < 5; ++i) skip.push_back(movie_skip_frame_update());
  EXPECT_EQ(skip, (std::vector<bool>{true, true, true, true, false, false}));
  // Without XA streaming the hold does not skip.
  f_.mdec = 8;
  EXPECT_TRUE(movie_skip_frame_update());
  f_.xa = 0;
  EXPECT_FALSE(movie_skip_frame_update());
  // A movie without XA is skipped only when asked for.
  f_.mdec = 9;
  EXPECT_FALSE(movie_skip_frame_update());
  g_fmv_skip_no_xa = 1;
  f_.mdec = 10;
  EXPECT_TRUE(movie_skip_frame_update());
}

TEST_F(FrameGates, SkippedMovieGetsOneFadedBlockThenSilenceForEightVblanks) {
  f_.cycles = 1;
  sdl_audio_pump(false);
  f_.xa = 1;
  int vblank = 0;
  auto frame = [&]() {
    ++vblank;
    f_.cycles += 768 * 735 / 1;
    movie_skip_frame_update();
    host_audio_frame_update();
  };
  for (int i = 0; i < 10; ++i) {
    f_.mdec++;
    frame();
  }
  ASSERT_EQ(f_.renders.size(), 1u);
  EXPECT_EQ(f_.renders[0], kAudioFadeFrames);
  EXPECT_EQ(s_audio_gate, 1);
  // The movie ends; XA stops.
  f_.xa = 0;
  for (int i = 0; i < 8; ++i) frame();
  EXPECT_EQ(f_.renders.size(), 1u);
  frame();
  EXPECT_EQ(f_.renders.size(), 2u);  // pumping again with a fade-in
  EXPECT_EQ(s_audio_gate, 0);
  EXPECT_EQ(sdl_audio_fadein_left, kAudioFadeFrames);
}

TEST_F(FrameGates, MovieSkipShowsOneFrameInThirty) {
  f_.xa = 1;
  int presented = 0;
  for (int i = 0; i < 60; ++i) {
    f_.mdec++;
    movie_skip_frame_update();
    bool paced = false;
    if (!load_turbo_skip_present(&paced)) ++presented;
  }
  EXPECT_EQ(presented, 2);
}

}  // namespace
