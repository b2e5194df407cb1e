// The shared PNG writer: what it writes decodes to the same pixels, and a
// failed write leaves the old file untouched and says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fs.h"
#include "platform/png_writer.h"
#include "tests/support/test_paths.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

namespace fs = std::filesystem;

struct Decoded {
  int w = 0, h = 0, comp = 0;
  std::vector<uint8_t> rgb;
};

Decoded decode(const fs::path& p) {
  Decoded d;
  std::vector<uint8_t> bytes = test_support::read_file(p);
  unsigned char* px = stbi_load_from_memory(bytes.data(), int(bytes.size()), &d.w, &d.h, &d.comp, 3);
  if (px) {
    d.rgb.assign(px, px + size_t(d.w) * d.h * 3);
    stbi_image_free(px);
  }
  return d;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> n;
  for (auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
  std::sort(n.begin(), n.end());
  return n;
}

TEST(PngWriter, ArgbImagesRoundTripThroughADecoder) {
  fs::path dir = test_support::temp_dir();
  struct Case {
    int w, h, pad;  // pad: extra pixels per row in the source
  };
  const Case cases[] = {{1, 1, 0}, {37, 23, 3}, {640, 480, 0}, {1024, 512, 16}};
  uint32_t seed = 1;
  for (const Case& c : cases) {
    const int pitch_px = c.w + c.pad;
    std::vector<uint32_t> argb(size_t(pitch_px) * c.h);
    for (auto& p : argb) {
      seed = seed * 1103515245u + 12345u;
      p = seed;
    }
    fs::path file = dir / ("img_" + std::to_string(c.w) + ".png");
    std::string err;
    ASSERT_TRUE(platform_png_write_argb32(file, c.w, c.h, argb.data(), size_t(pitch_px) * 4, &err)) << err;
    Decoded d = decode(file);
    ASSERT_EQ(d.w, c.w);
    ASSERT_EQ(d.h, c.h);
    EXPECT_EQ(d.comp, 3);  // RGB, no alpha
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        uint32_t p = argb[size_t(y) * pitch_px + x];
        const uint8_t* o = &d.rgb[(size_t(y) * c.w + x) * 3];
        ASSERT_EQ(o[0], uint8_t(p >> 16)) << c.w << ": " << x << "," << y;
        ASSERT_EQ(o[1], uint8_t(p >> 8));
        ASSERT_EQ(o[2], uint8_t(p));
      }
  }
  // Nothing but the finished files is left in the folder.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"img_1.png", "img_1024.png", "img_37.png", "img_640.png"}));
}

TEST(PngWriter, RgbRowsWithAStride) {
  fs::path file = test_support::temp_dir() / "rgb.png";
  const uint8_t rows[2][9] = {{1, 2, 3, 4, 5, 6, 0xAA, 0xAA, 0xAA}, {7, 8, 9, 10, 11, 12, 0xBB, 0xBB, 0xBB}};
  ASSERT_TRUE(platform_png_write_rgb(file, 2, 2, &rows[0][0], 9));
  Decoded d = decode(file);
  EXPECT_EQ(d.rgb, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  std::vector<uint8_t> png;
  ASSERT_TRUE(platform_png_encode_rgb(2, 2, &rows[0][0], 9, png));
  EXPECT_EQ(png, test_support::read_file(file));
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
}

TEST(PngWriter, FailuresAreReportedAndLeaveTheOldFile) {
  fs::path dir = test_support::temp_dir();
  fs::path file = dir / "shot.png";
  {
    std::ofstream(file) << "old";
  }
  const uint32_t px[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
  struct Case {
    const char* what;
    fs::path path;
    int w, h;
    const uint32_t* pixels;
    int64_t fail_after;  // injected write failure, -1 none
  };
  const Case cases[] = {
      {"empty width", file, 0, 2, px, -1},
      {"negative height", file, 2, -1, px, -1},
      {"null pixels", file, 2, 2, nullptr, -1},
      {"missing folder", dir / "no" / "such" / "shot.png", 2, 2, px, -1},
      {"write fails half-way", file, 2, 2, px, 10},
      {"write fails at once", file, 2, 2, px, 0},
  };
  for (const Case& c : cases) {
    platform_atomic_replace_fail_after(c.fail_after);
    std::string err;
    EXPECT_FALSE(platform_png_write_argb32(c.path, c.w, c.h, c.pixels, 8, &err)) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
    platform_atomic_replace_fail_after(-1);
    std::vector<uint8_t> now = test_support::read_file(file);
    EXPECT_EQ(std::string(now.begin(), now.end()), "old") << c.what;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"shot.png"}) << c.what;
  }
  // And a good write replaces it.
  EXPECT_TRUE(platform_png_write_argb32(file, 2, 2, px, 8));
  EXPECT_EQ(decode(file).w, 2);
}

}  // namespace
