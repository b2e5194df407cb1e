// The rotation from angles (four GPF passes on the interpreter's GTE) and the
// two-argument arctangent against their listing, over tables made as the
// executable's are scaled; each case also held to the products and folding
// described: zero angles, negative and wrapped angles, the axes and the
// diagonal, and the large operands that divide by a shifted divisor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/graphics_library/geometry_listing.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace rotation_and_arctangent_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace test_support;

constexpr uint32_t kSincosTable = 0x8009F998u, kAtanTable = 0x800A3998u;
constexpr uint32_t kAngles = 0x80110000u, kMatrix = 0x80110040u;
constexpr double kPi = 3.14159265358979323846;

std::vector<const HwFunction*> all() { return hw_part("game/graphics_library/rotation_and_arctangent"); }

int32_t table_cos(uint32_t i) { return static_cast<int32_t>(std::lround(4096 * std::cos(2 * kPi * i / 4096))); }
int32_t table_sin(uint32_t i) { return static_cast<int32_t>(std::lround(4096 * std::sin(2 * kPi * i / 4096))); }
int32_t table_atan(uint32_t q) { return static_cast<int32_t>(std::lround(std::atan(q / 1024.0) * 4096 / (2 * kPi))); }

void tables(HwHarness& h) {
  for (uint32_t i = 0; i < 4096; i++)
    h.write32(kSincosTable + 4 * i, (static_cast<uint32_t>(table_cos(i)) << 16) | (table_sin(i) & 0xFFFFu));
  for (uint32_t q = 0; q <= 1024; q++) h.write16(kAtanTable + 2 * q, static_cast<uint32_t>(table_atan(q)));
}

// The described arithmetic of the rotation.
struct Trig {
  int32_t c, s;
};
Trig trig(int16_t a) {
  const uint32_t i = static_cast<uint32_t>(a < 0 ? -int32_t(a) : a) & 0xFFF;
  const int32_t s = table_sin(i);
  return {table_cos(i), a < 0 ? static_cast<int16_t>(-s) : s};
}
int32_t p(int32_t a, int32_t b) { return (a * b) >> 12; }  // the values stay within GPF's range here

std::vector<int16_t> rotation(int16_t x, int16_t y, int16_t z) {
  const Trig X = trig(x), Y = trig(y), Z = trig(z);
  const int32_t sysx = p(Y.s, X.s), cysx = p(Y.c, X.s);
  const int32_t e[9] = {p(Y.c, Z.c) + p(Z.s, sysx), p(Z.c, sysx) - p(Y.c, Z.s), (X.c * Y.s) >> 12,
                        p(Z.s, X.c),                p(Z.c, X.c),                -X.s,
                        p(Z.s, cysx) - p(Y.s, Z.c), p(Y.s, Z.s) + p(Z.c, cysx), (X.c * Y.c) >> 12};
  std::vector<int16_t> out;
  for (int32_t v : e) out.push_back(static_cast<int16_t>(v));
  return out;
}

TEST(GfxRotationFromAngles, TheEntriesAreTheDescribedProducts) {
  struct Case {
    int16_t x, y, z;
  } const cases[] = {{0, 0, 0},       {1024, 0, 0},      {0, 1024, 0},     {0, 0, 1024},      {300, -700, 1500},
                     {-300, 700, -1500}, {4396, 4096, 300}, {-32768, 5, 2047}, {2048, 2048, 2048}, {123, 3000, -4000}};
  std::vector<HwListingCase> listed;
  for (const Case& c : cases) {
    HwListingCase k{"angles " + std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z),
                    {kAngles, kMatrix},
                    {},
                    [c](HwHarness& h) {
                      tables(h);
                      h.write32(kAngles, (static_cast<uint32_t>(c.y) << 16) | (c.x & 0xFFFFu));
                      h.write32(kAngles + 4, 0x5555u << 16 | (c.z & 0xFFFFu));
                      for (uint32_t a = kMatrix; a < kMatrix + 32; a += 4) h.write32(a, 0xEEEEEEEEu);
                    }};
    k.check = [c](HwHarness& h, const HwRun& run) {
      ASSERT_TRUE(run.completed);
      EXPECT_EQ(run.reg(v0), kMatrix);
      const std::vector<int16_t> want = rotation(c.x, c.y, c.z);
      for (uint32_t e = 0; e < 9; e++) EXPECT_EQ(static_cast<int16_t>(h.read16(kMatrix + 2 * e)), want[e]) << e;
      EXPECT_EQ(h.read16(kMatrix + 18), 0xEEEEu);
      for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(h.read32(kMatrix + 20 + 4 * k), 0xEEEEEEEEu);
    };
    listed.push_back(k);
  }
  hw_expect_listing(geometry_listing::compare(kRotationFromAngles, kRotationFromAngles + 508, all()), listed);
}

