#pragma once
// Small typed accessors over toml11 values shared by the configuration readers.
// Include only from the readers' .cpp files: toml.hpp is slow to compile.
#include <toml.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "config/toml_bounds.h"

namespace TessarinV4::toml_access {

using Value = toml::value;

// Key lookup in a table value; null when the key is absent. A value that is
// not a table raises the library's type error.
inline const Value* opt(const Value& table, const char* key) {
  const auto& t = table.as_table();
  auto it = t.find(key);
  return it == t.end() ? nullptr : &it->second;
}

// Required key: the library's own key-not-found error when absent.
inline const Value& req(const Value& table, const char* key) { return toml::find(table, key); }

inline const std::string& str(const Value& v) { return v.as_string().str; }
// Integers are always read as the full 64-bit TOML value; callers range-check.
inline int64_t int64(const Value& v) { return v.as_integer(); }
inline bool boolean(const Value& v) { return v.as_boolean(); }
inline double floating(const Value& v) { return v.as_floating(); }

// Reads the whole file (which must be a regular file within the size limit),
// checks it against the limits (toml_check_bounds) and parses it. Syntax
// errors come out as toml::syntax_error; an unreadable file or one outside the
// limits as runtime_error, whose text begins with the path.
Value parse_file(const std::filesystem::path& path, const TomlLimits& limits = {});

}  // namespace TessarinV4::toml_access
