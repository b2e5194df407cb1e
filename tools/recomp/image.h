// Guest images the recompiler reads: raw binaries with a load address,
// PS-X EXE files and little-endian MIPS ELF executables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace recomp {

struct GuestImage {
  uint32_t base = 0;           // guest address of bytes[0]
  std::vector<uint8_t> bytes;  // the loaded image, gaps zero-filled
  uint32_t text_lo = 0;        // executable part [text_lo, text_hi)
  uint32_t text_hi = 0;
  uint32_t entry = 0;                     // start address (0: none)
  std::map<uint32_t, std::string> funcs;  // function entries named by the input's symbols

  bool contains(uint32_t addr) const { return addr - base < bytes.size() && (addr - base) + 4 <= bytes.size(); }
  bool in_text(uint32_t addr) const { return addr >= text_lo && addr < text_hi; }
  uint32_t word(uint32_t addr) const {
    if (!contains(addr)) return 0;
    const uint8_t* p = bytes.data() + (addr - base);
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
  }
};

// Each loader throws std::runtime_error with a clear message on malformed input.
GuestImage load_raw(const std::vector<uint8_t>& file, uint32_t load_addr);
GuestImage load_psx_exe(const std::vector<uint8_t>& file);
GuestImage load_elf(const std::vector<uint8_t>& file);
// Picks the loader by the file's magic; raw input needs load_addr.
GuestImage load_image(const std::vector<uint8_t>& file, bool have_load_addr, uint32_t load_addr);

}  // namespace recomp
