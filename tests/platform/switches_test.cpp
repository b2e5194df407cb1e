// The switch registry: one parsing rule per kind, read once, reload for tests,
// and the checks that keep the table, the README and the sources in step.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/switches.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

std::string show(bool v) { return v ? "on" : "off"; }
std::string show(const std::optional<bool>& v) { return v ? show(*v) : "none"; }
std::string show(int64_t v) { return std::to_string(v); }
std::string show(const std::optional<int64_t>& v) { return v ? show(*v) : "none"; }
std::string show(const std::optional<double>& v) { return v ? std::to_string(*v) : "none"; }
std::string show(const std::string& v) { return "'" + v + "'"; }

class SwitchEnv : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& n : touched_) unsetenv(n.c_str());
    psx_switches_reload();
  }
  void set(const char* name, const char* value) {
    touched_.insert(name);
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  std::set<std::string> touched_;
};

TEST_F(SwitchEnv, EachKindParsesByOneRule) {
  using Get = std::function<std::string(const PsxSwitches&)>;
  const Get load_delay = [](const PsxSwitches& s) { return show(s.load_delay); };
  const Get gpu_strict = [](const PsxSwitches& s) { return show(s.gpu_strict); };
  const Get idle_skip = [](const PsxSwitches& s) { return show(s.idle_skip); };
  const Get audio_shadow = [](const PsxSwitches& s) { return show(s.audio_shadow); };
  const Get fiber_kb = [](const PsxSwitches& s) { return show(s.fiber_stack_kb); };
  const Get mixed_kb = [](const PsxSwitches& s) { return show(s.mixed_stack_kb); };
  const Get restore = [](const PsxSwitches& s) { return show(s.same_thread_restore); };
  const Get tcb = [](const PsxSwitches& s) { return show(s.parity_tcb); };
  const Get delay = [](const PsxSwitches& s) { return show(s.net_delay); };
  const Get slot = [](const PsxSwitches& s) { return show(s.load_slot); };
  const Get strength = [](const PsxSwitches& s) { return show(s.scanline_strength); };
  const Get peer = [](const PsxSwitches& s) { return show(s.net_peer); };
  const struct Case {
    const char* name;
    const char* value;  // nullptr: unset
    const Get& get;
    const char* expect;
  } cases[] = {
      // A flag that is on by default.
      {"PSX_LOAD_DELAY", nullptr, load_delay, "on"},
      {"PSX_LOAD_DELAY", "", load_delay, "on"},
      {"PSX_LOAD_DELAY", "0", load_delay, "off"},
      {"PSX_LOAD_DELAY", "off", load_delay, "off"},
      {"PSX_LOAD_DELAY", "FALSE", load_delay, "off"},
      {"PSX_LOAD_DELAY", "No", load_delay, "off"},
      {"PSX_LOAD_DELAY", "00", load_delay, "on"},
      {"PSX_LOAD_DELAY", "0ff", load_delay, "on"},
      // A flag that is off by default.
      {"PSX_GPU_STRICT", "1", gpu_strict, "on"},
      {"PSX_GPU_STRICT", "ON", gpu_strict, "on"},
      {"PSX_GPU_STRICT", "true", gpu_strict, "on"},
      {"PSX_GPU_STRICT", "yEs", gpu_strict, "on"},
      {"PSX_GPU_STRICT", "10", gpu_strict, "off"},
      {"PSX_GPU_STRICT", "2", gpu_strict, "off"},
      {"PSX_GPU_STRICT", " 1", gpu_strict, "off"},
      {"PSX_GPU_STRICT", "", gpu_strict, "off"},
      // Flags over a setting: no value unless a flag word.
      {"PSX_IDLE_SKIP", nullptr, idle_skip, "none"},
      {"PSX_IDLE_SKIP", "", idle_skip, "none"},
      {"PSX_IDLE_SKIP", "yes", idle_skip, "on"},
      {"PSX_IDLE_SKIP", "0", idle_skip, "off"},
      {"PSX_IDLE_SKIP", "x", idle_skip, "none"},
      {"PSX_AUDIO_SHADOW", "", audio_shadow, "off"},
      {"PSX_AUDIO_SHADOW", nullptr, audio_shadow, "none"},
      {"PSX_AUDIO_SHADOW", "Y", audio_shadow, "none"},
      // A count with a lower bound, hexadecimal accepted.
      {"PSX_FIBER_STACK_KB", nullptr, fiber_kb, "1024"},
      {"PSX_FIBER_STACK_KB", "", fiber_kb, "1024"},
      {"PSX_FIBER_STACK_KB", "64", fiber_kb, "256"},
      {"PSX_FIBER_STACK_KB", "-5", fiber_kb, "256"},
      {"PSX_FIBER_STACK_KB", "2048", fiber_kb, "2048"},
      {"PSX_FIBER_STACK_KB", "0x800", fiber_kb, "2048"},
      {"PSX_FIBER_STACK_KB", "12abc", fiber_kb, "1024"},
      {"PSX_FIBER_STACK_KB", "99999999999999999999", fiber_kb, "1024"},
      {"PSX_FIBER_STACK_KB", "0x", fiber_kb, "1024"},
      // A decimal count with a lower bound.
      {"PSX_MIXED_STACK_KB", "100", mixed_kb, "100"},
      {"PSX_MIXED_STACK_KB", "10", mixed_kb, "64"},
      {"PSX_MIXED_STACK_KB", "0x100", mixed_kb, "700"},
      {"PSX_MIXED_STACK_KB", "abc", mixed_kb, "700"},
      {"PSX_MIXED_STACK_KB", "+128", mixed_kb, "128"},
      // A range whose outside leaves the default.
      {"PSX_SAME_THREAD_RESTORE", "3", restore, "3"},
      {"PSX_SAME_THREAD_RESTORE", "0", restore, "0"},
      {"PSX_SAME_THREAD_RESTORE", "4", restore, "-1"},
      {"PSX_SAME_THREAD_RESTORE", "-2", restore, "-1"},
      {"PSX_SAME_THREAD_RESTORE", "x", restore, "-1"},
      // A 32-bit address.
      {"PSX_PARITY_TCB", nullptr, tcb, "2684412764"},
      {"PSX_PARITY_TCB", "0x80001000", tcb, "2147487744"},
      {"PSX_PARITY_TCB", "0X80001000", tcb, "2147487744"},
      {"PSX_PARITY_TCB", "2147487744", tcb, "2147487744"},
      {"PSX_PARITY_TCB", "0x100000000", tcb, "2684412764"},
      {"PSX_PARITY_TCB", "zz", tcb, "2684412764"},
      // Numbers over a setting.
      {"PSX_NET_DELAY", "-3", delay, "-3"},
      {"PSX_NET_DELAY", "", delay, "none"},
      {"PSX_NET_DELAY", "3abc", delay, "none"},
      {"PSX_NET_DELAY", "0x3", delay, "none"},
      {"PSX_NET_DELAY", "3000000000", delay, "none"},
      {"PSX_LOAD_SLOT", "11", slot, "11"},
      {"PSX_LOAD_SLOT", "12", slot, "none"},
      {"PSX_LOAD_SLOT", "-1", slot, "none"},
      // A real number within its range.
      {"PSX_SCANLINE_STRENGTH", "0.25", strength, "0.250000"},
      {"PSX_SCANLINE_STRENGTH", "1", strength, "1.000000"},
      {"PSX_SCANLINE_STRENGTH", "1.5", strength, "none"},
      {"PSX_SCANLINE_STRENGTH", "0.5x", strength, "none"},
      {"PSX_SCANLINE_STRENGTH", "nan", strength, "none"},
      // Text.
      {"PSX_NET_PEER", "10.0.0.2:7777", peer, "'10.0.0.2:7777'"},
      {"PSX_NET_PEER", nullptr, peer, "''"},
  };
  for (const Case& c : cases) {
    set(c.name, c.value);
    psx_switches_reload();
    EXPECT_EQ(c.get(psx_switches()), c.expect) << c.name << "=" << (c.value ? c.value : "(unset)");
  }
}

