// The GTE set-up and environment registers against their listing run by the
// interpreter: the set-up's status bit and seven control registers (and its
// second entry's copy of HI), each setter's registers and shifted
// arguments, the projection distance read back.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/graphics_library/geometry_listing.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace gte_setup_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace test_support;

constexpr uint32_t kSavedRa = 0x8009F808u;
constexpr uint32_t kMatrix = 0x80110000u;

std::vector<const HwFunction*> all() { return hw_part("game/graphics_library/gte_setup"); }

TEST(GfxGteSetUp, TheSetUpEnablesTheGteAndWritesItsDefaults) {
  HwListingCompare c = geometry_listing::compare(kGteSetUpAfterHi, kGteSetUp + 128, all(), kGteSetUp);
  c.setup = [](HwHarness& h) {
    h.stub(kPatchExceptionHandler, 0);
    for (uint32_t r = 0; r < 32; r++) h.cpu().cop2_ctrl[r] = 0x01010101u * r;
  };
  const auto check = [](HwHarness& h, const HwRun& run) {
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.cpu.cop0[12] & 0x40000000u, 0x40000000u);
    EXPECT_EQ(run.cpu.cop0[12] & ~0x40000000u, 0x00000401u);
    EXPECT_EQ(run.reg(v0), run.cpu.cop0[12]);
    EXPECT_EQ(run.reg(v1), 0x40000000u);
    EXPECT_EQ(run.reg(t0), 0x1400000u);
    EXPECT_EQ(run.cpu.cop2_ctrl[29], 341u);
    EXPECT_EQ(run.cpu.cop2_ctrl[30], 256u);
    EXPECT_EQ(run.cpu.cop2_ctrl[26], 1000u);
    EXPECT_EQ(run.cpu.cop2_ctrl[27], 0xFFFFEF9Eu);  // -4194
    EXPECT_EQ(run.cpu.cop2_ctrl[28], 0x1400000u);
    EXPECT_EQ(run.cpu.cop2_ctrl[24], 0u);
    EXPECT_EQ(run.cpu.cop2_ctrl[25], 0u);
    EXPECT_EQ(run.cpu.cop2_ctrl[0], 0u);              // the rotation untouched
    EXPECT_EQ(run.cpu.cop2_ctrl[5], 0x05050505u);     // the translation too
    EXPECT_EQ(h.read32(kSavedRa), HwHarness::kSentinel);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kPatchExceptionHandler);
  };
  HwListingCase interrupts_on{"status 0x401", {}, {}, [](HwHarness& h) { h.cpu().cop0[12] = 0x401; }};
  interrupts_on.check = check;
  HwListingCase second{"the second entry, HI copied", {}, {}, [](HwHarness& h) {
                         h.cpu().cop0[12] = 0x40000401u;
                         h.cpu().hi = 0xCAFE1234u;
                       }};
  second.entry = kGteSetUpAfterHi;
  second.check = [check](HwHarness& h, const HwRun& run) {
    check(h, run);
    ASSERT_FALSE(run.calls.empty());
    EXPECT_EQ(run.calls[0].gpr[t6], 0xCAFE1234u);
  };
  c.exact_cycles = true;
  hw_expect_listing(c, {interrupts_on, second});
  HwHarness h(all());
  h.stub(kPatchExceptionHandler, 0);
  const auto report = h.call_restarting(kGteSetUp);
  EXPECT_GT(report.restarts, 1u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GfxGteSetUp, TheSettersWriteTheirRegistersAndKeepTheShiftedArguments) {
  HwListingCompare c = geometry_listing::compare(kSetGteLightColours, kTransposeMatrix, all());
  c.setup = [](HwHarness& h) {
    for (uint32_t r = 0; r < 32; r++) h.cpu().cop2_ctrl[r] = 0;
    for (uint32_t k = 0; k < 5; k++) h.write32(kMatrix + 4 * k, 0x10002000u + 0x00030004u * k);
    h.write16(kMatrix + 16, 0x8123);
  };
  std::vector<HwListingCase> cases;
  HwListingCase light{"light colours", {kMatrix}};
  light.entry = kSetGteLightColours;
  light.check = [](HwHarness& h, const HwRun& run) {
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(run.cpu.cop2_ctrl[16 + k], h.read32(kMatrix + 4 * k)) << k;
    EXPECT_EQ(run.cpu.cop2_ctrl[20], 0x8123u);  // the fifth word's low half only
    EXPECT_EQ(run.cpu.cop2_ctrl[0], 0u);
  };
  cases.push_back(light);
  struct Colour {
    uint32_t entry, first;
    uint32_t a, b, c;
  } const colours[] = {{kSetGteBackColour, 13, 255, 128, 0}, {kSetGteFarColour, 21, 255, 128, 0},
                       {kSetGteBackColour, 13, 0xFFFFFFFFu, 0x10000000u, 7}};
  for (const Colour& k : colours) {
    HwListingCase x{"colour", {k.a, k.b, k.c}};
    x.entry = k.entry;
    x.check = [k](HwHarness&, const HwRun& run) {
      EXPECT_EQ(run.cpu.cop2_ctrl[k.first], k.a << 4);
      EXPECT_EQ(run.cpu.cop2_ctrl[k.first + 1], k.b << 4);
      EXPECT_EQ(run.cpu.cop2_ctrl[k.first + 2], k.c << 4);
      EXPECT_EQ(run.reg(a0), k.a << 4);
      EXPECT_EQ(run.reg(a2), k.c << 4);
    };
    cases.push_back(x);
  }
  HwListingCase offset{"screen offset", {160, 120}};
  offset.entry = kSetGteScreenOffset;
  offset.check = [](HwHarness&, const HwRun& run) {
    EXPECT_EQ(run.cpu.cop2_ctrl[24], 160u << 16);
    EXPECT_EQ(run.cpu.cop2_ctrl[25], 120u << 16);
    EXPECT_EQ(run.reg(a0), 160u << 16);
    EXPECT_EQ(run.reg(a1), 120u << 16);
  };
  cases.push_back(offset);
  HwListingCase distance{"projection distance", {1000}};
  distance.entry = kSetGteProjectionDistance;
  distance.check = [](HwHarness&, const HwRun& run) { EXPECT_EQ(run.cpu.cop2_ctrl[26], 1000u); };
  cases.push_back(distance);
  HwListingCase read{"projection distance read", {}, {}, [](HwHarness& h) { h.cpu().cop2_ctrl[26] = 0xFFFFu; }};
  read.entry = kProjectionDistance;
  read.check = [](HwHarness&, const HwRun& run) { EXPECT_EQ(run.reg(v0), 0xFFFFu); };
  cases.push_back(read);
  c.exact_cycles = true;
  hw_expect_listing(c, cases);
}

}  // namespace gte_setup_test