TEST(GfxRotationFromAngles, ZeroAnglesGiveTheIdentity) {
  HwHarness h(all());
  tables(h);
  h.write32(kAngles, 0);
  h.write32(kAngles + 4, 0);
  ASSERT_TRUE(h.call(kRotationFromAngles, {kAngles, kMatrix}).completed);
  for (uint32_t e = 0; e < 9; e++) EXPECT_EQ(h.read16(kMatrix + 2 * e), e % 4 == 0 ? 4096u : 0u) << e;
}

// The described folding over the eighths.
int32_t arctangent(int32_t y, int32_t x, HwHarness& h) {
  const bool xn = x < 0, yn = y < 0;
  if (xn) x = -x;
  if (yn) y = -y;
  if (x == 0 && y == 0) return 0;
  const auto at = [&h](int32_t q) { return static_cast<int32_t>(static_cast<int16_t>(h.read16(kAtanTable + 2 * q))); };
  int32_t r;
  if (y < x)
    r = at((y & 0x7FE00000) ? y / (x >> 10) : (y << 10) / x);
  else
    r = 1024 - at((x & 0x7FE00000) ? x / (y >> 10) : (x << 10) / y);
  if (xn) r = 2048 - r;
  if (yn) r = -r;
  return r;
}

TEST(GfxArctangent, TheAngleFoldsTheFirstEighth) {
  struct Case {
    int32_t y, x, want;  // want INT32_MIN: by the folding
  } const cases[] = {
      {0, 0, 0},           {0, 5, 0},         {5, 0, 1024},      {0, -5, 2048},   {-5, 0, -1024},
      {7, 7, 512},         {-7, -7, -1536},   {100, -3, INT32_MIN}, {0x100000, 0x300000, INT32_MIN},
      {0x280000, 0x300000, INT32_MIN},         {-0x7FFFFFFF, 1, INT32_MIN}, {3, 0x7FFFFFFF, INT32_MIN},
      {1000, 999, INT32_MIN},                  {-1, 4000, INT32_MIN},
  };
  std::vector<HwListingCase> listed;
  for (const Case& c : cases) {
    HwListingCase k{"y " + std::to_string(c.y) + " x " + std::to_string(c.x),
                    {static_cast<uint32_t>(c.y), static_cast<uint32_t>(c.x)}, {}, [](HwHarness& h) {
                      tables(h);
                      h.cpu().gpr[v1] = 0x1234;
                    }};
    k.check = [c](HwHarness& h, const HwRun& run) {
      ASSERT_TRUE(run.completed);
      const int32_t want = c.want != INT32_MIN ? c.want : arctangent(c.y, c.x, h);
      EXPECT_EQ(static_cast<int32_t>(run.reg(v0)), want);
      EXPECT_EQ(run.reg(v1), c.y == 0 && c.x == 0 ? 0x1234u : run.reg(v0));
    };
    listed.push_back(k);
  }
  hw_expect_listing(geometry_listing::compare(kArctangent, kArctangent + 372, all()), listed);
}

TEST(GfxArctangent, TheLargeOperandsDivideByTheShiftedOther) {
  HwHarness h(all());
  tables(h);
  // q = 0x40000000 / 0x300000 = 341 and q = 0x280000 / 0xC00 = 853.
  EXPECT_EQ(static_cast<int32_t>(h.call(kArctangent, {0x100000, 0x300000}).reg(v0)), table_atan(341));
  EXPECT_EQ(static_cast<int32_t>(h.call(kArctangent, {0x280000, 0x300000}).reg(v0)), table_atan(853));
  // (x < 0, 0) never gives -2048.
  EXPECT_EQ(static_cast<int32_t>(h.call(kArctangent, {0, static_cast<uint32_t>(-9)}).reg(v0)), 2048 - table_atan(0));
}

}  // namespace rotation_and_arctangent_test
