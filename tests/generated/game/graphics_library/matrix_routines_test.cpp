// The matrix routines against their listing run by the interpreter's GTE,
// each case also held to the arithmetic described: the long vector's exact
// floor within +-2^30 and its wrap beyond, the products' saturation and
// pad halfword, the same matrix on both sides, the unsaturated column
// scaling, and the transposition in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/graphics_library/geometry_listing.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace matrix_routines_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace test_support;

constexpr uint32_t kA = 0x80110000u, kB = 0x80110040u, kV = 0x80110080u, kOut = 0x801100C0u;

std::vector<const HwFunction*> all() { return hw_part("game/graphics_library/matrix_routines"); }

struct M {
  int32_t e[9];
};
constexpr M kIdentity{{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}};
constexpr M kTurn{{2896, -2896, 0, 2896, 2896, 0, 0, 0, 4096}};  // 45 degrees about z
constexpr M kOdd{{-4096, 1234, -77, 31000, -31000, 5, 3, -2, 32767}};

void write_m(HwHarness& h, uint32_t at, const M& m, uint32_t pad = 0xABCD) {
  for (uint32_t k = 0; k < 9; k++) h.write16(at + 2 * k, static_cast<uint32_t>(m.e[k]));
  h.write16(at + 18, pad);
  for (uint32_t k = 0; k < 3; k++) h.write32(at + 20 + 4 * k, 0x7000 + k);
}
int16_t entry(HwHarness& h, uint32_t at, uint32_t k) { return static_cast<int16_t>(h.read16(at + 2 * k)); }

HwListingCompare comparison(uint32_t lo, uint32_t hi) {
  HwListingCompare c = geometry_listing::compare(lo, hi, all());
  c.exact_cycles = false;
  return c;
}

TEST(GfxMatrixRoutines, ALongVectorIsTheFlooredProduct) {
  struct Case {
    const char* what;
    M m;
    int32_t v[3];
    int32_t out[3];  // INT32_MIN: computed as floor(m.v / 4096)
  } const cases[] = {
      {"identity, negative components", kIdentity, {-1, -32769, (1 << 30) - 1}, {-1, -32769, (1 << 30) - 1}},
      {"identity, 2^30 wraps to -2^30", kIdentity, {1 << 30, 5, -(1 << 30)}, {-(1 << 30), 5, -(1 << 30)}},
      {"a half of -3 floors to -2", {{2048, 0, 0, 0, 0, 0, 0, 0, 0}}, {-3, 0, 0}, {-2, 0, 0}},
      {"a turn", kTurn, {100000, -300000, 7}, {INT32_MIN, INT32_MIN, INT32_MIN}},
      {"odd entries", kOdd, {-123456, 654321, 99}, {INT32_MIN, INT32_MIN, INT32_MIN}},
  };
  std::vector<HwListingCase> listed;
  for (const Case& c : cases) {
    HwListingCase k{c.what, {kA, kV, kOut}, {}, [c](HwHarness& h) {
                      write_m(h, kA, c.m);
                      for (uint32_t i = 0; i < 3; i++) h.write32(kV + 4 * i, static_cast<uint32_t>(c.v[i]));
                    }};
    k.check = [c](HwHarness& h, const HwRun& run) {
      ASSERT_TRUE(run.completed);
      EXPECT_EQ(run.reg(v0), kOut);
      for (uint32_t i = 0; i < 3; i++) {
        int64_t sum = 0;
        for (uint32_t j = 0; j < 3; j++) sum += int64_t(c.m.e[3 * i + j]) * c.v[j];
        const int32_t want = c.out[i] != INT32_MIN ? c.out[i] : static_cast<int32_t>(sum >> 12);
        EXPECT_EQ(static_cast<int32_t>(h.read32(kOut + 4 * i)), want) << i;
      }
      // The GTE keeps the matrix's rotation.
      EXPECT_EQ(run.cpu.cop2_ctrl[0], h.read32(kA));
    };
    listed.push_back(k);
  }
  // The result over its own vector.
  HwListingCase in_place{"out = v", {kA, kV, kV}, {}, [](HwHarness& h) {
                           write_m(h, kA, kTurn);
                           for (uint32_t i = 0; i < 3; i++) h.write32(kV + 4 * i, 4096 * (i + 1));
                         }};
  in_place.check = [](HwHarness& h, const HwRun&) {
    EXPECT_EQ(static_cast<int32_t>(h.read32(kV)), (2896 * 4096 - 2896 * 8192) >> 12);
    EXPECT_EQ(static_cast<int32_t>(h.read32(kV + 8)), 3 * 4096);
  };
  listed.push_back(in_place);
  hw_expect_listing(comparison(kMatrixTimesLongVector, kMatrixProductIntoLeft), listed);
}

// R = A.B by the description: sums >> 12, saturated.
int32_t product_entry(const M& a, const M& b, uint32_t i, uint32_t j) {
  int64_t sum = 0;
  for (uint32_t k = 0; k < 3; k++) sum += int64_t(a.e[3 * i + k]) * b.e[3 * k + j];
  return static_cast<int32_t>(std::clamp<int64_t>(sum >> 12, -32768, 32767));
}

