// The listing comparison (tests/support/hw_listing.h) on a routine of game
// text (tests/handwritten/listing_sample.S): a faithful hand-written twin
// agrees with the listing to the cycle, and every fault planted in a second
// twin is reported: a difference taken the wrong way round (the word it
// stores into RAM or the scratchpad, the register at the call), an argument
// of the call (and so the result the callee hands back), one cycle too many.
// The twin's timing can be listing-exact because the loaded word is first
// used past the load's shadow: a charge names no register, so it hides the
// whole shadow where the CPU's first use of the register would end it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handwritten/authoring.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace listing_test_code {
constexpr uint32_t kSumStore = 0x80049000u, kSumStoreEnd = 0x80049024u;  // the entry + 4 x 9 instructions
constexpr uint32_t kPlanted = 0x80049100u, kPlantedEnd = 0x80049124u;
constexpr uint32_t kCallee = 0x80050000u;
// The leaf at the listing's offset 0x200, in the BIOS ROM and in the shell
// (run at 0x80030000 + its ROM offset from 0xBFC0A500).
constexpr uint32_t kRomLeaf = 0xBFC30200u, kRomLeafEnd = 0xBFC3021Cu;  // the entry + 4 x 7 instructions
constexpr uint32_t kShellLeaf = 0x80042D00u, kShellLeafEnd = 0x80042D1Cu;
}  // namespace listing_test_code

HW_PART_BEGIN(tests_listing)

HW_GAME(80049000, listing_test_code::kSumStoreEnd, HW_LEAF)
HW_BODY(func_80049000) {
  HW_BEGIN(func_80049000);
  r[t0] = hw_lw(ctx, r[sp] + 16, t0);
  r[v0] = r[a1] + r[a2];
  r[v1] = r[a1] - r[a2];
  hw_sw(ctx, r[a0], r[v0]);
  hw_sw(ctx, r[a0] + 4, r[v1]);
  r[a0] = r[a1];
  r[a1] = r[a2];
  r[a2] = r[t0];
  hw_cycles(ctx, 8);  // addu / subu / sw / sw / move / move / j / move
  HW_EXIT_TO(listing_test_code::kCallee);
  HW_END();
}

// The same routine with three faults planted: the difference the wrong way
// round, the callee's y taken from x, and one cycle too many.
HW_GAME(80049100, listing_test_code::kPlantedEnd, HW_LEAF)
HW_BODY(func_80049100) {
  HW_BEGIN(func_80049100);
  r[t0] = hw_lw(ctx, r[sp] + 16, t0);
  r[v0] = r[a1] + r[a2];
  r[v1] = r[a2] - r[a1];
  hw_sw(ctx, r[a0], r[v0]);
  hw_sw(ctx, r[a0] + 4, r[v1]);
  r[a0] = r[a1];
  r[a2] = r[t0];
  hw_cycles(ctx, 9);  // addu / subu / sw / sw / move / move / j / move, and one more
  HW_EXIT_TO(listing_test_code::kCallee);
  HW_END();
}

// The leaf, written once for either place.
#define SUM_LEAF()                                   \
  r[t0] = hw_lw(ctx, r[sp] + 16, t0);                \
  r[v0] = r[a1] + r[a2];                             \
  r[v1] = r[a1] - r[a2];                             \
  hw_sw(ctx, r[a0], r[v0]);                          \
  hw_sw(ctx, r[a0] + 4, r[v1]);                      \
  r[v0] += r[t0];                                    \
  hw_cycles(ctx, 6); /* addu / subu / sw / sw / jr / addu */ \
  HW_RETURN();

HW_BIOS_ROM(1FC30200, listing_test_code::kRomLeafEnd, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC30200) {
  HW_BEGIN(VedoDAZU_func_1FC30200);
  SUM_LEAF()
  HW_END();
}

HW_BIOS_SHELL(1FC1D200, listing_test_code::kShellLeafEnd, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC1D200) {
  HW_BEGIN(VedoDAZU_func_1FC1D200);
  SUM_LEAF()
  HW_END();
}

#undef SUM_LEAF

HW_PART_END(tests_listing)

