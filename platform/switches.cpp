#include "platform/switches.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

namespace psx_switches_detail {
std::atomic<bool> g_loaded{false};
constinit PsxSwitches g_values{};
}  // namespace psx_switches_detail

namespace {

using psx_switches_detail::g_loaded;
using psx_switches_detail::g_values;

std::mutex s_mutex;

constexpr bool rule_ok(const PsxIntRule& r, bool has_default) {
  return r.lo <= r.hi && (!has_default || (r.dflt >= r.lo && r.dflt <= r.hi));
}

std::optional<bool> flag_word(const char* v) {
  if (!v) return std::nullopt;
  for (const char* w : {"1", "on", "true", "yes"})
    if (strcasecmp(v, w) == 0) return true;
  for (const char* w : {"0", "off", "false", "no"})
    if (strcasecmp(v, w) == 0) return false;
  return std::nullopt;
}

std::optional<bool> read_override(const char* v, PsxSwitchEmpty empty) {
  if (v && !*v && empty == kEmptyIsOff) return false;
  return flag_word(v);
}

bool is_digit(char c, int base) {
  if (c >= '0' && c <= '9') return true;
  return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

std::optional<int64_t> read_int(const char* v, const PsxIntRule& r) {
  if (!v) return std::nullopt;
  const char* p = v;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int base = 10;
  if (r.hex && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  if (!is_digit(*p, base)) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long u = std::strtoull(p, &end, base);
  if (errno != 0 || *end != '\0' || u > (1ull << 62)) return std::nullopt;
  int64_t n = negative ? -static_cast<int64_t>(u) : static_cast<int64_t>(u);
  if (n < r.lo || n > r.hi) {
    if (!r.clamp) return std::nullopt;
    n = n < r.lo ? r.lo : r.hi;
  }
  return n;
}

std::optional<double> read_real(const char* v, double lo, double hi) {
  if (!v || !*v) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double d = std::strtod(v, &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(d) || d < lo || d > hi) return std::nullopt;
  return d;
}

std::string read_text(const char* v) { return v ? std::string(v) : std::string(); }

void read_all(PsxSwitches& s) {
#define PSX_SWITCH_FLAG(field, name, dflt, meaning) s.field = flag_word(std::getenv(name)).value_or(dflt);
#define PSX_SWITCH_OVERRIDE(field, name, empty, meaning) s.field = read_override(std::getenv(name), empty);
#define PSX_SWITCH_INT(field, name, rule, meaning)                  \
  static_assert(rule_ok(rule, true), name ": default out of range"); \
  s.field = read_int(std::getenv(name), rule).value_or(rule.dflt);
#define PSX_SWITCH_OPT_INT(field, name, rule, meaning)      \
  static_assert(rule_ok(rule, false), name ": bad range"); \
  s.field = read_int(std::getenv(name), rule);
#define PSX_SWITCH_OPT_REAL(field, name, lo, hi, meaning) s.field = read_real(std::getenv(name), lo, hi);
#define PSX_SWITCH_TEXT(field, name, meaning) s.field = read_text(std::getenv(name));
#include "platform/switches_table.h"
#undef PSX_SWITCH_FLAG
#undef PSX_SWITCH_OVERRIDE
#undef PSX_SWITCH_INT
#undef PSX_SWITCH_OPT_INT
#undef PSX_SWITCH_OPT_REAL
#undef PSX_SWITCH_TEXT
}

std::string number(int64_t n, bool hex) {
  char buf[32];
  if (hex && n > 0xFFFF) std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(n));
  else std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
  return buf;
}

std::string int_kind(const PsxIntRule& r) {
  std::string k = "integer";
  if (r.hex) k += " (0x hex too)";
  if (r.clamp && r.hi != kPsxIntMax) {
    k += ", " + number(r.lo, false) + " to " + number(r.hi, false) + " (clamped)";
  } else if (r.clamp) {
    k += ", at least " + number(r.lo, false);
  } else if (r.lo == 0 && r.hi == 0xFFFFFFFF) {
    k += ", 32-bit unsigned";
  } else if (r.lo != std::numeric_limits<int32_t>::min() || r.hi != kPsxIntMax) {
    k += ", " + number(r.lo, false) + " to " + number(r.hi, false);
  }
  return k;
}

std::string real_kind(double lo, double hi) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "real, %g to %g", lo, hi);
  return buf;
}

