// The vram_png tool, run as a program: a raw VRAM image comes out as the same
// pixels, the demo scene at scale 2 as a shadow twice the size, bad input fails.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <fstream>
#include <set>

#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

int run_tool(std::vector<std::string> args) {
  std::string exe = (test_support::binary_dir() / "tools" / "vram_png").string();
  args.insert(args.begin(), exe);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
};

Image load(const fs::path& p) {
  Image im;
  int comp = 0;
  unsigned char* px = stbi_load(p.c_str(), &im.w, &im.h, &comp, 3);
  if (px) {
    im.rgb.assign(px, px + size_t(im.w) * im.h * 3);
    stbi_image_free(px);
  }
  return im;
}

TEST(VramPngTool, RawImageComesOutPixelForPixel) {
  fs::path dir = test_support::temp_dir();
  std::vector<uint8_t> raw(1024 * 512 * 2);
  for (size_t i = 0; i < raw.size() / 2; ++i) {
    uint16_t v = uint16_t(i * 2654435761u >> 7);
    raw[2 * i] = uint8_t(v);
    raw[2 * i + 1] = uint8_t(v >> 8);
  }
  std::ofstream(dir / "vram.bin", std::ios::binary).write(reinterpret_cast<char*>(raw.data()), raw.size());
  ASSERT_EQ(run_tool({"--raw", (dir / "vram.bin").string(), "--rect", "1000", "500", "40", "20",
                      (dir / "out.png").string()}),
            0);
  Image im = load(dir / "out.png");
  ASSERT_EQ(im.w, 40);
  ASSERT_EQ(im.h, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      size_t i = size_t((500 + y) & 511) * 1024 + ((1000 + x) & 1023);
      uint16_t v = uint16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
      auto widen = [](int c) { return uint8_t((c << 3) | (c >> 2)); };
      const uint8_t* o = &im.rgb[(size_t(y) * 40 + x) * 3];
      ASSERT_EQ(o[0], widen(v & 31)) << x << "," << y;
      ASSERT_EQ(o[1], widen((v >> 5) & 31));
      ASSERT_EQ(o[2], widen((v >> 10) & 31));
    }
}

TEST(VramPngTool, DemoShadowIsTheScaledPicture) {
  fs::path dir = test_support::temp_dir();
  ASSERT_EQ(run_tool({"--demo", "--rect", "0", "0", "320", "240", (dir / "a.png").string()}), 0);
  ASSERT_EQ(run_tool({"--demo", "--scale", "2", "--shadow", "--rect", "0", "0", "320", "240",
                      (dir / "b.png").string()}),
            0);
  Image a = load(dir / "a.png"), b = load(dir / "b.png");
  ASSERT_EQ(a.w, 320);
  ASSERT_EQ(b.w, 640);
  ASSERT_EQ(b.h, 480);
  // The untextured background fill is the same colour at both sizes, and the
  // scene is not empty.
  EXPECT_EQ(std::vector<uint8_t>(a.rgb.begin(), a.rgb.begin() + 3),
            std::vector<uint8_t>(b.rgb.begin(), b.rgb.begin() + 3));
  std::set<uint32_t> colours;
  for (size_t i = 0; i < a.rgb.size(); i += 3)
    colours.insert(a.rgb[i] | a.rgb[i + 1] << 8 | a.rgb[i + 2] << 16);
  EXPECT_GT(colours.size(), 50u);
}

TEST(VramPngTool, BadInvocationsFail) {
  fs::path dir = test_support::temp_dir();
  std::ofstream(dir / "short.bin") << "not a VRAM image";
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const std::string out = (dir / "x.png").string();
  const Case cases[] = {
      {{}, 2},
      {{"--demo"}, 2},
      {{"--demo", "--raw", (dir / "short.bin").string(), out}, 2},
      {{"--demo", "--scale", "5", out}, 2},
      {{"--demo", "--rect", "0", "0", "0", "1", out}, 2},
      {{"--raw", (dir / "missing.bin").string(), out}, 1},
      {{"--raw", (dir / "short.bin").string(), out}, 1},
      {{"--demo", (dir / "no" / "x.png").string()}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(run_tool(c.args), c.status) << (c.args.empty() ? "" : c.args[0]);
  EXPECT_FALSE(fs::exists(out));
}

// A raw image that is a folder, a FIFO, a device or a huge file is refused
// with the reason, before anything is allocated and without blocking.
TEST(VramPngTool, SpecialAndHugeRawImagesAreRefused) {
  const fs::path dir = test_support::temp_dir();
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  { std::ofstream huge(dir / "huge.bin"); }
  fs::resize_file(dir / "huge.bin", uint64_t(8) << 30);  // sparse
  const std::string exe = (test_support::binary_dir() / "tools" / "vram_png").string();
  const struct {
    fs::path raw;
    const char* message;
  } cases[] = {
      {dir / "folder", "it is a folder, not a regular file"},
      {dir / "fifo", "it is a FIFO, not a regular file"},
      {"/dev/zero", "it is a device, not a regular file"},
      {dir / "huge.bin", "it is 8589934592 bytes, more than the 1048576 accepted here"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(test_support::run_command({exe, "--raw", c.raw.string(), (dir / "x.png").string()}, &out), 1) << out;
    EXPECT_NE(out.find("vram_png: cannot read " + c.raw.string() + ": " + c.message), std::string::npos) << out;
  }
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

}  // namespace
