// The boot sequence on the harness with its callees stubbed (the white-space
// test, the bounded compare and the string copy run as written): the POST
// codes, the order of the calls and kernel calls with their arguments, the
// configuration file's outcomes, the executable line's parse, the user-RAM
// clear, the load failure, the hand-over and its return, the stage codes of
// the jump-buffer checks, and the same results when restarted at every safe
// point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/boot/boot_rom_text.h"
#include "tests/support/hw_harness.h"

namespace boot_sequence_stages_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;
using test_support::HwStubCall;

constexpr uint32_t kCnfPath = 0x80120000u, kDefaultPath = 0x80120100u;
constexpr uint32_t kFd = 3u;
constexpr uint32_t kDefThreads = 4u, kDefEvents = 16u, kDefStack = 0x801FFF00u;
constexpr uint32_t kFrameSp = HwHarness::kStackTop - 112u;

std::vector<const HwFunction*> functions() {
  std::vector<const HwFunction*> out;
  for (const char* n : {"VedoDAZU_func_1FC06C7C", "VedoDAZU_func_1FC0699C", "VedoDAZU_func_1FC069B8",
                        "VedoDAZU_func_1FC06A8C"})
    out.push_back(test_support::hw_function(n));
  return out;
}

HwHarnessOptions rom() {
  HwHarnessOptions o;
  o.rom_words[0xBFC095F8u] = kDefThreads;
  o.rom_words[0xBFC095FCu] = kDefEvents;
  o.rom_words[0xBFC09600u] = kDefStack;
  boot_rom_text::rom_string(o, 0xBFC09B4Cu, "BOOT");  // the executable-line key
  return o;
}

// The POST byte register and the interrupt registers are write-only: the
// machine's store functions are wrapped to record them.
std::vector<uint32_t> g_post;
std::vector<std::pair<uint32_t, uint32_t>> g_irq_writes;
PsxWriteFn g_byte = nullptr, g_word = nullptr;
void record_byte(uint32_t addr, uint32_t v) {
  if ((addr & 0x1FFFFFFFu) == 0x1F802041u) g_post.push_back(v & 0xFFu);
  g_byte(addr, v);
}
void record_word(uint32_t addr, uint32_t v) {
  const uint32_t p = addr & 0x1FFFFFFFu;
  if (p == 0x1F801070u || p == 0x1F801074u) g_irq_writes.push_back({p, v});
  g_word(addr, v);
}

std::string get(HwHarness& h, uint32_t at, uint32_t max = 300) { return h.read_string(at, max); }

// What the stubbed world does.
struct World {
  bool opens = true;
  std::string file = "TCB = 4\nBOOT = cdrom:\\GAME.EXE;1 one two\n";
  int read_result = -1000;   // other than -1000: the read's result, nothing copied
  int failing_save = 0;      // the n-th save (from 1) returns 1
  uint32_t load_result = 1;
  bool hand_over_returns = false;
  bool fill_user_ram = false;  // the kernel fill really clears (slow: once)
};

// Filled by the stubs while a run goes on.
struct Seen {
  uint32_t saves = 0;
  uint32_t sr_at_first_call = 0xFFFFFFFFu;
  std::string text_at_parse;  // the configuration text as the parser saw it
  uint32_t ram_at_load[4] = {};  // 0x10000, the byte below the frame, the frame's first word, a word in between
};
Seen g_seen;

