#include "config/ps1_exe_parser.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/fs.h"

namespace Tessarin {
namespace {

constexpr uint32_t kRamEnd = 0x80200000u;
constexpr uint32_t kMaxText = 0x200000u;

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool in_kseg0(uint32_t a) { return a >= 0x80000000u && a <= 0x9FFFFFFFu; }

// Steps shared by validate_header and PS1Executable::validate.
bool check_header(const PS1ExeHeader& h, std::string& error) {
  if (std::memcmp(h.magic, "PS-X EXE", 8) != 0) {
    std::string_view got(h.magic, strnlen(h.magic, sizeof h.magic));
    error = fmt::format("Invalid magic identifier. Expected 'PS-X EXE', got '{:.8s}'", got);
    return false;
  }
  if (!in_kseg0(h.load_address)) {
    error = fmt::format("Invalid load address 0x{:08X}. Must be in KSEG0 (0x80000000-0x9FFFFFFF)", h.load_address);
    return false;
  }
  if (h.text_size == 0) {
    error = "Invalid file size: 0 bytes";
    return false;
  }
  if (h.text_size > kMaxText) {
    error = fmt::format("Suspicious file size: {} bytes (> 2MB). PS1 only has 2MB RAM", h.text_size);
    return false;
  }
  const uint32_t end = h.load_address + h.text_size;
  if (end > kRamEnd) {
    error = fmt::format("Load region overflows RAM: 0x{:08X}-0x{:08X} (beyond 0x80200000)", h.load_address, end);
    return false;
  }
  if (!in_kseg0(h.entry_pc)) {
    error = fmt::format("Invalid entry point 0x{:08X}. Must be in KSEG0", h.entry_pc);
    return false;
  }
  if (h.entry_pc < h.load_address || h.entry_pc >= end) {
    error = fmt::format(
        "Warning: Entry point 0x{:08X} is outside loaded range [0x{:08X}, 0x{:08X}). "
        "This may indicate overlay-based loading.",
        h.entry_pc, h.load_address, end);
  }
  return true;
}

std::string size_mismatch(uint32_t text_size, uint64_t got) {
  return fmt::format("File size mismatch: header specifies {} bytes total (2048 + {}), got {}",
                     uint64_t(PS1ExeHeader::kSize) + text_size, text_size, got);
}

}  // namespace

PS1ExeHeader PS1ExeHeader::from_bytes(const uint8_t* b) {
  PS1ExeHeader h;
  std::memcpy(h.magic, b, 8);
  h.text_offset = le32(b + 0x08);
  h.data_offset = le32(b + 0x0C);
  h.entry_pc = le32(b + 0x10);
  h.initial_gp = le32(b + 0x14);
  h.load_address = le32(b + 0x18);
  h.text_size = le32(b + 0x1C);
  h.data_address = le32(b + 0x20);
  h.data_size = le32(b + 0x24);
  h.bss_address = le32(b + 0x28);
  h.bss_size = le32(b + 0x2C);
  h.stack_base = le32(b + 0x30);
  h.stack_offset = le32(b + 0x34);
  h.saved_sp = le32(b + 0x38);
  for (int i = 0; i < 4; i++) h.saved_regs[i] = le32(b + 0x3C + 4 * i);
  std::memcpy(h.marker, b + 0x4C, sizeof h.marker);
  return h;
}

void PS1ExeHeader::normalize_addresses() {
  for (uint32_t* w : {&entry_pc, &initial_gp, &load_address, &bss_address, &stack_base, &stack_offset, &saved_sp}) {
    if (*w >= 1 && *w <= 0x1FFFFF) *w |= 0x80000000u;
  }
}

bool PS1ExeParser::validate_header(const PS1ExeHeader& header, std::string& error) {
  return check_header(header, error);
}

bool PS1Executable::validate(std::string& error) const {
  if (!check_header(header, error)) return false;
  if (payload.size() != header.text_size) {
    error = fmt::format("Code data size mismatch: header specifies {} bytes, got {}", header.text_size, payload.size());
    return false;
  }
  const uint32_t lo = header.load_address;
  const uint32_t hi = header.load_address + header.text_size;
  const uint32_t bss_lo = header.bss_address;
  const uint32_t bss_hi = header.bss_address + header.bss_size;
  if (header.bss_size == 0 || bss_lo >= hi) return true;
  if (bss_lo < lo) {
    error = fmt::format("BSS section [0x{:08X}, 0x{:08X}) begins before code [0x{:08X}, 0x{:08X})", bss_lo, bss_hi, lo, hi);
    return false;
  }
  // The zero-fill would wipe whatever the payload holds from the section's start on.
  for (size_t i = bss_lo - lo; i < payload.size(); i++) {
    if (payload[i] != 0) {
      error = fmt::format("BSS section [0x{:08X}, 0x{:08X}) overlaps non-zero code/data [0x{:08X}, 0x{:08X})", bss_lo,
                          bss_hi, lo, hi);
      return false;
    }
  }
  return true;
}

std::optional<PS1Executable> PS1ExeParser::parse_buffer(const std::vector<uint8_t>& bytes, std::string& error) {
  if (bytes.size() < kMinFileSize) {
    error = fmt::format("Buffer too small: {} bytes (minimum 2052 bytes)", bytes.size());
    return std::nullopt;
  }
  PS1Executable exe;
  exe.header = PS1ExeHeader::from_bytes(bytes.data());
  exe.header.normalize_addresses();
  if (!validate_header(exe.header, error)) return std::nullopt;
  if (bytes.size() != PS1ExeHeader::kSize + uint64_t(exe.header.text_size)) {
    error = size_mismatch(exe.header.text_size, bytes.size());
    return std::nullopt;
  }
  exe.payload.assign(bytes.begin() + PS1ExeHeader::kSize, bytes.end());
  if (!exe.validate(error)) return std::nullopt;
  return exe;
}

std::optional<PS1Executable> PS1ExeParser::parse_file(const std::filesystem::path& path, std::string& error) {
  // Regular files only: a FIFO named as the executable would block the reader.
  uint64_t size = 0;
  const int fd = platform_open_regular(path, &size);
  if (fd < 0) {
    error = fmt::format("Failed to open file: {}", path.string());
    return std::nullopt;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  auto read_exact = [fd](uint8_t* out, size_t n, uint64_t offset) {
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd, out + done, n - done, off_t(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += size_t(got);
    }
    return true;
  };
  if (size < kMinFileSize) {
    error = fmt::format("File too small: {} bytes (minimum 2052 bytes)", size);
    return std::nullopt;
  }
  // Read the header first: its text size bounds the rest, so a huge or
  // mislabelled file is refused before any of its payload is read.
  std::vector<uint8_t> head(PS1ExeHeader::kSize);
  if (!read_exact(head.data(), head.size(), 0)) {
    error = "Failed to read file";
    return std::nullopt;
  }
  PS1Executable exe;
  exe.header = PS1ExeHeader::from_bytes(head.data());
  exe.header.normalize_addresses();
  if (!validate_header(exe.header, error)) return std::nullopt;
  if (size != PS1ExeHeader::kSize + uint64_t(exe.header.text_size)) {
    error = size_mismatch(exe.header.text_size, size);
    return std::nullopt;
  }
  exe.payload.assign(exe.header.text_size, 0);
  if (!read_exact(exe.payload.data(), exe.payload.size(), PS1ExeHeader::kSize)) {
    error = "Failed to read file";
    return std::nullopt;
  }
  if (!exe.validate(error)) return std::nullopt;
  return exe;
}

bool apply_static_analysis_bound(PS1Executable& exe, uint32_t bound, std::string& error) {
  PS1ExeHeader& h = exe.header;
  if (bound == 0) {
    error = "game.text_size must be nonzero";
    return false;
  }
  if (bound % 4 != 0) {
    error = fmt::format("game.text_size 0x{:X} is not instruction-aligned", bound);
    return false;
  }
  if (uint64_t(h.load_address) + bound > kRamEnd) {
    error = fmt::format("game.text_size 0x{:X} extends past PS1 RAM", bound);
    return false;
  }
  const uint64_t covered = uint64_t(h.load_address) + std::min(bound, h.text_size);
  if (h.entry_pc < h.load_address || h.entry_pc >= covered) {
    error = fmt::format("game.text_size 0x{:X} excludes entry_pc 0x{:08X}", bound, h.entry_pc);
    return false;
  }
  if (bound > h.text_size) {
    const uint64_t page_rounded = (uint64_t(h.text_size) + 0xFFF) & ~uint64_t(0xFFF);
    if (bound == page_rounded) return true;
    error = fmt::format(
        "game.text_size 0x{:X} exceeds PS-X EXE size 0x{:X} and is not its canonical page-rounded reservation", bound,
        h.text_size);
    return false;
  }
  if (bound == h.text_size) return true;
  if (bound % 0x1000 != 0) {
    error = fmt::format("truncated game.text_size 0x{:X} must be 4 KiB page-aligned", bound);
    return false;
  }
  if (exe.payload.size() != h.text_size) {
    error = fmt::format("cannot apply analysis bound: EXE payload is {} bytes, header is {}", exe.payload.size(),
                        h.text_size);
    return false;
  }
  h.text_size = bound;
  exe.payload.resize(bound);
  return true;
}

}  // namespace Tessarin