TEST_F(SwitchEnv, ReadOnceUntilReloaded) {
  set("PSX_POLL_PROOF", "3");
  psx_switches_reload();
  const PsxSwitches& first = psx_switches();
  EXPECT_EQ(first.poll_proof, 3);
  set("PSX_POLL_PROOF", "5");
  EXPECT_EQ(psx_switches().poll_proof, 3) << "the environment is read once";
  EXPECT_EQ(&psx_switches(), &first);
  psx_switches_reload();
  EXPECT_EQ(psx_switches().poll_proof, 5);
  EXPECT_EQ(&psx_switches(), &first) << "references taken earlier stay valid";
}

// ---- the table, the README and the sources ---------------------------------

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, const PsxSwitchInfo*> table_by_name() {
  int n = 0;
  const PsxSwitchInfo* t = psx_switch_table(&n);
  std::map<std::string, const PsxSwitchInfo*> m;
  for (int i = 0; i < n; ++i) m[t[i].name] = &t[i];
  return m;
}

TEST(SwitchTable, NamesAndFieldsAgree) {
  int n = 0;
  const PsxSwitchInfo* t = psx_switch_table(&n);
  ASSERT_GT(n, 0);
  std::set<std::string> names;
  for (int i = 0; i < n; ++i) {
    const std::string name = t[i].name;
    EXPECT_TRUE(names.insert(name).second) << name << " is listed twice";
    // The field is the name without its prefix, in lower case.
    const size_t prefix = name.rfind("PSX_", 0) == 0 ? 4 : name.rfind("TESSARIN_", 0) == 0 ? 9 : 0;
    ASSERT_NE(prefix, 0u) << name << " begins with neither PSX_ nor TESSARIN_";
    std::string field = name.substr(prefix);
    for (char& ch : field) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(t[i].field, field) << name;
    EXPECT_GT(std::strlen(t[i].meaning), 10u) << name << " needs a meaning";
    EXPECT_EQ(std::string(t[i].meaning).find('|'), std::string::npos) << name << ": '|' breaks the README table";
  }
}

