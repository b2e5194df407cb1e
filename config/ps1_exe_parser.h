#pragma once
// PS-X EXE reader: the 2048-byte header and the payload copied into RAM.
// Nothing throws on bad input: failures return false / an empty result and
// leave one message in the caller's error string.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Tessarin {

struct PS1ExeHeader {
  static constexpr size_t kSize = 2048;
  char magic[8] = {};
  uint32_t text_offset = 0;
  uint32_t data_offset = 0;
  uint32_t entry_pc = 0;
  uint32_t initial_gp = 0;
  uint32_t load_address = 0;
  uint32_t text_size = 0;
  uint32_t data_address = 0;
  uint32_t data_size = 0;
  uint32_t bss_address = 0;
  uint32_t bss_size = 0;
  uint32_t stack_base = 0;
  uint32_t stack_offset = 0;
  uint32_t saved_sp = 0;
  uint32_t saved_regs[4] = {};
  char marker[kSize - 0x4C] = {};

  // Decodes the little-endian header bytes (at least kSize of them).
  static PS1ExeHeader from_bytes(const uint8_t* bytes);
  // Physical RAM addresses (1..0x1FFFFF) in the address words move to KSEG0.
  void normalize_addresses();
};
static_assert(sizeof(PS1ExeHeader) == PS1ExeHeader::kSize, "header is 2048 bytes");

struct PS1Executable {
  PS1ExeHeader header;
  std::vector<uint8_t> payload;  // text_size bytes following the header

  bool validate(std::string& error) const;
};

class PS1ExeParser {
 public:
  static constexpr size_t kMinFileSize = 2052;  // header plus one instruction

  static std::optional<PS1Executable> parse_file(const std::filesystem::path& path, std::string& error);
  static std::optional<PS1Executable> parse_buffer(const std::vector<uint8_t>& bytes, std::string& error);
  static bool validate_header(const PS1ExeHeader& header, std::string& error);
};

// Narrows the executable to the text size the game description asserts.
bool apply_static_analysis_bound(PS1Executable& exe, uint32_t bound, std::string& error);

}  // namespace Tessarin
