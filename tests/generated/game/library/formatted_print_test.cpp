// The game library's formatted print: the engine's conversions, flags,
// widths and precisions against the host's printf where the guest agrees with
// it, the guest's own ways where it does not (its count, the precision that
// includes the sign, zero-filled strings), the print entry's run of argument
// words, the switch's targets entered from outside with the state of the
// jump, restarts, and a print through the real console output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace formatted_print_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kDigits = 0x800111C4u, kNullText = 0x800111D8u, kDigitsCaps = 0x800111E0u, kSwitch = 0x800111F4u;
constexpr uint32_t kColumn = 0x8009D268u, kFill = 0x8009D26Cu, kBuffer = 0x800E1070u;
constexpr uint32_t kFormat = 0x80110000u, kArgs = 0x80118000u, kStrings = 0x80120000u, kCounts = 0x80130000u;

// The switch's targets by the character the tests' table sends to them.
struct Target {
  char c;
  uint32_t handler;
} const kTargets[] = {
    {' ', kPrintSpaceFlag},   {'#', kPrintAlternateFlag}, {'*', kPrintStarWidth},     {'-', kPrintLeftFlag},
    {'+', kPrintPlusFlag},    {'.', kPrintPrecision},     {'0', kPrintZeroFlag},      {'1', kPrintWidthDigits},
    {'2', kPrintWidthDigits}, {'3', kPrintWidthDigits},   {'4', kPrintWidthDigits},   {'5', kPrintWidthDigits},
    {'6', kPrintWidthDigits}, {'7', kPrintWidthDigits},   {'8', kPrintWidthDigits},   {'9', kPrintWidthDigits},
    {'L', kPrintOtherLength}, {'h', kPrintShort},         {'l', kPrintLong},          {'c', kPrintChar},
    {'D', kPrintLongDecimal}, {'d', kPrintDecimal},       {'i', kPrintDecimal},       {'n', kPrintCountStore},
    {'O', kPrintLongOctal},   {'o', kPrintOctal},         {'p', kPrintPointer},       {'s', kPrintString},
    {'U', kPrintLongUnsigned}, {'u', kPrintUnsigned},     {'X', kPrintHexCaps},       {'x', kPrintHex},
    {'\0', kPrintEnd}};

std::vector<const HwFunction*> printing(bool real_console) {
  std::vector<const HwFunction*> v = test_support::hw_part("game/library/formatted_print");
  // the real string length and bounded byte search
  for (const char* n : {"func_80078870", "func_80079010"}) v.push_back(test_support::hw_function(n));
  if (real_console)
    for (const char* n : {"func_80079060", "func_8007915C"}) v.push_back(test_support::hw_function(n));
  return v;
}

// An argument: a number, or a string placed in guest memory.
struct Arg {
  uint32_t value = 0;
  const char* text = nullptr;
  Arg(uint32_t v) : value(v) {}                     // NOLINT: a table of mixed arguments
  Arg(int v) : value(static_cast<uint32_t>(v)) {}   // NOLINT
  Arg(const char* s) : text(s) {}                   // NOLINT
};

