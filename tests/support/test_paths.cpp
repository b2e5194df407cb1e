#include "tests/support/test_paths.h"

#include <cstring>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace test_support {

std::filesystem::path source_dir() { return TESSARIN_SOURCE_DIR; }
std::filesystem::path binary_dir() { return TESSARIN_BINARY_DIR; }
std::filesystem::path guest_dir() { return TESSARIN_GUEST_DIR; }

std::vector<uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot open " << p;
    return {};
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t guest_exit_pc(const std::vector<uint8_t>& bin, uint32_t base) {
  for (size_t i = 0; i + 4 <= bin.size(); i += 4) {
    uint32_t w;
    std::memcpy(&w, bin.data() + i, 4);
    if (w == 0x1000FFFFu) return base + static_cast<uint32_t>(i);
  }
  return 0;
}

std::vector<uint8_t> guest_binary(const std::string& name) {
  return read_file(guest_dir() / (name + ".bin"));
}

namespace {

int s_owner_pid = 0;

std::filesystem::path owned_dir(const std::string& suite, const std::string& name) {
  std::string leaf = suite.empty() ? std::string("anon") : suite + "." + name;
  for (auto& c : leaf)
    if (c == '/') c = '_';
  const int owner = s_owner_pid ? s_owner_pid : int(::getpid());
  return std::filesystem::temp_directory_path() / ("tessarin_test_" + std::to_string(owner) + "_" + leaf);
}

}  // namespace

void temp_dirs_set_owner(int owner_pid) { s_owner_pid = owner_pid; }

std::filesystem::path temp_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const auto dir = info ? owned_dir(info->test_suite_name(), info->name()) : owned_dir("", "");
  if (s_owner_pid && ::getpid() != s_owner_pid) {
    // A child's files go inside the test's folder, which the test removes; the
    // child must not empty the folder its parent is using.
    const auto child = dir / ("child_" + std::to_string(::getpid()));
    std::filesystem::remove_all(child);
    std::filesystem::create_directories(child);
    return child;
  }
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void temp_dirs_remove(const std::string& suite, const std::string& name) {
  std::error_code ec;
  const auto dir = owned_dir(suite, name);
  // Tests take permissions away to show refusals; give them back so the
  // folder can go.
  for (auto it = std::filesystem::recursive_directory_iterator(
           dir, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code sec;
    if (it->is_directory(sec) && !it->is_symlink(sec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, sec);
  }
  std::filesystem::remove_all(dir, ec);
}

}  // namespace test_support
