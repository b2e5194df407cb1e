// BIOS selection: matching by size and CRC-32, the mismatch report, the
// shipped-image rule, the cached-path files; runtime file lookup.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "frontend/bios_select.h"
#include "frontend/disc_select.h"
#include "frontend/runtime_paths.h"
#include "frontend/startup.h"
#include "platform/fs.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace frontend_test;

namespace {

class BiosSelect : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::temp_dir();
    bios_ = make_synthetic_bios(dir_);
    g_headless = 1;
    s_vedodazu_allowed = true;
    psx_bios_registry_reset();
    image_ = PsxBiosImage{};
    image_.size = 512 * 1024;
    image_.crc32 = bios_.crc;
    image_.id = "SELECTABLE";
    selectable_ = PsxBiosBackend{&image_, nullptr, nullptr, nullptr, 0};
    shipped_image_ = image_;
    shipped_image_.id = "SHIPPED";
    shipped_image_.crc32 = ~bios_.crc;
    shipped_image_.bundled = 1;
    shipped_ = PsxBiosBackend{&shipped_image_, nullptr, nullptr, nullptr, 0};
  }
  void TearDown() override {
    psx_bios_registry_reset();
    g_headless = 0;
  }
  fs::path dir_;
  SyntheticBios bios_;
  PsxBiosImage image_{}, shipped_image_{};
  PsxBiosBackend selectable_{}, shipped_{};
};

TEST_F(BiosSelect, FilesMatchOnlyBySizeAndCrc) {
  psx_bios_register(&selectable_);
  uint32_t crc = 1;
  uint64_t size = 1;
  EXPECT_EQ(bios_backend_for_file(bios_.image, &crc, &size), &selectable_);
  EXPECT_EQ(crc, bios_.crc);
  EXPECT_EQ(size, 512u * 1024u);
  // One byte changed: same size, another CRC.
  auto bytes = test_support::read_file(bios_.image);
  bytes[1000] ^= 1;
  platform_atomic_replace(dir_ / "changed.bin", bytes.data(), bytes.size(), false);
  EXPECT_EQ(bios_backend_for_file(dir_ / "changed.bin", nullptr, nullptr), nullptr);
  // Truncated: another size.
  platform_atomic_replace(dir_ / "short.bin", bytes.data(), bytes.size() - 4, false);
  EXPECT_EQ(bios_backend_for_file(dir_ / "short.bin", nullptr, nullptr), nullptr);
  // Validation activates the matching back end.
  EXPECT_TRUE(validate_bios_for_launch(bios_.image));
  EXPECT_EQ(psx_bios_active, &selectable_);
  EXPECT_STREQ(psx_bios_image.id, "SELECTABLE");
}

TEST_F(BiosSelect, MismatchReportNamesSizeCrcAndAcceptedImages) {
  psx_bios_register(&shipped_);
  psx_bios_register(&selectable_);
  EXPECT_EQ(bios_accepted_images(), "SELECTABLE (512 KB)");
  std::ofstream(dir_ / "empty.bin").close();
  struct Case {
    fs::path file;
    std::string expected;
  } cases[] = {
      {dir_ / "empty.bin", "BIOS Mismatch: That BIOS (0 bytes, CRC32 00000000) is not an image this build was "
                           "compiled from.\n\nThis build accepts: SELECTABLE (512 KB)\n\n"},
      {dir_ / "missing.bin", "BIOS Mismatch: That BIOS (0 bytes, CRC32 00000000)"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(validate_bios_for_launch(c.file));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind(c.expected, 0), 0u) << err;
  }
  psx_bios_registry_reset();
  psx_bios_register(&shipped_);
  EXPECT_EQ(bios_accepted_images(), "(this build ships its own BIOS)");
}

TEST_F(BiosSelect, TheShippedImageRuleIgnoresGivenPathsWhileAllowed) {
  psx_bios_register(&shipped_);
  s_bundled_bios_rel = (dir_ / "bios" / "shipped.bin").string();
  // A matching --bios path is not even looked at: only the shipped image counts.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(resolve_bios_for_runtime(bios_.image.string().c_str(), "tessarin", true).empty());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Bundled BIOS Missing: This build ships its own BIOS (SHIPPED)"), std::string::npos) << err;
  // With the game's vedodazu flag off and a selectable back end, the given path is used.
  psx_bios_register(&selectable_);
  s_vedodazu_allowed = false;
  EXPECT_EQ(resolve_bios_for_runtime(bios_.image.string().c_str(), "tessarin", true), bios_.image);
  EXPECT_EQ(psx_bios_active, &selectable_);
  // Nothing given, nothing cached: headless cannot ask for one.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(resolve_bios_for_runtime(nullptr, "tessarin", false).empty());
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("tessarin: headless \xE2\x80\x94 cannot prompt for"), std::string::npos) << err;
  EXPECT_NE(err.find("Supply it on the command line:  --bios <path>"), std::string::npos) << err;
  s_bundled_bios_rel = "bios/vedodazu.bin";
}

