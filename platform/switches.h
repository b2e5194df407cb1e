#pragma once
// The environment switches (PSX_...): every variable the program reads is a
// line of platform/switches_table.h. They are read together on first use into
// one constant struct that callers read directly, `psx_switches().load_delay`.
//
// Flags: "1", "on", "true", "yes" turn a flag on, "0", "off", "false", "no" turn
// it off (any letter case); anything else, an empty value or none leaves the
// default. Integers are decimal (0x hex where the line says so) with nothing
// after them; an invalid one leaves the default. Text that is empty counts as
// unset.
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

// What a set but empty override flag means.
enum PsxSwitchEmpty { kEmptyIsUnset, kEmptyIsOff };

struct PsxIntRule {
  int64_t dflt;
  int64_t lo, hi;
  bool clamp;  // a value outside lo..hi becomes the nearer bound; otherwise it is invalid
  bool hex;    // also accept 0x hexadecimal
};
constexpr int64_t kPsxIntMax = std::numeric_limits<int32_t>::max();
// A count with a lower bound: smaller values become `lo`.
constexpr PsxIntRule psx_int_at_least(int64_t dflt, int64_t lo, bool hex = false) {
  return {dflt, lo, kPsxIntMax, true, hex};
}
// A value outside lo..hi is invalid and leaves the default.
constexpr PsxIntRule psx_int_within(int64_t dflt, int64_t lo, int64_t hi, bool hex = false) {
  return {dflt, lo, hi, false, hex};
}
// A value outside lo..hi becomes the nearer bound.
constexpr PsxIntRule psx_int_clamped(int64_t dflt, int64_t lo, int64_t hi) { return {dflt, lo, hi, true, false}; }
// For switches with no default of their own (PSX_SWITCH_OPT_INT).
constexpr PsxIntRule psx_int_range(int64_t lo, int64_t hi, bool hex = false) { return {0, lo, hi, false, hex}; }
constexpr PsxIntRule psx_int_any() { return psx_int_range(std::numeric_limits<int32_t>::min(), kPsxIntMax); }

struct PsxSwitches {
#define PSX_SWITCH_FLAG(field, name, dflt, meaning) bool field;
#define PSX_SWITCH_OVERRIDE(field, name, empty, meaning) std::optional<bool> field;
#define PSX_SWITCH_INT(field, name, rule, meaning) int64_t field;
#define PSX_SWITCH_OPT_INT(field, name, rule, meaning) std::optional<int64_t> field;
#define PSX_SWITCH_OPT_REAL(field, name, lo, hi, meaning) std::optional<double> field;
#define PSX_SWITCH_TEXT(field, name, meaning) std::string field;
#include "platform/switches_table.h"
#undef PSX_SWITCH_FLAG
#undef PSX_SWITCH_OVERRIDE
#undef PSX_SWITCH_INT
#undef PSX_SWITCH_OPT_INT
#undef PSX_SWITCH_OPT_REAL
#undef PSX_SWITCH_TEXT
};

namespace psx_switches_detail {
extern std::atomic<bool> g_loaded;
extern PsxSwitches g_values;
const PsxSwitches& load();
}  // namespace psx_switches_detail

// The switches, read from the environment on the first call (from any thread).
inline const PsxSwitches& psx_switches() {
  if (psx_switches_detail::g_loaded.load(std::memory_order_acquire)) return psx_switches_detail::g_values;
  return psx_switches_detail::load();
}

// The value of the text switch `name` ("PSX_FNTRACE_ARM", ...): empty when it
// is unset, and for a name that is not a text switch of the table.
const std::string& psx_switch_text(const char* name);

// Tests only, with no other thread running: reads the environment again. The
// few switches the execution core keeps in globals of its own for hot code are
// taken afresh by psx_cycles_reload_switches (runtime/core/psx_cycles.h).
void psx_switches_reload();

// One line of the table, for the README list and the checks.
struct PsxSwitchInfo {
  const char* name;
  const char* field;
  std::string kind;     // e.g. "flag", "integer, at least 32"
  std::string dflt;     // e.g. "on", "256", "unset"
  const char* meaning;
};
// Every switch in table order.
const PsxSwitchInfo* psx_switch_table(int* count);
// The README's list: a Markdown table of every switch.
std::string psx_switches_markdown();
// `readme` with the text between the two marker lines replaced by the list;
// false when a marker is missing.
bool psx_switches_splice_readme(const std::string& readme, std::string* out);
constexpr const char* kPsxSwitchesBegin =
    "<!-- switch list: made by tools/switches_doc from platform/switches_table.h -->";
constexpr const char* kPsxSwitchesEnd = "<!-- end of the switch list -->";
