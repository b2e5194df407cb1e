// The shell's fixed-point maths: the blend's end points and midpoint, the
// cosine's quadrants and mirrored indices, the rotation matrices by axis (and
// the axis that writes nothing), the products with their input order and
// aliasing, the rounding toward minus infinity, and the divide's worked
// examples.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "generated/bios/shell/shell_matrix.h"
#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace fixed_point_maths_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;
using Matrix = std::array<uint32_t, 9>;

constexpr uint32_t kOne = shell_matrix::kOne;
constexpr uint32_t kA = 0x80100000u, kB = 0x80100100u, kR = 0x80100200u, kV = 0x80100300u, kW = 0x80100400u;

std::vector<const HwFunction*> part() { return test_support::hw_part("bios/shell_music/fixed_point_maths"); }

// A cosine table whose entries are told apart: falling from 1.0, entry 511 zero.
uint32_t table(uint32_t i) { return i == 511 ? 0u : kOne - 0x7F00u * i; }
void fill_table(HwHarness& h) {
  for (uint32_t i = 0; i < 512; i++) h.write32(kShellCosTable + 4 * i, table(i));
}

// The reduced product as the format defines it: floor(a b / 2^24) modulo 2^32.
uint32_t P(uint32_t a, uint32_t b) {
  const int64_t p = static_cast<int64_t>(static_cast<int32_t>(a)) * static_cast<int32_t>(b);
  return static_cast<uint32_t>(p >> 24);
}

void write_matrix(HwHarness& h, uint32_t at, const Matrix& m) {
  for (uint32_t k = 0; k < 9; k++) h.write32(at + 4 * k, m[k]);
}
Matrix read_matrix(HwHarness& h, uint32_t at) {
  Matrix m{};
  for (uint32_t k = 0; k < 9; k++) m[k] = h.read32(at + 4 * k);
  return m;
}

TEST(ShellMathsBlend, MixesEachComponentByTheWeight) {
  struct Case {
    uint32_t c1[3], c2[3], t, want[3];
  } cases[] = {
      {{0, 0, 0}, {255, 255, 255}, 128, {127, 127, 127}},
      {{10, 200, 33}, {90, 1, 250}, 0, {10, 200, 33}},
      {{10, 200, 33}, {90, 1, 250}, 256, {90, 1, 250}},
      {{100, 0, 255}, {0x1FF, 0x300, 0xFFFFFF00u}, 64, {(100 * 192 + 255 * 64) >> 8, 0, 191}},  // low bytes only
  };
  for (const Case& c : cases) {
    HwHarness h(part());
    h.write32(kA, 0xEEEEEEEEu);
    const HwRun run = h.call(kShellColourBlend, {kA, c.c1[0], c.c1[1], c.c1[2]}, {c.c2[0], c.c2[1], c.c2[2], c.t});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kA);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(h.read8(kA + i), c.want[i]) << i;
    EXPECT_EQ(h.read8(kA + 3), 0xEEu);  // nothing else written
  }
}

