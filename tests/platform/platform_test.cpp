#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/env.h"
#include "platform/fs.h"
#include "tests/support/test_paths.h"

namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PlatformEnv, FlagDefaultsAndOverrides) {
  struct Case {
    const char* value;  // nullptr = unset
    bool default_on;
    bool expect;
  } cases[] = {
      {nullptr, true, true}, {nullptr, false, false}, {"0", true, false}, {"1", true, true},
      {"1", false, true},    {"0", false, false},     {"yes", false, false}, {"", true, true},
  };
  for (const auto& c : cases) {
    if (c.value)
      setenv("PSX_TEST_SWITCH", c.value, 1);
    else
      unsetenv("PSX_TEST_SWITCH");
    platform_env_reset_cache();
    EXPECT_EQ(platform_env_flag("PSX_TEST_SWITCH", c.default_on), c.expect)
        << (c.value ? c.value : "(unset)") << " default " << c.default_on;
  }
  unsetenv("PSX_TEST_SWITCH");
  platform_env_reset_cache();
}

TEST(PlatformEnv, FirstCharacterFlags) {
  struct Case {
    const char* value;  // nullptr = unset
    bool default_on;
    bool expect;
  } cases[] = {
      {nullptr, true, true}, {"", true, true},       {"0", true, false},  {"00", true, false},
      {"0ff", true, false},  {"no", true, true},     {nullptr, false, false}, {"", false, false},
      {"1", false, true},    {"10", false, true},    {"yes", false, false},   {"01", false, false},
  };
  for (const auto& c : cases) {
    if (c.value)
      setenv("PSX_TEST_FIRST", c.value, 1);
    else
      unsetenv("PSX_TEST_FIRST");
    platform_env_reset_cache();
    EXPECT_EQ(platform_env_first_char_flag("PSX_TEST_FIRST", c.default_on), c.expect)
        << (c.value ? c.value : "(unset)") << " default " << c.default_on;
  }
  unsetenv("PSX_TEST_FIRST");
  platform_env_reset_cache();
}

TEST(PlatformEnv, ValueIsCachedOnFirstUse) {
  setenv("PSX_TEST_CACHED", "42", 1);
  platform_env_reset_cache();
  EXPECT_EQ(platform_env_int("PSX_TEST_CACHED", 7), 42);
  setenv("PSX_TEST_CACHED", "43", 1);
  EXPECT_EQ(platform_env_int("PSX_TEST_CACHED", 7), 42);
  setenv("PSX_TEST_CACHED", "x", 1);
  platform_env_reset_cache();
  EXPECT_EQ(platform_env_int("PSX_TEST_CACHED", 7), 7);
  unsetenv("PSX_TEST_CACHED");
  platform_env_reset_cache();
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
