// The program with a window: a guest program that draws a test pattern runs
// through start-up, the host frame and the presenter; a screenshot asked for
// from another thread shows the pattern; closing the window ends the run
// after the full teardown. Software path under SDL's dummy driver, OpenGL
// under Xvfb.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frontend/host_present.h"
#include "frontend/host_setup.h"
#include "frontend/settings_api.h"
#include "platform/switches.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "state/crash_trace.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace fs = std::filesystem;
using namespace frontend_test;

namespace {

// ---- in the child ---------------------------------------------------------------

enum class End { guest_returns, window_closed };

std::atomic<bool> s_shot_finished{false};
End s_end = End::guest_returns;
std::string s_title;
bool s_probe_icon = false;

// The helper thread: waits for some presented frames, asks for a screenshot
// like the debug server would, waits for it, and (under X) reads the
// window's icon property while the window is up.
void screenshot_thread() {
  while (s_frame_count < 20) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const uint32_t seq = present_shot_seq();
  const int accepted = present_shot_request(fs::absolute("shot.png").c_str());
  for (int i = 0; i < 2000 && accepted && present_shot_seq() == seq; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  write_text(fs::absolute("shot.txt"), "accepted=" + std::to_string(accepted) +
                                           " done=" + std::to_string(present_shot_seq() != seq) +
                                           " ok=" + std::to_string(present_shot_ok()) + "\n");
  if (s_probe_icon) {
    const std::string cmd = "xprop -name '" + s_title + "' _NET_WM_ICON > '" + fs::absolute("xprop.txt").string() +
                            "' 2>&1";
    std::system(cmd.c_str());
  }
  s_shot_finished = true;
}

// Once per frame on the main thread: notes which presenter runs, then ends
// the run the chosen way after the screenshot (or after about a minute).
void frame_hook() {
  if (s_frame_count == 5) {
    std::string name = g_gl_active ? "opengl" : "none";
    SDL_RendererInfo info{};
    if (sdl_renderer && SDL_GetRendererInfo(sdl_renderer, &info) == 0) name = info.name;
    write_text(fs::absolute("presenter.txt"), name);
  }
  if (!s_shot_finished && s_frame_count < 4000) return;
  if (s_end == End::window_closed) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  } else {
    psx_write_word(0x801F0000u, 1);  // the guest program returns
  }
}

// Runs after the program's own teardown (registered first, so called last).
void note_exit_state() {
  write_text(fs::absolute("exit_state.txt"), std::string("origin=") + psx_crash_trace_exit_origin() +
                                                 " sdl=" + std::to_string(SDL_WasInit(0)) +
                                                 " window=" + (sdl_window ? "open" : "closed") + "\n");
}

// ---- in the test ------------------------------------------------------------------

struct Shot {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(double fx, double fy) const {
    const int x = int(fx * w), y = int(fy * h);
    return &rgb[(size_t(y) * w + x) * 3];
  }
};

Shot load_shot(const fs::path& p) {
  Shot s;
  int n = 0;
  stbi_uc* px = stbi_load(p.c_str(), &s.w, &s.h, &n, 3);
  if (px) {
    s.rgb.assign(px, px + size_t(s.w) * s.h * 3);
    stbi_image_free(px);
  }
  return s;
}

class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::temp_dir();
    bios_ = make_synthetic_bios(dir_);
    fs::create_directories(dir_ / "cards");
    title_ = "tessarin window test " + std::to_string(::getpid()) + " " +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  ProcResult run(const std::vector<std::string>& extra, bool dummy, End end, bool probe_icon = false) {
    std::vector<std::string> args = {"--bios",         bios_.image.string(), "--memcard-dir", (dir_ / "cards").string(),
                                     "--window-title", title_};
    args.insert(args.end(), extra.begin(), extra.end());
    const SyntheticBios b = bios_;
    const fs::path program = test_support::guest_dir() / "frontend_pattern.bin";
    const std::string title = title_;
    return run_startup_child(args, dir_, [=] {
      if (dummy) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      }
      ::setenv("TESSARIN_NO_DIALOGS", "1", 1);
      psx_switches_reload();
      register_exe_boot_backend(b, program);
      s_end = end;
      s_title = title;
      s_probe_icon = probe_icon;
      std::atexit(note_exit_state);
      mod_register_frame_hook(frame_hook);
      std::thread(screenshot_thread).detach();
    });
  }
  // The four quadrants of the pattern: red, green / blue, white.
  void expect_pattern(const Shot& s, double left, double right) {
    ASSERT_GT(s.w, 0);
    struct Probe {
      double x, y;
      int r, g, b;
    } probes[] = {{0.25, 0.25, 255, 0, 0}, {0.75, 0.25, 0, 255, 0}, {0.25, 0.75, 0, 0, 255}, {0.75, 0.75, 255, 255, 255}};
    for (const Probe& p : probes) {
      const double x = left + (right - left) * p.x;
      const uint8_t* px = s.at(x, p.y);
      EXPECT_NEAR(px[0], p.r, 8) << p.x << "," << p.y;
      EXPECT_NEAR(px[1], p.g, 8) << p.x << "," << p.y;
      EXPECT_NEAR(px[2], p.b, 8) << p.x << "," << p.y;
    }
  }
  fs::path dir_;
  SyntheticBios bios_;
  std::string title_;
};

