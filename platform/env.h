#pragma once
// Environment switches (PSX_..., TESSARIN_...). Each variable is read once on
// first use and cached for the rest of the run.
#include <cstdint>
#include <string>

// "0" turns a default-on switch off, "1" turns a default-off switch on; any
// other value (or an unset variable) leaves the default.
bool platform_env_flag(const char* name, bool default_on);
// Switches that look only at the first character: a value beginning with '0'
// turns a default-on switch off, one beginning with '1' turns a default-off
// switch on; unset, empty or any other value leaves the default.
bool platform_env_first_char_flag(const char* name, bool default_on);
// Integer switch; an unset, empty or unparsable value gives the default.
int64_t platform_env_int(const char* name, int64_t default_value);
// Raw text of a switch; `set` (optional) tells whether it was present at all.
std::string platform_env_string(const char* name, bool* set = nullptr);
// Tests only: forget every cached value so the next call reads the environment again.
void platform_env_reset_cache();