std::vector<PsxSwitchInfo> build_table() {
  std::vector<PsxSwitchInfo> t;
#define PSX_SWITCH_FLAG(field, name, dflt, meaning) t.push_back({name, #field, "flag", (dflt) ? "on" : "off", meaning});
#define PSX_SWITCH_OVERRIDE(field, name, empty, meaning) t.push_back({name, #field, "flag", "unset", meaning});
#define PSX_SWITCH_INT(field, name, rule, meaning) \
  t.push_back({name, #field, int_kind(rule), number((rule).dflt, (rule).hex), meaning});
#define PSX_SWITCH_OPT_INT(field, name, rule, meaning) t.push_back({name, #field, int_kind(rule), "unset", meaning});
#define PSX_SWITCH_OPT_REAL(field, name, lo, hi, meaning) \
  t.push_back({name, #field, real_kind(lo, hi), "unset", meaning});
#define PSX_SWITCH_TEXT(field, name, meaning) t.push_back({name, #field, "text", "unset", meaning});
#include "platform/switches_table.h"
#undef PSX_SWITCH_FLAG
#undef PSX_SWITCH_OVERRIDE
#undef PSX_SWITCH_INT
#undef PSX_SWITCH_OPT_INT
#undef PSX_SWITCH_OPT_REAL
#undef PSX_SWITCH_TEXT
  return t;
}

}  // namespace

const PsxSwitches& psx_switches_detail::load() {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (!g_loaded.load(std::memory_order_relaxed)) {
    read_all(g_values);
    g_loaded.store(true, std::memory_order_release);
  }
  return g_values;
}

void psx_switches_reload() {
  std::lock_guard<std::mutex> lock(s_mutex);
  read_all(g_values);
  g_loaded.store(true, std::memory_order_release);
}

const PsxSwitchInfo* psx_switch_table(int* count) {
  static const std::vector<PsxSwitchInfo> table = build_table();
  if (count) *count = static_cast<int>(table.size());
  return table.data();
}

std::string psx_switches_markdown() {
  int n = 0;
  const PsxSwitchInfo* t = psx_switch_table(&n);
  std::string out = "| Switch | Kind | Default | Meaning |\n|---|---|---|---|\n";
  for (int i = 0; i < n; ++i)
    out += std::string("| `") + t[i].name + "` | " + t[i].kind + " | " + t[i].dflt + " | " + t[i].meaning + " |\n";
  return out;
}

bool psx_switches_splice_readme(const std::string& readme, std::string* out) {
  const std::string begin = std::string(kPsxSwitchesBegin) + "\n";
  const size_t b = readme.find(begin);
  if (b == std::string::npos) return false;
  const size_t e = readme.find(std::string(kPsxSwitchesEnd) + "\n", b);
  if (e == std::string::npos) return false;
  *out = readme.substr(0, b + begin.size()) + psx_switches_markdown() + readme.substr(e);
  return true;
}

const std::string& psx_switch_text(const char* name) {
  static const std::string kNone;
  const PsxSwitches& s = psx_switches();
  if (!name) return kNone;
#define PSX_SWITCH_FLAG(field, switch_name, dflt, meaning)
#define PSX_SWITCH_OVERRIDE(field, switch_name, empty, meaning)
#define PSX_SWITCH_INT(field, switch_name, rule, meaning)
#define PSX_SWITCH_OPT_INT(field, switch_name, rule, meaning)
#define PSX_SWITCH_OPT_REAL(field, switch_name, lo, hi, meaning)
#define PSX_SWITCH_TEXT(field, switch_name, meaning) \
  if (std::strcmp(name, switch_name) == 0) return s.field;
#include "platform/switches_table.h"
#undef PSX_SWITCH_FLAG
#undef PSX_SWITCH_OVERRIDE
#undef PSX_SWITCH_INT
#undef PSX_SWITCH_OPT_INT
#undef PSX_SWITCH_OPT_REAL
#undef PSX_SWITCH_TEXT
  return kNone;
}
