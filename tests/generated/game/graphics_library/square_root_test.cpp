// The square root against its listing run by the interpreter (the GTE's
// leading-zero count), over a table of roots as the executable's is scaled:
// the worked arguments, the zero exit for 0 and -1, a negative argument's
// read below the table, and a sweep against the described steps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/graphics_library/geometry_listing.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace square_root_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace test_support;

constexpr uint32_t kSqrtTable = 0x8009F818u;

std::vector<const HwFunction*> all() { return hw_part("game/graphics_library/square_root"); }

int16_t S(uint32_t k) { return static_cast<int16_t>(std::lround(4096.0 * std::sqrt(1.0 + k / 64.0))); }

// The table, and below it (a negative argument's reach) halfwords of their own.
void table(HwHarness& h) {
  for (uint32_t k = 0; k < 192; k++) h.write16(kSqrtTable + 2 * k, static_cast<uint16_t>(S(k)));
  for (uint32_t k = 1; k <= 320; k++) h.write16(kSqrtTable - 2 * k, 0x100 + k);
}

// The described steps on the host.
uint32_t model(uint32_t a0, const std::function<int32_t(int32_t)>& entry) {
  uint32_t n = 0;
  const uint32_t sign = a0 >> 31;
  while (n < 32 && ((a0 >> (31 - n)) & 1) == sign) n++;
  if (n == 32) return 0;
  const uint32_t e = n & ~1u;
  const uint32_t sh = (31 - e) >> 1;
  const int32_t m = e >= 24 ? static_cast<int32_t>(a0 << (e - 24)) : static_cast<int32_t>(a0) >> (24 - e);
  const uint32_t r = static_cast<uint32_t>(entry(m - 64));
  return (r << sh) >> 12;
}

TEST(GfxSquareRoot, TheWorkedArgumentsAgreeWithTheListing) {
  HwListingCompare c = geometry_listing::compare(kSquareRoot, kSquareRootZero + 8, all());
  c.setup = table;
  struct Case {
    uint32_t a0, v0;
  } const worked[] = {{0, 0},
                      {1, static_cast<uint32_t>(S(0)) >> 12},
                      {2, static_cast<uint32_t>(S(64)) >> 12},
                      {3, static_cast<uint32_t>(S(128)) >> 12},
                      {4, (static_cast<uint32_t>(S(0)) << 1) >> 12},
                      {4096, 64},
                      {0x7FFFFFFFu, 46160},
                      {0xFFFFFFFFu, 0},
                      {144, 12}};
  std::vector<HwListingCase> cases;
  for (const Case& w : worked) {
    HwListingCase k{"a0 " + std::to_string(w.a0), {w.a0}};
    k.check = [w](HwHarness&, const HwRun& run) {
      ASSERT_TRUE(run.completed);
      EXPECT_EQ(run.reg(v0), w.v0);
      EXPECT_EQ(run.reg(a0), w.a0);
    };
    cases.push_back(k);
  }
  cases.push_back({"a negative argument", {0xFFFFFF00u}});
  cases.push_back({"the most negative", {0x80000000u}});
  hw_expect_listing(c, cases);
}

TEST(GfxSquareRoot, EveryArgumentFollowsTheDescribedSteps) {
  HwHarness h(all());
  table(h);
  const auto entry = [&h](int32_t k) {
    return static_cast<int32_t>(static_cast<int16_t>(h.read16(kSqrtTable + 2 * static_cast<uint32_t>(k))));
  };
  for (uint64_t a = 0; a <= 0xFFFFFFFFull; a = a * 3 / 2 + 1) {
    const uint32_t a0 = static_cast<uint32_t>(a);
    ASSERT_EQ(h.call(kSquareRoot, {a0}).reg(v0), model(a0, entry)) << a0;
    ASSERT_EQ(h.call(kSquareRoot, {~a0}).reg(v0), model(~a0, entry)) << ~a0;
  }
  // Arguments sharing their top significant bits share the root.
  EXPECT_EQ(h.call(kSquareRoot, {0x7F000000u}).reg(v0), h.call(kSquareRoot, {0x7FFFFFFFu}).reg(v0));
}

}  // namespace square_root_test