TEST(ShellMathsCosine, ReadsTheTableByQuadrantWithMirroredIndices) {
  struct Case {
    uint32_t angle, want;
  } cases[] = {
      {0, kOne},          {512, 0},          {1024, 0u - kOne},  {1536, 0},
      {5, table(5)},      {2048 + 5, table(5)}, {0xFFFFF805u, table(5)},
      {513, 0u - table(510)}, {1537, table(510)}, {1023, 0u - table(0)}, {1025, 0u - table(1)},
      {2047, table(0)},   {300, table(300)},
  };
  HwHarness h(part());
  fill_table(h);
  for (const Case& c : cases) {
    const HwRun run = h.call(kShellCosine, {c.angle});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.want) << c.angle;
  }
  const auto report = h.call_restarting(kShellCosine, {1300});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(ShellMathsRotation, BuildsEachAxisFromTheSineAndCosine) {
  const uint32_t angle = 300;
  const uint32_t c = table(300);
  // The sine is the cosine of the angle less a right angle: 300 + 0x600 = 1836, T[2047 - 1836].
  const uint32_t sine = table(2047 - (angle + 0x600));
  const uint32_t ns = 0u - sine;
  struct Case {
    uint32_t axis;
    Matrix want;
    uint32_t v0;
  } cases[] = {
      {0, {kOne, 0, 0, 0, c, sine, 0, ns, c}, c},
      {1, {c, 0, ns, 0, kOne, 0, sine, 0, c}, c},
      {2, {c, sine, 0, ns, c, 0, 0, 0, kOne}, kOne},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.axis);
    HwHarness h(part());
    fill_table(h);
    write_matrix(h, kA, Matrix{9, 9, 9, 9, 9, 9, 9, 9, 9});
    const HwRun run = h.call(kShellRotationMatrix, {kA, angle, k.axis});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(read_matrix(h, kA), k.want);
    EXPECT_EQ(run.reg(v0), k.v0);
    ASSERT_EQ(run.calls.size(), 2u);  // the sine first, then the cosine
    EXPECT_EQ(run.calls[0].a[0], angle + 0x600);
    EXPECT_EQ(run.calls[1].a[0], angle);
  }
  // An angle with bits 9-10 set takes a right angle off instead.
  HwHarness h(part());
  fill_table(h);
  const HwRun run = h.call(kShellRotationMatrix, {kA, 0x12345u | 0x600u, 2});
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].a[0], 0x545u);  // 0x745 less 0x200
}

