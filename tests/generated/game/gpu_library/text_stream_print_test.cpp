// Text streams, formatted print: the two call forms, each conversion with its
// width and zero flag, the padding, a full stream, the conversions the
// routine leaves open (padding only), a format that ends inside a
// conversion, and zero fills wider than the scratch area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/gpu_library/text_stream.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/text_fixture.h"
#include "tests/support/hw_harness.h"

namespace text_stream_print_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace text_fixture;
using test_support::HwHarness;
using test_support::HwRun;
namespace ts = text_stream;

constexpr uint32_t kSwitch = 0x8001152Cu;
constexpr uint32_t kDigits = 0x80170000u, kFormat = 0x80171000u, kString = 0x80172000u;

void prepare(HwHarness& h) {
  setup(h);
  h.write_string(kDigits, "0123456789abcdef");
  h.write32(kDigitsPtr, kDigits);
  for (uint32_t c = 0x58; c <= 0x78; c++) {
    uint32_t target = kTextPrintField;
    if (c == 'd') target = kTextPrintDecimal;
    if (c == 'x' || c == 'X') target = kTextPrintHex;
    if (c == 'c') target = kTextPrintChar;
    if (c == 's') target = kTextPrintString;
    h.write32(kSwitch + 4 * (c - 0x58), target);
  }
}

// A call as a caller makes it: the values after the first in the argument
// area from sp + 4 (a1-a3 stored there as well), the first in a0.
HwRun print(HwHarness& h, uint32_t first, const std::vector<uint32_t>& rest) {
  std::vector<uint32_t> regs(3, 0), stack;
  for (size_t i = 0; i < rest.size(); i++) {
    if (i < 3) {
      regs[i] = rest[i];
      h.write32(HwHarness::kStackTop + 4 + 4 * static_cast<uint32_t>(i), rest[i]);
    } else {
      stack.push_back(rest[i]);
    }
  }
  return h.call(kTextStreamPrint, {first, regs[0], regs[1], regs[2]}, stack);
}

std::string text(HwHarness& h, uint32_t index) { return h.read_string(h.read32(ts::record(index) + ts::kText)); }

TEST(GpuLibraryTextPrint, EachConversionWithItsWidthAndFlag) {
  struct Case {
    std::string format;
    std::vector<uint32_t> values;
    std::string out;
  } cases[] = {
      {"x", {}, "x"},
      {"%3d", {7}, "007"},
      {"%3d", {0xFFFFFFF9u}, "-007"},
      {"%d", {0}, "0"},
      {"%d", {0x80000000u}, "-2147483648"},
      {"%d|%d", {12345, 0xFFFFFFFFu}, "12345|-1"},
      {"%x", {255}, "ff"},
      {"%04x", {255}, "00ff"},
      {"%4x", {255}, "  ff"},
      {"%X", {0xDEADBEEFu}, "deadbeef"},
      {"%5s", {kString}, "   AB"},
      {"%s!", {kString}, "AB!"},
      {"%5s", {0}, "     "},
      {"%3c", {0x15A}, "  Z"},
      {"%%", {}, "%"},
      {"%d %x %c %s", {1, 2, 'c', kString}, "1 2 c AB"},
      {"a%d%d%d%d%db", {1, 2, 3, 4, 5}, "a12345b"},  // values from sp + 16 on as well
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    HwHarness h(functions());
    prepare(h);
    ASSERT_EQ(open(h, 0, 0, 200, 100, 0, 64), 0u);
    h.write_string(kFormat, c.format);
    h.write_string(kString, "AB");
    std::vector<uint32_t> rest = {kFormat};
    rest.insert(rest.end(), c.values.begin(), c.values.end());
    const HwRun run = print(h, 0, rest);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.out.size());
    EXPECT_EQ(text(h, 0), c.out);
    EXPECT_EQ(h.read32(ts::record(0) + ts::kLength), c.out.size());
  }
}

TEST(GpuLibraryTextPrint, AFormatAsTheFirstArgumentGoesToTheDefaultStream) {
  HwHarness h(functions());
  prepare(h);
  ASSERT_EQ(open(h, 0, 0, 200, 100, 0, 64), 0u);
  ASSERT_EQ(open(h, 0, 0, 200, 100, 0, 64), 1u);
  h.write32(kTextStreamDefault, 1);
  h.write_string(kFormat, "n=%d,%d");
  HwRun run = print(h, kFormat, {42, 43});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(text(h, 1), "n=42,43");
  EXPECT_EQ(text(h, 0), "");
  EXPECT_EQ(h.read32(HwHarness::kStackTop), 1u);  // the index stored in the first slot
  // An index past the open streams is a format too; appending goes on.
  h.write_string(kFormat + 0x100, "!");
  run = print(h, kFormat + 0x100, {});
  EXPECT_EQ(run.reg(v0), 8u);
  EXPECT_EQ(text(h, 1), "n=42,43!");
  // An empty format gives the length and writes the terminator again.
  h.write8(h.read32(ts::record(1) + ts::kText) + 8, 'Q');
  h.write8(kFormat + 0x200, 0);
  run = print(h, 1, {kFormat + 0x200});
  EXPECT_EQ(run.reg(v0), 8u);
  EXPECT_EQ(text(h, 1), "n=42,43!");
}

