// The boot configuration: the number parser over configuration texts (key
// placement, separators, digits, the text's end, malformed values, the
// report through the formatted print), the white-space classes, the bounded
// compare's stops and signed differences, and the setter's and getter's
// argument pairing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/boot/boot_rom_text.h"
#include "tests/support/hw_harness.h"

namespace boot_configuration_test {

using namespace hw::regs;
using namespace bios_symbols;
using boot_rom_text::rom_string;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;
using test_support::HwStubCall;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/boot/boot_configuration"); }

constexpr uint32_t kValueFormat = 0xBFC09A84u;
// Synthetic keys at the thread and event keys' places in the ROM.
constexpr uint32_t kThreadKey = 0xBFC09B38u, kEventKey = 0xBFC09B3Cu;
constexpr uint32_t kDest = 0x80121000u, kUntouched = 0xDEADBEEFu;

// The parser's calls other than those of the compare and the white-space
// test (functions under test, run as they are): the report alone, if any.
std::vector<HwStubCall> reports(const HwRun& run) {
  std::vector<HwStubCall> out;
  for (const HwStubCall& c : run.calls)
    if (c.target != kBoundedCompare && c.target != kIsWhiteSpace) out.push_back(c);
  return out;
}

HwHarnessOptions with_keys() {
  HwHarnessOptions o;
  rom_string(o, kThreadKey, "TCB");
  rom_string(o, kEventKey, "EVENT");
  return o;
}

// The configuration text as the boot sequence leaves it: zero-terminated,
// with what follows the zero left as it was.
void put_text(HwHarness& h, const std::string& text, const std::string& after = "") {
  h.write_string(kSectorBuffer, text);
  h.write_bytes(kSectorBuffer + uint32_t(text.size()) + 1, std::vector<uint8_t>(after.begin(), after.end()));
}

struct ParseCase {
  const char* text;
  uint32_t key;
  bool stored;
  uint32_t value;
};

const ParseCase kParseCases[] = {
    // The worked examples: blanks around the equal sign, case of the digits.
    {"TCB = 1f\n", kThreadKey, true, 0x1F},
    {"TCB=1f\n", kThreadKey, true, 0x1F},
    {"TCB=1F\n", kThreadKey, true, 0x1F},
    {"TCB\t=\t20\r\n", kThreadKey, true, 0x20},
    // Values are hexadecimal without a prefix; one digit group only.
    {"TCB=0x10\n", kThreadKey, false, 0},
    {"TCB=12 34\n", kThreadKey, true, 0x12},
    {"TCB=10", kThreadKey, true, 0x10},
    {"TCB=ffffffff", kThreadKey, true, 0xFFFFFFFFu},
    {"TCB=123456789", kThreadKey, true, 0x23456789u},  // the first digit is shifted out
    // Where the key is found: line starts after a line feed or a carriage
    // return, as a prefix, the first match.
    {"EVENT=10\nTCB=4", kThreadKey, true, 4},
    {"A=1\rTCB=2\r", kThreadKey, true, 2},
    {"\n\nTCB=3", kThreadKey, true, 3},
    {"TCB=7\nTCB=8", kThreadKey, true, 7},
    {"xTCB=1\nTCB=2", kThreadKey, true, 2},
    {" TCB=5\n", kThreadKey, false, 0},
    {"TCBX=5\nTCB=6\n", kThreadKey, false, 0},  // the prefix ends the search
    {"EVENT=40\n", kThreadKey, false, 0},
    {"TC", kThreadKey, false, 0},
    {"", kThreadKey, false, 0},
    {"TCB=4\nEVENT = a\n", kEventKey, true, 0xA},
    // Separators: blanks only before the equal sign; no equal sign before
    // the text's end is an empty value.
    {"TCB 4\n", kThreadKey, false, 0},
    {"TCB=", kThreadKey, true, 0},
    {"TCB", kThreadKey, true, 0},
    {"TCB  ", kThreadKey, true, 0},
    {"TCB=  \n \n", kThreadKey, true, 0},
    // An empty value takes its digits from the next line.
    {"TCB=\n7\n", kThreadKey, true, 7},
    // Any other character in or after the digits spoils the value.
    {"TCB=1g\n", kThreadKey, false, 0},
    {"TCB=12;\n", kThreadKey, false, 0},
    {"TCB=-1\n", kThreadKey, false, 0},
    {"TCB=1\x80\n", kThreadKey, false, 0},
};

HwRun parse(HwHarness& h, const ParseCase& c) {
  put_text(h, c.text, "=55");  // stale bytes past the zero are never read
  h.write32(kDest, kUntouched);
  h.stub(kFormattedPrint, 0u);
  return h.call(kParseConfigNumber, {kDest, c.key});
}

TEST(BootConfiguration, NumberParserStoresTheHexValueAfterTheKeyAndReportsIt) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" key 0x" << std::hex << c.key);
    HwHarness h(all(), with_keys());
    const HwRun run = parse(h, c);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept.front();
    EXPECT_EQ(h.read32(kDest), c.stored ? c.value : kUntouched);
    const std::vector<HwStubCall> report = reports(run);
    if (c.stored) {
      ASSERT_EQ(report.size(), 1u);
      EXPECT_EQ(report[0].target, kFormattedPrint);
      EXPECT_EQ(run.calls.back().target, kFormattedPrint);  // the last call
      EXPECT_EQ(report[0].a[0], kValueFormat);
      EXPECT_EQ(report[0].a[1], c.key);
      EXPECT_EQ(report[0].a[2], c.value);
      EXPECT_EQ(report[0].ra, HwHarness::kSentinel);  // a tail call
      EXPECT_EQ(report[0].sp, HwHarness::kStackTop);
    } else {
      EXPECT_TRUE(report.empty());
    }
  }
}