void install(HwHarness& h, const World& w) {
  g_post.clear();
  g_irq_writes.clear();
  g_seen = Seen{};
  g_byte = h.cpu().write_byte;
  g_word = h.cpu().write_word;
  h.cpu().write_byte = record_byte;
  h.cpu().write_word = record_word;
  h.cpu().cop0[12] = 0x40000401u;  // interrupts on at the entry
  h.write_string(kCnfPath, "cdrom:SYSTEM.CNF;1");
  h.write_string(kDefaultPath, "cdrom:PSX.EXE;1");
  for (uint32_t t : {kC0CallVector, kInstallKernelImage, kInstallA0Table, kInstallCallVectors, kShellLaunch, kCdDriveStartup,
                     kExpansionHook2, kCdEventSetup, kChainTableSetup, kEventTableSetup, kThreadTableSetup,
                     kFormattedPrint, kBlockCopy})
    h.stub(t, 0u);
  h.stub(kSpuMute, [](CPUState& c) {
    if (g_seen.sr_at_first_call == 0xFFFFFFFFu) g_seen.sr_at_first_call = c.cop0[12];
  });
  h.stub(kB0CallVector, [w](CPUState& c) {
    const uint32_t n = c.gpr[t1];
    c.gpr[v0] = 0;
    if (n == 0x32u) c.gpr[v0] = w.opens ? kFd : 0xFFFFFFFFu;
    if (n == 0x34u) {
      if (w.read_result != -1000) {
        c.gpr[v0] = static_cast<uint32_t>(w.read_result);
        return;
      }
      const uint32_t len = std::min<uint32_t>(static_cast<uint32_t>(w.file.size()), c.gpr[a2]);
      for (uint32_t i = 0; i < len; i++) c.write_byte(c.gpr[a1] + i, static_cast<uint8_t>(w.file[i]));
      c.gpr[v0] = len;
    }
  });
  h.stub(kSaveJumpBuffer,
         [w](CPUState& c) { c.gpr[v0] = ++g_seen.saves == static_cast<uint32_t>(w.failing_save) ? 1u : 0u; });
  h.stub(kBootFailure, [](CPUState& c) { c.gpr[ra] = HwHarness::kSentinel; });  // never comes back
  h.stub(kBlockFill, [](CPUState& c) {
    for (uint32_t i = 0; i < c.gpr[a2] && i < 0x100u; i++) c.write_byte(c.gpr[a0] + i, c.gpr[a1]);
  });
  // The number parser stores a value of its own per key, so that the second
  // table set-up shows it took the parsed values.
  h.stub(kParseConfigNumber, [&h](CPUState& c) {
    g_seen.text_at_parse = get(h, kSectorBuffer, 0x900u);
    c.write_word(c.gpr[a0], 0x100u + (c.gpr[a0] & 0xFFu));
  });
  h.stub(kKernelMemoryFill, [w](CPUState& c) {
    if (w.fill_user_ram)
      for (uint32_t i = 0; i < c.gpr[a2]; i++) c.write_byte(c.gpr[a0] + i, 0);
  });
  h.stub(kLoadExe, [w, &h](CPUState& c) {
    g_seen.ram_at_load[0] = h.read32(0x10000u);
    g_seen.ram_at_load[1] = h.read8(kFrameSp - 1u);
    g_seen.ram_at_load[2] = h.read32(kFrameSp + 112u);
    g_seen.ram_at_load[3] = h.read32(0x00100000u);
    c.write_word(c.gpr[a1] + 0, 0x80010000u);   // entry
    c.write_word(c.gpr[a1] + 8, 0x80010000u);   // text_addr
    c.write_word(c.gpr[a1] + 12, 0x00001800u);  // text_size
    c.write_word(c.gpr[a1] + 32, 0x55555555u);  // stack_addr, stack_size: overwritten
    c.write_word(c.gpr[a1] + 36, 0x55555555u);
    c.gpr[v0] = w.load_result;
  });
  h.stub(kBootHandOver, [w](CPUState& c) {
    if (!w.hand_over_returns) c.gpr[ra] = HwHarness::kSentinel;  // Exec runs the program
  });
}

HwRun boot(HwHarness& h) { return h.call(kBootSequence, {kCnfPath, kDefaultPath}); }

// A call as a short name: kernel calls by table and number, prints by format.
std::string name(const HwStubCall& c) {
  char b[32];
  if (c.target == kA0CallVector || c.target == kB0CallVector || c.target == kC0CallVector)
    std::snprintf(b, sizeof b, "%X:%02X", c.target, c.gpr[t1]);
  else if ((c.target & 0x1FFFFFFFu) == (kFormattedPrint & 0x1FFFFFFFu))
    std::snprintf(b, sizeof b, "print %04X", c.a[0] & 0xFFFFu);
  else
    std::snprintf(b, sizeof b, "%X", c.target & 0xFFFFu);
  return b;
}
std::vector<std::string> names(const HwRun& run) {
  std::vector<std::string> out;
  for (const HwStubCall& c : run.calls) out.push_back(name(c));
  return out;
}
const HwStubCall* find(const HwRun& run, const std::string& n, int nth = 1) {
  for (const HwStubCall& c : run.calls)
    if (name(c) == n && --nth == 0) return &c;
  return nullptr;
}