namespace listing_test {

using namespace test_support;
using namespace listing_test_code;
using namespace hw::regs;

const HwFunction& kFaithful = hw_code_tests_listing::func_80049000_decl;
const HwFunction& kFaulty = hw_code_tests_listing::func_80049100_decl;
const HwListing kSample{"handwritten/listing_sample", HW_AREA_GAME, 0x80049000u};

HwListingCompare comparison(const HwFunction& fn, uint32_t lo, uint32_t hi) {
  HwListingCompare c{kSample, lo, hi, {&fn}};
  c.setup = [](HwHarness& h) {
    h.stub(kCallee, [](CPUState& s) { s.gpr[v0] = s.gpr[a0] * 100 + s.gpr[a1] * 10 + s.gpr[a2]; });
  };
  c.exact_cycles = true;
  return c;
}

const std::vector<HwListingCase> kCases = {
    {"into RAM", {0x80060400u, 5, 7}, {100}},
    {"into the scratchpad", {0x1F800010u, 3, 9}, {200}},
};

bool reported(const HwListingReport& rep, const std::string& what) {
  for (const std::string& d : rep.differences)
    if (d.find(what) != std::string::npos) return true;
  return false;
}

TEST(ListingComparison, AFaithfulTwinAgreesToTheCycle) {
  std::vector<HwListingCase> cases = kCases;
  cases[0].check = [](HwHarness& h, const HwRun& run) {
    EXPECT_EQ(run.reg(v0), 5u * 100u + 7u * 10u + 100u);
    EXPECT_EQ(h.read32(0x80060400u), 12u);
    EXPECT_EQ(h.read32(0x80060404u), 0xFFFFFFFEu);
  };
  const HwListingReport rep = hw_compare_listing(comparison(kFaithful, kSumStore, kSumStoreEnd), cases);
  EXPECT_EQ(rep.cases, 2u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  ASSERT_EQ(rep.notes.size(), 2u);
  EXPECT_NE(rep.notes[0].find("cycles native"), std::string::npos) << rep.notes[0];
}

TEST(ListingComparison, EveryPlantedFaultIsReported) {
  const HwListingReport rep = hw_compare_listing(comparison(kFaulty, kPlanted, kPlantedEnd), kCases);
  std::string all;
  for (const std::string& d : rep.differences) all += d + "\n";
  const char* const want[] = {
      "case \"into RAM\": v0 native 0x0000028A, listing 0x0000029E",
      "case \"into RAM\": RAM 0x00060404-0x00060407 (4 bytes): native 02 00 00 00, listing FE FF FF FF",
      "case \"into the scratchpad\": scratchpad 0x1F800014-0x1F800017 (4 bytes): native 06 00 00 00, listing FA FF "
      "FF FF",
      "case \"into RAM\": call 1 (0x80050000): v1 native 0x00000002, listing 0xFFFFFFFE",
      "case \"into RAM\": call 1 (0x80050000): a1 native 0x00000005, listing 0x00000007",
      "case \"into RAM\": cycles native 12, listing 11",
  };
  for (const char* w : want) EXPECT_TRUE(reported(rep, w)) << w << "\nin:\n" << all;
  // Nothing else: what the faults leave alone agrees.
  for (const std::string& d : rep.differences)
    EXPECT_TRUE(d.find(": v0 ") != std::string::npos || d.find(": v1 ") != std::string::npos ||
                d.find(": a1 ") != std::string::npos || d.find(": RAM ") != std::string::npos ||
                d.find(": scratchpad ") != std::string::npos || d.find(": cycles ") != std::string::npos)
        << d;
}

// A register the comparison skips is named in the notes with its reason and
// not reported.
TEST(ListingComparison, ASkippedRegisterIsNotedNotReported) {
  HwListingCompare c = comparison(kFaulty, kPlanted, kPlantedEnd);
  c.skip[v1] = "the planted difference";
  c.exact_cycles = false;
  const HwListingReport rep = hw_compare_listing(c, {kCases[0]});
  EXPECT_FALSE(reported(rep, ": v1 "));
  EXPECT_FALSE(reported(rep, "cycles"));
  EXPECT_TRUE(reported(rep, "): a1 "));
  ASSERT_FALSE(rep.notes.empty());
  EXPECT_EQ(rep.notes[0], "not compared: v1 (the planted difference)");
}

// An image whose code is not what the declaration implies refuses the
// function, and the comparison says so.
TEST(ListingComparison, AFunctionTheListingRefusesIsReported) {
  HwListingCompare c = comparison(kFaithful, kSumStore, 0x8004901Cu);  // the listing up to its jump
  c.options.text_words[0x8004901Cu] = 0x0C014000u;  // jal 0x80050000 there: a call refuses the leaf
  c.options.text_words[0x80049024u] = 0x08003FC0u;  // j 0x8000FF00: the callee's return goes on to the harness's end
  c.options.text_words[0x80049028u] = 0;
  const HwListingReport rep = hw_compare_listing(c, {kCases[0]});
  EXPECT_TRUE(reported(rep, "func_80049000 is refused against the listing")) << rep.differences.size();
}

// A listing standing for ROM code and one standing for the shell's: the
// interpreted run takes the listing's words where they lie (rowless ROM code
// is interpreted; the shell's pages are marked as code for it).
TEST(ListingComparison, RomAndShellListingsAgreeToTheCycle) {
  struct Place {
    const char* what;
    HwListing listing;
    const HwFunction& fn;
    uint32_t entry, end;
  } const places[] = {
      {"ROM", {"handwritten/listing_sample", HW_AREA_BIOS_ROM, kRomLeaf - 0x200u},
       hw_code_tests_listing::VedoDAZU_func_1FC30200_decl, kRomLeaf, kRomLeafEnd},
      {"shell", {"handwritten/listing_sample", HW_AREA_SHELL, kShellLeaf - 0x200u},
       hw_code_tests_listing::VedoDAZU_func_1FC1D200_decl, kShellLeaf, kShellLeafEnd},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.what);
    HwListingCompare c{p.listing, p.entry, p.end, {&p.fn}};
    c.exact_cycles = true;
    HwListingCase k{"into RAM", {0x80060400u, 5, 7}, {100}};
    k.check = [](HwHarness& h, const HwRun& run) {
      EXPECT_EQ(run.reg(v0), 5u + 7u + 100u);
      EXPECT_EQ(h.read32(0x80060404u), 0xFFFFFFFEu);
    };
    const HwListingReport rep = hw_compare_listing(c, {k});
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace listing_test
