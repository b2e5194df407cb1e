#include "platform/env.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {
struct Entry {
  bool set;
  std::string value;
};
std::mutex s_mutex;
std::map<std::string, Entry>* s_cache;

Entry lookup(const char* name) {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (!s_cache) s_cache = new std::map<std::string, Entry>();
  auto it = s_cache->find(name);
  if (it != s_cache->end()) return it->second;
  const char* v = std::getenv(name);
  Entry e{v != nullptr, v ? std::string(v) : std::string()};
  s_cache->emplace(name, e);
  return e;
}
}  // namespace

bool platform_env_flag(const char* name, bool default_on) {
  Entry e = lookup(name);
  if (!e.set) return default_on;
  if (default_on) return e.value != "0";
  return e.value == "1";
}

bool platform_env_first_char_flag(const char* name, bool default_on) {
  Entry e = lookup(name);
  if (!e.set || e.value.empty()) return default_on;
  return default_on ? e.value[0] != '0' : e.value[0] == '1';
}

int64_t platform_env_int(const char* name, int64_t default_value) {
  Entry e = lookup(name);
  if (!e.set || e.value.empty()) return default_value;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(e.value.c_str(), &end, 0);
  if (errno != 0 || end == e.value.c_str() || *end != '\0') return default_value;
  return static_cast<int64_t>(v);
}

std::string platform_env_string(const char* name, bool* set) {
  Entry e = lookup(name);
  if (set) *set = e.set;
  return e.value;
}

void platform_env_reset_cache() {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (s_cache) s_cache->clear();
}
