#pragma once
// Helpers for the configuration tests: files in a fresh folder and small
// PS-X EXE images.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace config_test {

inline void write_text(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; i++) b[off + i] = uint8_t(v >> (8 * i));
}

struct ExeSpec {
  uint32_t load = 0x80010000;
  uint32_t entry = 0x80010000;
  uint32_t text_size = 0x1000;
  uint32_t bss_address = 0;
  uint32_t bss_size = 0;
  uint32_t stack_base = 0x801FFFF0;
  uint32_t saved_sp = 0;
  const char* magic = "PS-X EXE";
  int64_t extra_bytes = 0;  // bytes added to (or removed from) 2048 + text_size
  uint8_t fill = 0x11;      // payload byte value
};

inline std::vector<uint8_t> make_exe(const ExeSpec& s) {
  std::vector<uint8_t> b(size_t(int64_t(2048) + s.text_size + s.extra_bytes), 0);
  std::memcpy(b.data(), s.magic, std::min<size_t>(8, std::strlen(s.magic)));
  put32(b, 0x10, s.entry);
  put32(b, 0x18, s.load);
  put32(b, 0x1C, s.text_size);
  put32(b, 0x28, s.bss_address);
  put32(b, 0x2C, s.bss_size);
  put32(b, 0x30, s.stack_base);
  put32(b, 0x38, s.saved_sp);
  std::memcpy(b.data() + 0x4C, "Sony Computer Entertainment Inc. for test", 41);
  for (size_t i = 2048; i < b.size(); i++) b[i] = s.fill;
  return b;
}

inline void write_bytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace config_test
