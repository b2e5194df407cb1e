// The library print engine and its handlers over a conversion table of the
// tests' own (the image's is the player's): literal runs, the directive
// parser's flags, widths, precisions and length letter, characters without a
// record, kinds without a handler, every handler's field, the field
// emission's padding (always a prefix of the image's padding text, in 52-byte
// pieces, before, after or around the text), the output calls in order with
// the context, and restarts at every safe point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/library/library_rom.h"
#include "tests/support/hw_harness.h"

namespace print_engine_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;
using test_support::HwStubCall;

constexpr uint32_t kHandlers = 0xBFC1E244u, kPadding = 0xBFC1E278u, kConversions = 0xBFC1E2B0u;
constexpr uint32_t kPercentText = 0xBFC09F00u, kNullText = 0xBFC09EF8u;
constexpr uint32_t kOutput = 0x80120000u, kContext = 0x0C0FFEE0u;
constexpr uint32_t kFormat = 0x80100000u, kArgs = 0x80110000u, kStrings = 0x80114000u;
constexpr uint32_t kDigitsLower = 0x80118000u, kDigitsUpper = 0x80118020u;
constexpr uint32_t kPrefixOctal = 0x80118040u, kPrefixHex = 0x80118048u, kPrefixHexUpper = 0x80118050u;
constexpr uint32_t kCountWord = 0x80118100u;
// 52 distinct bytes: a field's padding shows which prefix of the text it is.
const std::string kPad = "_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXY";

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = test_support::hw_part("bios/library/print_engine");
  for (const HwFunction* g : test_support::hw_part("bios/library/print_conversions")) f.push_back(g);
  return f;
}

struct Record {
  char character;
  uint32_t base, digits, is_signed, prefix, kind;
};
// The tests' conversion table: kind 0 integers, 1 the 8-byte skip, 2 the
// count store, 3 percent, 4 and 7 characters, 5 strings, 6 visible strings,
// 12 ordinals, 13 a kind without a handler.
const Record kTable[] = {
    {'d', 10, kDigitsLower, 1, 0, 0},  {'i', 10, kDigitsLower, 1, 0, 0},
    {'u', 10, kDigitsLower, 0, 0, 0},  {'o', 8, kDigitsLower, 0, kPrefixOctal, 0},
    {'x', 16, kDigitsLower, 0, kPrefixHex, 0}, {'X', 16, kDigitsUpper, 0, kPrefixHexUpper, 0},
    {'p', 16, kDigitsLower, 0, kPrefixHex, 0}, {'b', 2, kDigitsLower, 0, 0, 8},
    {'c', 0, 0, 0, 0, 7},              {'R', 0, 0, 0, 0, 4},
    {'s', 0, 0, 0, 0, 5},              {'S', 0, 0, 0, 0, 6},
    {'n', 0, 0, 0, 0, 2},              {'%', 0, 0, 0, 0, 3},
    {'q', 0, 0, 0, 0, 1},              {'N', 10, kDigitsLower, 0, 0, 12},
    {'z', 0, 0, 0, 0, 13},
};

HwHarnessOptions image() {
  HwHarnessOptions o;
  const uint32_t handlers[13] = {kLibPrintInteger,   kLibPrintSkipEight, kLibPrintCountStore, kLibPrintPercent,
                                 kLibPrintCharacter, kLibPrintString,    kLibPrintVisibleString,
                                 kLibPrintCharacter, kLibPrintInteger,   kLibPrintInteger,    kLibPrintInteger,
                                 kLibPrintInteger,   kLibPrintInteger};
  for (uint32_t k = 0; k < 13; k++) library_rom::rom_word(o, kHandlers + 4 * k, handlers[k]);
  library_rom::rom_bytes(o, kPadding, std::vector<uint8_t>(kPad.begin(), kPad.end()));
  for (uint32_t i = 0; i < 22; i++) {
    const uint32_t at = kConversions + 24 * i;
    if (i < sizeof kTable / sizeof kTable[0]) {
      const Record& r = kTable[i];
      const uint32_t words[6] = {uint32_t(int32_t(r.character)), r.base, r.digits, r.is_signed, r.prefix, r.kind};
      for (uint32_t w = 0; w < 6; w++) library_rom::rom_word(o, at + 4 * w, words[w]);
    } else {
      library_rom::rom_word(o, at, 0x7FFFFFFFu);  // matches no byte
    }
  }
  library_rom::rom_string(o, kNullText, "(null)");
  library_rom::rom_bytes(o, kPercentText, {'%', '!'});
  return o;
}

