// The text image guard: the game executable's bytes from a local file or from
// the disc's boot file (named by SYSTEM.CNF), registered at the load address;
// a directory entry that claims more than RAM holds is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/text_image_guard.h"
#include "runtime/core/code_guards.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A PS-X EXE of a mipsel-built guest program, loaded at 0x80010000.
std::vector<uint8_t> make_exe(const std::vector<uint8_t>& program) {
  const size_t text = (program.size() + 2047) / 2048 * 2048;
  std::vector<uint8_t> exe(2048 + text, 0);
  std::memcpy(exe.data(), "PS-X EXE", 8);
  put32(exe, 0x10, 0x80010000u);
  put32(exe, 0x18, 0x80010000u);
  put32(exe, 0x1C, uint32_t(text));
  put32(exe, 0x30, 0x801FFF00u);
  std::memcpy(exe.data() + 2048, program.data(), program.size());
  return exe;
}

void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class TextImageGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::temp_dir();
    exe_ = make_exe(test_support::guest_binary("hello"));
    fs::create_directories(dir_ / "iso");
    write_bytes(dir_ / "iso" / "GAME.EXE", exe_);
    write_bytes(dir_ / "iso" / "OTHER.EXE", make_exe(std::vector<uint8_t>(4096, 0x5A)));
    frontend_test::write_text(dir_ / "iso" / "SYSTEM.CNF", "BOOT = cdrom:\\OTHER.EXE;1\r\nTCB = 4\r\n");
    iso_ = dir_ / "disc.iso";
    const std::string mk = "genisoimage -quiet -o '" + iso_.string() + "' '" + (dir_ / "iso").string() + "'";
    ASSERT_EQ(std::system(mk.c_str()), 0);
  }
  std::string arm(const std::string& exe, const fs::path& disc) {
    testing::internal::CaptureStdout();
    arm_text_image_guard(exe.c_str(), 0x80010000u, disc.string().c_str());
    return testing::internal::GetCapturedStdout();
  }
  // The registered image equals the executable's bytes after its header.
  void expect_registered(const std::vector<uint8_t>& exe) {
    ASSERT_NE(text_ref_image, nullptr);
    EXPECT_EQ(text_ref_lo, 0x10000u);
    ASSERT_EQ(text_ref_hi - text_ref_lo, exe.size() - 2048);
    EXPECT_EQ(std::memcmp(text_ref_image, exe.data() + 2048, exe.size() - 2048), 0);
  }
  std::string range_line(const std::vector<uint8_t>& exe, const std::string& source) {
    char line[128];
    std::snprintf(line, sizeof line, "tessarin: text image guard armed (0x80010000..0x%08X, %s)\n",
                  0x80010000u + uint32_t(exe.size() - 2048), source.c_str());
    return line;
  }
  fs::path dir_, iso_;
  std::vector<uint8_t> exe_;
};

TEST_F(TextImageGuard, TheDiscBootFileNamedBySystemCnfIsRegistered) {
  std::vector<uint8_t> other = make_exe(std::vector<uint8_t>(4096, 0x5A));
  // No local file: SYSTEM.CNF names \OTHER.EXE;1 (backslash skipped, ";1" cut).
  EXPECT_EQ(arm("", iso_), range_line(other, "disc OTHER.EXE"));
  expect_registered(other);
  // A configured executable that is missing locally: its file name is looked
  // up on the disc before SYSTEM.CNF.
  EXPECT_EQ(arm((dir_ / "nowhere" / "GAME.EXE").string(), iso_), range_line(exe_, "disc GAME.EXE"));
  expect_registered(exe_);
}

TEST_F(TextImageGuard, LocalExecutableFirstAndOnlyWhenLongerThanItsHeader) {
  write_bytes(dir_ / "local.exe", exe_);
  EXPECT_EQ(arm((dir_ / "local.exe").string(), iso_), range_line(exe_, "local EXE"));
  expect_registered(exe_);
  // Exactly a header: not registered, the disc is tried next.
  write_bytes(dir_ / "GAME.EXE", std::vector<uint8_t>(2048, 0));
  EXPECT_EQ(arm((dir_ / "GAME.EXE").string(), iso_), range_line(exe_, "disc GAME.EXE"));
  // Neither: only the warning.
  EXPECT_EQ(arm("", ""), "tessarin: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) \xE2\x80\x94 "
                         "native text dispatch will be conservative\n");
}

TEST_F(TextImageGuard, AnOversizedDirectoryEntryIsRefused) {
  // The boot file's directory record claims 4 GiB less 4 KiB.
  std::vector<uint8_t> image = test_support::read_file(iso_);
  const char* name = "OTHER.EXE;1";
  auto at = std::search(image.begin(), image.end(), name, name + std::strlen(name));
  ASSERT_NE(at, image.end());
  const size_t record = size_t(at - image.begin()) - 33;
  const uint32_t huge = 0xFFFFF000u;
  for (int i = 0; i < 4; ++i) {
    image[record + 10 + i] = uint8_t(huge >> (8 * i));       // little-endian half
    image[record + 14 + 3 - i] = uint8_t(huge >> (8 * i));   // big-endian half
  }
  write_bytes(dir_ / "bad.iso", image);
  const uint8_t* before = text_ref_image;
  const std::string out = arm("", dir_ / "bad.iso");
  EXPECT_EQ(out, "tessarin: boot file OTHER.EXE on the disc claims 4294963200 bytes; not read for the text image "
                 "guard\ntessarin: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) \xE2\x80\x94 "
                 "native text dispatch will be conservative\n");
  EXPECT_EQ(text_ref_image, before) << "nothing registered";
}

}  // namespace
