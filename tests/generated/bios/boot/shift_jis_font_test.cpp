// The ROM font lookup over a small range table: the block bounds, the low
// 16 bits of the argument, the first code of a run, and restarts.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace shift_jis_font_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kTable = 0xBFC0A1B8u;
constexpr uint32_t kNonKanji = 0xBFC66000u, kKanji = 0xBFC69D68u;

std::vector<const HwFunction*> both() { return test_support::hw_part("bios/boot/shift_jis_font"); }

// Runs {first code, index}; the last one stops every scan.
HwHarnessOptions table() {
  HwHarnessOptions o;
  const uint32_t runs[][2] = {{0x8140u, 0}, {0x8200u, 100}, {0x889Fu, 524}, {0x9000u, 1000}, {0xFFFFu, 0}};
  for (uint32_t i = 0; i < 5; i++) o.rom_words[kTable + 4 * i] = runs[i][0] | (runs[i][1] << 16);
  return o;
}

TEST(ShiftJisFont, CodesMapToIndexAndGlyphAddress) {
  struct Case {
    const char* what;
    uint32_t code, index, address;
  } cases[] = {
      {"first non-kanji code", 0x8140u, 0, kNonKanji},
      {"inside the first run", 0x8141u, 1, kNonKanji + 30},
      {"first code of a run takes the run's index", 0x8200u, 100, kNonKanji + 30 * 100},
      {"last non-kanji code", 0x84BEu, 802, kNonKanji + 30 * 802},
      {"first code after the non-kanji block", 0x84BFu, 803, 0xFFFFFFFFu},
      {"last code before the kanji block", 0x889Eu, 100 + 0x69E, 0xFFFFFFFFu},
      {"first kanji code", 0x889Fu, 524, kKanji + 30 * 524},
      {"last kanji code", 0x9872u, 1000 + 0x872, kKanji + 30 * (1000 + 0x872)},
      {"past the kanji block", 0x9873u, 0, 0xFFFFFFFFu},
      {"below the first block", 0x813Fu, 0, 0xFFFFFFFFu},
      {"zero", 0, 0, 0xFFFFFFFFu},
      {"only the low 16 bits count", 0x00018140u, 0, kNonKanji},
      {"high bits over a kanji code", 0xFFFF889Fu, 524, kKanji + 30 * 524},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(both(), table());
    const HwRun index = h.call(kFontGlyphIndex, {c.code});
    ASSERT_TRUE(index.completed);
    EXPECT_EQ(index.reg(v0), c.index);
    EXPECT_TRUE(index.kept.empty());
    const HwRun address = h.call(kFontGlyphAddress, {c.code});
    ASSERT_TRUE(address.completed);
    EXPECT_EQ(address.reg(v0), c.address);
    EXPECT_TRUE(address.kept.empty());
  }
}

TEST(ShiftJisFont, TheAddressAsksTheIndexOnlyInsideABlock) {
  HwHarness h({test_support::hw_function("VedoDAZU_func_1FC03E70")}, table());
  h.stub(kFontGlyphIndex, 7u);
  HwRun run = h.call(kFontGlyphAddress, {0x12345u});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.calls.empty());
  run = h.call(kFontGlyphAddress, {0x7777889Fu});
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0x889Fu);
  EXPECT_EQ(run.calls[0].ra, 0xBFC03EA4u);
  EXPECT_EQ(run.reg(v0), kKanji + 30 * 7);
}

TEST(ShiftJisFont, RestartsAtEverySafePointEndTheSame) {
  for (uint32_t code : {0x8140u, 0x9872u, 0x84BFu}) {
    HwHarness h(both(), table());
    const test_support::HwRestartReport rep = h.call_restarting(kFontGlyphAddress, {code});
    EXPECT_GT(rep.restarts, 0u);
    EXPECT_TRUE(rep.differences.empty()) << code << ": " << rep.differences.front();
  }
}

}  // namespace shift_jis_font_test