const std::vector<std::string> kTables = {"C0:08", "6A38", "C0:01", "C0:0C", "5578", "6728", "C0:00"};

std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(BootStages, IsAcceptedWithItsResumePoints) {
  HwHarness h(functions(), rom());
  for (const HwFunction* f : functions()) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
  }
  uint32_t resume = 0;
  const HwFunction* f = test_support::hw_function("VedoDAZU_func_1FC06C7C");
  ASSERT_NE(f, nullptr);
  for (uint32_t k = 0; k < f->point_count; k++) resume += f->points[k].kind != HW_POINT_SYSCALL;
  EXPECT_EQ(resume, 117u);
}

TEST(BootStages, NormalBootRunsTheStagesInOrderUpToTheHandOver) {
  HwHarness h(functions(), rom());
  World w;
  w.fill_user_ram = true;
  install(h, w);
  h.write32(0x10000u, 0xDEADBEEFu);
  h.write32(0x00100000u, 0xDEADBEEFu);
  h.write32(0x180u, 0x77777777u);
  const HwRun run = boot(h);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(g_post, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(g_seen.sr_at_first_call & 0x401u, 0u) << "interrupts off from the first call on";
  EXPECT_EQ(g_seen.sr_at_first_call & 0x40000000u, 0x40000000u);
  const std::vector<std::string> want = cat({
      {"69F4", "5E10", "5E54", "5B24", "C0:1C", "C0:07", "B0:18", "69F4", "C0:12", "85D8", "86C4", "print 9AA4",
       "69F4", "print 9B00"},
      kTables,
      {"69F4", "66B0", "74DC", "2FB8", "66B0", "7484", "print 9B10", "66B0", "66B0", "B0:32", "print 9B24", "66B0",
       "B0:34", "B0:36", "66B0", "86C4", "6AE4", "6AE4", "6AE4"},
      // The executable line, by the compare and the white-space test (run as
      // they are): the key's two line starts, the blank before the equal
      // sign, the blank and the path's first byte after it.
      {"69B8", "69B8", "699C", "699C", "699C"},
      {"print 9B54", "print 9B60", "66B0", "print 9B00"},
      kTables,
      {"2E70", "print 9B70", "66B0", "540", "63E4", "print 9B84", "print 9BB0", "print 9BD8", "66B0", "6C54"},
  });
  EXPECT_EQ(names(run), want);
  // Arguments, by call.
  struct Arg {
    std::string call;
    int nth, reg;  // a0..a3, or 4 + n for the n-th stack word
    uint32_t want;
  } args[] = {
      {"85D8", 1, 0, kFrameSp + 16}, {"85D8", 1, 1, 0xBFC09C14u}, {"85D8", 1, 2, 8},
      {"86C4", 1, 0, kFrameSp + 24}, {"86C4", 1, 1, 0},           {"86C4", 1, 2, 57},
      {"print 9AA4", 1, 1, kFrameSp + 16},
      {"C0:08", 1, 0, 0x8DD8u},      {"C0:08", 1, 1, 0x2000u},    {"C0:01", 1, 0, 0},
      {"C0:0C", 1, 0, 3},            {"5578", 1, 0, kDefEvents},  {"6728", 1, 0, 1},
      {"6728", 1, 1, kDefThreads},   {"C0:00", 1, 0, 1},          {"66B0", 1, 0, 0xAE58u},
      {"74DC", 1, 0, 7},             {"B0:32", 1, 0, kCnfPath},   {"B0:32", 1, 1, 1},
      {"print 9B24", 1, 1, kCnfPath}, {"B0:34", 1, 0, kFd},       {"B0:34", 1, 1, kSectorBuffer},
      {"B0:34", 1, 2, 0x800u},       {"B0:36", 1, 0, kFd},        {"86C4", 2, 0, kConfigThreadCount},
      {"86C4", 2, 1, 0},             {"86C4", 2, 2, 12},          {"6AE4", 1, 0, kConfigThreadCount},
      {"6AE4", 1, 1, 0xBFC09B38u},   {"6AE4", 2, 0, kConfigEventCount}, {"6AE4", 2, 1, 0xBFC09B3Cu},
      {"6AE4", 3, 0, kConfigStackAddress}, {"6AE4", 3, 1, 0xBFC09B44u}, {"print 9B54", 1, 1, 0xADD8u},
      {"print 9B60", 1, 1, 0x180u},  {"C0:08", 2, 0, 0x8DD8u},    {"5578", 2, 0, 0x18Cu},
      {"6728", 2, 0, 1},             {"6728", 2, 1, 0x188u},      {"print 9B70", 1, 1, 0xADD8u},
      {"540", 1, 0, 0xA0010000u},    {"540", 1, 1, 0},            {"540", 1, 2, (kFrameSp & 0x3FFFFFFFu) - 0x10000u},
      {"63E4", 1, 0, 0xADD8u},       {"63E4", 1, 1, 0x8D98u},     {"print 9B84", 1, 1, 0x80010000u},
      {"print 9B84", 1, 2, 0x80010000u}, {"print 9B84", 1, 3, 0x1800u}, {"print 9BB0", 1, 1, 0x80010000u},
      {"print 9BB0", 1, 2, 0x190u},  {"print 9BD8", 1, 1, 0x190u}, {"print 9BD8", 1, 2, 0},
      {"6C54", 1, 0, 0x8D98u},       {"6C54", 1, 1, 1},           {"6C54", 1, 2, 0},
  };
  for (const Arg& a : args) {
    SCOPED_TRACE(a.call + " #" + std::to_string(a.nth) + " a" + std::to_string(a.reg));
    const HwStubCall* c = find(run, a.call, a.nth);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->a[a.reg], a.want);
  }
  // Every save uses the one jump buffer.
  for (const HwStubCall& c : run.calls)
    if (name(c) == "66B0") { EXPECT_EQ(c.a[0], 0xAE58u); }
  // The interrupt mask and status each cleared twice, mask first.
  EXPECT_EQ(g_irq_writes, (std::vector<std::pair<uint32_t, uint32_t>>{
                              {0x1F801074u, 0}, {0x1F801070u, 0}, {0x1F801074u, 0}, {0x1F801070u, 0}}));
  EXPECT_EQ(h.read32(0x4C68u), 0u);
  // User RAM from 0x10000 to the byte below the frame was clear when the
  // loader ran; the frame itself was not.
  EXPECT_EQ(g_seen.ram_at_load[0], 0u);
  EXPECT_EQ(g_seen.ram_at_load[1], 0u);
  EXPECT_EQ(g_seen.ram_at_load[2], kCnfPath) << "the frame and above are kept";
  EXPECT_EQ(g_seen.ram_at_load[3], 0u);
  // The header's stack: the configured value and no size.
  EXPECT_EQ(h.read32(0x8D98u + 32), 0x190u);
  EXPECT_EQ(h.read32(0x8D98u + 36), 0u);
  EXPECT_EQ(get(h, 0xADD8u), "cdrom:\\GAME.EXE;1");
  EXPECT_EQ(get(h, 0x180u), "one two");
  // The caller's argument slots hold the two paths.
  EXPECT_EQ(h.read32(HwHarness::kStackTop), kCnfPath);
  EXPECT_EQ(h.read32(HwHarness::kStackTop + 4), kDefaultPath);
}

