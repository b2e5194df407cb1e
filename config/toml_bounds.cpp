// The bounds check run over every TOML text before the TOML library parses
// it: one pass over the bytes that follows strings and comments just far
// enough to count brackets, braces, commas and key dots where the library
// would see them.
#include "config/toml_bounds.h"

#include <fmt/format.h>

#include <vector>

namespace TessarinV4 {

namespace {

struct Open {
  char kind;        // '[' or '{'
  uint32_t commas;  // separators seen at this level
};

}  // namespace

std::string toml_check_bounds(std::string_view text, const TomlLimits& limits) {
  enum class In { code, basic, literal, multi_basic, multi_literal, comment };
  In in = In::code;
  std::vector<Open> open;
  uint32_t line = 1;
  size_t line_start = 0;
  bool line_blank = true;   // nothing but blanks so far on this line
  bool in_key = false;      // reading a key or a table header, where dots separate parts
  bool header = false;      // inside a table header "[a.b]" or "[[a.b]]"
  uint32_t key_parts = 1;

  auto start_key = [&] {
    in_key = true;
    key_parts = 1;
  };
  const size_t n = text.size();
  for (size_t i = 0; i <= n; ++i) {
    const char c = i < n ? text[i] : '\n';
    if (i - line_start > limits.max_line_bytes) {
      // Said before anything else on the line is looked at.
      const size_t end = text.find('\n', line_start);
      const size_t length = (end == std::string_view::npos ? n : end) - line_start;
      return fmt::format(
          "line {} is {} bytes long; lines longer than {} bytes are not accepted (split long arrays over "
          "several lines)",
          line, length, limits.max_line_bytes);
    }
    if (c == '\n') {
      ++line;
      line_start = i + 1;
      line_blank = true;
      // A one-line string or a comment ends with its line; so do a key and a
      // header (the library reports anything left open).
      if (in == In::basic || in == In::literal || in == In::comment) in = In::code;
      if (open.empty() || header) {
        header = false;
        in_key = false;
      }
      continue;
    }
    const bool first_on_line = line_blank && c != ' ' && c != '\t' && c != '\r';
    if (first_on_line) line_blank = false;
    switch (in) {
      case In::comment:
        continue;
      case In::basic:
        if (c == '\\' && i + 1 < n && text[i + 1] != '\n') ++i;
        else if (c == '"') in = In::code;
        continue;
      case In::literal:
        if (c == '\'') in = In::code;
        continue;
      case In::multi_basic:
      case In::multi_literal: {
        const char quote = in == In::multi_basic ? '"' : '\'';
        if (in == In::multi_basic && c == '\\' && i + 1 < n && text[i + 1] != '\n') {
          ++i;
          continue;
        }
        if (c == quote && i + 2 < n && text[i + 1] == quote && text[i + 2] == quote) {
          // Quotes just before the closing three belong to the string in
          // TOML 1.0 but not to every reader; such text is refused rather
          // than read two ways.
          if (i + 3 < n && text[i + 3] == quote)
            return fmt::format("line {}: a multi-line string closed by more than three quotes is not accepted", line);
          i += 2;
          in = In::code;
        }
        continue;
      }
      case In::code:
        break;
    }
    if (first_on_line && open.empty()) {
      // A line at the top level holds a key or a table header.
      start_key();
      header = c == '[';
    }
    switch (c) {
      case '#':
        in = In::comment;
        break;
      case '"':
      case '\'':
        if (i + 2 < n && text[i + 1] == c && text[i + 2] == c) {
          in = c == '"' ? In::multi_basic : In::multi_literal;
          i += 2;
        } else {
          in = c == '"' ? In::basic : In::literal;
        }
        break;
      case '.':
        if (in_key && ++key_parts > limits.max_key_parts)
          return fmt::format("line {}: a key or table name of more than {} dotted parts is not accepted", line,
                             limits.max_key_parts);
        break;
      case '=':
        in_key = false;
        break;
      case '[':
      case '{':
        if (open.size() >= limits.max_depth)
          return fmt::format("line {}: arrays and inline tables nested more than {} deep are not accepted", line,
                             limits.max_depth);
        open.push_back({c, 0});
        if (c == '{') start_key();
        else if (!header) in_key = false;
        break;
      case ']':
      case '}':
        if (!open.empty()) open.pop_back();
        if (header && open.empty()) {
          header = false;
          in_key = false;
        } else if (!header) {
          in_key = false;
        }
        break;
      case ',':
        if (!open.empty()) {
          if (++open.back().commas > limits.max_items)
            return fmt::format("line {}: an array or inline table of more than {} entries is not accepted", line,
                               limits.max_items);
          if (open.back().kind == '{') start_key();
        }
        break;
      default:
        break;
    }
  }
  return {};
}

}  // namespace TessarinV4