struct Printed {
  HwRun run;
  std::string text;  // everything the output routine was given, in order
  std::vector<std::pair<uint32_t, uint32_t>> calls;  // (address, count)
};

Printed print(const std::string& format, const std::vector<uint32_t>& args,
              const std::vector<std::string>& strings = {}) {
  HwHarness h(all(), image());
  h.write_string(kDigitsLower, "0123456789abcdef");
  h.write_string(kDigitsUpper, "0123456789ABCDEF");
  h.write_string(kPrefixOctal, "0");
  h.write_string(kPrefixHex, "x0");
  h.write_string(kPrefixHexUpper, "X0");
  for (size_t i = 0; i < strings.size(); i++) h.write_string(kStrings + 0x100 * uint32_t(i), strings[i]);
  h.write_string(kFormat, format);
  for (size_t i = 0; i < args.size(); i++) h.write32(kArgs + 4 * uint32_t(i), args[i]);
  Printed p;
  h.stub(kOutput, [&p](CPUState& c) {
    EXPECT_EQ(c.gpr[a2], kContext) << "the context with every output call";
    EXPECT_GE(c.gpr[a1], 1u);
    p.calls.push_back({c.gpr[a0], c.gpr[a1]});
    for (uint32_t i = 0; i < c.gpr[a1] && i < 4096; i++) p.text += static_cast<char>(c.read_byte(c.gpr[a0] + i));
  });
  p.run = h.call(kLibPrintEngine, {kOutput, kContext, kFormat, kArgs});
  EXPECT_TRUE(p.run.completed);
  EXPECT_TRUE(p.run.kept.empty());
  return p;
}
uint32_t str(int i) { return kStrings + 0x100 * uint32_t(i); }

TEST(LibPrintEngine, LiteralRunsAndTheEndOfTheFormat) {
  Printed p = print("", {});
  EXPECT_TRUE(p.calls.empty());
  EXPECT_EQ(p.run.reg(v0), 0u);
  p = print("hello", {});
  ASSERT_EQ(p.calls.size(), 1u);
  EXPECT_EQ(p.calls[0], std::make_pair(kFormat, 5u));
  EXPECT_EQ(p.run.reg(v0), 5u);
  p = print("abc%", {});
  EXPECT_EQ(p.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{kFormat, 3}, {kPercentText, 1}}));
  EXPECT_EQ(p.run.reg(v0), 0xFFFFFFFFu) << "a lone percent sign at the end";
  p = print("a%db%dc", {1, 22});
  EXPECT_EQ(p.text, "a1b22c");
  EXPECT_EQ(p.run.reg(v0), 6u);
}

TEST(LibPrintEngine, CharactersWithoutARecordAndKindsWithoutAHandler) {
  struct Case {
    const char* format;
    std::string text;
    uint32_t count;
  } const cases[] = {
      {"%y", "%!", 2},                 // the field text is still empty
      {"ab%y", "ab%!", 4},             // a literal run sets only the field's address
      {"%5y", "%!_abcd", 7},           // the empty field padded to the width
      {"%lld", "%!d", 3},              // one l is skipped, the second has no record
      {"%d%y", "7%!7", 4},             // the earlier field emitted again
      {"ab%z", "ab", 2},               // a kind of 13 or more: the current field, no argument
      {"%d%3z", "7_a7", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const Printed p = print(c.format, {7});
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.run.reg(v0), c.count);
  }
  const Printed p = print("%y", {});
  ASSERT_EQ(p.calls.size(), 1u);
  EXPECT_EQ(p.calls[0], std::make_pair(kPercentText, 2u));
  // A percent sign whose character is the format's end: one byte, and the
  // scan stops there.
  const Printed end = print("ab%l", {});
  EXPECT_EQ(end.text, "ab%");
  EXPECT_EQ(end.run.reg(v0), 3u);
}