TEST(BootConfiguration, NumberParserRestartsEndTheSame) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    HwHarness h(all(), with_keys());
    parse(h, c);
    h.write32(kDest, kUntouched);
    const test_support::HwRestartReport rep = h.call_restarting(kParseConfigNumber, {kDest, c.key});
    EXPECT_GT(rep.restarts, 3u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
  }
}

TEST(BootConfiguration, NumberParserReadsAFullTextUpToItsZeroOnly) {
  // 2048 bytes, the key on the last line right before the zero, digits of a
  // longer file past it.
  std::string text(2048 - 7, ' ');
  for (size_t i = 40; i < text.size(); i += 41) text[i] = '\n';
  text += "\nTCB=12";
  ASSERT_EQ(text.size(), 2048u);
  HwHarness h(all(), with_keys());
  put_text(h, text, "34\n");
  h.write32(kDest, kUntouched);
  h.stub(kFormattedPrint, 0u);
  const HwRun run = h.call(kParseConfigNumber, {kDest, kThreadKey});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(h.read32(kDest), 0x12u);
  EXPECT_EQ(h.read8(kSectorBuffer + 2048u), 0u);
}

TEST(BootConfiguration, NumberParserNeverTakesItsValueFromPastTheTextsEnd) {
  // A key at the very end of the text, with or without its equal sign: the
  // value is empty, whatever a longer earlier text left behind the zero.
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {{"TCB", 0}, {"TCB  ", 0}, {"TCB=", 0}, {"TCB= ", 0}, {"TCB=1", 1}, {"A=2\nTCB", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HwHarness h(all(), with_keys());
    put_text(h, c.text, "5\n");
    h.write32(kDest, kUntouched);
    h.stub(kFormattedPrint, 0u);
    const HwRun run = h.call(kParseConfigNumber, {kDest, kThreadKey});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read32(kDest), c.value);
    const std::vector<HwStubCall> report = reports(run);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].target, kFormattedPrint);
    EXPECT_EQ(report[0].a[2], c.value);
  }
}

TEST(BootConfiguration, WhiteSpaceIsBlankAndTabToCarriageReturn) {
  HwHarness h(all());
  for (uint32_t c = 0; c < 0x100; c++) {
    const HwRun run = h.call(kIsWhiteSpace, {c});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), (c == 0x20 || (c >= 9 && c <= 13)) ? 1u : 0u) << c;
  }
  EXPECT_EQ(h.call(kIsWhiteSpace, {0xFFFFFFFFu}).reg(v0), 0u);  // a sign-extended byte
}

TEST(BootConfiguration, BoundedCompareStopsAtTheLengthOrACommonZero) {
  struct Case {
    const char *x, *y;
    uint32_t n;
    int32_t result;
  } cases[] = {
      {"EVENT", "EVENT", 5, 0},  {"EVENTX", "EVENT", 5, 0},  {"EVENT", "EVENT", 100, 0},
      {"ABC", "ABD", 3, 'C' - 'D'}, {"ABC", "ABD", 2, 0},     {"AB", "ABC", 3, -'C'},
      {"x", "y", 0, 0},          {"\x80", "a", 1, -128 - 'a'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " / " << c.y << " / " << c.n);
    HwHarness h(all());
    const uint32_t x = 0x80120000u, y = 0x80121000u;
    h.write_string(x, c.x);
    h.write_string(y, c.y);
    const HwRun run = h.call(kBoundedCompare, {x, y, c.n});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(static_cast<int32_t>(run.reg(v0)), c.result);
    EXPECT_TRUE(h.call_restarting(kBoundedCompare, {x, y, c.n}).differences.empty());
  }
}

TEST(BootConfiguration, SetterAndGetterPairTheirArguments) {
  HwHarness h(all());
  ASSERT_TRUE(h.call(kSetBootConfig, {0xE1u, 0x71u, 0x801FFF00u}).completed);
  EXPECT_EQ(h.read32(kConfigThreadCount), 0x71u);  // threads from a1
  EXPECT_EQ(h.read32(kConfigEventCount), 0xE1u);   // events from a0
  EXPECT_EQ(h.read32(kConfigStackAddress), 0x801FFF00u);
  ASSERT_TRUE(h.call(kGetBootConfig, {0x80120000u, 0x80120004u, 0x80120008u}).completed);
  EXPECT_EQ(h.read32(0x80120000u), 0xE1u);
  EXPECT_EQ(h.read32(0x80120004u), 0x71u);
  EXPECT_EQ(h.read32(0x80120008u), 0x801FFF00u);
}

}  // namespace boot_configuration_test
