// The save-state header's hashes of the hand-written code: they follow the
// declarations and what the resolver accepted, and a state saved under other
// hashes is refused with a message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handwritten/state_hashes.h"
#include "tests/handwritten/samples.h"
#include "tests/support/hw_harness.h"

namespace {

using test_support::HwHarness;
using test_support::HwHarnessOptions;
using namespace hw_samples;

// A copy of fn with its points as given.
struct Changed {
  std::vector<HwPoint> points;
  HwFunction fn;
  explicit Changed(const HwFunction& from) : points(from.points, from.points + from.point_count), fn(from) {}
  const HwFunction* get() {
    fn.points = points.data();
    fn.point_count = static_cast<uint32_t>(points.size());
    return &fn;
  }
};

TEST(HandwrittenStateHashes, TheCodeHashFollowsEveryPartOfADeclaration) {
  const uint32_t base = hw_code_hash({&seq, &loop});
  EXPECT_EQ(hw_code_hash({&loop, &seq}), base);  // the order of the topic files does not matter
  EXPECT_NE(hw_code_hash({&seq}), base);
  struct Case {
    const char* name;
    void (*change)(Changed&);
  } cases[] = {
      {"entry", [](Changed& c) { c.fn.entry += 4; }},
      {"end", [](Changed& c) { c.fn.end += 4; }},
      {"flags", [](Changed& c) { c.fn.flags |= HW_NO_RESULT; }},
      {"call target", [](Changed& c) { c.points[1].target += 0x100; }},
      {"named return", [](Changed& c) { c.points[0].addr = kSeq + 0x20; }},
      {"point kind", [](Changed& c) { c.points[2].kind = HW_POINT_BAL; }},
      {"one point more", [](Changed& c) { c.points.push_back(hw_label(kSeq + 0x40)); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Changed c(seq);
    k.change(c);
    EXPECT_NE(hw_code_hash({c.get(), &loop}), base);
  }
}

TEST(HandwrittenStateHashes, OneRefusalChangesTheAcceptedHashAndAStateWithOtherHashesIsRefused) {
  uint32_t code = 0, accepted = 0;
  {
    HwHarness h({&seq, &loop});
    ASSERT_EQ(h.tables().accepted_game, 2u);
    code = hw_state_code_hash();
    accepted = hw_state_accepted_hash();
    char why[256] = "unchanged";
    EXPECT_EQ(hw_state_hashes_check(code, accepted, why, sizeof why), 1);
    EXPECT_STREQ(why, "");
  }
  HwHarnessOptions one_refused;
  one_refused.resolve.refuse = {"func_80047000"};
  HwHarness h({&seq, &loop}, one_refused);
  ASSERT_EQ(h.tables().accepted_game, 1u);
  EXPECT_EQ(hw_state_code_hash(), code);
  EXPECT_NE(hw_state_accepted_hash(), accepted);
  char why[256] = "";
  EXPECT_EQ(hw_state_hashes_check(code, accepted, why, sizeof why), 0);
  EXPECT_NE(std::string(why).find("other hand-written functions ran natively"), std::string::npos) << why;
  EXPECT_EQ(hw_state_hashes_check(code ^ 1u, hw_state_accepted_hash(), why, sizeof why), 0);
  EXPECT_NE(std::string(why).find("a build with other hand-written code"), std::string::npos) << why;
  EXPECT_EQ(hw_state_hashes_check(code, hw_state_accepted_hash(), nullptr, 0), 1);
}

}  // namespace
