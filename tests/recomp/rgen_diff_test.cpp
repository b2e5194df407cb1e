// Random R3000 programs (tools/rgen, fixed seeds, four images built and
// recompiled at build time) run compiled and interpreted from the same bytes
// and must end in the same machine (every CPU word, RAM, the scratchpad and
// the guest cycle count) after the same interrupt checks. The disassembler
// must read every generated word back as the instruction the generator meant.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/recomp/check_points.h"
#include "tests/support/guest_run.h"
#include "tests/support/test_paths.h"
#include "tools/recomp/image.h"
#include "tools/rgen/generator.h"

extern char** environ;

TESSARIN_COMPILED_PROGRAM(recomp_rgen0)
TESSARIN_COMPILED_PROGRAM(recomp_rgen1)
TESSARIN_COMPILED_PROGRAM(recomp_rgen2)
TESSARIN_COMPILED_PROGRAM(recomp_rgen3)

namespace {

using test_support::GuestMachine;

constexpr uint32_t kSeedsPerImage = TESSARIN_RGEN_SEEDS_PER_IMAGE;
constexpr int kImages = 4;
const test_support::CompiledProgram* const kCompiled[kImages] = {
    &recomp_rgen0::compiled, &recomp_rgen1::compiled, &recomp_rgen2::compiled, &recomp_rgen3::compiled};

std::string elf_of(int image) { return std::string(TESSARIN_GUEST_DIR) + "/rgen" + std::to_string(image) + ".elf"; }
std::string bin_of(int image) { return std::string(TESSARIN_GUEST_DIR) + "/rgen" + std::to_string(image) + ".bin"; }

// The images as the build generated them (same seeds, same generator).
const rgen::Image& image(int i) {
  static std::map<int, rgen::Image> cache;
  auto it = cache.find(i);
  if (it == cache.end()) it = cache.emplace(i, rgen::generate(1 + (uint32_t)i * kSeedsPerImage, kSeedsPerImage)).first;
  return it->second;
}

// ---- the disassembler cross-check ------------------------------------------

// Runs a program with its standard output into a file; its exit status.
int run_to_file(std::vector<std::string> args, const std::string& out) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Disassembles a raw R3000 binary loaded at base: address -> (word, text with
// single spaces). Canonical forms, numeric register names, zero words too.
std::map<uint32_t, std::pair<uint32_t, std::string>> disassemble(const std::string& bin, uint32_t base,
                                                                  const std::string& out) {
  char vma[32];
  std::snprintf(vma, sizeof vma, "--adjust-vma=0x%08x", base);
  const int rc = run_to_file({TESSARIN_MIPSEL_OBJDUMP, "-D", "-z", "-b", "binary", "-mmips:3000", "-EL", vma,
                              "-M", "no-aliases,gpr-names=numeric,cp0-names=numeric", bin},
                             out);
  EXPECT_EQ(rc, 0) << "objdump failed on " << bin;
  std::map<uint32_t, std::pair<uint32_t, std::string>> dis;
  std::ifstream in(out);
  static const std::regex line(R"(^\s*([0-9a-f]+):\t([0-9a-f]{8}) \t(.*)$)");
  std::string l;
  std::smatch m;
  while (std::getline(in, l)) {
    if (!std::regex_match(l, m, line)) continue;
    std::string text = std::regex_replace(m[3].str(), std::regex(R"(\s+)"), " ");
    while (!text.empty() && text.back() == ' ') text.pop_back();
    dis[(uint32_t)std::stoul(m[1].str(), nullptr, 16)] = {(uint32_t)std::stoul(m[2].str(), nullptr, 16), text};
  }
  return dis;
}

// Every word of the text against the disassembly; the mismatches, described.
std::vector<std::string> mismatches(const std::vector<rgen::Word>& text,
                                    const std::map<uint32_t, std::pair<uint32_t, std::string>>& dis) {
  std::vector<std::string> bad;
  for (const rgen::Word& w : text) {
    auto it = dis.find(w.addr);
    char note[192];
    if (it == dis.end())
      std::snprintf(note, sizeof note, "%08X: no disassembly (meant %s)", w.addr, w.text.c_str());
    else if (it->second.first != w.word || it->second.second != w.text)
      std::snprintf(note, sizeof note, "%08X: %08X reads as \"%s\", meant %08X \"%s\"", w.addr, it->second.first,
                    it->second.second.c_str(), w.word, w.text.c_str());
    else
      continue;
    bad.push_back(note);
  }
  return bad;
}

void write_words(const std::string& path, const std::vector<rgen::Word>& text) {
  std::ofstream f(path, std::ios::binary);
  for (const rgen::Word& w : text) {
    const uint8_t b[4] = {(uint8_t)w.word, (uint8_t)(w.word >> 8), (uint8_t)(w.word >> 16), (uint8_t)(w.word >> 24)};
    f.write(reinterpret_cast<const char*>(b), 4);
  }
}

class RgenImage : public ::testing::TestWithParam<int> {};

// The built image holds the generator's words and its sandbox where the
// generator put it, and the disassembler reads each word as meant.
TEST_P(RgenImage, DisassemblerReadsEveryWordAsMeant) {
  const rgen::Image& img = image(GetParam());
  const std::vector<uint8_t> bin = test_support::read_file(bin_of(GetParam()));
  ASSERT_GE(bin.size(), img.sandbox + rgen::kSandboxBytes - rgen::kTextBase);
  for (const rgen::Word& w : img.text) {
    uint32_t v;
    std::memcpy(&v, bin.data() + (w.addr - rgen::kTextBase), 4);
    ASSERT_EQ(v, w.word) << "built word at " << std::hex << w.addr;
  }
  EXPECT_EQ(0, std::memcmp(bin.data() + (img.sandbox - rgen::kTextBase), img.sandbox_init.data(), rgen::kSandboxBytes))
      << "the sandbox is not where the programs' base registers point";

  const std::string out = (test_support::temp_dir() / "dis.txt").string();
  const std::vector<std::string> bad = mismatches(img.text, disassemble(bin_of(GetParam()), rgen::kTextBase, out));
  EXPECT_TRUE(bad.empty()) << bad.size() << " words differ; first: " << bad.front();
}

INSTANTIATE_TEST_SUITE_P(Images, RgenImage, ::testing::Range(0, kImages));

// The cross-check sees a wrong encoding: two register fields swapped, a
// register field set where the instruction has none, a wrong branch offset.
TEST(RgenCrossCheck, CatchesAWrongEncoding) {
  const rgen::Image& img = image(0);
  struct Fault {
    const char* mn;
    uint32_t (*change)(uint32_t);
  };
  const Fault faults[] = {
      {"addu", [](uint32_t w) { return (w & 0xFC00FFFFu) | ((w >> 5) & 0x001F0000u) | ((w << 5) & 0x03E00000u); }},
      {"lui", [](uint32_t w) { return w | (5u << 21); }},
      {"bne", [](uint32_t w) { return (w & 0xFFFF0000u) | ((w + 1) & 0xFFFFu); }},
  };
  const std::filesystem::path dir = test_support::temp_dir();
  for (const Fault& f : faults) {
    std::vector<rgen::Word> text = img.text;
    size_t at = text.size();
    for (size_t i = 0; i < text.size() && at == text.size(); i++) {
      const rgen::Word& w = text[i];
      if (w.text.rfind(std::string(f.mn) + " ", 0) == 0 && f.change(w.word) != w.word &&
          (std::string(f.mn) != "addu" || ((w.word >> 21) & 31) != ((w.word >> 16) & 31)))
        at = i;
    }
    ASSERT_LT(at, text.size()) << "no " << f.mn << " in the image";
    text[at].word = f.change(text[at].word);
    const std::string bin = (dir / "bad.bin").string();
    write_words(bin, text);
    const std::vector<std::string> bad = mismatches(text, disassemble(bin, rgen::kTextBase, (dir / "dis.txt").string()));
    ASSERT_EQ(bad.size(), 1u) << f.mn;
    EXPECT_NE(bad[0].find(text[at].text), std::string::npos) << bad[0];
  }
}

// The images together use every instruction form the generator knows, every
// kind of control transfer, the geometry coprocessor and system calls.
TEST(RgenCoverage, EveryFormAppears) {
  std::map<std::string, int> seen;
  for (int i = 0; i < kImages; i++)
    for (const rgen::Word& w : image(i).text) seen[w.text.substr(0, w.text.find(' '))]++;
  for (const char* mn : {"add", "addu", "sub", "subu", "negu", "and", "or", "xor", "nor", "slt", "sltu", "sll", "srl",
                         "sra", "sllv", "srlv", "srav", "addi", "addiu", "slti", "sltiu", "andi", "ori", "xori", "lui",
                         "lb", "lbu", "lh", "lhu", "lw", "lwl", "lwr", "sb", "sh", "sw", "swl", "swr", "mult", "multu",
                         "div", "divu", "mfhi", "mflo", "mthi", "mtlo", "mfc0", "beq", "bne", "blez", "bgtz", "bltz",
                         "bgez", "bltzal", "bgezal", "j", "jal", "jr", "jalr", "mfc2", "cfc2", "mtc2", "ctc2", "lwc2",
                         "swc2", "c2", "syscall"})
    EXPECT_GT(seen[mn], 0) << mn;
}

// ---- compiled against interpreted ------------------------------------------

// The first difference between two final machines, or "".
std::string machine_difference(const GuestMachine& c, const GuestMachine& i) {
  char note[160];
  for (int r = 0; r < 32; r++)
    if (c.cpu.gpr[r] != i.cpu.gpr[r]) {
      std::snprintf(note, sizeof note, "r%d: compiled %08X, interpreted %08X", r, c.cpu.gpr[r], i.cpu.gpr[r]);
      return note;
    }
  auto word = [&](const char* what, uint64_t a, uint64_t b) {
    std::snprintf(note, sizeof note, "%s: compiled %llX, interpreted %llX", what, (unsigned long long)a,
                  (unsigned long long)b);
    return std::string(note);
  };
  if (c.cpu.pc != i.cpu.pc) return word("pc", c.cpu.pc, i.cpu.pc);
  if (c.cpu.hi != i.cpu.hi) return word("hi", c.cpu.hi, i.cpu.hi);
  if (c.cpu.lo != i.cpu.lo) return word("lo", c.cpu.lo, i.cpu.lo);
  for (int r = 0; r < 32; r++) {
    if (c.cpu.cop0[r] != i.cpu.cop0[r]) return word(("cop0 " + std::to_string(r)).c_str(), c.cpu.cop0[r], i.cpu.cop0[r]);
    if (c.cpu.cop2_data[r] != i.cpu.cop2_data[r]) return word("cop2 data", c.cpu.cop2_data[r], i.cpu.cop2_data[r]);
    if (c.cpu.cop2_ctrl[r] != i.cpu.cop2_ctrl[r]) return word("cop2 ctrl", c.cpu.cop2_ctrl[r], i.cpu.cop2_ctrl[r]);
  }
  auto memory = [&](const char* what, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t base) {
    for (size_t k = 0; k < a.size() && k < b.size(); k++)
      if (a[k] != b[k]) {
        std::snprintf(note, sizeof note, "%s at %08zX: compiled %02X, interpreted %02X", what, base + k, a[k], b[k]);
        return std::string(note);
      }
    return std::string(a.size() == b.size() ? "" : "memory sizes differ");
  };
  if (std::string d = memory("RAM", c.ram, i.ram, 0x80000000u); !d.empty()) return d;
  if (std::string d = memory("scratchpad", c.scratch, i.scratch, rgen::kScratchBase); !d.empty()) return d;
  if (c.cycles != i.cycles) return word("cycles", c.cycles, i.cycles);
  if (c.cpu.muldiv_ready_cycle != i.cpu.muldiv_ready_cycle)
    return word("muldiv ready cycle", c.cpu.muldiv_ready_cycle, i.cpu.muldiv_ready_cycle);
  if (std::memcmp(c.cpu.load_absorb, i.cpu.load_absorb, sizeof c.cpu.load_absorb) != 0) return "load windows differ";
  if (c.cpu.pending_load_reg != i.cpu.pending_load_reg)
    return word("pending load register", c.cpu.pending_load_reg, i.cpu.pending_load_reg);
  return "";
}

// RAM outside the sandbox still holds the image (text, sandbox data, zeros):
// no store left the sandbox or hit the code.
std::string stray_store(const GuestMachine& m, const rgen::Image& img) {
  const uint32_t text_lo = rgen::kTextBase & 0x1FFFFFu, text_hi = img.text_end() & 0x1FFFFFu;
  const uint32_t box_lo = img.sandbox & 0x1FFFFFu, box_hi = box_lo + rgen::kSandboxBytes;
  for (uint32_t a = 0; a < m.ram.size(); a++) {
    if (a >= box_lo && a < box_hi) continue;
    uint8_t want = 0;
    if (a >= text_lo && a < text_hi) want = (uint8_t)(img.text[(a - text_lo) / 4].word >> (8 * (a & 3)));
    if (m.ram[a] != want) {
      char note[96];
      std::snprintf(note, sizeof note, "RAM at %08X changed to %02X", 0x80000000u | a, m.ram[a]);
      return note;
    }
  }
  return "";
}

struct Batch {
  int image;
  uint32_t first, count;  // programs [first, first+count) of the image
};

std::vector<Batch> batches() {
  std::vector<Batch> out;
  constexpr uint32_t kPerBatch = 16;
  for (int i = 0; i < kImages; i++)
    for (uint32_t p = 0; p < kSeedsPerImage; p += kPerBatch) out.push_back({i, p, std::min(kPerBatch, kSeedsPerImage - p)});
  return out;
}

class RgenDiff : public ::testing::TestWithParam<Batch> {};

TEST_P(RgenDiff, CompiledAndInterpretedEndAlike) {
  const Batch& b = GetParam();
  const rgen::Image& img = image(b.image);
  const recomp::GuestImage rimg = recomp::load_elf(test_support::read_file(elf_of(b.image)));
  const std::set<uint32_t> leaders = recomp_test::leaders_of(rimg);
  for (uint32_t p = b.first; p < b.first + b.count; p++) {
    const rgen::Program& prog = img.programs[p];
    SCOPED_TRACE("seed " + std::to_string(prog.seed));
    const GuestMachine interp = test_support::run_guest_program_at(elf_of(b.image), prog.entry, nullptr, 1'000'000, true);
    const GuestMachine comp =
        test_support::run_guest_program_at(elf_of(b.image), prog.entry, kCompiled[b.image], 1'000'000, true);
    ASSERT_TRUE(interp.finished) << "interpreted run did not reach _exit, pc " << std::hex << interp.cpu.pc;
    ASSERT_TRUE(comp.finished) << "compiled run did not reach _exit, pc " << std::hex << comp.cpu.pc;
    // Every dispatch of the compiled run found compiled code.
    ASSERT_EQ(comp.native_runs, comp.dispatches);
    ASSERT_EQ(interp.native_runs, 0u);
    ASSERT_EQ(machine_difference(comp, interp), "");
    ASSERT_EQ(stray_store(interp, img), "");
    // The same interrupt checks, at the same PCs and cycles.
    const recomp_test::CheckComparison cmp = recomp_test::compare_checks(comp, interp, rimg, leaders);
    ASSERT_EQ(cmp.mismatch, "");
    ASSERT_GT(cmp.common, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RgenDiff, ::testing::ValuesIn(batches()),
                         [](const ::testing::TestParamInfo<Batch>& i) {
                           const uint32_t first = 1 + (uint32_t)i.param.image * kSeedsPerImage + i.param.first;
                           char name[40];
                           std::snprintf(name, sizeof name, "seeds_%04u_%04u", first, first + i.param.count - 1);
                           return std::string(name);
                         });

}  // namespace