struct Printer {
  HwHarness h;
  std::string printed;
  uint32_t flushes = 0;
  explicit Printer(bool real_console = false) : h(printing(real_console)) {
    for (uint32_t c = 0; c < 121; c++) h.write32(kSwitch + 4 * c, kPrintDefault);
    for (const Target& t : kTargets) h.write32(kSwitch + 4 * static_cast<uint8_t>(t.c), t.handler);
    put(kDigits, "0123456789abcdef", 16);
    put(kDigitsCaps, "0123456789ABCDEF", 16);
    put(kNullText, "<nil>", 6);
    for (uint32_t c = 0; c < 256; c++)
      h.write8(kGameCharClass + c, (c >= '0' && c <= '9' ? 0x04 : 0) | (c >= 0x20 && c < 0x7F ? 0x01 : 0));
    if (!real_console) {
      h.stub(kConsolePutChar, [this](CPUState& cpu) { printed.push_back(static_cast<char>(cpu.gpr[a0] & 0xFFu)); });
      h.stub(kConsoleFlush, [this](CPUState&) { flushes++; });
    }
  }
  void put(uint32_t addr, const char* s, size_t n) {
    for (size_t i = 0; i < n; i++) h.write8(addr + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
  }
  // The arguments as a run of words at kArgs (strings placed in memory).
  void args(const std::vector<Arg>& list) {
    uint32_t at = kStrings;
    for (size_t i = 0; i < list.size(); i++) {
      uint32_t w = list[i].value;
      if (list[i].text) {
        put(at, list[i].text, std::strlen(list[i].text) + 1);
        w = at;
        at += 0x100;
      }
      h.write32(kArgs + 4 * static_cast<uint32_t>(i), w);
    }
  }
  HwRun engine(const char* fmt, const std::vector<Arg>& list) {
    put(kFormat, fmt, std::strlen(fmt) + 1);
    args(list);
    return h.call(kPrintEngine, {0x5A5A5A5Au, kFormat, kArgs});
  }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
std::string host_printf(const char* fmt, const std::vector<Arg>& list) {
  int v[4] = {};
  for (size_t i = 0; i < list.size() && i < 4; i++) v[i] = static_cast<int>(list[i].value);
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, v[0], v[1], v[2], v[3]);
  return buf;
}
#pragma GCC diagnostic pop

TEST(GameLibFormattedPrint, ConversionsFlagsWidthsAndPrecisions) {
  struct Case {
    const char* fmt;
    std::vector<Arg> args;
    std::string printed;
    uint32_t count;
    bool as_host;  // the host's printf prints the same (numbers only)
  } const cases[] = {
      {"", {}, "", 0, true},
      {"%d", {42}, "42", 2, true},
      {"%i|%5d|%-5d|", {-7, 42, 42}, "-7|   42|42   |", 12, true},
      {"%10d", {3}, "         3", 10, true},
      {"%.3d", {5}, "005", 3, true},
      {"%.0d", {0}, "", 0, true},
      {"%3.0d", {0}, "   ", 3, true},
      {"%d", {0}, "0", 1, true},
      {"%05d", {-42}, "-0042", 5, true},
      {"%-05d|", {42}, "42   |", 5, true},
      {"%05.2d", {7}, "   07", 5, true},
      {"% d|%+ d|% +d", {5, 5, 5}, " 5|+5|+5", 6, true},
      {"%*d|", {-6, 42}, "42    |", 6, true},
      {"%*d", {6, 42}, "    42", 6, true},
      {"%.*d|%.*d", {-1, 7, 3, 7}, "7|007", 4, true},
      {"%#o|%o", {8, 0xFFFFFFFFu}, "010|37777777777", 14, true},
      {"%#x|%#x|%#X", {0, 255, 255}, "0|0xff|0XFF", 9, true},
      {"%x|%X", {0xDEADBEEFu, 0xDEADBEEFu}, "deadbeef|DEADBEEF", 16, true},
      {"%hd|%hu|%hx", {0xFFFF, 0xFFFF, 0x12345678}, "-1|65535|5678", 11, true},
      {"%d", {0x80000000u}, "-2147483648", 11, true},
      {"%u", {0xFFFFFFFFu}, "4294967295", 10, true},
      {"%c%3c", {0x141, 'z'}, "A  z", 4, true},
      {"%%", {}, "%", 1, true},
      {"%s|%.2s|%.2s|%4s", {"abc", "abc", "a", "ab"}, "abc|ab|a|  ab", 10, false},
      // The guest's own ways.
      {"abc", {}, "abc", 0, false},              // ordinary characters are not counted
      {"abc%d", {5}, "abc5", 1, false},
      {"%+.3d", {5}, "+05", 3, false},           // the precision includes the sign
      {"%#.4x", {255}, "0xff", 4, false},        // ... and the prefix
      {"%05s|%05c", {"ab", 'x'}, "000ab|0000x", 10, false},  // the '0' flag fills strings and characters
      {"%5y|", {}, "y|", 1, false},              // past the table: the character itself, counted once
      {"%s", {0u}, "<nil>", 5, false},           // the null text from the executable's data
      {"%p|%hp|%#p", {0xAB, 0x12345, 0xAB}, "ab|12345|ab", 9, false},  // the full word, never a prefix
      {"%hld|%lhd", {0x12345678, 0x12345678}, "305419896|305419896", 18, false},  // long wins over short
      {"%D|%U|%O", {-5, 7, 8}, "-5|7|10", 5, false},
      {"%Ld", {-5}, "-5", 2, false},
      {"%.0X%x|%X%x", {0, 0xAB, 0xAB, 0xAB}, "ab|ABab", 6, false},  // a capital table serves only its conversion
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    Printer p;
    const HwRun run = p.engine(c.fmt, c.args);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(p.printed, c.printed);
    EXPECT_EQ(run.reg(v0), c.count);
    EXPECT_EQ(p.flushes, 1u);
    ASSERT_FALSE(run.calls.empty());
    EXPECT_EQ(run.calls.back().target, kConsoleFlush) << "the buffer is written out last";
    if (c.as_host) {
      EXPECT_EQ(host_printf(c.fmt, c.args), c.printed) << "the case's expectation differs from the host's printf";
    }
  }
}

TEST(GameLibFormattedPrint, ANullFormatReturnsZeroWithoutOutput) {
  Printer p;
  const HwRun run = p.h.call(kPrintEngine, {1, 0, kArgs});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_TRUE(run.calls.empty());
}

TEST(GameLibFormattedPrint, CountStoreWritesAWordOrOnlyWithShortAHalfword) {
  Printer p;
  for (uint32_t i = 0; i < 3; i++) p.h.write32(kCounts + 4 * i, 0xAAAAAAAAu);
  const HwRun run = p.engine("ab%3d%ncd%hn%hln!", {1, kCounts, kCounts + 4, kCounts + 8});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(p.printed, "ab  1cd!");
  EXPECT_EQ(run.reg(v0), 3u);
  EXPECT_EQ(p.h.read32(kCounts), 3u);
  EXPECT_EQ(p.h.read32(kCounts + 4), 0xAAAA0003u);
  EXPECT_EQ(p.h.read32(kCounts + 8), 3u);
}

TEST(GameLibFormattedPrint, PrintEntryHandsTheEngineOneRunOfWordsFromTheCallersSpPlus4) {
  // With the engine stubbed: what it is given, and what the entry stored.
  {
    HwHarness h({test_support::hw_function("func_80078930")});
    h.stub(kPrintEngine, 77);
    const HwRun run = h.call(kGameFormattedPrint, {kFormat, 11, 22, 33}, {44, 55});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 77u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], 1u);
    EXPECT_EQ(run.calls[0].a[1], kFormat);
    EXPECT_EQ(run.calls[0].a[2], HwHarness::kStackTop + 4);
    const uint32_t want[] = {kFormat, 11, 22, 33, 44, 55};
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(h.read32(HwHarness::kStackTop + 4 * i), want[i]) << i;
  }
  // With the real engine: the caller's further words follow a1-a3.
  {
    Printer p;
    p.put(kFormat, "%d %d %d %d %d", 15);
    const HwRun run = p.h.call(kGameFormattedPrint, {kFormat, 1, 2, 3}, {4, 5});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(p.printed, "1 2 3 4 5");
    EXPECT_EQ(run.reg(v0), 5u);
  }
}

