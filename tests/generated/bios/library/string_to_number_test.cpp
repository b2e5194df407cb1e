// String to number: the worked cases of the description (bases, prefixes,
// the letters' own digit values, white space and signs, the range limit and
// its 32-bit overflow test), the end position in every case, and the error
// words: the library error word and the word the image's error pointer names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace string_to_number_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kText = 0x80100000u, kEnd = 0x80100200u;
constexpr uint32_t kSecondError = 0x80100300u;  // where the error pointer points
constexpr uint32_t kUntouched = 0xEEEEEEEEu;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/library/string_to_number"); }

struct Case {
  std::string text;
  uint32_t base, value;
  int end;        // one past the byte that ended the scan, from the text; -1: not written
  uint32_t error; // 0: none
};

const Case kCases[] = {
    {"", 1, 0, -1, 22},
    {"12", 37, 0, -1, 22},
    {"12", 0xFFFFFFFFu, 0, -1, 22},
    {"123", 10, 123, 4, 0},
    {"", 10, 0, 1, 0},
    {"  \t-42", 10, 0xFFFFFFD6u, 7, 0},
    {"2147483646", 10, 2147483646u, 11, 0},
    {"2147483647", 10, 0x7FFFFFFFu, 10, 34},  // one past the last digit
    {"-2147483647", 10, 0x80000000u, 11, 34},
    {"0x1f", 0, 11, 5, 0},  // 0 selects 8, x 16, f is -5
    {"017", 0, 15, 4, 0},
    {"0", 0, 0, 2, 0},
    {"0x", 0, 0, 3, 0},
    {"0X1F", 0, 0, 2, 0},  // X is the letter 13, not below 8
    {"1a", 16, 6, 3, 0},
    {"a", 16, 0x7FFFFFFFu, 1, 34},  // -10 wraps below the old value 0
    {"12k", 10, 120, 4, 0},
    {"12u", 10, 12, 3, 0},
    {"0x10", 16, 3344, 5, 0},
    {"+-5", 10, 0, 2, 0},
    {"- 5", 10, 0, 2, 0},
    {"5-", 10, 5, 2, 0},
    {"41443342142440", 5, 1073741824u, 15, 0},  // 5 x 2^30 wraps to 2^30 at the last digit
    {"  7  ", 10, 7, 4, 0},
    {"z", 36, 15, 2, 0},
    {"-Z", 36, 0xFFFFFFF1u, 3, 0},
};

TEST(LibStringToNumber, TheDescribedCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE("\"" + c.text + "\" base " + std::to_string(c.base));
    HwHarness h(all());
    h.write_string(kText, c.text);
    h.write32(kEnd, kUntouched);
    h.write32(kLibErrorPointer, kSecondError);
    h.write32(kSecondError, kUntouched);
    h.write32(kLibErrorWord, kUntouched);
    const HwRun run = h.call(kParseNumber, {kText, kEnd, c.base});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.value);
    EXPECT_EQ(h.read32(kEnd), c.end < 0 ? kUntouched : kText + uint32_t(c.end));
    EXPECT_EQ(h.read32(kLibErrorWord), c.error ? c.error : kUntouched);
    EXPECT_EQ(h.read32(kSecondError), c.error ? c.error : kUntouched);
    EXPECT_EQ(run.reg(a0), c.end < 0 ? kText : kText + uint32_t(c.end)) << "a0 at the end position";
  }
}

// No end pointer: nothing is stored for it; the error words are never cleared.
TEST(LibStringToNumber, WithoutAnEndPointerAndWithAnEarlierError) {
  HwHarness h(all());
  h.write_string(kText, "99");
  h.write32(kLibErrorPointer, kSecondError);
  h.write32(kLibErrorWord, 34);
  h.write32(kSecondError, 22);
  h.write32(0, 0x5A5A5A5Au);
  const HwRun run = h.call(kParseNumber, {kText, 0, 10});
  EXPECT_EQ(run.reg(v0), 99u);
  EXPECT_EQ(h.read32(0), 0x5A5A5A5Au);
  EXPECT_EQ(h.read32(kLibErrorWord), 34u);
  EXPECT_EQ(h.read32(kSecondError), 22u);
}

TEST(LibStringToNumber, RestartsEndTheSame) {
  for (const char* text : {" -0x7g", "2147483647"}) {
    HwHarness h(all());
    h.write_string(kText, text);
    h.write32(kLibErrorPointer, kSecondError);
    const auto rep = h.call_restarting(kParseNumber, {kText, kEnd, 0});
    EXPECT_GT(rep.restarts, 5u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace string_to_number_test
