// The rules every topic file of hand-written code keeps, checked over the
// source tree: the two symbol headers (form, address order, one name per
// address and one address per name), the timing basis of each file and of
// each cycle charge, and the resolver's verdict on every registered topic
// file against the image its declarations imply. Each checker is also shown a
// planted fault it must catch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/hw_harness.h"
#include "tests/support/test_paths.h"

namespace authoring_style_test {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- symbol headers -------------------------------------------------------------

struct Symbol {
  std::string name;
  uint32_t addr;
  std::string where;  // file:line
};

// The symbols of one header's text, and one line per fault of form or order.
std::vector<Symbol> parse_symbols(const std::string& text, const std::string& file, std::vector<std::string>* faults) {
  static const std::regex line_form(R"(^inline constexpr uint32_t (k[A-Z][A-Za-z0-9]*) = 0x([0-9A-F]{8})u;  // \S.*$)");
  std::vector<Symbol> out;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  bool inside = false;
  while (std::getline(in, line)) {
    n++;
    const std::string where = file + ":" + std::to_string(n);
    if (line.rfind("namespace ", 0) == 0 && line.back() == '{') {
      inside = true;
      continue;
    }
    if (line.rfind("}  // namespace", 0) == 0) {
      inside = false;
      continue;
    }
    if (!inside || line.empty() || line.rfind("//", 0) == 0) continue;
    std::smatch m;
    if (!std::regex_match(line, m, line_form)) {
      faults->push_back(where + ": not one symbol in the header's form: " + line);
      continue;
    }
    const Symbol s{m[1], static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)), where};
    if (!out.empty() && s.addr <= out.back().addr)
      faults->push_back(where + ": " + s.name + " is out of address order (after " + out.back().name + ")");
    out.push_back(s);
  }
  return out;
}

// Faults across headers: a name with two addresses (names are seen by every
// topic file), an address with two names in one header (the BIOS shell runs
// at RAM addresses the game later uses, so the two headers may share one).
std::vector<std::string> symbol_faults(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::vector<std::string> faults;
  std::map<std::string, Symbol> by_name;
  for (const auto& [file, text] : headers) {
    std::map<uint32_t, Symbol> by_addr;
    for (const Symbol& s : parse_symbols(text, file, &faults)) {
      auto [n, fresh_name] = by_name.emplace(s.name, s);
      if (!fresh_name) faults.push_back(s.where + ": " + s.name + " is also named at " + n->second.where);
      auto [a, fresh_addr] = by_addr.emplace(s.addr, s);
      if (!fresh_addr && a->second.name != s.name)
        faults.push_back(s.where + ": " + s.name + " shares its address with " + a->second.name);
    }
  }
  return faults;
}

const char* const kHeaders[] = {"generated/bios/symbols.h", "generated/game/symbols.h"};

TEST(SymbolHeaders, OneNamePerAddressInAddressOrder) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const char* h : kHeaders) {
    const fs::path p = test_support::source_dir() / h;
    ASSERT_TRUE(fs::exists(p)) << p;
    headers.emplace_back(h, read_file(p));
  }
  for (const std::string& f : symbol_faults(headers)) ADD_FAILURE() << f;
}

TEST(SymbolHeaders, TheCheckCatchesEachPlantedFault) {
  const std::string head = "#pragma once\nnamespace game_symbols {\n";
  const std::string tail = "}  // namespace game_symbols\n";
  const std::string a = "inline constexpr uint32_t kDrawTile = 0x8006D418u;  // tile into an ordering table\n";
  const std::string b = "inline constexpr uint32_t kFlip = 0x8006D500u;  // buffer flip\n";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
  } cases[] = {
      {"an address with two names",
       {{"x.h", head + a + "inline constexpr uint32_t kTile = 0x8006D418u;  // again\n" + tail}}},
      {"a name with two addresses", {{"x.h", head + a + tail}, {"y.h", head + "inline constexpr uint32_t kDrawTile = "
                                                                              "0x8006D41Cu;  // elsewhere\n" + tail}}},
      {"out of order", {{"x.h", head + b + a + tail}}},
      {"no description", {{"x.h", head + "inline constexpr uint32_t kFlip = 0x8006D500u;\n" + tail}}},
      {"short address", {{"x.h", head + "inline constexpr uint32_t kFlip = 0x6D500u;  // flip\n" + tail}}},
  };
  EXPECT_TRUE(symbol_faults({{"x.h", head + a + b + tail}}).empty());
  for (const Case& c : cases) EXPECT_FALSE(symbol_faults(c.headers).empty()) << c.what;
}

// ---- timing basis ---------------------------------------------------------------

