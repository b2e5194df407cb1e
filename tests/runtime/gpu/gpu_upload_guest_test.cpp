// The gpu_upload guest program: CPU-to-VRAM transfers of every size up to the
// whole of VRAM (a 640 x 480 24-bit picture among them), odd sizes and
// rectangles that wrap at the VRAM edges, sent by CPU stores to GP0 and read
// back through GPUREAD. VRAM must hold every word sent, with the software and
// with the OpenGL renderer, and the sanitizer-built runner must finish it
// without a report.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../guest/gpu_upload_data.h"
#include "../core/interp_fixture.h"
#include "gl_fixture.h"
#include "runtime/core/code_guards.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace {

constexpr uint32_t kOut = 0x801F0000u;

// VRAM as the cases leave it, applied in order with both coordinates wrapping.
std::vector<uint16_t> expected_vram() {
  std::vector<uint16_t> v(1024 * 512, 0);
  for (unsigned c = 0; c < kGpuUploadCaseCount; ++c) {
    const GpuUploadCase& u = kGpuUploadCases[c];
    const unsigned w = gpu_upload_width(&u), h = gpu_upload_height(&u);
    for (unsigned k = 0; k < w * h; ++k)
      v[((u.y + k / w) & 511) * 1024 + ((u.x + k % w) & 1023)] = uint16_t(gpu_upload_pixel(c, k));
  }
  return v;
}

// First differing VRAM word, as "x,y: got/want", or "" when all are equal.
std::string first_difference(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want) {
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i])
      return std::to_string(i % 1024) + "," + std::to_string(i / 1024) + ": " + std::to_string(got[i]) + "/" +
             std::to_string(want[i]);
  return "";
}

class GpuUploadGuest : public interp_test::InterpTest {
 protected:
  void TearDown() override {
    gl_renderer_shutdown();
    gr_set_backend_table_for_test(nullptr, 0);
    InterpTest::TearDown();
  }
  // Runs the program interpreted to its end; false when it did not get there.
  bool run_program() {
    const std::vector<uint8_t> bin = test_support::guest_binary("gpu_upload");
    if (bin.size() < 64) return false;
    std::memcpy(memory_get_ram_ptr() + 0x10000, bin.data(), bin.size());
    const uint32_t exit_pc = test_support::guest_exit_pc(bin);
    std::vector<uint32_t> all(dirty_ram_get_bitmap_word_count(), 0xFFFFFFFFu);
    dirty_ram_set_bitmap_words(all.data(), uint32_t(all.size()));
    ctx.gpr[29] = 0x801FFF00u;
    return exit_pc != 0 && run_to(0x80010000u, exit_pc, 1000000);
  }
  void expect_every_case_read_back() {
    EXPECT_EQ(ram_word(kOut + 64), uint32_t(kGpuUploadCaseCount)) << "cases run";
    for (unsigned c = 0; c < kGpuUploadCaseCount; ++c)
      EXPECT_EQ(ram_word(kOut + 4 * c), 0u) << "pixels of case " << c << " read back wrong";
  }
};

TEST_F(GpuUploadGuest, SoftwareRendererHoldsEveryWordAndShowsThePicture) {
  ASSERT_TRUE(run_program()) << std::hex << ctx.pc;
  expect_every_case_read_back();
  const std::vector<uint16_t> vram(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
  EXPECT_EQ(first_difference(vram, expected_vram()), "");

  // The picture is on screen: 640 x 480 at 24 bits, each pixel three bytes
  // of VRAM's halfwords, the last rows included.
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  EXPECT_EQ(info.width, 640);
  EXPECT_EQ(info.height, 480);
  EXPECT_TRUE(info.depth24);
  const std::vector<uint16_t> want = expected_vram();
  for (int row : {0, 272, 273, 400, 479})
    for (int col : {0, 1, 320, 639}) {
      uint8_t rgb[3];
      gpu_display_pixel_rgb(&info, col, row, &rgb[0], &rgb[1], &rgb[2]);
      for (int i = 0; i < 3; ++i) {
        const int byte = 3 * col + i;
        const uint16_t half = want[size_t(row) * 1024 + size_t(byte / 2)];
        EXPECT_EQ(rgb[i], uint8_t(byte & 1 ? half >> 8 : half)) << col << "," << row << " byte " << i;
      }
    }
}

TEST_F(GpuUploadGuest, OpenglRendererHoldsEveryWord) {
  gl_test::window();
  gr_set_backend_table_for_test(&GL_BACKEND, 1);
  gpu_init();
  gr_set_scale(1);
  gl_renderer_shutdown();
  ASSERT_EQ(gl_renderer_init_context(gl_test::window()), 1);
  ASSERT_TRUE(run_program()) << std::hex << ctx.pc;
  expect_every_case_read_back();
  std::vector<uint16_t> vram(1024 * 512);
  gr_vram_transfer_out(0, 0, 1024, 512, vram.data());
  EXPECT_EQ(first_difference(vram, expected_vram()), "");
}

// The same program on the runner built with AddressSanitizer and
// UndefinedBehaviorSanitizer: a write outside any host buffer stops it with a
// report.
TEST(GpuUploadSanitized, RunsCleanAndReadsBackEveryCase) {
  const auto runner = test_support::binary_dir() / "fuzz" / "guestrun_asan";
  if (!std::filesystem::exists(runner)) GTEST_SKIP() << runner << " is not built (no clang with libFuzzer)";
  const std::vector<uint8_t> bin = test_support::guest_binary("gpu_upload");
  const uint32_t exit_pc = test_support::guest_exit_pc(bin);
  ASSERT_NE(exit_pc, 0u);
  char until[16];
  std::snprintf(until, sizeof until, "0x%08X", exit_pc);
  const auto out = test_support::temp_dir() / "out.bin";
  std::string log;
  const int rc = test_support::run_command(
      {runner.string(), "--raw", "0x80010000", "--until", until, "--dump", "0x801F0000:68:" + out.string(),
       (test_support::guest_dir() / "gpu_upload.bin").string()},
      &log);
  ASSERT_EQ(rc, 0) << log;
  EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
  std::ifstream in(out, std::ios::binary);
  const std::vector<uint8_t> words((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(words.size(), 68u);
  auto word = [&](size_t i) {
    uint32_t w;
    std::memcpy(&w, words.data() + 4 * i, 4);
    return w;
  };
  EXPECT_EQ(word(16), uint32_t(kGpuUploadCaseCount));
  for (unsigned c = 0; c < kGpuUploadCaseCount; ++c) EXPECT_EQ(word(c), 0u) << "case " << c;
}

}  // namespace
