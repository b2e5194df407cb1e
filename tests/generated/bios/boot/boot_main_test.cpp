// The BIOS main routine and the boot preamble: main's RAM words, its POST
// codes between the calls, the store in the preamble call's delay slot, the
// preamble's two paths built from the ROM strings and handed to the boot
// sequence, and both routines entered at each of their resume points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/boot/boot_rom_text.h"
#include "tests/support/hw_harness.h"

namespace boot_main_test {

using namespace hw::regs;
using namespace bios_symbols;
using boot_rom_text::rom_string;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kBootWord = 0x4C68u;

// Main and the preamble with the string routines they run as they are, and
// the setter whose entry is the preamble's return address.
std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> out;
  for (const char* n : {"VedoDAZU_func_1FC00144", "VedoDAZU_func_1FC0019C", "VedoDAZU_func_1FC07390",
                        "VedoDAZU_func_1FC06A8C", "VedoDAZU_func_1FC06AA8", "VedoDAZU_func_1FC073E0"})
    out.push_back(test_support::hw_function(n));
  return out;
}

// What happened, in order: POST writes and stubbed calls.
std::vector<std::string>* g_events = nullptr;
PsxWriteFn g_write_byte = nullptr;
void logging_write_byte(uint32_t addr, uint32_t v) {
  if ((addr & 0x1FFFFFFFu) == 0x1F802041u && g_events) g_events->push_back("POST " + std::to_string(v & 0xFFu));
  g_write_byte(addr, v);
}

struct EventLog {
  std::vector<std::string> events;
  explicit EventLog(HwHarness& h) {
    g_events = &events;
    g_write_byte = h.cpu().write_byte;
    h.cpu().write_byte = logging_write_byte;
  }
  ~EventLog() { g_events = nullptr; }
  void stub(HwHarness& h, uint32_t target, const char* name) {
    h.stub(target, [this, name](CPUState&) { events.push_back(name); });
  }
};

// Main's callees as stubs; the preamble never comes back.
void stub_main_callees(HwHarness& h, EventLog& log, uint32_t* word_4c68_at_preamble = nullptr) {
  log.stub(h, kSpuMute, "mute");
  log.stub(h, kExpansionHook1, "hook");
  log.stub(h, kEmptyBootHook, "empty");
  h.stub(kBootPreamble, [&log, word_4c68_at_preamble](CPUState& c) {
    log.events.push_back("preamble");
    if (word_4c68_at_preamble) *word_4c68_at_preamble = c.read_word(kBootWord);
    c.gpr[ra] = HwHarness::kSentinel;
  });
}

TEST(BootMain, MainSetsItsWordsAndWritesPostCodesBetweenTheCalls) {
  HwHarness h(all());
  EventLog log(h);
  uint32_t word_4c68 = 0x5555u;
  stub_main_callees(h, log, &word_4c68);
  h.write32(0x64u, 0xFFFFFFFFu);
  h.write32(0x68u, 0x12345678u);
  h.write32(kBootWord, 0xFFFFFFFFu);
  h.cpu().gpr[s0] = 0x5150u;
  const HwRun run = h.call(kBiosMain, {0, 0, 0});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(log.events, (std::vector<std::string>{"POST 15", "mute", "hook", "POST 14", "empty", "preamble"}));
  EXPECT_EQ(h.read32(0x68u), 0xFFu);
  EXPECT_EQ(h.read32(0x64u), 0u);
  EXPECT_EQ(word_4c68, 0u);  // stored before the preamble runs
  ASSERT_EQ(run.calls.size(), 4u);
  const uint32_t returns[] = {0xBFC00178u, 0xBFC00180u, 0xBFC00190u, kBootPointerClear};
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(run.calls[i].ra, returns[i]) << i;
  const uint32_t frame = HwHarness::kStackTop - 24;
  EXPECT_EQ(run.calls[3].sp, frame);
  EXPECT_EQ(h.read32(frame + 20), HwHarness::kSentinel);  // ra
  EXPECT_EQ(h.read32(frame + 16), 0x5150u);               // the caller's s0
  EXPECT_EQ(run.calls[3].gpr[s0], 0xBF800000u);            // s0: the I/O base
}

