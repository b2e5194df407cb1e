// BIOS matching compares the file's size first: a file no back end has the
// size of is not read or summed (a picked disc image of hundreds of MB).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frontend/bios_select.h"
#include "frontend/runtime_paths.h"
#include "platform/fs.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

TEST(BiosSize, OnlyAFileOfAMatchingSizeIsSummed) {
  const fs::path dir = test_support::temp_dir();
  const frontend_test::SyntheticBios bios = frontend_test::make_synthetic_bios(dir);
  PsxBiosImage image{};
  image.size = 512 * 1024;
  image.crc32 = bios.crc;
  image.id = "SIZED";
  PsxBiosBackend backend{&image, nullptr, nullptr, nullptr, 0};
  psx_bios_registry_reset();
  psx_bios_register(&backend);

  // A 700 MB disc image (sparse): its size is reported, no CRC is computed.
  const fs::path disc = dir / "game.bin";
  std::ofstream(disc).close();
  fs::resize_file(disc, 700ull * 1024 * 1024);
  uint32_t crc = 0xDEADBEEFu;
  uint64_t size = 0;
  EXPECT_EQ(bios_backend_for_file(disc, &crc, &size), nullptr);
  EXPECT_EQ(size, 700ull * 1024 * 1024);
  EXPECT_EQ(crc, 0xDEADBEEFu) << "the file was read";

  // The right size with other bytes is read and summed, and refused.
  const fs::path other = dir / "other.bin";
  std::ofstream(other, std::ios::binary) << std::string(512 * 1024, 'x');
  EXPECT_EQ(bios_backend_for_file(other, &crc, &size), nullptr);
  EXPECT_NE(crc, 0xDEADBEEFu);
  EXPECT_EQ(bios_backend_for_file(bios.image, &crc, &size), &backend);
  EXPECT_EQ(crc, bios.crc);
  psx_bios_registry_reset();
}

// The remembered choice is replaced whole or not at all: a write that fails
// half-way leaves the previous path, not a cut one naming another file.
TEST(BiosSize, CachedPathsAreWrittenWholeOrNotAtAll) {
  const fs::path file = exe_dir_from_argv(nullptr) / "tessarin_test_atomic.cfg";
  write_cached_path(nullptr, file.filename().c_str(), "/games/first.cue");
  platform_atomic_replace_fail_after(6);
  write_cached_path(nullptr, file.filename().c_str(), "/games/second-disc-image.cue");
  platform_atomic_replace_fail_after(-1);
  EXPECT_EQ(frontend_test::read_text(file), "/games/first.cue\n");
  fs::remove(file);
}

}  // namespace
