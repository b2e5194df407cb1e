// Value helpers of the manifest reader: hex bytes, encodings and predicates,
// the LUI/ORI guard test and the rule for relative asset names.
#include <cstring>
#include <limits>

#include "mods/mod_packages.h"

namespace TessarinV4 {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct EncodingRow {
  const char* name;
  ModValueEncoding encoding;
  uint64_t width;
  uint64_t max;
};

constexpr EncodingRow kEncodings[] = {
    {"u8", ModValueEncoding::u8, 1, 0xFF},
    {"u16le", ModValueEncoding::u16le, 2, 0xFFFF},
    {"u32le", ModValueEncoding::u32le, 4, 0xFFFFFFFFu},
    {"mips_lui_ori_u32", ModValueEncoding::mips_lui_ori_u32, 8, 0xFFFFFFFFu},
};

struct PredicateRow {
  const char* name;
  ModIntegerPredicateOp op;
};

constexpr PredicateRow kPredicates[] = {
    {"eq", ModIntegerPredicateOp::eq}, {"ne", ModIntegerPredicateOp::ne}, {"lt", ModIntegerPredicateOp::lt},
    {"le", ModIntegerPredicateOp::le}, {"gt", ModIntegerPredicateOp::gt}, {"ge", ModIntegerPredicateOp::ge},
};

const EncodingRow& encoding_row(ModValueEncoding encoding) {
  for (const EncodingRow& row : kEncodings)
    if (row.encoding == encoding) return row;
  return kEncodings[0];
}

uint32_t word_at(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>& bytes) {
  std::string digits;
  digits.reserve(text.size());
  for (const char c : text)
    if (c != '_' && c != ' ' && !(c >= 0x09 && c <= 0x0D)) digits += c;
  if (digits.size() % 2 != 0) return false;
  bytes.clear();
  bytes.reserve(digits.size() / 2);
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int hi = hex_digit(digits[i]);
    const int lo = hex_digit(digits[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(uint8_t(hi << 4 | lo));
  }
  return true;
}

bool parse_value_encoding(const std::string& name, ModValueEncoding& encoding) {
  for (const EncodingRow& row : kEncodings)
    if (name == row.name) {
      encoding = row.encoding;
      return true;
    }
  return false;
}

bool parse_integer_predicate_op(const std::string& name, ModIntegerPredicateOp& op) {
  for (const PredicateRow& row : kPredicates)
    if (name == row.name) {
      op = row.op;
      return true;
    }
  return false;
}

uint64_t value_encoding_width(ModValueEncoding encoding) { return encoding_row(encoding).width; }
uint64_t value_encoding_max(ModValueEncoding encoding) { return encoding_row(encoding).max; }

bool option_range_fits_encoding(const ModOption& option, ModValueEncoding encoding, int64_t addend) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  if (addend > 0 && (option.min > kMax - addend || option.max > kMax - addend)) return false;
  if (addend < 0 && (option.min < kMin - addend || option.max < kMin - addend)) return false;
  if (option.min + addend < 0) return false;
  return option.max + addend <= int64_t(value_encoding_max(encoding));
}

bool is_linked_lui_ori_pair(const uint8_t* bytes) {
  const uint32_t lui = word_at(bytes);
  const uint32_t ori = word_at(bytes + 4);
  const uint32_t rt = (lui >> 16) & 31;
  return (lui >> 26) == 0x0F && ((lui >> 21) & 31) == 0 && rt != 0 && (ori >> 26) == 0x0D &&
         ((ori >> 21) & 31) == rt && ((ori >> 16) & 31) == rt;
}

bool safe_archive_name(const std::string& name) {
  if (name.empty() || name.size() > 512) return false;
  // No control byte: the host cuts a name at a NUL (the file opened would not
  // be the one checked), and a line feed or escape in a name misleads every
  // listing and message that shows it.
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  if (is_separator(name[0])) return false;
  const bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
  if (name.size() >= 2 && letter && name[1] == ':') return false;
  // Lexical normalisation: elements between separator runs; "." dropped, an
  // element followed by ".." dropped with it. A separator left at the end
  // (from "a/", "a/." or "a/b/..") is an empty last element.
  std::vector<std::string> elements;
  bool trailing_separator = false;
  size_t i = 0;
  while (i < name.size()) {
    size_t end = i;
    while (end < name.size() && !is_separator(name[end])) ++end;
    std::string element = name.substr(i, end - i);
    bool separator_after = end < name.size();
    while (end < name.size() && is_separator(name[end])) ++end;
    i = end;
    if (element == ".") {
      // Dropped with the separator after it; without one, the separator
      // before it now ends the text.
      if (!separator_after) trailing_separator = !elements.empty();
      continue;
    }
    if (element == ".." && !elements.empty() && elements.back() != "..") {
      elements.pop_back();
      if (!separator_after) trailing_separator = !elements.empty();
      continue;
    }
    elements.push_back(std::move(element));
    trailing_separator = separator_after;
  }
  // Nothing left normalises to "."; a ".." left climbs out of the folder.
  if (elements.empty() || trailing_separator) return false;
  for (const std::string& e : elements)
    if (e == "..") return false;
  return true;
}

std::filesystem::path package_asset_path(const std::filesystem::path& directory, const std::string& name) {
  std::string host = name;
  for (char& c : host)
    if (c == '\\') c = '/';
  // The name is opened in the form it was checked in: "sub/../x" must not
  // need a folder "sub", nor follow a link named "sub" out of the package.
  return directory / std::filesystem::path(host).lexically_normal();
}

}  // namespace TessarinV4