TEST(BootConfigurationFile, MissingEmptyOrNormalFileSetsTheValuesAndPath) {
  const std::string big = std::string(2040, '#') + "\nBOOT = cdrom:LATE.EXE;1\n";
  struct Case {
    const char* what;
    bool opens;
    int read_result;
    std::string file;
    bool defaults, closed;
    uint32_t word180;  // after the run: a parse clears only its first byte
    const char* path;
    size_t text_len;   // the text the parser saw
  } cases[] = {
      {"not opened", false, -1000, "", true, false, 0u, "cdrom:PSX.EXE;1", 0},
      {"read 0 bytes", true, 0, "", true, false, 0x77777777u, "cdrom:PSX.EXE;1", 0},
      {"read failed", true, -5, "", true, false, 0x77777777u, "cdrom:PSX.EXE;1", 0},
      {"read claims more than asked", true, 5000, "", false, true, 0x77777700u, "", 2048},
      {"normal", true, -1000, "BOOT=cdrom:A.EXE;1\n", false, true, 0x77777700u, "cdrom:A.EXE;1", 19},
      {"only 2048 bytes read", true, -1000, big, false, true, 0x77777700u, "", 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(functions(), rom());
    World w;
    w.opens = c.opens;
    w.read_result = c.read_result;
    w.file = c.file;
    w.load_result = 0;  // ends the run at the failure report
    install(h, w);
    h.write32(0x180u, 0x77777777u);
    h.write8(kSectorBuffer - 5u, 0xEEu);
    h.write8(kSectorBuffer + 5000u, 0xEEu);
    for (uint32_t i = 0; i < 2048u; i++) h.write8(kSectorBuffer + i, '#');
    const HwRun run = boot(h);
    ASSERT_TRUE(run.completed);
    const std::vector<std::string> seen = names(run);
    auto count = [&](const std::string& n) { return std::count(seen.begin(), seen.end(), n); };
    EXPECT_EQ(count("B0:34"), c.opens ? 1 : 0);
    EXPECT_EQ(count("B0:36"), c.closed ? 1 : 0);
    EXPECT_EQ(count("6AE4"), c.defaults ? 0 : 3);
    EXPECT_EQ(count("print 9B24"), c.opens ? 1 : 0);
    // One save more on the missing file's path (its own check); none for the
    // read and close when nothing was read.
    EXPECT_EQ(count("66B0"), !c.opens ? 7 : c.defaults ? 7 : 8);
    if (c.defaults) {
      EXPECT_EQ(h.read32(kConfigThreadCount), kDefThreads);
      EXPECT_EQ(h.read32(kConfigEventCount), kDefEvents);
      EXPECT_EQ(h.read32(kConfigStackAddress), kDefStack);
      EXPECT_EQ(find(run, "5578", 2)->a[0], kDefEvents);
      EXPECT_EQ(find(run, "6728", 2)->a[1], kDefThreads);
    } else {
      EXPECT_EQ(g_seen.text_at_parse.size(), c.text_len);
      EXPECT_EQ(h.read8(kSectorBuffer + c.text_len), 0u) << "the text's zero";
      EXPECT_EQ(h.read32(kConfigThreadCount), 0x188u);
    }
    EXPECT_EQ(h.read32(0x180u), c.word180);
    EXPECT_EQ(get(h, 0xADD8u), c.path);
    EXPECT_EQ(h.read8(kSectorBuffer - 5u), 0xEEu) << "nothing stored below the text";
    EXPECT_EQ(h.read8(kSectorBuffer + 5000u), 0xEEu) << "nothing stored past it";
    // The load is tried with whatever path there is, and fails with 906.
    const HwStubCall& last = run.calls.back();
    EXPECT_EQ(name(last), "6A10");
    EXPECT_EQ(last.a[0], 906u);
  }
}

TEST(BootExecutableLine, PathAndArgumentFromTheText) {
  const std::string long_path = std::string(150, 'p');
  const std::string long_arg = std::string(140, 'a');
  struct Case {
    std::string text;
    std::string path, arg;
  } cases[] = {
      {"BOOT = cdrom:\\SLUS_000.01;1 arg1 arg2\n", "cdrom:\\SLUS_000.01;1", "arg1 arg2"},
      {"BOOT=cdrom:X;1\r\nTCB=4\n", "cdrom:X;1", ""},
      {"TCB = 4\nEVENT = 10\rBOOT = cdrom:A;1\tx y\nSTACK=801FFF00", "cdrom:A;1", "x y"},
      {"BOOT = cdrom:C;1   two words", "cdrom:C;1", "  two words"},
      {"BOOT =\ncdrom:B;1\n", "cdrom:B;1", ""},
      {"BOOT = cdrom:D;1", "cdrom:D;1", ""},
      {"BOOT = cdrom:E;1 ", "cdrom:E;1", ""},
      {"  BOOT = cdrom:F;1\n", "", ""},             // not at a line start
      {"BOOTX = cdrom:G;1\nBOOT = cdrom:H;1\n", "", ""},  // the first line with the key decides
      {"XBOOT = a\nBOOT = cdrom:I;1 z\n", "cdrom:I;1", "z"},
      {"TCB = 4\n", "", ""},
      {"BOOT", "", ""},
      {"BOOT =", "", ""},
      {"BOOT cdrom:J;1", "", ""},                    // no equal sign: the path's first byte ends the search
      {"BOOT = " + long_path + " x", std::string(127, 'p'), "x"},
      {"BOOT = p " + long_arg + "\n", "p", std::string(127, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HwHarness h(functions(), rom());
    World w;
    w.file = c.text;
    w.load_result = 0;
    install(h, w);
    for (uint32_t a = 0xAE58u; a < 0xAE94u; a += 4) h.write32(a, 0xA5A5A5A5u);
    const HwRun run = boot(h);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(get(h, 0xADD8u), c.path);
    EXPECT_EQ(get(h, 0x180u), c.arg);
    const HwStubCall* shown = find(run, "print 9B54");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->a[1], 0xADD8u);
    // The jump buffer behind the path buffer is never written by the parse.
    EXPECT_EQ(h.read32(0xAE58u), 0xA5A5A5A5u);
    EXPECT_EQ(h.read32(0xAE84u), 0xA5A5A5A5u);
  }
}

TEST(BootStages, FailuresReportTheStageCode) {
  struct Case {
    const char* what;
    bool opens;
    int failing_save;
    uint32_t load_result;
    bool returns;
    uint32_t code;
    const char* before;  // the call just before the report
  } cases[] = {
      {"tables", true, 1, 1, false, 901, "66B0"},   {"shell and CD", true, 2, 1, false, 921, "66B0"},
      {"hook", true, 3, 1, false, 902, "66B0"},     {"before open", true, 4, 1, false, 903, "66B0"},
      {"open", true, 5, 1, false, 911, "66B0"},     {"read", true, 6, 1, false, 912, "66B0"},
      {"tables again", true, 7, 1, false, 904, "66B0"}, {"RAM clear", true, 8, 1, false, 905, "66B0"},
      {"hand-over", true, 9, 1, false, 907, "66B0"}, {"defaults", false, 5, 1, false, 913, "66B0"},
      {"defaults, then", false, 6, 1, false, 904, "66B0"}, {"load", true, 0, 0, false, 906, "63E4"},
      {"hand-over returned", true, 0, 1, true, 908, "print 9C04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(functions(), rom());
    World w;
    w.opens = c.opens;
    w.failing_save = c.failing_save;
    w.load_result = c.load_result;
    w.hand_over_returns = c.returns;
    install(h, w);
    const HwRun run = boot(h);
    ASSERT_TRUE(run.completed);
    ASSERT_GE(run.calls.size(), 2u);
    const HwStubCall& last = run.calls.back();
    EXPECT_EQ(name(last), "6A10");
    EXPECT_EQ(last.a[0], c.code);
    EXPECT_EQ(name(run.calls[run.calls.size() - 2]), c.before);
    const std::vector<std::string> seen = names(run);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::string("6A10")), 1);
    if (c.code == 908) { EXPECT_NE(find(run, "6C54"), nullptr); }
  }
}

TEST(BootStages, RestartingAtEverySafePointEndsTheSame) {
  struct Case {
    const char* what;
    bool opens;
    std::string file;
    uint32_t load_result;
  } cases[] = {
      {"normal", true, "TCB = 4\nBOOT = cdrom:\\GAME.EXE;1 one two\n", 1},
      {"missing file", false, "", 1},
      {"blanks and breaks", true, "EV=1\r\nBOOT =\n  cdrom:K;1\t a b\r\n", 0},
      {"no line", true, "  BOOT = x\nBOOTY", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(functions(), rom());
    World w;
    w.opens = c.opens;
    w.file = c.file;
    w.load_result = c.load_result;
    install(h, w);
    const auto report = h.call_restarting(kBootSequence, {kCnfPath, kDefaultPath});
    EXPECT_GT(report.restarts, 60u);
    for (const std::string& d : report.differences) ADD_FAILURE() << d;
  }
}

}  // namespace boot_sequence_stages_test