TEST(SwitchTable, ReadmeListsEverySwitch) {
  const fs::path readme = test_support::source_dir() / "README.md";
  const std::string text = slurp(readme);
  std::string expect;
  ASSERT_TRUE(psx_switches_splice_readme(text, &expect))
      << "README.md lacks the lines \"" << kPsxSwitchesBegin << "\" and \"" << kPsxSwitchesEnd << "\"";
  EXPECT_TRUE(text == expect) << "README.md's switch list differs from platform/switches_table.h; run "
                                 "build/tools/switches_doc README.md. The list should read:\n"
                              << psx_switches_markdown();
}

// The string literals of a C or C++ source with the line each starts on
// (comments and character literals skipped).
std::vector<std::pair<int, std::string>> string_literals(const std::string& src) {
  std::vector<std::pair<int, std::string>> out;
  int line = 1;
  for (size_t i = 0; i < src.size(); ++i) {
    const char c = src[i];
    if (c == '\n') {
      ++line;
    } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      while (i < src.size() && src[i] != '\n') ++i;
      --i;
    } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      const size_t end = src.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? src.size() : end + 2;
      for (size_t k = i; k < stop; ++k) line += src[k] == '\n';
      i = stop - 1;
    } else if (c == '\'' || c == '"') {
      const int start = line;
      std::string lit;
      for (++i; i < src.size() && src[i] != c && src[i] != '\n'; ++i) {
        if (src[i] == '\\' && i + 1 < src.size()) lit += src[i++];
        lit += src[i];
      }
      if (c == '"') out.emplace_back(start, lit);
    }
  }
  return out;
}

// Names of build settings, not environment variables, that messages mention.
const std::set<std::string> kBuildSettings = {"PSX_ENABLE_VULKAN", "TESSARIN_BIOS_CRC32", "TESSARIN_BIOS_WORDSUM",
                                              "TESSARIN_BIOS_SHA256"};
// What the overlay compile command is given in its own environment and the
// markers of its output lines: the program writes or parses them, never reads
// them from its environment.
const std::set<std::string> kCompileCommandContract = {"PSX_OVERLAY_CACHE_DIR", "PSX_OVERLAY_LIVE_AUTOCOMPILE",
                                                       "PSX_OVERLAY_FLAVOR", "PSX_SHARD_PUBLISHED",
                                                       "PSX_SHARD_RESULT"};

struct Source {
  std::string rel;
  std::string text;
};

std::vector<Source> program_sources() {
  std::vector<Source> out;
  const fs::path root = test_support::source_dir();
  for (const char* dir : {"runtime", "handwritten", "machine", "config", "state", "overlays", "mods", "debug",
                          "frontend", "platform", "generated", "tools"}) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c" && ext != ".in")) continue;
      out.push_back({fs::relative(e.path(), root).generic_string(), slurp(e.path())});
    }
  }
  return out;
}

