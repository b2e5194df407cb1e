// The card directory search and the directory write-back on the harness:
// the pattern's wildcard against names and their ends, the states looked
// for by the kernel's answer, the start index and the search index word, the
// kernel call's stray a0; the two write-back passes in order and a failure
// coming back through the non-local jump.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "tests/generated/bios/card_files/card_kernel.h"
#include "tests/support/hw_harness.h"

namespace card_directory_search_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace cd = card_directory;
using card_kernel::Kernel;

constexpr uint32_t kPattern = 0x80120000u, kMarks = 0x80120100u;

std::vector<const HwFunction*> all() { return hw_part("bios/card_files/card_directory_search"); }

void entry(HwHarness& h, uint32_t port, uint32_t i, uint32_t state, const std::string& name) {
  const uint32_t e = cd::dir_entry(port, i);
  for (uint32_t b = 0; b < 32; b++) h.write8(e + b, 0);
  h.write32(e + cd::kState, state);
  for (size_t b = 0; b < name.size(); b++) h.write8(e + cd::kName + static_cast<uint32_t>(b), name[b]);
}

TEST(CardDirSearch, PatternsAgainstNamesAndStates) {
  struct Case {
    const char* pattern;
    uint32_t state;
    const char* name;
    bool match;
  } cases[] = {
      {"K?T", 0x51, "KAT", true},   {"K?T", 0x51, "KXT", true},  {"K?T", 0x51, "K", true},
      {"K?T", 0x51, "KA", false},   {"K?T", 0x51, "KATS", false}, {"K?T", 0x52, "KAT", false},
      {"K?T", 0x53, "KAT", false},  {"K?T", 0xA1, "KAT", false}, {"", 0x51, "KAT", false},
      {"KAT", 0x51, "", false},     {"KA?Z", 0x51, "KA", true},  {"??", 0x51, "ABC", false},
      {"SAVE", 0x51, "SAVE", true}, {"SAVE", 0x51, "SAVF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    HwHarness h(all());
    Kernel k(h);
    for (uint32_t i = 0; i < 15; i++) entry(h, 1, i, 0xA0, "");
    entry(h, 1, 6, c.state, c.name);
    h.write32(kCardSearchIndex, 0x77);
    h.write_string(kPattern, c.pattern);
    const HwRun run = h.call(kCardDirSearch, {0x10, 0, kPattern});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.match ? 6u : 0xFFFFFFFFu);
    EXPECT_EQ(h.read32(kCardSearchIndex), c.match ? 6u : 0x77u);
    EXPECT_EQ(k.c0_calls.size(), c.match ? 7u : 15u);
  }
}

TEST(CardDirSearch, StartIndexKernelAnswerAndTheStrayArgument) {
  struct Case {
    const char* name;
    uint32_t start, deleted_mode, result, c0_calls;
  } cases[] = {
      {"in use from 0: the first of two", 0, 0, 3, 4},
      {"in use from 4: the second", 4, 0, 9, 6},
      {"deleted", 0, 1, 5, 6},
      {"from 14", 14, 0, 0xFFFFFFFFu, 1},
      {"from 15", 15, 0, 0xFFFFFFFFu, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    Kernel k(h);
    k.deleted_mode = c.deleted_mode;
    std::vector<uint32_t> a0s;
    h.stub(kC0CallVector, [&](CPUState& cpu) {
      k.c0_calls.push_back(cpu.gpr[t1]);
      a0s.push_back(cpu.gpr[a0]);
      cpu.gpr[v0] = c.deleted_mode;
    });
    for (uint32_t i = 0; i < 15; i++) entry(h, 0, i, 0xA0, "");
    entry(h, 0, 3, 0x51, "SAVE01");
    entry(h, 0, 9, 0x51, "SAVE02");
    entry(h, 0, 5, 0xA1, "SAVE03");
    h.write_string(kPattern, "SAVE0?");
    const HwRun run = h.call(kCardDirSearch, {0x00, c.start, kPattern});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(k.c0_calls.size(), c.c0_calls);
    for (uint32_t n : k.c0_calls) EXPECT_EQ(n, 0x1Du);
    if (!a0s.empty()) {
      EXPECT_EQ(a0s[0], 0u);  // the port, as the first one finds it
    }
  }
  HwHarness h(all());
  Kernel k(h);
  entry(h, 0, 2, 0x51, "AB");
  h.write_string(kPattern, "A?");
  const auto report = h.call_restarting(kCardDirSearch, {0, 0, kPattern});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// The write-back: the save fills a jump buffer with the caller's registers;
// the directory write-back stub fails in the pass of the predicate `fail_in`
// by jumping back through it with 1.
struct WriteBack {
  explicit WriteBack(uint32_t fail_in) : h(all()) {
    h.stub(kSaveJumpBuffer, [](CPUState& c) {
      const unsigned regs[12] = {ra, sp, fp, s0, s1, s2, s3, s4, s5, s6, s7, gp};
      for (unsigned i = 0; i < 12; i++) c.write_word(c.gpr[a0] + 4 * i, c.gpr[regs[i]]);
      c.gpr[v0] = 0;
    });
    h.stub(kCardWriteBack, [this, fail_in](CPUState& c) {
      passes.push_back({c.gpr[a0], c.gpr[a2], c.gpr[a3]});
      if (c.gpr[a2] != fail_in) return;
      const unsigned regs[12] = {ra, sp, fp, s0, s1, s2, s3, s4, s5, s6, s7, gp};
      const uint32_t buffer = c.gpr[a1];
      for (unsigned i = 0; i < 12; i++) c.gpr[regs[i]] = c.read_word(buffer + 4 * i);
      c.gpr[v0] = 1;
    });
  }
  struct Pass {
    uint32_t channel, predicate, marks;
  };
  HwHarness h;
  std::vector<Pass> passes;
};

TEST(CardDirWriteBack, BothPassesInOrderAndAFailureThroughTheJump) {
  for (uint32_t fail_in : {0u, kCardMarkIsLinked, kCardMarkIsFirst}) {
    SCOPED_TRACE(fail_in);
    WriteBack w(fail_in);
    const HwRun run = w.h.call(kCardDirWriteBack, {0x10, kMarks});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), fail_in ? 1u : 0u);
    ASSERT_EQ(w.passes.size(), fail_in == kCardMarkIsLinked ? 1u : 2u);
    EXPECT_EQ(w.passes[0].predicate, kCardMarkIsLinked);
    if (w.passes.size() > 1) {
      EXPECT_EQ(w.passes[1].predicate, kCardMarkIsFirst);
    }
    for (const auto& p : w.passes) {
      EXPECT_EQ(p.channel, 0x10u);
      EXPECT_EQ(p.marks, kMarks);
    }
  }
  WriteBack w(kCardMarkIsFirst);
  const auto report = w.h.call_restarting(kCardDirWriteBack, {0x10, kMarks});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace card_directory_search_test
