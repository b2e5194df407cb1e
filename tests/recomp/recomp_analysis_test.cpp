// The recompiler's analysis on small raw images: a transfer in one function
// that lands inside another gives that function a resume point there, so the
// dispatcher finds compiled code at the landing address.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/recomp/image.h"
#include "tools/recomp/recompiler.h"

namespace {

constexpr uint32_t kBase = 0x80010000u;
constexpr uint32_t kNop = 0, kJrRa = 0x03E00008u, kAddiu = 0x24420001u;  // addiu $2,$2,1

struct LandingCase {
  const char* name;
  std::vector<uint32_t> words;  // from kBase
  uint32_t second;              // the second function's entry
  uint32_t landing;             // an address inside it that the first one reaches
};

const LandingCase kLandings[] = {
    // beq $0,$0 to the third word of the second function.
    {"BranchIntoTheMiddle", {0x10000005u, kNop, kJrRa, kNop, kAddiu, kAddiu, kAddiu, kJrRa, kNop}, kBase + 0x10,
     kBase + 0x18},
    // j to the same place.
    {"JumpIntoTheMiddle", {0x08004006u, kNop, kJrRa, kNop, kAddiu, kAddiu, kAddiu, kJrRa, kNop}, kBase + 0x10,
     kBase + 0x18},
    // bne $2,$0 back to the start, its delay slot the second function's
    // first word: not taken, execution goes on at the word after it.
    {"FallThroughPastADelaySlot", {kAddiu, 0x1440FFFEu, kAddiu, kAddiu, kJrRa, kNop}, kBase + 0x08, kBase + 0x0C},
};

class RecompLanding : public ::testing::TestWithParam<LandingCase> {};

TEST_P(RecompLanding, IsAResumePointOfTheFunctionHoldingIt) {
  const LandingCase& c = GetParam();
  std::vector<uint8_t> bytes;
  for (uint32_t w : c.words)
    for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)(w >> (8 * i)));
  const recomp::Program prog = recomp::analyse(recomp::load_raw(bytes, kBase), {c.second});
  ASSERT_EQ(prog.funcs.size(), 2u);
  const recomp::Function& f = prog.funcs[1];
  ASSERT_EQ(f.start, c.second);
  EXPECT_TRUE(f.leaders.count(c.landing));
  EXPECT_TRUE(f.resumes.count(c.landing));
  EXPECT_FALSE(prog.funcs[0].resumes.count(c.landing));
  // The generated dispatch table has the row.
  bool row = false;
  for (const recomp::OutputFile& o : recomp::emit(prog, {}))
    if (o.name == "recomp_dispatch.cpp") {
      char want[64];
      std::snprintf(want, sizeof want, "{0x%08Xu, 0x%08Xu, 1u, 1u, func_%08X}", c.landing, c.landing, c.second);
      row = o.text.find(want) != std::string::npos;
    }
  EXPECT_TRUE(row);
}

INSTANTIATE_TEST_SUITE_P(Transfers, RecompLanding, ::testing::ValuesIn(kLandings),
                         [](const ::testing::TestParamInfo<LandingCase>& i) { return std::string(i.param.name); });

}  // namespace