TEST_F(WindowRun, SoftwareRendererUnderTheDummyDriverShowsThePattern) {
  ProcResult r = run({"--renderer", "software"}, true, End::guest_returns);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("tessarin: host refresh unknown; keeping 59.94 Hz pacing\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tessarin: present cadence: wall-clock pacer (16.6834 ms/frame); driver vsync off (host "
                       "refresh unknown)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("headless"), std::string::npos);
  // The dummy driver has no accelerated renderer: the software one shows the frames.
  EXPECT_EQ(read_text(dir_ / "presenter.txt"), "software");
  EXPECT_EQ(read_text(dir_ / "shot.txt"), "accepted=1 done=1 ok=1\n");
  const Shot s = load_shot(dir_ / "shot.png");
  expect_pattern(s, 0.0, 1.0);
  EXPECT_NE(r.out.find("tessarin runtime: execution completed"), std::string::npos);
  EXPECT_EQ(read_text(dir_ / "exit_state.txt"), "origin= sdl=0 window=closed\n");
}

// The default renderer on a video driver without OpenGL: the window is made
// without it and the software path shows the frames.
TEST_F(WindowRun, ADriverWithoutOpenGlFallsBackToTheSoftwarePath) {
  ProcResult r = run({}, true, End::guest_returns);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("tessarin: OpenGL window unavailable ("), std::string::npos) << r.out;
  EXPECT_EQ(read_text(dir_ / "presenter.txt"), "software");
  expect_pattern(load_shot(dir_ / "shot.png"), 0.0, 1.0);
}

TEST_F(WindowRun, ClosingTheWindowTearsDownAndEndsWithStatusZero) {
  ProcResult r = run({"--renderer", "software"}, true, End::window_closed);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("tessarin runtime: execution completed"), std::string::npos) << "the run ends in the frame";
  // The renderers, the window and SDL were shut down before the process ended.
  EXPECT_EQ(read_text(dir_ / "exit_state.txt"), "origin=sdl_window_close sdl=0 window=closed\n");
  // The memory cards were flushed on the way out.
  EXPECT_TRUE(fs::exists(dir_ / "cards" / "card1.mcd"));
}

TEST_F(WindowRun, OpenGlUnderXvfbShowsThePatternAndCarriesTheIcon) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  ProcResult r = run({"--renderer", "opengl"}, false, End::guest_returns, true);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("tessarin: renderer backend requested: opengl\n"), std::string::npos);
  EXPECT_EQ(read_text(dir_ / "presenter.txt"), "opengl") << r.out << r.err;
  EXPECT_EQ(read_text(dir_ / "shot.txt"), "accepted=1 done=1 ok=1\n");
  const Shot s = load_shot(dir_ / "shot.png");
  ASSERT_GT(s.h, 0);
  // 4:3 inside the drawable, centred.
  const double pic_w = double(s.h) * 4 / 3 / s.w;
  expect_pattern(s, (1 - pic_w) / 2, (1 + pic_w) / 2);
  const std::string icon = read_text(dir_ / "xprop.txt");
  EXPECT_EQ(icon.rfind("_NET_WM_ICON(CARDINAL) = ", 0), 0u) << icon;
  EXPECT_GT(icon.size(), 200u) << icon;
}

}  // namespace