// A build configured without the digests of its image: the shipped back end
// takes any file of the image's size, after every back end that can prove a
// file; a missing image is reported with every place looked at.
TEST_F(BiosSelect, AnImageWithoutDigestsTakesAnyFileOfItsSize) {
  PsxBiosImage unknown{};
  unknown.size = 512 * 1024;
  unknown.id = "NODIGESTS";
  unknown.bundled = 1;
  const PsxBiosBackend no_digests{&unknown, nullptr, nullptr, nullptr, 0};
  ASSERT_FALSE(psx_bios_image_digests_known(&unknown));
  ASSERT_TRUE(psx_bios_image_digests_known(&image_));
  psx_bios_register(&no_digests);
  psx_bios_register(&selectable_);
  auto bytes = test_support::read_file(bios_.image);
  bytes[1000] ^= 1;
  platform_atomic_replace(dir_ / "other.bin", bytes.data(), bytes.size(), false);
  platform_atomic_replace(dir_ / "short.bin", bytes.data(), bytes.size() - 4, false);
  EXPECT_EQ(bios_backend_for_file(bios_.image, nullptr, nullptr), &selectable_) << "the proven match first";
  uint32_t crc = 0;
  EXPECT_EQ(bios_backend_for_file(dir_ / "other.bin", &crc, nullptr), &no_digests);
  EXPECT_NE(crc, 0u);
  EXPECT_EQ(bios_backend_for_file(dir_ / "short.bin", nullptr, nullptr), nullptr);

  // The shipped-image rule boots it.
  s_bundled_bios_rel = (dir_ / "other.bin").string();
  EXPECT_EQ(resolve_bios_for_runtime(nullptr, "tessarin", false), dir_ / "other.bin");
  EXPECT_EQ(psx_bios_active, &no_digests);

  // A shipped file of another size is named with what is wrong with it.
  s_bundled_bios_rel = (dir_ / "short.bin").string();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(resolve_bios_for_runtime(nullptr, "tessarin", false).empty());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Found at " + (dir_ / "short.bin").string() + ", but it is not 512 KiB long."),
            std::string::npos)
      << err;

  // A missing one: every place looked at, in order.
  s_bundled_bios_rel = "no-such-folder/vedodazu.bin";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(resolve_bios_for_runtime(nullptr, "tessarin", false).empty());
  err = testing::internal::GetCapturedStderr();
  const std::vector<fs::path> places = bios_search_places("no-such-folder/vedodazu.bin", "tessarin");
  ASSERT_GE(places.size(), 3u);
  EXPECT_EQ(places[0], fs::absolute("no-such-folder/vedodazu.bin"));
  EXPECT_EQ(places[1], fs::absolute(exe_dir_from_argv("tessarin")) / "no-such-folder/vedodazu.bin");
  EXPECT_EQ(places.back(), fs::path("/tessarin-v4/no-such-folder/vedodazu.bin"));
  std::string listed = "Looked for it at:";
  for (const fs::path& p : places) listed += "\n" + p.string();
  EXPECT_NE(err.find(listed), std::string::npos) << err;
  EXPECT_NE(err.find("Put your BIOS image there"), std::string::npos) << err;
  s_bundled_bios_rel = "bios/vedodazu.bin";
}

TEST_F(BiosSelect, CachedPathFilesTakeTheFirstLineOnly) {
  const fs::path exe_dir = exe_dir_from_argv(nullptr);
  ASSERT_FALSE(exe_dir.empty());
  struct Case {
    std::string content, expected;
  } cases[] = {{"/x/bios.bin\r\nsecond\n", "/x/bios.bin"},
               {"/x/bios.bin\n", "/x/bios.bin"},
               {"\nsecond\n", ""},
               {"/no/newline.bin", "/no/newline.bin"}};
  const char* name = "tessarin_test_cached.cfg";
  for (const auto& c : cases) {
    write_text(exe_dir / name, c.content);
    EXPECT_EQ(read_cached_path(nullptr, name).string(), c.expected) << c.content;
  }
  write_cached_path(nullptr, name, "/picked/disc.cue");
  EXPECT_EQ(read_text(exe_dir / name), "/picked/disc.cue\n");
  fs::remove(exe_dir / name);
  EXPECT_TRUE(read_cached_path(nullptr, name).empty());
}

