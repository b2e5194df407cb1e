#pragma once
// Bounds a TOML text must keep before the TOML library sees it. The library
// parses nested arrays and inline tables recursively (a few thousand levels
// overflow the stack) and slows down with the length of the line it is on (a
// 140 KB one-line array takes many seconds), so every reader checks the text
// first and refuses what no configuration file needs. No TOML library here:
// callers in any layer above this one may use it on text they read themselves.
#include <cstdint>
#include <string>
#include <string_view>

namespace TessarinV4 {

// The defaults hold every configuration file this program reads with room to
// spare (a complete game.toml is about 24 KB with lines under 900 bytes) and
// keep the worst accepted file's parse under 100 ms (bench/bench_config).
// Nesting is bounded far below what the stack would take because deep nesting
// is also what costs the library most per byte.
struct TomlLimits {
  uint64_t max_file_bytes = 48 * 1024;
  uint32_t max_line_bytes = 1024;
  uint32_t max_depth = 16;       // arrays and inline tables inside one another
  uint32_t max_items = 4096;     // values of one array or keys of one inline table
  uint32_t max_key_parts = 16;   // parts of one dotted key or table header
};

// Empty when `text` keeps the limits; otherwise one sentence naming the line
// and the limit that was passed (the size limit is the file reader's).
std::string toml_check_bounds(std::string_view text, const TomlLimits& limits = {});

}  // namespace TessarinV4