TEST(ShellMathsRotation, AngleZeroAboutYIsTheIdentityAndAnUnknownAxisWritesNothing) {
  HwHarness h(part());
  fill_table(h);
  ASSERT_TRUE(h.call(kShellRotationMatrix, {kA, 0, 1}).completed);
  EXPECT_EQ(read_matrix(h, kA), (Matrix{kOne, 0, 0, 0, kOne, 0, 0, 0, kOne}));
  write_matrix(h, kB, Matrix{1, 2, 3, 4, 5, 6, 7, 8, 9});
  const HwRun run = h.call(kShellRotationMatrix, {kB, 100, 3});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(read_matrix(h, kB), (Matrix{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(run.reg(v0), table(100));
  const auto report = h.call_restarting(kShellRotationMatrix, {kA, 700, 0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

Matrix product(const Matrix& A, const Matrix& B) {
  Matrix R{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) R[3 * i + j] = P(B[3 * i], A[j]) + P(B[3 * i + 1], A[3 + j]) + P(B[3 * i + 2], A[6 + j]);
  return R;
}

TEST(ShellMathsProduct, MultipliesBTimesAAndMayReplaceAnInput) {
  const Matrix I{kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
  const Matrix A{0x00800000u, 0xFF000000u, 0x00000003u, 0x7FFFFFFFu, 0x00010000u, 0x80000000u, 5, 0x02000000u, 0xFFFFFFFFu};
  const Matrix B{0x01800000u, 0x00000001u, 0xFFF00000u, 0x00400000u, 0x11111111u, 0, 0x80000001u, 0x00C00000u, 7};
  {
    HwHarness h(part());
    write_matrix(h, kA, I);
    write_matrix(h, kB, I);
    const HwRun run = h.call(kShellMatrixProduct, {kA, kB, kR});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept.front();
    EXPECT_EQ(read_matrix(h, kR), I);
    EXPECT_EQ(run.reg(v0), kOne);
  }
  const Matrix want = product(A, B);
  EXPECT_NE(want, product(B, A));  // the order matters for these
  for (uint32_t dest : {kR, kA, kB}) {
    SCOPED_TRACE(dest);
    HwHarness h(part());
    write_matrix(h, kA, A);
    write_matrix(h, kB, B);
    const HwRun run = h.call(kShellMatrixProduct, {kA, kB, dest});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(read_matrix(h, dest), want);
    EXPECT_EQ(run.reg(v0), want[8]);
  }
}

TEST(ShellMathsScale, ScalesInPlaceRoundingDown) {
  HwHarness h(part());
  const Matrix m{1, 0xFFFFFFFFu, kOne, 0x00800000u, 0x7FFFFFFFu, 0, 3, 0x80000000u, 0x01800000u};
  write_matrix(h, kA, m);
  const uint32_t factors[] = {0xFFFFFFFFu, 0x00800000u};
  for (uint32_t f : factors) {
    write_matrix(h, kA, m);
    const HwRun run = h.call(kShellMatrixScale, {kA, f});
    ASSERT_TRUE(run.completed);
    Matrix want{};
    for (int k = 0; k < 9; k++) want[k] = P(f, m[k]);
    EXPECT_EQ(read_matrix(h, kA), want);
    EXPECT_EQ(run.reg(v0), want[8]);
  }
  // The shift rounds toward minus infinity: -1 times 1 is -1, not 0.
  EXPECT_EQ(P(0xFFFFFFFFu, 1), 0xFFFFFFFFu);
  write_matrix(h, kA, m);
  ASSERT_TRUE(h.call(kShellMatrixScale, {kA, 0xFFFFFFFFu}).completed);
  EXPECT_EQ(h.read32(kA), 0xFFFFFFFFu);
}

TEST(ShellMathsVector, TransformsStoringYZXAndTheDepthMatches) {
  const Matrix M{0x00800000u, 0xFF000000u, 0x00000003u, 0x7FFFFFFFu, 0x00010000u, 0x80000000u, 5, 0x02000000u,
                 0xFFFFFFFFu};
  const uint32_t V[3] = {0x01000000u, 0xFFFF0000u, 0x00123456u};
  uint32_t want[3];
  for (int i = 0; i < 3; i++) want[i] = P(M[3 * i], V[0]) + P(M[3 * i + 1], V[1]) + P(M[3 * i + 2], V[2]);
  for (uint32_t dest : {kW, kV}) {  // the result may replace the input
    HwHarness h(part());
    write_matrix(h, kA, M);
    for (int i = 0; i < 3; i++) h.write32(kV + 4 * i, V[i]);
    h.write32(kV + 12, 0xABCDABCDu);
    const HwRun depth = h.call(kShellVectorDepth, {kA, kV});
    EXPECT_EQ(depth.reg(v0), want[2]);
    EXPECT_EQ(h.read32(kV), V[0]);  // the depth stores nothing
    const HwRun run = h.call(kShellMatrixVector, {kA, kV, dest});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), want[2]);
    for (int i = 0; i < 3; i++) EXPECT_EQ(h.read32(dest + 4 * i), want[i]) << i;
    EXPECT_EQ(h.read32(kV + 12), 0xABCDABCDu);
  }
}

TEST(ShellMathsDivide, DividesEightTwentyFourByShiftAndSubtract) {
  struct Case {
    uint32_t n, d, want;
  } cases[] = {
      {0x01000000u, 0x02000000u, 0x00800000u},
      {0xFF000000u, 0x02000000u, 0xFF800000u},  // -1 / 2
      {0x01000000u, 0xFE000000u, 0xFF800000u},  // 1 / -2
      {0xFF000000u, 0xFE000000u, 0x00800000u},
      {0, 0x00123456u, 0},
      {0x7FFFFFFFu, 1, 0xFF000000u},  // the quotient modulo 2^32
      {0x0C000000u, 0x0D000000u - 0x00400000u, static_cast<uint32_t>((0x0C000000ull << 24) / 0x0CC00000u)},
      {0x00000001u, 0x00000003u, 0x00555555u},
      {0x12345678u, 0x00000100u, static_cast<uint32_t>((0x12345678ull << 24) / 0x100u)},
      {0x80000000u, 0x01000000u, 0x80000000u},  // -2^31 stays -2^31 when negated
      {0x00000005u, 0x7FFFFFFFu, static_cast<uint32_t>((5ull << 24) / 0x7FFFFFFFu)},
  };
  HwHarness h(part());
  for (const Case& c : cases) {
    const HwRun run = h.call(kShellFixedDivide, {c.n, c.d});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.want) << std::hex << c.n << " / " << c.d;
  }
  const auto report = h.call_restarting(kShellFixedDivide, {0x00C00000u, 0xFF300000u});
  EXPECT_GT(report.restarts, 40u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace fixed_point_maths_test
