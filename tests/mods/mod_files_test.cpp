// Whole-file reading under the 256 MiB limit, and the lowercase SHA-256 text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "mods/mod_packages.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TessarinV4;
namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A file of `size` bytes that takes no disc space (a hole), with one marker
// byte at the end.
void make_sparse(const fs::path& p, uint64_t size) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
  ASSERT_EQ(::pwrite(fd, "Z", 1, off_t(size - 1)), 1);
  ::close(fd);
}

TEST(ReadFile, ReadsWholeFilesAndRefusesWhatIsNotOne) {
  const fs::path dir = test_support::temp_dir();
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + 3);
  bytes += "\r\n\x1a";  // no newline or end-of-file translation
  write(dir / "data.bin", bytes);
  write(dir / "empty.bin", "");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);

  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(read_file(dir / "data.bin", out, &error)) << error;
  EXPECT_EQ(std::string(out.begin(), out.end()), bytes);

  out = {1, 2, 3};
  EXPECT_TRUE(read_file(dir / "empty.bin", out, &error));
  EXPECT_TRUE(out.empty());

  struct Case {
    const char* name;
    std::string message;
  };
  const Case failures[] = {
      {"missing.bin", "cannot open " + (dir / "missing.bin").string()},
      {"folder", "cannot open " + (dir / "folder").string()},
      {"pipe", "cannot open " + (dir / "pipe").string()},  // refused at once, no wait for a writer
  };
  for (const Case& c : failures) {
    out = {9};
    error.clear();
    EXPECT_FALSE(read_file(dir / c.name, out, &error)) << c.name;
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(out, std::vector<uint8_t>{9}) << c.name << ": nothing read, nothing replaced";
    EXPECT_FALSE(read_file(dir / c.name, out, nullptr)) << "the error pointer may be null";
  }
}

TEST(ReadFile, LimitIsExactly256MiB) {
  const fs::path dir = test_support::temp_dir();
  make_sparse(dir / "at_limit.bin", kModReadFileLimit);
  make_sparse(dir / "over_limit.bin", kModReadFileLimit + 1);
  EXPECT_EQ(kModReadFileLimit, 268435456u);

  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(read_file(dir / "over_limit.bin", out, &error));
  EXPECT_EQ(error, "archive is too large");
  EXPECT_TRUE(out.empty()) << "refused before allocating";

  ASSERT_TRUE(read_file(dir / "at_limit.bin", out, &error)) << error;
  ASSERT_EQ(out.size(), kModReadFileLimit);
  EXPECT_EQ(out.back(), 'Z');
  EXPECT_EQ(out[0], 0);
}

TEST(Fingerprint, LowercaseSha256OfTheBytes) {
  EXPECT_EQ(fingerprint_text(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(fingerprint_text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(fingerprint_text(std::string("a\0b", 3)), fingerprint_bytes("a\0b", 3)) << "NUL bytes count";
  EXPECT_NE(fingerprint_text(std::string("a\0b", 3)), fingerprint_text("a"));
}

TEST(Fingerprint, EqualsSha256sumOfRealFiles) {
  const fs::path dir = test_support::temp_dir();
  const std::pair<const char*, size_t> files[] = {{"one.bin", 1}, {"block.bin", 64}, {"odd.bin", 1000003}};
  for (const auto& [name, size] : files) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 2654435761u) >> 13);
    write(dir / name, bytes);
    std::vector<uint8_t> read;
    ASSERT_TRUE(read_file(dir / name, read, nullptr));
    std::string out;
    ASSERT_EQ(test_support::run_command({"sha256sum", (dir / name).string()}, &out), 0) << out;
    const std::string digest = fingerprint_bytes(read.data(), read.size());
    EXPECT_EQ(digest, out.substr(0, 64)) << name;
    EXPECT_TRUE(is_lowercase_sha256(digest));
  }
}

TEST(Fingerprint, LowercaseHexRule) {
  const std::string good(64, 'a');
  EXPECT_TRUE(is_lowercase_sha256(good));
  EXPECT_TRUE(is_lowercase_sha256(std::string(64, '0')));
  EXPECT_FALSE(is_lowercase_sha256(std::string(64, 'A')));
  EXPECT_FALSE(is_lowercase_sha256(std::string(63, 'a')));
  EXPECT_FALSE(is_lowercase_sha256(std::string(65, 'a')));
  EXPECT_FALSE(is_lowercase_sha256(std::string(63, 'a') + "g"));
  EXPECT_FALSE(is_lowercase_sha256(""));
}

}  // namespace
