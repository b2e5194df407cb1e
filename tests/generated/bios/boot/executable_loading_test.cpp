// Executable loading and execution on the harness with the file calls, the
// copy, the cache flush and the print stubbed: the memory-size codes, the
// header read's short reads, the loader's call order and closes, Exec's
// clear, stack and return, and the name normalisation and fallbacks of the
// load-and-execute call.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace executable_loading_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;
using test_support::HwStubCall;

constexpr uint32_t kRecord = 0x8558u;
constexpr uint32_t kRec = 0x80120000u;    // a caller's header record
constexpr uint32_t kProgram = 0x80018000u;
constexpr uint32_t kRamSizeRegister = 0x1F801060u;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/boot/executable_loading"); }

std::string guest_string(HwHarness& h, uint32_t addr) { return h.read_string(addr, 256); }

// The copy stub copies, as the library's byte copy does.
void real_copy(HwHarness& h) {
  h.stub(kBlockCopy, [](CPUState& c) {
    for (uint32_t i = 0; i < c.gpr[a2]; i++) c.write_byte(c.gpr[a0] + i, c.read_byte(c.gpr[a1] + i));
    c.gpr[v0] = c.gpr[a0];
  });
}

TEST(ExecutableLoading, MemorySizeSetsTheRegisterBitsAndWordOrOnlyReports) {
  struct Case {
    uint32_t size, reg_after, word_after, format, a1;
  } cases[] = {
      {8, 0xB88u, 8, 0xBFC09A14u, 8},      {4, 0xC88u, 4, 0xBFC09A14u, 4},
      {16, 0xF88u, 16, 0xBFC09A14u, 16},   {2, 0x888u, 2, 0xBFC09A14u, 2},
      {3, 0xB88u, 0x77, 0xBFC099E8u, 4},   {0, 0xB88u, 0x77, 0xBFC099E8u, 4},
      {32, 0xB88u, 0x77, 0xBFC099E8u, 0xF88u}, {0xFFFFFFF0u, 0xB88u, 0x77, 0xBFC099E8u, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    HwHarness h(all());
    h.stub(kFormattedPrint, 0x55u);
    h.cpu().write_word(kRamSizeRegister, 0xB88u);
    h.write32(kRamSizeMiB, 0x77u);
    const HwRun run = h.call(kSetMemorySize, {c.size});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.cpu().read_word(kRamSizeRegister) & 0xFFFu, c.reg_after);
    EXPECT_EQ(h.read32(kRamSizeMiB), c.word_after);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], c.format);
    EXPECT_EQ(run.calls[0].a[1], c.a1);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);  // a tail call: the print's result is the result
    EXPECT_EQ(run.reg(v0), 0x55u);
  }
}

// A small file system behind the B0 stub: one file, its header and text.
struct Files {
  int32_t open_result = 3;
  int32_t header_bytes = 2048;
  std::vector<std::string> log;  // "open name", "read fd buf len", "close fd"
};

void serve(HwHarness& h, Files& f) {
  h.stub(kB0CallVector, [&h, &f](CPUState& c) {
    const uint32_t n = c.gpr[t1];
    char b[96];
    if (n == 0x32u) {
      std::snprintf(b, sizeof b, "open %s %u", c.gpr[a0] ? guest_string(h, c.gpr[a0]).c_str() : "(null)", c.gpr[a1]);
      c.gpr[v0] = static_cast<uint32_t>(f.open_result);
    } else if (n == 0x34u) {
      std::snprintf(b, sizeof b, "read %u %08X %X", c.gpr[a0], c.gpr[a1], c.gpr[a2]);
      if (c.gpr[a1] == kSectorBuffer) {  // the header: its record words carry their offsets
        for (uint32_t i = 0; i < 60; i += 4) c.write_word(kSectorBuffer + 16 + i, 0xE0000000u + i);
        c.write_word(kSectorBuffer + 16 + 8, 0x80010000u);
        c.write_word(kSectorBuffer + 16 + 12, 0x800u);
        c.gpr[v0] = static_cast<uint32_t>(f.header_bytes);
      } else {
        c.gpr[v0] = 0xFFFFFFFFu;  // the block read's failure goes unnoticed
      }
    } else if (n == 0x36u) {
      std::snprintf(b, sizeof b, "close %u", c.gpr[a0]);
      c.gpr[v0] = 0;
    } else {
      std::snprintf(b, sizeof b, "B0 %X", n);
    }
    f.log.push_back(b);
  });
}

