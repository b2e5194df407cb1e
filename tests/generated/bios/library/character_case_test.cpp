// Case conversion and digit values: each range test over the whole 32-bit
// argument (characters with high bits never convert), the digit value's
// folding of a0 for upper-case hexadecimal letters, and v1 as each leaves it.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace character_case_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/library/character_case"); }

TEST(LibCharacterCase, UpperAndLowerCaseConvertOnlyTheirLetters) {
  struct Case {
    uint32_t entry, in, out, v1;
  } const cases[] = {
      {kLibUpperCase, 0x61, 0x41, 0xFFFFFFDFu}, {kLibUpperCase, 0x7A, 0x5A, 0xFFFFFFDFu},
      {kLibUpperCase, 0x60, 0x60, 0},           {kLibUpperCase, 0x7B, 0x7B, 0},
      {kLibUpperCase, 0x41, 0x41, 0},           {kLibUpperCase, 0xE1, 0xE1, 0},
      {kLibUpperCase, 0x161, 0x161, 0},  // the high bits take part in the range test
      {kLibLowerCase, 0x41, 0x61, 1},           {kLibLowerCase, 0x5A, 0x7A, 1},
      {kLibLowerCase, 0x40, 0x40, 0},           {kLibLowerCase, 0x5B, 0x5B, 0},
      {kLibLowerCase, 0x61, 0x61, 0},           {kLibLowerCase, 0xC1, 0xC1, 0},
      {kLibLowerCase, 0xFFFFFF41u, 0xFFFFFF41u, 0},
  };
  HwHarness h(all());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << c.in);
    const HwRun run = h.call(c.entry, {c.in});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.out);
    EXPECT_EQ(run.reg(v1), c.v1);
    EXPECT_EQ(run.reg(a0), c.in);
  }
}

TEST(LibCharacterCase, DigitValuesInBasesUpToSixteen) {
  constexpr uint32_t kNone = 9999999;
  struct Case {
    uint32_t in, value, a0_after;
  } const cases[] = {
      {'0', 0, '0'},     {'5', 5, '5'},       {'9', 9, '9'},     {'A', 10, 'a'},   {'a', 10, 'a'},
      {'D', 13, 'd'},    {'d', 13, 'd'},      {'F', 15, 'f'},    {'f', 15, 'f'},   {'G', kNone, 'G'},
      {'g', kNone, 'g'}, {':', kNone, ':'},   {'@', kNone, '@'}, {' ', kNone, ' '}, {0, kNone, 0},
      {0x130, kNone, 0x130},  // the high bits take part in every test
      {0x141, kNone, 0x141},
  };
  HwHarness h(all());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const HwRun run = h.call(kLibDigitValue, {c.in});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.value);
    EXPECT_EQ(run.reg(a0), c.a0_after) << "only an upper-case hexadecimal letter is folded";
  }
}

}  // namespace character_case_test
