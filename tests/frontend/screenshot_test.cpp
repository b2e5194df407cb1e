// Screenshots: the request mailbox (what is refused, what replaces what),
// and the software path's capture, including failures that must report and
// leave no file behind.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/host_present.h"
#include "frontend/screenshot.h"
#include "frontend/startup.h"
#include "tests/support/test_paths.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace fs = std::filesystem;

namespace {

// Drops any request still waiting.
void drain() {
  char buf[512];
  while (present_shot_take(buf, sizeof buf)) {
  }
}

TEST(ScreenshotMailbox, RefusedRequestsLeaveTheWaitingOneAlone) {
  drain();
  g_headless = 0;
  EXPECT_EQ(present_shot_request("/tmp/first.png"), 1);
  EXPECT_EQ(present_shot_request(""), 0);
  EXPECT_EQ(present_shot_request(nullptr), 0);
  // A path that would have to be cut is refused: another file would be written.
  const std::string long_path = "/tmp/" + std::string(595, 'x') + ".png";
  EXPECT_EQ(present_shot_request(long_path.c_str()), 0);
  const std::string longest = "/tmp/" + std::string(502, 'y') + ".png";  // 511 bytes
  ASSERT_EQ(longest.size(), 511u);
  g_headless = 1;
  EXPECT_EQ(present_shot_request("/tmp/headless.png"), 0);
  g_headless = 0;
  // While it waits, presenters must not skip the next frame.
  EXPECT_EQ(present_shot_pending(), 1);
  EXPECT_EQ(host_osd_needs_present(), 1);
  char buf[512];
  EXPECT_EQ(present_shot_take(nullptr, 512), 0);
  EXPECT_EQ(present_shot_take(buf, 0), 0);
  ASSERT_EQ(present_shot_take(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "/tmp/first.png");
  EXPECT_EQ(present_shot_take(buf, sizeof buf), 0) << "taken once";
  EXPECT_EQ(host_osd_needs_present(), 0);

  // Two requests before a present: one file, at the second path.
  EXPECT_EQ(present_shot_request(longest.c_str()), 1);
  EXPECT_EQ(present_shot_request("/tmp/second.png"), 1);
  ASSERT_EQ(present_shot_take(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "/tmp/second.png");
  // A taker with too small a buffer gets no path rather than a cut one.
  EXPECT_EQ(present_shot_request("/tmp/a-rather-long-name.png"), 1);
  char tiny[8];
  ASSERT_EQ(present_shot_take(tiny, sizeof tiny), 1);
  EXPECT_STREQ(tiny, "");
}

TEST(ScreenshotMailbox, DoneCountsEveryResult) {
  const uint32_t seq = present_shot_seq();
  present_shot_done(1);
  EXPECT_EQ(present_shot_seq(), seq + 1);
  EXPECT_EQ(present_shot_ok(), 1);
  present_shot_done(0);
  EXPECT_EQ(present_shot_seq(), seq + 2);
  EXPECT_EQ(present_shot_ok(), 0);
  EXPECT_EQ(present_shot_last_result(), 0);
  EXPECT_EQ(present_shot_sequence(), seq + 2);
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> n;
  for (const auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
  return n;
}

class SoftwareCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("capture", 0, 0, 800, 600, 0);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    // A 4:3 canvas letterboxed into the window, as the software path sets it.
    SDL_RenderSetLogicalSize(renderer_, 640, 480);
    drain();
    g_headless = 0;
  }
  void TearDown() override {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  void draw() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawColor(renderer_, 200, 40, 90, 255);
    const SDL_Rect r{0, 0, 320, 480};
    SDL_RenderFillRect(renderer_, &r);
  }
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

TEST_F(SoftwareCapture, ThePresentedViewportIsWrittenAsPng) {
  const fs::path dir = test_support::temp_dir();
  const fs::path file = dir / "shot.png";
  const uint32_t seq = present_shot_seq();
  ASSERT_EQ(present_shot_request(file.c_str()), 1);
  draw();
  present_shot_capture_sdl(renderer_);
  EXPECT_EQ(present_shot_seq(), seq + 1);
  EXPECT_EQ(present_shot_ok(), 1);
  int w = 0, h = 0, n = 0;
  stbi_uc* px = stbi_load(file.c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  const stbi_uc* left = px + (size_t(300) * w + 100) * 3;
  const stbi_uc* right = px + (size_t(300) * w + 700) * 3;
  EXPECT_EQ(left[0], 200);
  EXPECT_EQ(left[1], 40);
  EXPECT_EQ(left[2], 90);
  EXPECT_EQ(right[0], 0);
  stbi_image_free(px);
  // Stored blocks: 800 x 600 RGB is (2401 x 600) bytes of rows plus framing.
  const size_t filtered = size_t(800 * 3 + 1) * 600;
  EXPECT_EQ(fs::file_size(file), filtered + (filtered + 65534) / 65535 * 5 + 6 + 57);
}

TEST_F(SoftwareCapture, AFileThatCannotBeWrittenReportsFailureAndLeavesNothing) {
  const fs::path dir = test_support::temp_dir();
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing folder", (dir / "no" / "such" / "shot.png").string()},
      {"a folder in the way", dir.string()},
  };
  for (const Case& c : cases) {
    const uint32_t seq = present_shot_seq();
    ASSERT_EQ(present_shot_request(c.path.c_str()), 1) << c.what;
    draw();
    testing::internal::CaptureStderr();
    present_shot_capture_sdl(renderer_);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(present_shot_seq(), seq + 1) << c.what;
    EXPECT_EQ(present_shot_ok(), 0) << c.what;
    EXPECT_NE(err.find("tessarin: screenshot " + c.path + " not written: "), std::string::npos) << err;
  }
  EXPECT_TRUE(names_in(dir).empty()) << "no partial or temporary file";
  // A request taken with no renderer still reports.
  const uint32_t seq = present_shot_seq();
  ASSERT_EQ(present_shot_request((dir / "x.png").c_str()), 1);
  present_shot_capture_sdl(nullptr);
  EXPECT_EQ(present_shot_seq(), seq + 1);
  EXPECT_EQ(present_shot_ok(), 0);
}

}  // namespace