TEST(ExecutableLoading, HeaderReadsCopyOnlyAWholeHeader) {
  struct Case {
    int32_t bytes;
    uint32_t result;
  } cases[] = {{2048, 1}, {4096, 1}, {2047, 0}, {0, 0}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    HwHarness h(all());
    Files f;
    f.header_bytes = c.bytes;
    serve(h, f);
    real_copy(h);
    const HwRun run = h.call(kReadExeHeader, {5, kRec});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(f.log, (std::vector<std::string>{"read 5 00008598 800"}));
    EXPECT_EQ(h.read32(kRec + 0), c.result ? 0xE0000000u : 0u);
    EXPECT_EQ(h.read32(kRec + 56), c.result ? 0xE0000038u : 0u);
    EXPECT_EQ(h.read32(kRec + 60), 0u);  // 60 bytes, no more
  }
}

TEST(ExecutableLoading, LoadersOpenReadAndAlwaysCloseWhatTheyOpened) {
  struct Case {
    const char* what;
    uint32_t entry;
    int32_t open, header;
    uint32_t result;
    std::vector<std::string> log;
    bool flushed;
  } cases[] = {
      {"load", kLoadExe, 4, 2048, 1,
       {"open cdrom:X 1", "read 4 00008598 800", "read 4 80010000 800", "close 4"}, true},
      {"load, no such file", kLoadExe, -1, 2048, 0, {"open cdrom:X 1"}, false},
      {"load, short file", kLoadExe, 4, 100, 0, {"open cdrom:X 1", "read 4 00008598 800", "close 4"}, false},
      {"named header", kReadNamedExeHeader, 0, 2048, 1, {"open cdrom:X 1", "read 0 00008598 800", "close 0"}, false},
      {"named header, no such file", kReadNamedExeHeader, -2, 2048, 0, {"open cdrom:X 1"}, false},
      {"named header, short file", kReadNamedExeHeader, 7, 2047, 0,
       {"open cdrom:X 1", "read 7 00008598 800", "close 7"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    Files f;
    f.open_result = c.open;
    f.header_bytes = c.header;
    serve(h, f);
    real_copy(h);
    h.stub(kFlushCache, 0u);
    const uint32_t name = 0x80130000u;
    h.write_string(name, "cdrom:X");
    const HwRun run = h.call(c.entry, {name, kRec});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(f.log, c.log);
    bool flushed = false;
    for (const HwStubCall& k : run.calls) flushed |= k.target == kFlushCache;
    EXPECT_EQ(flushed, c.flushed);
    if (c.flushed) { EXPECT_EQ(run.calls.back().target, kFlushCache); }
    EXPECT_EQ(h.read32(kRec + 8), c.result ? 0x80010000u : 0u);
  }
}

TEST(ExecutableLoading, RestartsOfTheLoaderEndTheSame) {
  HwHarness h(all());
  Files f;
  serve(h, f);
  real_copy(h);
  h.stub(kFlushCache, 0u);
  const uint32_t name = 0x80130000u;
  h.write8(name, 'A');
  const test_support::HwRestartReport rep = h.call_restarting(kLoadExe, {name, kRec});
  EXPECT_GT(rep.restarts, 3u);
  EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
}

struct ExecCase {
  const char* what;
  uint32_t bss_size, stack_addr, stack_size;
  uint32_t cleared_words;
};

TEST(ExecutableLoading, ExecClearsStartsAndRestoresTheCaller) {
  const ExecCase cases[] = {
      {"no clear, caller's stack", 0, 0, 0x1000u, 0},
      {"one word", 4, 0x801F0000u, 0x100u, 1},
      {"six bytes clear two words", 6, 0x801F0000u, 0, 2},
      {"one byte clears a word", 1, 0, 0, 1},
      {"sixteen bytes", 16, 0x80100000u, 0x8000u, 4},
  };
  const uint32_t bss = 0x80140000u;
  for (const ExecCase& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    for (uint32_t i = 0; i < 8; i++) h.write32(bss + 4 * i, 0xCCCCCCCCu);
    h.write32(kRec + 0, kProgram);
    h.write32(kRec + 4, 0x80190000u);
    h.write32(kRec + 24, bss);
    h.write32(kRec + 28, c.bss_size);
    h.write32(kRec + 32, c.stack_addr);
    h.write32(kRec + 36, c.stack_size);
    h.stub(kProgram, [](CPUState& cpu) {
      cpu.gpr[sp] = 0x80155550u;
      cpu.gpr[gp] = 0x12345678u;
      cpu.gpr[fp] = 0x87654321u;
    });
    h.cpu().gpr[s0] = 0x11110000u;
    h.cpu().gpr[gp] = 0x22220000u;
    h.cpu().gpr[fp] = 0x33330000u;
    const HwRun run = h.call(kExec, {kRec, 0xA1u, 0xA2u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
    EXPECT_EQ(run.reg(s0), 0x11110000u);
    EXPECT_EQ(run.reg(gp), 0x22220000u);
    EXPECT_EQ(run.reg(fp), 0x33330000u);
    ASSERT_EQ(run.calls.size(), 1u);
    const HwStubCall& p = run.calls[0];
    EXPECT_EQ(p.ra, 0xBFC06694u);
    EXPECT_EQ(p.a[0], 0xA1u);
    EXPECT_EQ(p.a[1], 0xA2u);
    EXPECT_EQ(p.gpr[gp], 0x80190000u);
    const uint32_t want_sp = c.stack_addr ? c.stack_addr + c.stack_size : HwHarness::kStackTop;
    EXPECT_EQ(p.sp, want_sp);
    EXPECT_EQ(p.gpr[fp], c.stack_addr ? want_sp : 0x33330000u);
    for (uint32_t i = 0; i < 8; i++)
      EXPECT_EQ(h.read32(bss + 4 * i), i < c.cleared_words ? 0u : 0xCCCCCCCCu) << "word " << i;
    EXPECT_EQ(h.read32(kRec + 40), HwHarness::kStackTop);  // the caller's sp, kept in the record
    EXPECT_EQ(h.read32(kRec + 52), HwHarness::kSentinel);
  }
}

// The load-and-execute call up to the program (whose stub ends the run).
struct LoadExec {
  HwHarness h{{test_support::hw_function("VedoDAZU_func_1FC0648C")}};
  std::vector<std::string> names;
  std::vector<uint32_t> loads = {1};  // results of the loads in turn
  LoadExec() {
    h.stub(kFormattedPrint, 0u);
    h.stub(kLoadExe, [this](CPUState& c) {
      names.push_back(c.gpr[a0] ? guest_string(h, c.gpr[a0]) : "(null)");
      c.gpr[v0] = names.size() <= loads.size() ? loads[names.size() - 1] : 0;
    });
    h.stub(kExec, [](CPUState& c) { c.gpr[ra] = HwHarness::kSentinel; });  // the program never comes back
  }
};

TEST(ExecutableLoading, LoadAndExecuteNormalisesTheName) {
  struct Case {
    const char* name;
    const char* loaded;
  } cases[] = {
      {"cdrom:\\game\\main.exe", "cdrom:\\GAME\\MAIN.EXE;1"},
      {"cdrom:\\main.exe;2", "cdrom:\\MAIN.EXE;2"},
      {"main.exe", "main.exe;1"},
      {"bu00:a{z}", "bu00:A{Z};1"},
      {"", ";1"},
      // Longer than the frame's 36-byte buffer can hold with its suffix: cut
      // so that the suffix and the zero still fit, nothing past the buffer.
      {"cdrom:\\a_rather_long_directory\\and_a_long_name.exe",
       "cdrom:\\A_RATHER_LONG_DIRECTORY\\AN;1"},
      {"averyveryveryverylongnamewithoutanycolonatall", "averyveryveryverylongnamewithouta;1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadExec le;
    const uint32_t name = 0x80130000u;
    le.h.write_string(name, c.name);
    for (uint32_t r = s0; r <= s5; r++) le.h.cpu().gpr[r] = 0x51000000u + r;
    const HwRun run = le.h.call(kLoadAndExecute, {name, 0x801F0000u, 0x4000u});
    ASSERT_TRUE(run.completed);
    // The saved registers above the name buffer survive: s0 at +52, s1 +56, s2 +60, s3-s5 +64..+72.
    const uint32_t frame = HwHarness::kStackTop - 80u;
    const uint32_t saved[] = {52, 56, 60, 64, 68, 72};
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(le.h.read32(frame + saved[k]), 0x51000000u + 16 + k) << k;
    EXPECT_EQ(le.h.read32(frame + 76), HwHarness::kSentinel);
    ASSERT_EQ(le.names.size(), 1u);
    EXPECT_EQ(le.names[0], c.loaded);
    EXPECT_LE(std::strlen(c.loaded) + 1, 36u);
  }
}

TEST(ExecutableLoading, LoadAndExecuteHandsOverOrFallsBack) {
  struct Case {
    const char* what;
    std::vector<uint32_t> loads;
    std::vector<uint32_t> prints;
    uint32_t exec_stack_addr, exec_stack_size, exec_a1;
  } cases[] = {
      {"loaded", {1}, {}, 0x801F0000u, 0x4000u, 1},
      {"the load failed: the earlier program", {0, 1}, {0xBFC09A3Cu, 0xBFC09A4Cu}, 0x80050000u, 0x800u, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadExec le;
    le.loads = c.loads;
    le.h.write32(kRecord + 32, 0x80050000u);  // the previous load's stack fields
    le.h.write32(kRecord + 36, 0x800u);
    const uint32_t name = 0x80130000u;
    le.h.write8(name, 'x');
    const HwRun run = le.h.call(kLoadAndExecute, {name, 0x801F0000u, 0x4000u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(le.names.size(), c.loads.size());
    if (c.loads.size() > 1) { EXPECT_EQ(le.names[1], "(null)"); }
    std::vector<uint32_t> prints;
    for (const HwStubCall& k : run.calls)
      if (k.target == kFormattedPrint) prints.push_back(k.a[0]);
    EXPECT_EQ(prints, c.prints);
    const HwStubCall& exec = run.calls.back();
    ASSERT_EQ(exec.target, kExec);
    EXPECT_EQ(exec.a[0], kRecord);
    EXPECT_EQ(exec.a[1], c.exec_a1);
    EXPECT_EQ(exec.a[2], 0u);
    EXPECT_EQ(le.h.read32(kRecord + 32), c.exec_stack_addr);
    EXPECT_EQ(le.h.read32(kRecord + 36), c.exec_stack_size);
    EXPECT_EQ(le.h.read32(0x8554u), 0x80050000u);
    EXPECT_EQ(le.h.read32(0x8550u), 0x800u);
  }
}

TEST(ExecutableLoading, LoadAndExecuteRestartsEndTheSame) {
  LoadExec le;
  le.loads.assign(1000, 1);  // every run's load succeeds
  const uint32_t name = 0x80130000u;
  const char* n = "cdrom:\\main.exe";
  le.h.write_string(name, n);
  const test_support::HwRestartReport rep = le.h.call_restarting(kLoadAndExecute, {name, 0x801F0000u, 0x4000u});
  EXPECT_GT(rep.restarts, 10u);
  EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
}

}  // namespace executable_loading_test
