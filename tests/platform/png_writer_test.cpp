// The shared PNG writer: what it writes decodes to the same pixels, and a
// failed write leaves the old file untouched and says why.
#include <gtest/gtest.h>

#include <cstdlib>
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

// ---- stored blocks ---------------------------------------------------------

std::vector<uint8_t> stored(int w, int h, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> png;
  EXPECT_TRUE(platform_png_encode_rgb(w, h, rgb.data(), size_t(w) * 3, png, nullptr, PngMode::stored));
  return png;
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST(PngStored, OnePixelIsExactlyTheseBytes) {
  const std::vector<uint8_t> png = stored(1, 1, {0x11, 0x22, 0x33});
  // Signature, IHDR (8, RGB), then the stream 78 01, one final stored block of
  // 4 bytes (filter 0 and the pixel), the Adler-32 of those 4 bytes.
  const uint32_t adler = uint32_t(4 + 0x11 * 3 + 0x22 * 2 + 0x33) << 16 | (1 + 0x11 + 0x22 + 0x33);
  const std::vector<uint8_t> idat = {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0x11, 0x22, 0x33,
                                     uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8),
                                     uint8_t(adler)};
  ASSERT_EQ(png.size(), 8u + 25u + 12u + idat.size() + 12u);
  EXPECT_EQ(be32(png, 8), 13u);
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(std::vector<uint8_t>(png.begin() + 16, png.begin() + 29),
            (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
  EXPECT_EQ(be32(png, 33), 15u);
  EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
  EXPECT_EQ(std::vector<uint8_t>(png.begin() + 41, png.begin() + 56), idat);
  EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");
  EXPECT_EQ(be32(png, png.size() - 4), 0xAE426082u) << "IEND's CRC-32";
}

TEST(PngStored, SizesBlockEdgesAndAForeignDecoder) {
  struct Case {
    int w, h;
    size_t blocks;
    size_t last_block;
  } cases[] = {
      {640, 480, 15, 922080 - 14 * 65535},
      {1456, 15, 1, 65535},  // filtered size exactly 65,535: one final block
      {85, 256, 2, 1},       // 65,536: one full block and a final block of 1 byte
  };
  const fs::path dir = test_support::temp_dir();
  std::string python_args;
  uint32_t seed = 7;
  for (const Case& c : cases) {
    std::vector<uint8_t> rgb(size_t(c.w) * c.h * 3);
    for (auto& b : rgb) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    const std::vector<uint8_t> png = stored(c.w, c.h, rgb);
    const size_t filtered = size_t(c.w * 3 + 1) * c.h;
    EXPECT_EQ(png.size(), filtered + c.blocks * 5 + 6 + 57) << c.w << "x" << c.h;
    if (c.w == 640) {
      EXPECT_EQ(png.size(), 922218u);
    }
    // The zlib stream's block headers: BFINAL only on the last.
    const size_t stream = 41;
    for (size_t b = 0; b < c.blocks; ++b) {
      const size_t at = stream + 2 + b * (65535 + 5);
      const size_t len = b + 1 == c.blocks ? c.last_block : 65535;
      EXPECT_EQ(png[at], b + 1 == c.blocks ? 1 : 0) << c.w << " block " << b;
      EXPECT_EQ(png[at + 1] | png[at + 2] << 8, int(len)) << c.w << " block " << b;
      EXPECT_EQ(png[at + 3] | png[at + 4] << 8, int(~len & 0xFFFF)) << c.w << " block " << b;
    }
    // stb decodes the file; Python's zlib inflates the stream to the rows (below).
    const fs::path file = dir / ("stored_" + std::to_string(c.w) + ".png");
    ASSERT_TRUE(platform_png_write_rgb(file, c.w, c.h, rgb.data(), size_t(c.w) * 3, nullptr, PngMode::stored));
    std::vector<uint8_t> rows;
    for (int y = 0; y < c.h; ++y) {
      rows.push_back(0);
      rows.insert(rows.end(), rgb.begin() + ptrdiff_t(size_t(y) * c.w * 3),
                  rgb.begin() + ptrdiff_t(size_t(y + 1) * c.w * 3));
    }
    const fs::path rows_file = dir / ("rows_" + std::to_string(c.w) + ".bin");
    std::ofstream(rows_file, std::ios::binary).write(reinterpret_cast<const char*>(rows.data()),
                                                     std::streamsize(rows.size()));
    python_args += " '" + file.string() + "' '" + rows_file.string() + "'";
    Decoded d = decode(file);
    EXPECT_EQ(d.w, c.w);
    EXPECT_EQ(d.rgb, rgb) << c.w << "x" << c.h;
  }
  // Each PNG's IDAT data, inflated by Python's zlib, is exactly its rows.
  const std::string py =
      "python3 -c \"import sys,zlib,struct\nfor png,rows in zip(sys.argv[1::2],sys.argv[2::2]):\n"
      " d=open(png,'rb').read()\n p=8\n z=b''\n while p<len(d):\n  n,t=struct.unpack('>I4s',d[p:p+8])\n"
      "  z+=d[p+8:p+8+n] if t==b'IDAT' else b''\n  p+=12+n\n"
      " assert zlib.decompress(z)==open(rows,'rb').read(), png\n\"" +
      python_args;
  EXPECT_EQ(std::system(py.c_str()), 0);
}

}  // namespace
