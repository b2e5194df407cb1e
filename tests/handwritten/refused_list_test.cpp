// The refused list the verifier keeps beside the user's files: entries added
// once, and a list that is there but cannot be read never replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "handwritten/install.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HandwrittenRefusedList, AddsANameOnceAndKeepsEarlierLines) {
  const fs::path list = test_support::temp_dir() / "refused.txt";
  ASSERT_TRUE(hw_add_to_refused_list(list, "func_80010000", "wrong store\nat 0x10"));
  ASSERT_TRUE(hw_add_to_refused_list(list, "func_80010040", "wrong result"));
  ASSERT_TRUE(hw_add_to_refused_list(list, "func_80010000", "again"));
  EXPECT_EQ(hw_read_refused_list(list), (std::set<std::string>{"func_80010000", "func_80010040"}));
  const std::string text = read_all(list);
  EXPECT_NE(text.find("func_80010000\twrong store at 0x10\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\tagain"), std::string::npos) << text;
}

TEST(HandwrittenRefusedList, AListThatCannotBeReadIsNotReplaced) {
  const fs::path list = test_support::temp_dir() / "refused.txt";
  fs::create_directory(list);  // there, but no regular file
  EXPECT_FALSE(hw_add_to_refused_list(list, "func_80010000", "wrong store"));
  EXPECT_TRUE(fs::is_directory(list));
  const fs::path big = test_support::temp_dir() / "big.txt";
  {
    std::ofstream out(big);
    out << "func_80020000\tkept\n";
  }
  fs::resize_file(big, (4u << 20) + 1);  // over the list's bound
  EXPECT_FALSE(hw_add_to_refused_list(big, "func_80010000", "wrong store"));
  EXPECT_EQ(fs::file_size(big), (4u << 20) + 1);
}

}  // namespace
