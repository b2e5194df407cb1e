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

std::filesystem::path temp_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string leaf = info ? std::string(info->test_suite_name()) + "." + info->name() : "anon";
  for (auto& c : leaf)
    if (c == '/') c = '_';
  auto dir = std::filesystem::temp_directory_path() /
             ("tessarin_test_" + std::to_string(::getpid()) + "_" + leaf);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace test_support
