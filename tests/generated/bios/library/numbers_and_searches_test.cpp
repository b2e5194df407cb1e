// The small routines: absolute value, the random generator's worked
// sequence and its seed, the decimal conversion's hand-over to the string to
// number routine (stubbed), the count-down call loop and the bisection search
// with their caller routines stubbed (arguments, the words they leave in the
// caller's frame, the probes), and the system information query through the
// image's table.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/library/library_rom.h"
#include "tests/support/hw_harness.h"

namespace numbers_and_searches_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;
using test_support::HwStubCall;

constexpr uint32_t kState = 0x8548u;   // the random state word
constexpr uint32_t kRoutine = 0x80120000u;  // a caller routine
constexpr uint32_t kArray = 0x80110000u;
constexpr uint32_t kTop = HwHarness::kStackTop;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/library/numbers_and_searches"); }

TEST(LibNumbers, AbsoluteValueAndZero) {
  HwHarness h(all());
  struct Case {
    uint32_t in, out;
  } const cases[] = {{0xFFFFFFFBu, 5}, {7, 7}, {0, 0}, {0x80000000u, 0x80000000u}};
  for (const Case& c : cases) {
    const HwRun run = h.call(kLibAbsoluteValue, {c.in});
    EXPECT_EQ(run.reg(v0), c.out) << c.in;
    EXPECT_EQ(run.reg(a0), c.in ^ (static_cast<int32_t>(c.in) < 0 ? 0xFFFFFFFFu : 0u));
  }
  EXPECT_EQ(h.call(kLibReturnZero, {5}).reg(v0), 0u);
}

TEST(LibNumbers, TheRandomSequenceFromZeroAndFromASeed) {
  HwHarness h(all());
  h.write32(kState, 0);
  struct Step {
    uint32_t state, value;
  } const from_zero[] = {{0x00003039u, 0}, {0xD3DC167Eu, 21468}, {0xA70427DFu, 9988}};
  uint32_t previous = 0;
  for (const Step& s : from_zero) {
    const HwRun run = h.call(kLibRandom);
    EXPECT_EQ(h.read32(kState), s.state);
    EXPECT_EQ(run.reg(v0), s.value);
    EXPECT_EQ(run.reg(a0), previous) << "a0 keeps the previous state";
    EXPECT_EQ(run.reg(v1), 0x00010000u);
    previous = s.state;
  }
  const HwRun seeded = h.call(kLibRandomSeed, {1});
  EXPECT_EQ(h.read32(kState), 1u);
  EXPECT_EQ(seeded.reg(v0), 0x00010000u);
  const HwRun next = h.call(kLibRandom);
  EXPECT_EQ(h.read32(kState), 0x41C67EA6u);
  EXPECT_EQ(next.reg(v0), 16838u);
}

TEST(LibNumbers, DecimalConversionStoresTheValueAndReturnsTheEndPosition) {
  HwHarness h(all());
  h.stub(kParseNumber, [](CPUState& c) {
    c.write_word(c.gpr[a1], c.gpr[a0] + 4);  // where the scan ended
    c.gpr[v0] = 123;
  });
  h.write32(0x80130000u, 0xEEEEEEEEu);
  const HwRun run = h.call(kLibDecimalConversion, {0x80140000u, 0x80130000u});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(h.read32(0x80130000u), 123u);
  EXPECT_EQ(run.reg(v0), 0x80140004u);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0x80140000u);
  EXPECT_EQ(run.calls[0].a[1], kTop - 32 + 16) << "the frame's end position word";
  EXPECT_EQ(run.calls[0].a[2], 10u);
  EXPECT_EQ(run.calls[0].ra, 0xBFC05EF0u);
}