// The switch's targets entered by the dispatcher from outside: a first run
// stops at the jump (the table sends the character to a recording stub), a
// second one goes on from the target's entry function with the registers and
// memory of the jump; together they print what one run through the entry prints.
TEST(GameLibFormattedPrint, EachTargetEnteredWithTheJumpsStateFinishesTheRun) {
  constexpr uint32_t kCatch = 0x80140000u;
  struct Case {
    const char* fmt;
    char target;
    std::vector<Arg> args;
  } const cases[] = {
      {"<% d>", ' ', {3}},   {"<%#x>", '#', {10}},   {"<%*d>", '*', {-4, 1}}, {"<%-3d>", '-', {2}},
      {"<%+d>", '+', {2}},   {"<%.2d>", '.', {2}},   {"<%05d>", '0', {-2}},   {"<%12d>", '1', {2}},
      {"<%Ld>", 'L', {2}},   {"<%hd>", 'h', {0xFFFF}}, {"<%ld>", 'l', {2}},   {"<%3c>", 'c', {'k'}},
      {"<%D>", 'D', {-9}},   {"<%d>", 'd', {-9}},    {"<%n>", 'n', {kCounts}}, {"<%O>", 'O', {9}},
      {"<%#o>", 'o', {9}},   {"<%p>", 'p', {0xBEEF}}, {"<%.1s>", 's', {"st"}}, {"<%U>", 'U', {9}},
      {"<%u>", 'u', {9}},    {"<%#X>", 'X', {0xBE}}, {"<%x>", 'x', {0xBE}},   {"<%", '\0', {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    uint32_t handler = 0;
    for (const Target& t : kTargets)
      if (t.c == c.target) handler = t.handler;
    Printer whole;
    const HwRun all = whole.engine(c.fmt, c.args);
    ASSERT_TRUE(all.completed);
    // The harnesses share the guest's memory: what the whole run stored, before the next one starts.
    const uint32_t stored = whole.h.read32(kCounts);

    Printer split;
    const uint32_t slot = kSwitch + 4 * static_cast<uint8_t>(c.target);
    split.h.write32(slot, kCatch);
    split.h.stub(kCatch, [](CPUState& cpu) { cpu.gpr[ra] = HwHarness::kSentinel; });
    const HwRun first = split.engine(c.fmt, c.args);
    ASSERT_TRUE(first.completed);
    ASSERT_FALSE(first.calls.empty());
    const test_support::HwStubCall jump = first.calls.back();
    ASSERT_EQ(jump.target, kCatch);
    split.h.write32(slot, handler);
    for (int r = 1; r < 32; r++) split.h.cpu().gpr[r] = jump.gpr[r];
    const HwRun second = split.h.run_from(handler);
    ASSERT_TRUE(second.completed);
    EXPECT_EQ(split.printed, whole.printed);
    EXPECT_EQ(second.reg(v0), all.reg(v0));
    EXPECT_EQ(second.reg(sp), HwHarness::kStackTop);
    EXPECT_EQ(split.h.read32(kCounts), stored);
  }
}

TEST(GameLibFormattedPrint, SurvivesARestartAtEverySafePoint) {
  Printer p;
  const char* fmt = "a%5d|%-4s|%#x|%n%c%%%5y";
  p.put(kFormat, fmt, std::strlen(fmt) + 1);
  p.args({-3, "st", 0x2F, kCounts, 'z'});
  const auto report = p.h.call_restarting(kPrintEngine, {1, kFormat, kArgs});
  EXPECT_GE(report.restarts, 20u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameLibFormattedPrint, ThroughTheRealConsoleTabsAndNewlinesExpandAndTheEndWritesOut) {
  Printer p(true);
  std::vector<std::string> writes;
  p.h.write32(kColumn, 0);
  p.h.write32(kFill, 0);
  p.h.stub(kFileWrite, [&](CPUState& cpu) {
    std::string s;
    for (uint32_t i = 0; i < cpu.gpr[a2]; i++) s.push_back(static_cast<char>(p.h.read8(kBuffer + i)));
    writes.push_back(s);
  });
  p.put(kFormat, "A\tB%d\n", 7);
  const HwRun run = p.h.call(kGameFormattedPrint, {kFormat, 5});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 1u) << "tabs and newlines do not count";
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], "A       B5\r\n");
  EXPECT_EQ(p.h.read32(kFill), 0u);
  EXPECT_EQ(p.h.read32(kColumn), 0u);
}

}  // namespace formatted_print_test
