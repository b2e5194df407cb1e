// guest_run: a guest program run in the interpreter for some frames, its
// displayed area written as PNG and decoded again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

TEST(GuestRun, WritesTheDisplayedAreaAfterFrames) {
  const std::string tool = (test_support::binary_dir() / "tools" / "guest_run").string();
  const std::string bin = (test_support::guest_dir() / "gpu_list.bin").string();
  const std::string png = (test_support::temp_dir() / "gpu_list.png").string();
  std::string out;
  ASSERT_EQ(test_support::run_command({tool, bin, "--frames", "2", "--png", png}, &out), 0) << out;
  EXPECT_NE(out.find("exited, result 0, frames 2"), std::string::npos) << out;
  int w = 0, h = 0, comp = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, &comp, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  auto at = [&](int x, int y) {
    const unsigned char* p = px + (size_t(y) * w + x) * 3;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(300, 200), (std::vector<int>{16, 16, 16})) << "the fill";
  EXPECT_EQ(at(45, 45), (std::vector<int>{248, 248, 0})) << "the triangle";
  EXPECT_EQ(at(17, 20), (std::vector<int>{248, 0, 0})) << "texel 1 of the sprite: CLUT entry 1";
  stbi_image_free(px);

  EXPECT_EQ(test_support::run_command({tool}, &out), 2);
  EXPECT_EQ(test_support::run_command({tool, "/nonexistent.bin"}, &out), 1);
}

}  // namespace
