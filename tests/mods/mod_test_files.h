#pragma once
// Files the mod runtime's tests write: texts, bytes and raw disc images.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mod_test_files {

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

inline void write_bytes(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A raw image of `sectors` Mode 2 sectors: header mode byte 2, the Form 2 bit
// set in the subheader of odd sectors, every other byte (sector + byte) & 0xFF.
inline std::vector<uint8_t> raw_image(uint32_t sectors) {
  std::vector<uint8_t> image(size_t(sectors) * 2352);
  for (uint32_t s = 0; s < sectors; ++s) {
    uint8_t* p = image.data() + size_t(s) * 2352;
    for (int i = 0; i < 2352; ++i) p[i] = uint8_t(s + uint32_t(i));
    p[15] = 2;
    p[18] = (s & 1) ? 0x20 : 0x08;
  }
  return image;
}

}  // namespace mod_test_files