TEST(LibPrintEngine, WidthsPrecisionsAndTheirLimits) {
  struct Case {
    const char* format;
    std::vector<uint32_t> args;
    std::string text;
  } const cases[] = {
      {"%10s", {str(0)}, "_abcdefabc"},
      {"%-10s", {str(0)}, "abc_abcdef"},
      {"%=10s", {str(0)}, "_ababc_abc"},  // half before, rounded down; the larger half after
      {"%-=10s", {str(0)}, "_ababc_abc"},
      {"%*s", {6, str(0)}, "_ababc"},
      {"%*s", {0xFFFFFFFAu, str(0)}, "abc_ab"},  // a negative width left-justifies
      {"%=*s", {0xFFFFFFFAu, str(0)}, "abc_ab"},
      {"%2s", {str(0)}, "abc"},
      {"%.2s", {str(0)}, "ab"},
      {"%.*s", {0xFFFFFFFEu, str(0)}, "ab"},  // the precision's absolute value
      {"%.s", {str(0)}, ""},
      {"%07.2s", {str(0)}, "_abcdab"},  // zero-pad means nothing to a string
      {"%#+ -5s", {str(0)}, "abc_a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const Printed p = print(c.format, c.args, {"abc"});
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.run.reg(v0), uint32_t(c.text.size()));
  }
  // Width 100 is 90: the padding in a 52-byte piece and the rest, then the text.
  Printed p = print("%100c", {'A'});
  ASSERT_EQ(p.calls.size(), 3u);
  EXPECT_EQ(p.calls[0], std::make_pair(kPadding, 52u));
  EXPECT_EQ(p.calls[1], std::make_pair(kPadding, 37u));
  EXPECT_EQ(p.calls[2].second, 1u);
  EXPECT_EQ(p.run.reg(v0), 90u);
  // Left-justified, the pieces come after the text.
  p = print("%-60c", {'A'});
  ASSERT_EQ(p.calls.size(), 3u);
  EXPECT_EQ(p.calls[1], std::make_pair(kPadding, 52u));
  EXPECT_EQ(p.calls[2], std::make_pair(kPadding, 7u));
  // Precision 75 is 60.
  const std::string longer(100, 'q');
  p = print("%.75s", {str(0)}, {longer});
  EXPECT_EQ(p.text, std::string(60, 'q'));
}

TEST(LibPrintEngine, IntegerFields) {
  struct Case {
    const char* format;
    uint32_t value;
    std::string text;
  } const cases[] = {
      {"%06d", 0xFFFFFFD6u, "-00042"},  // the precision raised to 5, then the sign
      {"%+d", 42, "+42"},
      {"% d", 42, " 42"},
      {"%+ d", 42, "+42"},
      {"%d", 0x80000000u, "-2147483648"},
      {"%i", 0, "0"},
      {"%+u", 42, "42"},  // unsigned: no sign character ever
      {"% u", 0xFFFFFFFFu, "4294967295"},
      {"%#o", 0, "0"},  // base 8 clears the alternate form for 0
      {"%#o", 8, "010"},
      {"%#.3o", 8, "010"},  // the prefix 0 is not put before a 0
      {"%#x", 0, "0x0"},   // base 16 keeps it
      {"%#X", 0xBEEF, "0XBEEF"},
      {"%#-+8x", 255, "0xff_abc"},
      {"%.5x", 0x1F, "0001f"},
      {"%p", 0x1234, "_a0x1234"},  // width 8 and the alternate form, whatever the directive says
      {"%-20p", 0x1234, "0x1234_a"},
      {"%b", 5, "101"},
      {"%ld", 3, "3"},
      {"%05.1d", 7, "00007"},
      {"%-06d", 0xFFFFFFFFu, "-00001"},  // zero-pad raises the precision even left-justified
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const Printed p = print(c.format, {c.value});
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.run.reg(v0), uint32_t(c.text.size()));
  }
}

