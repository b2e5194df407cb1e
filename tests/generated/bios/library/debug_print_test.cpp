// The debug print engine over the debug console (both under test): every
// conversion it knows and the texts of the image it writes (placed in the
// synthetic ROM), widths that only %s uses, unknown conversion characters
// reported without taking an argument, the arguments from a1 on through the
// caller's stack words, the pending run written before each directive (also
// when empty) and at the end, and restarts at every safe point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/library/library_rom.h"
#include "tests/support/hw_harness.h"

namespace debug_print_test {

using namespace hw::regs;
using namespace bios_symbols;
using library_rom::debug_text;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kFormat = 0x80100000u, kString = 0x80100100u;
const std::string kUnknown = "<unknown conversion: [";  // 22 bytes, as the image's message

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = test_support::hw_part("bios/library/debug_print");
  for (const HwFunction* g : test_support::hw_part("bios/library/debug_console")) f.push_back(g);
  return f;
}

HwHarnessOptions image() {
  HwHarnessOptions o;
  library_rom::rom_string(o, 0xBFC1E4C0u, "0123456789ABCDEF");
  library_rom::rom_bytes(o, 0xBFC09F00u, {'%'});
  library_rom::rom_bytes(o, 0xBFC09F1Cu, {'o'});  // %x of 0
  library_rom::rom_bytes(o, 0xBFC09F84u, {'.'});  // the fill
  library_rom::rom_bytes(o, 0xBFC09F88u, {'-'});
  library_rom::rom_bytes(o, 0xBFC09F8Cu, {'0', 'x'});
  library_rom::rom_bytes(o, 0xBFC09F90u, std::vector<uint8_t>(kUnknown.begin(), kUnknown.end()));
  library_rom::rom_bytes(o, 0xBFC09FA8u, {']'});
  return o;
}

HwRun print(HwHarness& h, const std::string& format, std::vector<uint32_t> args = {}) {
  h.write_string(kFormat, format);
  h.write_string(kString, "abc");
  args.resize(3 + 6, 0);
  const std::vector<uint32_t> stack(args.begin() + 3, args.end());
  HwRun run = h.call(kDebugPrint, {kFormat, args[0], args[1], args[2]}, stack);
  EXPECT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  return run;
}

TEST(LibDebugPrint, EveryConversionItKnows) {
  struct Case {
    std::string format;
    std::vector<uint32_t> args;
    std::string text;
  } const cases[] = {
      {"hello", {}, "hello"},
      {"%%", {}, "%"},
      {"ab%", {}, "ab%"},
      {"a%5", {}, "a%"},  // digits, then the end
      {"%c!", {0x1241}, "A!"},
      {"%d", {42}, "42"},
      {"%i", {0}, "0"},
      {"%d", {0xFFFFFFFFu}, "-1"},
      {"%u", {0xFFFFFFFFu}, "4294967295"},
      {"%d", {0x80000000u}, "-2147483648"},
      {"%5d|%08x", {42, 0x1F}, "42|1F"},  // widths are parsed and ignored
      {"%x", {0}, "o"},
      {"%x", {0x00012345u}, "12345"},
      {"%x", {0xF0000000u}, "F0000000"},
      {"%p", {0}, "0x00000000"},
      {"%p", {0xABCu}, "0x00000ABC"},
      {"%5s", {kString}, "..abc"},
      {"%2s", {kString}, "abc"},
      {"%s", {kString}, "abc"},
      {"%5s", {0}, "....."},
      {"%s|", {0}, "|"},
      {"%d %d %d %d %d", {1, 2, 3, 4, 5}, "1 2 3 4 5"},
      {"%X%d", {7}, kUnknown + "X]7"},  // no argument taken by the unknown one
      {"%l%-%d", {8}, kUnknown + "l]" + kUnknown + "-]8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    HwHarness h(all(), image());
    const HwRun run = print(h, c.format, c.args);
    EXPECT_EQ(debug_text(run), c.text);
  }
}

TEST(LibDebugPrint, RunsAreWrittenBeforeEachDirectiveAndAtTheEnd) {
  HwHarness h(all(), image());
  HwRun run = print(h, "%d", {5});
  ASSERT_GE(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kDebugPutCount);
  EXPECT_EQ(run.calls[0].a[0], kFormat);
  EXPECT_EQ(run.calls[0].a[1], 0u) << "the empty run before the directive";
  run = print(h, "ab%dcd", {5});
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  for (const auto& c : run.calls)
    if (c.target == kDebugPutCount) writes.push_back({c.a[0], c.a[1]});
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0], std::make_pair(kFormat, 2u));
  EXPECT_EQ(writes[2], std::make_pair(kFormat + 4, 2u)) << "the last run, written at the end";
  // The caller's home slots get a1-a3; the format 0 writes nothing.
  run = h.call(kDebugPrint, {0, 0x11, 0x22, 0x33});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.io_writes.empty());
  EXPECT_EQ(h.read32(HwHarness::kStackTop + 4), 0x11u);
  EXPECT_EQ(h.read32(HwHarness::kStackTop + 8), 0x22u);
  EXPECT_EQ(h.read32(HwHarness::kStackTop + 12), 0x33u);
}

TEST(LibDebugPrint, RestartsEndTheSame) {
  HwHarness h(all(), image());
  h.write_string(kFormat, "x%d%x|%4s%q");
  h.write_string(kString, "ab");
  const auto rep = h.call_restarting(kDebugPrint, {kFormat, 0xFFFFFFF6u, 0x1A, kString});
  EXPECT_GT(rep.restarts, 20u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

}  // namespace debug_print_test