TEST(LibSearches, TheCountDownLoopCallsWithTheIndexesDownToTheFirstZero) {
  struct Case {
    uint32_t n;
    std::vector<uint32_t> answers;  // one per call made
    uint32_t result;
  } const cases[] = {
      {3, {1, 1, 0}, 0xA1},   // the third call answers 0: the result is a1
      {3, {1, 1, 1}, 0},      // all three answer non-zero
      {0, {}, 0},             // no call at all
      {0xFFFFFFFFu, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    HwHarness h(all());
    size_t k = 0;
    h.stub(kRoutine, [&](CPUState& s) {
      s.gpr[v0] = k < c.answers.size() ? c.answers[k] : 1;
      s.gpr[a3] = 0x300u + uint32_t(k);  // what the next call sees in a3
      k++;
    });
    const HwRun run = h.call(kLibCountDownCalls, {0xA0, 0xA1, c.n, 0xA3}, {kRoutine});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    ASSERT_EQ(run.calls.size(), c.answers.size());
    for (size_t i = 0; i < run.calls.size(); i++) {
      const HwStubCall& call = run.calls[i];
      EXPECT_EQ(call.a[0], 0xA0u);
      EXPECT_EQ(call.a[1], 0xA1u);
      EXPECT_EQ(call.a[2], c.n - 1 - uint32_t(i)) << "the indexes n-1 down to 0";
      EXPECT_EQ(call.a[3], i == 0 ? 0xA3u : 0x300u + uint32_t(i) - 1) << "a3 is never set";
      EXPECT_EQ(call.ra, 0xBFC06150u);
    }
    if (!c.answers.empty()) {
      // The caller's argument words hold a0, a1 and the last index.
      EXPECT_EQ(h.read32(kTop), 0xA0u);
      EXPECT_EQ(h.read32(kTop + 4), 0xA1u);
      EXPECT_EQ(h.read32(kTop + 8), c.n - uint32_t(c.answers.size()));
    } else {
      EXPECT_EQ(run.reg(a1), 0u);
    }
  }
}

// The comparison gets the element first and the key second; a negative
// answer moves high below the probe, which is half the remaining width from
// the array's start.
TEST(LibSearches, TheBisectionSearchProbesAsTheGuestDoes) {
  struct Case {
    const char* what;
    uint32_t n;
    std::vector<int32_t> answers;
    std::vector<uint32_t> probes;  // element indexes
    int found;                     // index of the result, -1 for 0
  } const cases[] = {
      {"none", 0, {}, {}, -1},
      {"one element, found", 1, {0}, {0}, 0},
      {"positive at the first probe", 8, {1, 0}, {4, 1}, 1},
      {"always negative", 5, {-1, -1}, {2, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    size_t k = 0;
    h.stub(kRoutine, [&](CPUState& s) { s.gpr[v0] = uint32_t(k < c.answers.size() ? c.answers[k++] : 0); });
    const HwRun run = h.call(kLibBisectionSearch, {0x4B, kArray, c.n, 12}, {kRoutine});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    ASSERT_EQ(run.calls.size(), c.probes.size());
    for (size_t i = 0; i < c.probes.size(); i++) {
      EXPECT_EQ(run.calls[i].a[0], kArray + 12 * c.probes[i]) << i;
      EXPECT_EQ(run.calls[i].a[1], 0x4Bu);
      EXPECT_EQ(run.calls[i].ra, 0xBFC061F4u);
    }
    EXPECT_EQ(run.reg(v0), c.found < 0 ? 0u : kArray + 12 * uint32_t(c.found));
    EXPECT_EQ(h.read32(kTop), 0x4Bu) << "the key in the caller's first argument word";
  }
}

TEST(LibSearches, RestartsEndTheSame) {
  HwHarness h(all());
  h.stub(kRoutine, [](CPUState& s) { s.gpr[v0] = s.gpr[a2] == 2 ? 0u : 1u; });
  auto rep = h.call_restarting(kLibCountDownCalls, {1, 2, 5, 3}, {kRoutine});
  EXPECT_GT(rep.restarts, 2u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  HwHarness g(all());
  g.stub(kRoutine, [](CPUState& s) {
    // Compare the element's word with the key.
    const int32_t e = static_cast<int32_t>(s.read_word(s.gpr[a0]));
    s.gpr[v0] = static_cast<uint32_t>(e - static_cast<int32_t>(s.gpr[a1]));
  });
  for (uint32_t i = 0; i < 16; i++) g.write32(kArray + 4 * i, 10 * i);
  rep = g.call_restarting(kLibBisectionSearch, {30, kArray, 16, 4}, {kRoutine});
  EXPECT_GT(rep.restarts, 2u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

TEST(LibSystemInfo, TheQueryJumpsThroughTheImagesTableToItsCases) {
  // The image's table: the nine case routines in some order, as the image has them.
  const uint32_t table[15] = {kLibInfoDate,   kLibInfoTableEnd, kLibInfoProcessorId, kLibInfoZero, kLibInfoRamKib,
                              kLibInfo1024,   kLibInfo512,      kLibInfo1,           kLibInfo3,    kLibInfoZero,
                              kLibInfoZero,   kLibInfoZero,     kLibInfoZero,        kLibInfoZero, kLibInfoZero};
  HwHarnessOptions o;
  for (uint32_t i = 0; i < 15; i++) library_rom::rom_word(o, 0xBFC0A2DCu + 4 * i, table[i]);
  HwHarness h(all(), o);
  h.write32(kRamSizeMiB, 2);
  h.cpu().cop0[15] = 0x00000002u;
  struct Case {
    uint32_t index, result;
  } const cases[] = {{0, 0x20260101u}, {1, 0xBFC0A318u}, {2, 2}, {3, 0}, {4, 2048}, {5, 1024},
                     {6, 512},         {7, 1},           {8, 3}, {15, 0}, {16, 0}, {0xFFFFFFFFu, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const HwRun run = h.call(kLibSystemInfo, {c.index});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(run.reg(a0), c.index << 2) << "the index times 4 on every path";
  }
}

}  // namespace numbers_and_searches_test
