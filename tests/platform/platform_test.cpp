#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/fs.h"
#include "tests/support/test_paths.h"

namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PlatformFs, AtomicReplaceWritesAndKeepsOldOnFailure) {
  auto dir = test_support::temp_dir();
  auto target = dir / "file.bin";
  std::string err;
  ASSERT_TRUE(platform_atomic_replace(target, std::string("first"), true, &err)) << err;
  EXPECT_EQ(slurp(target), "first");

  std::string big(100000, 'x');
  for (int64_t after : {0, 1, 4096, 99999}) {
    platform_atomic_replace_fail_after(after);
    EXPECT_FALSE(platform_atomic_replace(target, big, true, &err)) << after;
    EXPECT_NE(err.find("injected"), std::string::npos);
    EXPECT_EQ(slurp(target), "first") << after;
  }
  // No temporary is left behind.
  EXPECT_EQ(platform_list_files(dir, ".*tmp*").size(), 0u);
  ASSERT_TRUE(platform_atomic_replace(target, big, false, &err));
  EXPECT_EQ(slurp(target), big);
}

TEST(PlatformFs, AtomicReplaceIntoMissingFolderFails) {
  auto dir = test_support::temp_dir();
  std::string err;
  EXPECT_FALSE(platform_atomic_replace(dir / "nope" / "x", std::string("a"), true, &err));
  EXPECT_FALSE(err.empty());
}

TEST(PlatformFs, ListFilesMatchesPatternSorted) {
  auto dir = test_support::temp_dir();
  for (const char* n : {"b.pst", "a.pst", "c.thumb"}) platform_atomic_replace(dir / n, std::string("1"), false);
  std::filesystem::create_directory(dir / "d.pst");
  EXPECT_EQ(platform_list_files(dir, "*.pst"), (std::vector<std::string>{"a.pst", "b.pst"}));
  EXPECT_FALSE(platform_exe_dir().empty());
}

TEST(GuestToolchain, HelloProgramIsBuiltForR3000) {
  auto bin = test_support::guest_binary("hello");
  ASSERT_GE(bin.size(), 16u);
  // crt0 begins with "lui $t0, %hi(__bss_start)": opcode 0x0F, rt = 8.
  uint32_t first = bin[0] | bin[1] << 8 | bin[2] << 16 | uint32_t(bin[3]) << 24;
  EXPECT_EQ(first >> 16, 0x3C08u);
}

}  // namespace