bool is_registry(const std::string& rel) { return rel.rfind("platform/switches", 0) == 0; }

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The PSX_... and TESSARIN_... names in a text.
std::vector<std::string> switch_names(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && ident_char(text[i - 1])) continue;
    size_t p = text.compare(i, 4, "PSX_") == 0 ? i + 4 : text.compare(i, 9, "TESSARIN_") == 0 ? i + 9 : 0;
    if (p == 0) continue;
    while (p < text.size() && (std::isupper(static_cast<unsigned char>(text[p])) ||
                               std::isdigit(static_cast<unsigned char>(text[p])) || text[p] == '_'))
      ++p;
    std::string name = text.substr(i, p - i);
    while (name.back() == '_') name.pop_back();
    if (name != "PSX" && name != "TESSARIN") out.push_back(name);
    i = p;
  }
  return out;
}

TEST(SwitchTable, SourcesReadOnlyListedSwitches) {
  const auto table = table_by_name();
  const std::vector<Source> sources = program_sources();
  ASSERT_GT(sources.size(), 100u);
  for (const Source& s : sources) {
    for (const auto& [line, lit] : string_literals(s.text))
      for (const std::string& name : switch_names(lit))
        EXPECT_TRUE(table.count(name) || kBuildSettings.count(name) || kCompileCommandContract.count(name))
            << s.rel << ":" << line << ": " << name << " is not in platform/switches_table.h";
    if (is_registry(s.rel)) continue;
    // Everything else reads switches through the registry, never the environment itself.
    for (size_t at = s.text.find("getenv"); at != std::string::npos; at = s.text.find("getenv", at + 6)) {
      size_t p = at + 6;
      while (p < s.text.size() && std::isspace(static_cast<unsigned char>(s.text[p]))) ++p;
      if (p >= s.text.size() || s.text[p] != '(') continue;
      ++p;
      while (p < s.text.size() && std::isspace(static_cast<unsigned char>(s.text[p]))) ++p;
      const bool literal = p < s.text.size() && s.text[p] == '"';
      const std::string arg = literal ? s.text.substr(p + 1, s.text.find('"', p + 1) - p - 1) : "";
      EXPECT_TRUE(literal && arg.rfind("PSX_", 0) != 0 && arg.rfind("TESSARIN_", 0) != 0)
          << s.rel << ": reads the environment directly (getenv(" << (literal ? "\"" + arg + "\"" : "...")
          << ")); use psx_switches()";
    }
  }
}

// Whether the file reads `field` from the registry: psx_switches().field,
// PsxSwitches::field, or X.field with X bound by "PsxSwitches& X".
bool reads_field(const std::string& code, const std::string& field) {
  std::vector<std::string> prefixes = {"psx_switches()." + field, "PsxSwitches::" + field};
  for (size_t at = code.find("PsxSwitches&"); at != std::string::npos; at = code.find("PsxSwitches&", at + 1)) {
    size_t p = at + 12;
    while (p < code.size() && code[p] == ' ') ++p;
    size_t e = p;
    while (e < code.size() && ident_char(code[e])) ++e;
    if (e > p) prefixes.push_back(code.substr(p, e - p) + "." + field);
  }
  for (const std::string& use : prefixes)
    for (size_t at = code.find(use); at != std::string::npos; at = code.find(use, at + 1)) {
      const size_t end = at + use.size();
      const bool starts_word = at == 0 || !ident_char(code[at - 1]);
      if (starts_word && (end >= code.size() || !ident_char(code[end]))) return true;
    }
  return false;
}

TEST(SwitchTable, EverySwitchIsRead) {
  const std::vector<Source> sources = program_sources();
  for (const auto& [name, info] : table_by_name()) {
    bool read = false;
    for (const Source& s : sources) read = read || (!is_registry(s.rel) && reads_field(s.text, info->field));
    // Text switches may also be read by name (fntrace_arm_from_env takes the name it is given).
    if (info->kind == "text")
      for (const Source& s : sources) read = read || (!is_registry(s.rel) && s.text.find("psx_switch_text(") != std::string::npos);
    EXPECT_TRUE(read) << name << " (psx_switches()." << info->field << ") is read nowhere";
  }
}

}  // namespace