// Whatever a user points at as the BIOS (a folder, a FIFO, a device, a disc
// image) is refused with a clear message, without blocking and without
// allocating the file's size.
TEST_F(BiosSelect, SpecialFilesAndHugeFilesAreRefusedWithoutReadingThem) {
  psx_bios_register(&selectable_);
  s_vedodazu_allowed = false;
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  {
    std::ofstream huge(dir_ / "huge.bin");
  }
  fs::resize_file(dir_ / "huge.bin", uint64_t(8) << 30);  // sparse: nothing is written
  struct Case {
    fs::path path;
    std::string why;
  } cases[] = {
      {dir_ / "folder", "a folder, not a regular file"},
      {dir_ / "fifo", "a FIFO, not a regular file"},
      {"/dev/zero", "a device, not a regular file"},
      // No back end has this size: it is never read, and the message names the size.
      {dir_ / "huge.bin", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(resolve_bios_for_runtime(c.path.string().c_str(), "tessarin", true).empty());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("BIOS Mismatch: That BIOS"), std::string::npos) << err;
    if (c.why.empty())
      EXPECT_NE(err.find("That BIOS (8589934592 bytes"), std::string::npos) << err;
    else
      EXPECT_NE(err.find("tessarin: cannot read " + c.path.string() + ": it is " + c.why), std::string::npos) << err;
  }
  // The shipped image's place taken by a folder reads as a missing image.
  psx_bios_registry_reset();
  psx_bios_register(&shipped_);
  s_vedodazu_allowed = true;
  s_bundled_bios_rel = (dir_ / "folder").string();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(resolve_bios_for_runtime(nullptr, "tessarin", false).empty());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Bundled BIOS Missing"), std::string::npos) << err;
  s_bundled_bios_rel = "bios/vedodazu.bin";
}

// A cached-path file that is not a small regular file holds no path; a FIFO
// there must not block the start.
TEST_F(BiosSelect, CachedPathFileThatIsNoRegularFileHoldsNoPath) {
  const fs::path exe_dir = exe_dir_from_argv(nullptr);
  const char* name = "tessarin_test_special.cfg";
  const fs::path cfg = exe_dir / name;
  fs::remove_all(cfg);
  ASSERT_EQ(::mkfifo(cfg.c_str(), 0644), 0);
  EXPECT_TRUE(read_cached_path(nullptr, name).empty());
  write_cached_path(nullptr, name, "/picked/bios.bin");
  EXPECT_TRUE(fs::is_fifo(cfg)) << "a FIFO is not replaced";
  fs::remove(cfg);
  fs::create_directory(cfg);
  EXPECT_TRUE(read_cached_path(nullptr, name).empty());
  fs::remove_all(cfg);
}

TEST(RuntimePaths, LookupOrderAndUpwardSearch) {
  const fs::path dir = test_support::temp_dir();
  fs::create_directories(dir / "a" / "b" / "c");
  write_text(dir / "a" / "target.txt", "x");
  // find_upward starts at a file's folder and returns the folder, not the joined path.
  write_text(dir / "a" / "b" / "c" / "file.txt", "x");
  EXPECT_EQ(find_upward(dir / "a" / "b" / "c" / "file.txt", "target.txt"), dir / "a");
  EXPECT_TRUE(find_upward(dir / "a" / "b", "no-such-name.txt").empty());
  // An absolute name that does not exist is not searched for elsewhere.
  EXPECT_TRUE(resolve_existing_runtime_path((dir / "missing.toml").c_str(), nullptr).empty());
  EXPECT_EQ(resolve_existing_runtime_path((dir / "a" / "target.txt").c_str(), nullptr), dir / "a" / "target.txt");
  EXPECT_TRUE(resolve_existing_runtime_path("", nullptr).empty());
  // resolve_bios_path gives its input back when nothing is found.
  EXPECT_EQ(resolve_bios_path("no/such/bios-XYZ123.bin", nullptr), fs::path("no/such/bios-XYZ123.bin"));
  EXPECT_TRUE(resolve_bios_path(nullptr, nullptr).empty());
}

TEST(DiscSelect, CueSheetsMountThroughTheirDataFile) {
  const fs::path dir = test_support::temp_dir();
  write_text(dir / "one.cue", "c");
  write_text(dir / "one.bin", "b");
  write_text(dir / "two.CUE", "c");
  write_text(dir / "two.BIN", "b");
  write_text(dir / "three.cue", "c");
  EXPECT_EQ(normalize_disc_path_for_launch(dir / "one.cue"), dir / "one.bin");
  EXPECT_EQ(normalize_disc_path_for_launch(dir / "two.CUE"), dir / "two.BIN");
  EXPECT_EQ(normalize_disc_path_for_launch(dir / "three.cue"), dir / "three.cue");
  EXPECT_EQ(normalize_disc_path_for_launch(dir / "game.iso"), dir / "game.iso");
  // Per-disc serials: an unknown stem has no expected ID; no table: the game's ID.
  g_disc_serials.clear();
  EXPECT_EQ(expected_serial_for_disc(dir / "x.bin", "SLUS-1"), "SLUS-1");
  g_disc_serials["DISC1"] = "SLUS-A";
  EXPECT_EQ(expected_serial_for_disc(dir / "disc1.bin", "SLUS-1"), "SLUS-A");
  EXPECT_EQ(expected_serial_for_disc(dir / "other.bin", "SLUS-1"), "");
  g_disc_serials.clear();
}

}  // namespace