TEST(GfxMatrixRoutines, TheProductsGoIntoEitherOperandSaturated) {
  const M big{{32767, 32767, 32767, -32768, -32768, -32768, 30000, -30000, 30000}};
  struct Case {
    const char* what;
    M a, b;
    bool same;  // A and B at one address
  } const cases[] = {{"B the identity", kOdd, kIdentity, false},
                     {"a turn by odd entries", kTurn, kOdd, false},
                     {"saturated both ways", big, big, false},
                     {"squared in place", kTurn, kTurn, true}};
  std::vector<HwListingCase> listed;
  for (bool into_left : {true, false})
    for (const Case& c : cases) {
      HwListingCase k{std::string(c.what) + (into_left ? " into A" : " into B"),
                      {kA, c.same ? kA : kB},
                      {},
                      [c](HwHarness& h) {
                        write_m(h, kA, c.a);
                        write_m(h, kB, c.b, 0x1111);
                      }};
      k.entry = into_left ? kMatrixProductIntoLeft : kMatrixProductIntoRight;
      k.check = [c, into_left](HwHarness& h, const HwRun& run) {
        ASSERT_TRUE(run.completed);
        const uint32_t out = c.same || into_left ? kA : kB;
        EXPECT_EQ(run.reg(v0), out);
        for (uint32_t i = 0; i < 3; i++)
          for (uint32_t j = 0; j < 3; j++)
            EXPECT_EQ(entry(h, out, 3 * i + j), product_entry(c.a, c.b, i, j)) << i << j;
        // The last word is IR3's whole word: the pad is R[2][2]'s sign.
        EXPECT_EQ(h.read16(out + 18), product_entry(c.a, c.b, 2, 2) < 0 ? 0xFFFFu : 0u);
        EXPECT_EQ(h.read32(out + 20), 0x7000u);  // the translation untouched
        if (!c.same) {
          const uint32_t other = into_left ? kB : kA;
          const M& m = into_left ? c.b : c.a;
          for (uint32_t e = 0; e < 9; e++) EXPECT_EQ(entry(h, other, e), m.e[e]);
        }
      };
      listed.push_back(k);
    }
  hw_expect_listing(comparison(kMatrixProductIntoLeft, kScaleMatrixColumns), listed);
}

TEST(GfxMatrixRoutines, ScalingMultipliesColumnsWithoutSaturating) {
  struct Case {
    const char* what;
    M m;
    int32_t s[3];
  } const cases[] = {{"unit scale", kOdd, {4096, 4096, 4096}},
                     {"column 0 doubled", kTurn, {8192, 4096, 4096}},
                     {"overflowing entries", kOdd, {40000, -70000, 3}},
                     {"s inside m", kIdentity, {0, 0, 0}}};
  std::vector<HwListingCase> listed;
  for (const Case& c : cases) {
    const bool inside = c.s[0] == 0 && c.s[1] == 0;
    HwListingCase k{c.what, {kA, inside ? kA + 20 : kV}, {}, [c, inside](HwHarness& h) {
                      write_m(h, kA, c.m);
                      if (!inside)
                        for (uint32_t i = 0; i < 3; i++) h.write32(kV + 4 * i, static_cast<uint32_t>(c.s[i]));
                    }};
    k.check = [c, inside](HwHarness& h, const HwRun& run) {
      ASSERT_TRUE(run.completed);
      EXPECT_EQ(run.reg(v0), kA);
      const int32_t s[3] = {inside ? 0x7000 : c.s[0], inside ? 0x7001 : c.s[1], inside ? 0x7002 : c.s[2]};
      for (uint32_t i = 0; i < 3; i++)
        for (uint32_t j = 0; j < 3; j++) {
          const uint32_t product = static_cast<uint32_t>(c.m.e[3 * i + j]) * static_cast<uint32_t>(s[j]);
          const int32_t want = static_cast<int16_t>(static_cast<int32_t>(product) >> 12);
          EXPECT_EQ(entry(h, kA, 3 * i + j), want) << i << j;
        }
      const int32_t m22 = static_cast<int32_t>(static_cast<uint32_t>(c.m.e[8]) * static_cast<uint32_t>(s[2])) >> 12;
      EXPECT_EQ(h.read16(kA + 18), (static_cast<uint32_t>(m22) >> 16) & 0xFFFFu);
    };
    listed.push_back(k);
  }
  hw_expect_listing(comparison(kScaleMatrixColumns, kSetGteLightColours), listed);
}

TEST(GfxMatrixRoutines, TheTranspositionWorksInPlaceAndTwiceRestores) {
  std::vector<HwListingCase> listed;
  for (bool in_place : {false, true}) {
    HwListingCase k{in_place ? "in place" : "apart", {kA, in_place ? kA : kB}, {}, [](HwHarness& h) {
                      write_m(h, kA, kOdd, 0x2222);
                      write_m(h, kB, kIdentity, 0x3333);
                    }};
    k.entry = kTransposeMatrix;
    k.check = [in_place](HwHarness& h, const HwRun& run) {
      const uint32_t out = in_place ? kA : kB;
      EXPECT_EQ(run.reg(v0), out);
      for (uint32_t i = 0; i < 3; i++)
        for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(entry(h, out, 3 * i + j), kOdd.e[3 * j + i]) << i << j;
      EXPECT_EQ(h.read16(out + 18), in_place ? 0x2222u : 0x3333u);
    };
    listed.push_back(k);
  }
  hw_expect_listing(comparison(kTransposeMatrix, kRotationFromAngles), listed);
  HwHarness h(all());
  write_m(h, kA, kOdd);
  ASSERT_TRUE(h.call(kTransposeMatrix, {kA, kB}).completed);
  ASSERT_TRUE(h.call(kTransposeMatrix, {kB, kB}).completed);
  for (uint32_t e = 0; e < 9; e++) EXPECT_EQ(entry(h, kB, e), kOdd.e[e]) << e;
}

}  // namespace matrix_routines_test
