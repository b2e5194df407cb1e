#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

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

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// What the user pointed at decides what a replace may do: a link's target is
// written (the link stays), the mode stays, and anything that is not a
// writable regular file is refused and left exactly as it was.
TEST(PlatformFs, AtomicReplaceFollowsLinksKeepsModesAndRefusesWhatItMustNotReplace) {
  const fs::path dir = test_support::temp_dir();
  struct Case {
    const char* name;
    std::function<fs::path()> make;  // returns the path handed to the replace
    bool ok;
    fs::path written;                // relative to dir: where the new bytes must land
    const char* error;               // part of the refusal
  };
  auto file = [&](const char* name, const char* text, unsigned mode) {
    std::ofstream(dir / name) << text;
    ::chmod((dir / name).c_str(), mode);
    return dir / name;
  };
  const Case cases[] = {
      {"plain file keeps its mode", [&] { return file("plain", "old", 0600); }, true, "plain", nullptr},
      {"group-readable mode kept", [&] { return file("shared", "old", 0640); }, true, "shared", nullptr},
      {"new file", [&] { return dir / "fresh"; }, true, "fresh", nullptr},
      {"absolute link",
       [&] {
         file("abs_target", "old", 0600);
         fs::create_symlink(dir / "abs_target", dir / "abs_link");
         return dir / "abs_link";
       },
       true, "abs_target", nullptr},
      {"chain of relative links",
       [&] {
         fs::create_directory(dir / "sub");
         file("sub/chain_target", "old", 0644);
         fs::create_symlink("chain_target", dir / "sub" / "chain_mid");
         fs::create_symlink("sub/chain_mid", dir / "chain_link");
         return dir / "chain_link";
       },
       true, "sub/chain_target", nullptr},
      {"dangling link creates its target",
       [&] {
         fs::create_symlink("dangling_target", dir / "dangling_link");
         return dir / "dangling_link";
       },
       true, "dangling_target", nullptr},
      {"read-only file", [&] { return file("readonly", "old", 0444); }, false, "readonly", "read-only"},
      {"link to a read-only file",
       [&] {
         file("ro_target", "old", 0400);
         fs::create_symlink("ro_target", dir / "ro_link");
         return dir / "ro_link";
       },
       false, "ro_target", "read-only"},
      {"folder",
       [&] {
         fs::create_directory(dir / "folder");
         return dir / "folder";
       },
       false, "", "a folder"},
      {"FIFO",
       [&] {
         ::mkfifo((dir / "fifo").c_str(), 0644);
         return dir / "fifo";
       },
       false, "", "a FIFO"},
      {"link to a device",
       [&] {
         fs::create_symlink("/dev/null", dir / "null_link");
         return dir / "null_link";
       },
       false, "", "a device"},
      {"link loop",
       [&] {
         fs::create_symlink("loop_b", dir / "loop_a");
         fs::create_symlink("loop_a", dir / "loop_b");
         return dir / "loop_a";
       },
       false, "", "symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = c.make();
    std::error_code ec;
    const bool was_link = fs::is_symlink(fs::symlink_status(target, ec));
    const fs::file_type type_before = fs::symlink_status(target, ec).type();
    const unsigned mode_before = c.written.empty() ? 0 : mode_of(dir / c.written);
    std::string err;
    EXPECT_EQ(platform_atomic_replace(target, std::string("new"), true, &err), c.ok) << err;
    if (c.ok) {
      EXPECT_EQ(slurp(dir / c.written), "new");
      if (mode_before) {
        EXPECT_EQ(mode_of(dir / c.written), mode_before);
      }
      EXPECT_EQ(fs::is_symlink(fs::symlink_status(target, ec)), was_link) << "a link stays a link";
    } else {
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
      EXPECT_NE(err.find(target.string()), std::string::npos) << err;
      EXPECT_EQ(fs::symlink_status(target, ec).type(), type_before);
      if (!c.written.empty()) {
        EXPECT_EQ(slurp(dir / c.written), "old");
        EXPECT_EQ(mode_of(dir / c.written), mode_before);
      }
    }
  }
  // No temporary is left behind by any of them.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(PlatformFs, StreamedReplaceCommitsWholeOrLeavesTheOldFile) {
  const fs::path dir = test_support::temp_dir();
  const fs::path target = dir / "out.bin";
  std::ofstream(target) << "old";
  {
    PlatformAtomicFile f;
    ASSERT_TRUE(f.open(target));
    EXPECT_TRUE(f.write("abc", 3));
    // Dropped without commit: the old file stays and no temporary is left.
  }
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(platform_list_files(dir, ".*").size(), 0u);
  PlatformAtomicFile f;
  ASSERT_TRUE(f.open(target));
  EXPECT_TRUE(f.write("ab", 2));
  EXPECT_TRUE(f.write("cd", 2));
  EXPECT_EQ(slurp(target), "old") << "nothing shows before the commit";
  std::string err;
  ASSERT_TRUE(f.commit(false, &err)) << err;
  EXPECT_EQ(slurp(target), "abcd");
}

// Reading what a user points at: regular files only, never blocking on a
// FIFO, and never allocating more than the stated limit.
TEST(PlatformFs, ReadFileTakesOnlyRegularFilesWithinTheLimit) {
  const fs::path dir = test_support::temp_dir();
  std::ofstream(dir / "ten") << "0123456789";
  std::ofstream(dir / "empty");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink("ten", dir / "link");
  struct Case {
    fs::path path;
    uint64_t limit;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {dir / "ten", 10, true, nullptr},
      {dir / "link", 10, true, nullptr},
      {dir / "empty", 0, true, nullptr},
      {dir / "ten", 9, false, "10 bytes, more than the 9"},
      {dir / "folder", 1 << 20, false, "a folder, not a regular file"},
      {dir / "fifo", 1 << 20, false, "a FIFO, not a regular file"},
      {"/dev/zero", 1 << 20, false, "a device, not a regular file"},
      {dir / "missing", 1 << 20, false, "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::vector<uint8_t> out{1, 2, 3};
    std::string err;
    EXPECT_EQ(platform_read_file(c.path, out, c.limit, &err), c.ok) << err;
    if (c.ok) {
      EXPECT_EQ(std::string(out.begin(), out.end()), slurp(c.path));
    } else {
      EXPECT_TRUE(out.empty());
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
      EXPECT_NE(err.find(c.path.string()), std::string::npos) << err;
    }
  }
  errno = 0;
  EXPECT_LT(platform_open_regular(dir / "missing", nullptr), 0);
  EXPECT_EQ(errno, ENOENT) << "callers tell a missing file from an unreadable one";
}

TEST(PlatformFs, SameFileSeesThroughLinksAndNames) {
  const fs::path dir = test_support::temp_dir();
  std::ofstream(dir / "a") << "x";
  std::ofstream(dir / "b") << "x";
  fs::create_hard_link(dir / "a", dir / "hard");
  fs::create_symlink("a", dir / "soft");
  EXPECT_TRUE(platform_same_file(dir / "a", dir / "hard"));
  EXPECT_TRUE(platform_same_file(dir / "soft", dir / "a"));
  EXPECT_TRUE(platform_same_file(dir / "a", dir / "." / "a"));
  EXPECT_FALSE(platform_same_file(dir / "a", dir / "b"));
  EXPECT_FALSE(platform_same_file(dir / "a", dir / "missing"));
  EXPECT_FALSE(platform_same_file(dir / "missing", dir / "missing")) << "nothing is not the same file as nothing";
}

TEST(GuestToolchain, HelloProgramIsBuiltForR3000) {
  auto bin = test_support::guest_binary("hello");
  ASSERT_GE(bin.size(), 16u);
  // crt0 begins with "lui $t0, %hi(__bss_start)": opcode 0x0F, rt = 8.
  uint32_t first = bin[0] | bin[1] << 8 | bin[2] << 16 | uint32_t(bin[3]) << 24;
  EXPECT_EQ(first >> 16, 0x3C08u);
}

}  // namespace