// R3000 mnemonics a listing-based charge names (its comment begins with one).
const std::set<std::string>& mnemonics() {
  static const std::set<std::string> m = {
      "add",  "addi", "addiu", "addu", "and",  "andi", "beq",   "beqz",  "bgez", "bgezal", "bgtz", "blez",
      "bltz", "bltzal", "bne", "bnez", "b",    "break", "cfc2", "ctc2",  "div",  "divu",  "j",    "jal",
      "jalr", "jr",   "lb",    "lbu",  "lh",   "lhu",  "li",    "la",    "lui",  "lw",    "lwc2", "lwl",
      "lwr",  "mfc0", "mfc2",  "mfhi", "mflo", "move", "mtc0",  "mtc2",  "mthi", "mtlo",  "mult", "multu",
      "negu", "nop",  "nor",   "not",  "or",   "ori",  "rfe",   "sb",    "sh",   "sll",   "sllv", "slt",
      "slti", "sltiu", "sltu", "sra",  "srav", "srl",  "srlv",  "sub",   "subu", "sw",    "swc2", "swl",
      "swr",  "syscall", "xor", "xori", "cop2"};
  return m;
}

// The fault of one charge's line, or empty: the charge carries a comment that
// is an estimate ("est: ...") or names the listing's instructions.
std::string charge_fault(const std::string& line) {
  const size_t c = line.find("hw_cycles(");
  if (c == std::string::npos) return {};
  size_t k = line.find("//", c);
  if (k == std::string::npos) k = line.find("/*", c);
  if (k == std::string::npos) return "a cycle charge without its basis";
  std::string comment = line.substr(k + 2);
  comment.erase(0, comment.find_first_not_of(' '));
  if (comment.rfind("est:", 0) == 0 && comment.size() > 5) return {};
  const size_t end = comment.find_first_of(" /,*");
  const std::string first = comment.substr(0, end);
  if (mnemonics().count(first)) return {};
  return "a cycle charge whose comment is neither \"est: ...\" nor the listing's instructions";
}

// Faults of one topic file: its header states the timing basis, each charge its own.
std::vector<std::string> timing_faults(const std::string& text, const std::string& file) {
  std::vector<std::string> faults;
  const size_t body = text.find("HW_PART_BEGIN(");
  const std::string head = text.substr(0, body);
  if (head.find("Timing basis:") == std::string::npos)
    faults.push_back(file + ": the file's header does not state its \"Timing basis:\"");
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    n++;
    if (line.find("#define") != std::string::npos) continue;  // a helper macro's own text
    const std::string f = charge_fault(line);
    if (!f.empty()) faults.push_back(file + ":" + std::to_string(n) + ": " + f);
  }
  return faults;
}

std::vector<fs::path> topic_files() {
  std::vector<fs::path> out;
  for (const char* area : {"generated/bios", "generated/game"}) {
    const fs::path top = test_support::source_dir() / area;
    for (const auto& e : fs::recursive_directory_iterator(top))
      if (e.is_regular_file() && e.path().extension() == ".cpp" && e.path().parent_path() != top) out.push_back(e.path());
  }
  return out;
}

TEST(TimingBasis, EveryTopicFileAndEveryChargeStatesIt) {
  const std::vector<fs::path> files = topic_files();
  EXPECT_GT(files.size(), 10u);
  for (const fs::path& p : files) {
    const std::string rel = fs::relative(p, test_support::source_dir()).string();
    for (const std::string& f : timing_faults(read_file(p), rel)) ADD_FAILURE() << f;
  }
}

TEST(TimingBasis, TheCheckCatchesEachPlantedFault) {
  const std::string head = "// A topic.\n//\n// Timing basis: the listing.\nHW_PART_BEGIN(x)\n";
  EXPECT_TRUE(timing_faults(head + "  hw_cycles(ctx, 2);  // jr ra / nop\n", "ok").empty());
  EXPECT_TRUE(timing_faults(head + "  hw_cycles(ctx, 2);  // est: the return and its slot\n", "ok").empty());
  EXPECT_FALSE(timing_faults(head + "  hw_cycles(ctx, 2);\n", "bare").empty());
  EXPECT_FALSE(timing_faults(head + "  hw_cycles(ctx, 2);  // the return and its slot\n", "prose").empty());
  EXPECT_FALSE(timing_faults("HW_PART_BEGIN(x)\n  hw_cycles(ctx, 2);  // jr ra\n", "no basis").empty());
}

// ---- every declaration against its image ------------------------------------------

class EveryTopicFile : public ::testing::TestWithParam<const HwPart*> {};

TEST_P(EveryTopicFile, TheResolverAcceptsEveryDeclaration) {
  const HwPart* part = GetParam();
  const std::vector<const HwFunction*> fns(part->functions, part->functions + part->function_count);
  test_support::HwHarness h(fns);
  for (const HwFunction* f : fns) {
    const HwVerdict& v = h.verdict(*f);
    const HwStatus want = (f->flags & HW_KEEP_INTERPRETED) ? HW_INTERPRETED : HW_ACCEPTED;
    EXPECT_EQ(v.status, want) << f->name << ": " << v.reason;
  }
}

INSTANTIATE_TEST_SUITE_P(Registered, EveryTopicFile, ::testing::ValuesIn(test_support::hw_parts()),
                         [](const ::testing::TestParamInfo<const HwPart*>& info) {
                           std::string name = info.param->topic;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace authoring_style_test