TEST(GpuLibraryTextPrint, NoUsableOrAFullStreamGivesMinusOne) {
  HwHarness h(functions());
  prepare(h);
  h.write_string(kFormat, "AB");
  // The default slot never opened.
  h.write32(kTextStreamDefault, 2);
  HwRun run = print(h, kFormat, {});
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  // Capacity 3 holding 2: A fills it, no terminator; then -1 at once.
  ASSERT_EQ(open(h, 0, 0, 200, 100, 0, 3), 0u);
  const uint32_t pool = h.read32(ts::record(0) + ts::kText);
  h.write_string(pool, "xy");
  h.write8(pool + 3, 0x77);
  h.write32(ts::record(0) + ts::kLength, 2);
  run = print(h, 0, {kFormat});
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(h.read32(ts::record(0) + ts::kLength), 3u);
  EXPECT_EQ(h.read_bytes(pool, 4), (std::vector<uint8_t>{'x', 'y', 'A', 0x77}));
  run = print(h, 0, {kFormat});
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(h.read32(ts::record(0) + ts::kLength), 3u);
}

TEST(GpuLibraryTextPrint, ConversionsThatConvertNothingOutputOnlyTheirPadding) {
  struct Case {
    std::string format;
    std::string out;
  } cases[] = {
      {"a%3qb", "a   b"},  // in the table's range, sent to the output step
      {"a%2!b", "a  b"},   // outside it
      {"a%!b", "a b"},     // the width is at least 1
      {"ab%", "ab"},       // a format that ends inside a conversion ends there
      {"ab%12", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    HwHarness h(functions());
    prepare(h);
    ASSERT_EQ(open(h, 0, 0, 200, 100, 0, 64), 0u);
    h.write_string(kFormat, c.format);
    h.write_string(kFormat + static_cast<uint32_t>(c.format.size()) + 1, "XYZ");  // what follows the format
    const HwRun run = print(h, 0, {kFormat, 0x80000000u, 0x80000000u});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(text(h, 0), c.out);
    EXPECT_EQ(run.reg(v0), c.out.size());
  }
}

TEST(GpuLibraryTextPrint, ZeroFillsStopAtTheScratchAreasStart) {
  struct Case {
    std::string format;
    uint32_t value;
    std::string head, tail;
  } cases[] = {
      {"%600d", 7, std::string(88, ' ') + "0000", "07"},
      {"%600d", 0xFFFFFFF9u, std::string(88, ' ') + "-000", "07"},
      {"%0600x", 0xAB, std::string(88, ' ') + "0000", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + " " + std::to_string(c.value));
    HwHarness h(functions());
    prepare(h);
    ASSERT_EQ(open(h, 0, 0, 200, 100, 0, 1000), 0u);
    h.write_string(kFormat, c.format);
    // Below the printer's frame: what a field past the area would overwrite.
    const uint32_t below = HwHarness::kStackTop - 568 - 64;
    for (uint32_t i = 0; i < 64 + 16; i++) h.write8(below + i, 0xA5);
    const HwRun run = print(h, 0, {kFormat, c.value});
    ASSERT_TRUE(run.completed) << run.missing;
    const std::string out = text(h, 0);
    EXPECT_EQ(out.size(), 600u);
    EXPECT_EQ(out.substr(0, c.head.size()), c.head);
    EXPECT_EQ(out.substr(600 - c.tail.size()), c.tail);
    EXPECT_EQ(h.read_bytes(below, 64 + 16), std::vector<uint8_t>(64 + 16, 0xA5));
  }
}

TEST(GpuLibraryTextPrint, ThePrintEndsAlikeWhenRestarted) {
  HwHarness h(functions());
  prepare(h);
  ASSERT_EQ(open(h, 0, 0, 200, 100, 0, 200), 0u);
  h.write_string(kFormat, "v%3d %04x %5s %c%%");
  h.write_string(kString, "AB");
  for (uint32_t i = 0; i < 4; i++) h.write32(HwHarness::kStackTop + 8 + 4 * i, std::vector<uint32_t>{7, 255, kString, 'z'}[i]);
  h.write32(HwHarness::kStackTop + 4, kFormat);
  const auto rep = h.call_restarting(kTextStreamPrint, {0, kFormat, 7, 255}, {kString, 'z'});
  EXPECT_GT(rep.restarts, 0u);
  for (const auto& d : rep.differences) ADD_FAILURE() << d;
}

}  // namespace text_stream_print_test