TEST(BootMain, MainResumesAtEachReturnAndEndsTheSame) {
  struct Case {
    uint32_t pc;
    std::vector<std::string> events;
  } cases[] = {
      {0xBFC00178u, {"hook", "POST 14", "empty", "preamble"}},
      {0xBFC00180u, {"POST 14", "empty", "preamble"}},
      {0xBFC00190u, {"preamble"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pc);
    HwHarness h(all());
    EventLog log(h);
    uint32_t word_4c68 = 0x5555u;
    stub_main_callees(h, log, &word_4c68);
    h.write32(kBootWord, 0xFFFFFFFFu);
    h.cpu().gpr[s0] = 0xBF800000u;
    h.cpu().gpr[sp] = HwHarness::kStackTop - 24;
    h.cpu().gpr[ra] = 0;
    const HwRun run = h.run_from(c.pc);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(log.events, c.events);
    EXPECT_EQ(word_4c68, 0u);
    EXPECT_EQ(run.calls.back().ra, kBootPointerClear);
  }
  HwHarness h(all());
  EventLog log(h);
  stub_main_callees(h, log);
  const test_support::HwRestartReport rep = h.call_restarting(kBiosMain, {0, 0, 0});
  EXPECT_GE(rep.restarts, 3u);
  EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
}

// The ROM strings the preamble reads (synthetic: the image's own texts are
// the player's).
struct RomStrings {
  const char *prefix, *config, *exe;
};

HwHarnessOptions with_strings(const RomStrings& s) {
  HwHarnessOptions o;
  rom_string(o, 0xBFC09C1Cu, s.prefix);
  rom_string(o, 0xBFC09C24u, s.config);
  rom_string(o, 0xBFC09C34u, s.exe);
  return o;
}

struct Handed {
  uint32_t a0 = 0, a1 = 0;
  std::string config, exe;
};

void stub_boot_sequence(HwHarness& h, Handed& got) {
  h.stub(kBootSequence, [&h, &got](CPUState& c) {
    got.a0 = c.gpr[a0];
    got.a1 = c.gpr[a1];
    got.config = h.read_string(c.gpr[a0], 100);
    got.exe = h.read_string(c.gpr[a1], 100);
    c.gpr[ra] = HwHarness::kSentinel;  // never comes back
  });
}

TEST(BootMain, PreambleHandsBothPathsOnItsStackToTheBootSequence) {
  const RomStrings cases[] = {{"cdrom:", "SYSTEM.CNF;1", "PSX.EXE;1"}, {"", "BOOT.CFG", "A.EXE"}, {"cd:", "", ""}};
  for (const RomStrings& s : cases) {
    SCOPED_TRACE(testing::Message() << s.prefix << " " << s.config << " " << s.exe);
    HwHarness h(all(), with_strings(s));
    Handed got;
    stub_boot_sequence(h, got);
    const uint32_t frame = HwHarness::kStackTop - 184;
    for (uint32_t i = 16; i < 180; i++) h.write8(frame + i, 0xEE);  // stale stack
    const HwRun run = h.call(kBootPreamble);
    ASSERT_TRUE(run.completed);
    // The string routines run as they are, then the boot sequence.
    const uint32_t order[] = {kBootStringCopy, kBootStringAppend, kBootStringCopy, kBootStringAppend, kBootSequence};
    ASSERT_EQ(run.calls.size(), 5u);
    for (size_t i = 0; i < 5; i++) EXPECT_EQ(run.calls[i].target, order[i]) << i;
    EXPECT_EQ(run.calls[4].ra, kSetBootConfig);
    EXPECT_EQ(run.calls[4].sp, frame);
    EXPECT_EQ(got.a0, frame + 16);
    EXPECT_EQ(got.a1, frame + 96);
    EXPECT_EQ(got.config, std::string(s.prefix) + s.config);
    EXPECT_EQ(got.exe, std::string(s.prefix) + s.exe);
    EXPECT_EQ(h.read32(frame + 180), HwHarness::kSentinel);  // ra
    const test_support::HwRestartReport rep = h.call_restarting(kBootPreamble);
    EXPECT_GT(rep.restarts, 4u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
  }
}

TEST(BootMain, PreambleResumesAtEachReturnWithItsBaseInV1) {
  // The stack as each call's return finds it.
  struct Case {
    uint32_t pc;
    const char *config, *exe;
  } cases[] = {
      {0xBFC073A8u, "cdrom:", ""},
      {0xBFC073B8u, "cdrom:SYSTEM.CNF;1", ""},
      {0xBFC073C4u, "cdrom:SYSTEM.CNF;1", "cdrom:"},
      {0xBFC073D4u, "cdrom:SYSTEM.CNF;1", "cdrom:PSX.EXE;1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pc);
    HwHarness h(all(), with_strings({"cdrom:", "SYSTEM.CNF;1", "PSX.EXE;1"}));
    Handed got;
    stub_boot_sequence(h, got);
    const uint32_t frame = HwHarness::kStackTop - 184;
    h.write_string(frame + 16, c.config);
    h.write_string(frame + 96, c.exe);
    h.cpu().gpr[v1] = 0xBFC10000u;
    h.cpu().gpr[sp] = frame;
    h.cpu().gpr[ra] = 0;
    const HwRun run = h.run_from(c.pc);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(got.a0, frame + 16);
    EXPECT_EQ(got.a1, frame + 96);
    EXPECT_EQ(got.config, "cdrom:SYSTEM.CNF;1");
    EXPECT_EQ(got.exe, "cdrom:PSX.EXE;1");
  }
}

}  // namespace boot_main_test