TEST(LibPrintEngine, OrdinalSuffixes) {
  struct Case {
    uint32_t value;
    const char* text;
  } const cases[] = {{1, "1st"},   {21, "21st"}, {101, "101st"}, {2, "2nd"},   {22, "22nd"},   {3, "3rd"},
                     {0, "0th"},   {4, "4th"},   {11, "11th"},   {12, "12th"}, {13, "13th"},   {111, "111th"},
                     {112, "112th"}, {123, "123rd"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(print("%N", {c.value}).text, c.text);
  }
  EXPECT_EQ(print("%.4N", {1}).text, "01st") << "the suffix counts toward the precision";
}

TEST(LibPrintEngine, CharactersStringsAndVisibleStrings) {
  struct Case {
    const char* format;
    std::vector<uint32_t> args;
    std::string text;
  } const cases[] = {
      {"%.3c", {0x41}, "AAA"},  {"%.0c", {0x41}, ""},    {"%c", {0x41}, "A"},       {"%4c", {0x41}, "_abA"},
      {"%-4c", {0x41}, "A_ab"}, {"%RZ!", {}, "Z!"},      {"%.2RZ", {}, "ZZ"},        {"%%", {}, "%"},
      {"%3%", {}, "_a%"},       {"%-3%", {}, "%_a"},     {"%s", {0}, "(null)"},      {"%.2s", {str(0)}, "he"},
      {"%S", {str(1)}, "A^A^_^@B"}, {"%.3S", {str(1)}, "A^A"}, {"%.2S", {str(1)}, "A^"},  // a pair cut in half
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const Printed p = print(c.format, c.args, {"hello", "\x41\x01\x7F\x80\x42"});
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.run.reg(v0), uint32_t(c.text.size()));
  }
  // Another kind's character is the format's next byte, consumed even when it
  // is the terminating zero: the scan goes on past it.
  HwHarness h(all(), image());
  h.write_bytes(kFormat, {'%', 'R', 0, 'z', 'z', 0});
  std::string out;
  h.stub(kOutput, [&out](CPUState& c) {
    for (uint32_t i = 0; i < c.gpr[a1]; i++) out += static_cast<char>(c.read_byte(c.gpr[a0] + i));
  });
  const HwRun run = h.call(kLibPrintEngine, {kOutput, kContext, kFormat, kArgs});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(out, std::string("\0zz", 3));
  // A visible string of 200 printable bytes: its first 99.
  const Printed p = print("%S", {str(0)}, {std::string(200, 'v')});
  EXPECT_EQ(p.text, std::string(99, 'v'));
}

TEST(LibPrintEngine, TheSkipAndTheCountStore) {
  struct Case {
    const char* format;
    std::vector<uint32_t> args;
    std::string text;
  } const cases[] = {
      {"%d%q", {42}, "4242"},          // the field of the conversion before
      {"%dxyz%q", {42}, "42xyzxy"},    // a literal run's address with the earlier length
      {"%5q", {}, "_abcd"},            // as the first directive: padding alone
      {"%d%q%d", {1, 0xEE, 0xEE, 0xEE, 2}, "112"},  // aligned up to 8, then past two words
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(print(c.format, c.args).text, c.text);
  }
  HwHarness h(all(), image());
  h.write_string(kFormat, "hello%9n.");
  h.write32(kArgs, kCountWord);
  std::string out;
  h.stub(kOutput, [&out](CPUState& c) {
    for (uint32_t i = 0; i < c.gpr[a1]; i++) out += static_cast<char>(c.read_byte(c.gpr[a0] + i));
  });
  const HwRun run = h.call(kLibPrintEngine, {kOutput, kContext, kFormat, kArgs});
  EXPECT_EQ(h.read32(kCountWord), 5u);
  EXPECT_EQ(out, "hello.") << "its own width is ignored";
  EXPECT_EQ(run.reg(v0), 6u);
}

TEST(LibPrintEngine, RestartsEndTheSame) {
  HwHarness h(all(), image());
  h.write_string(kDigitsLower, "0123456789abcdef");
  h.write_string(kPrefixHex, "x0");
  h.write_string(kStrings, "ok");
  h.write_string(kFormat, "a%-4d|%90s|%-90s|%=9s|%#x%N%S");
  const uint32_t args[] = {7, kStrings, kStrings, kStrings, 0x2A, 2, kStrings};
  for (uint32_t i = 0; i < 7; i++) h.write32(kArgs + 4 * i, args[i]);
  h.stub(kOutput, 0u);
  const auto rep = h.call_restarting(kLibPrintEngine, {kOutput, kContext, kFormat, kArgs});
  EXPECT_GT(rep.restarts, 50u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

}  // namespace print_engine_test
