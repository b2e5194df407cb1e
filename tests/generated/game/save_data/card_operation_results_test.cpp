// The game's card operation results on the harness, with the game data's
// tables in RAM: the completion step before and at a completion, each code
// through the table and codes outside it; the result application's cleared
// bits, each code, codes of 8 and above and the argument's upper half.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_operation_results_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCompletionTable = 0x80010584u, kResultTable = 0x800105A4u;
// The tables as the tests fill them: code n to the handler of the n-th flag.
constexpr uint32_t kFlags[8] = {0x0001, 0x0008, 0x0002, 0x0004, 0x0010, 0x0080, 0x0020, 0};

std::vector<const HwFunction*> all() { return test_support::hw_part("game/save_data/card_operation_results"); }

void tables(HwHarness& h) {
  const uint32_t completion[8] = {kGameCardCompletionFlag1, kGameCardCompletionFlag8, kGameCardCompletionFlag2,
                                  kGameCardCompletionFlag4, kGameCardCompletionFlag10, kGameCardCompletionFlag80,
                                  kGameCardCompletionFlag20, kGameCardCompletionNone};
  const uint32_t result[8] = {kGameCardResultFlag1,  kGameCardResultFlag8,  kGameCardResultFlag2,
                              kGameCardResultFlag4,  kGameCardResultFlag10, kGameCardResultFlag80,
                              kGameCardResultFlag20, kGameCardResultNone};
  for (uint32_t i = 0; i < 8; i++) {
    h.write32(kCompletionTable + 4 * i, completion[i]);
    h.write32(kResultTable + 4 * i, result[i]);
  }
  h.write32(kGameCardPort, 1);
  h.write32(kGameCardPortFlags, 0x1234);
}

TEST(GameCardResults, CompletionStepRecordsTheCodesFlag) {
  struct Case {
    uint32_t wait, code, result, flags_after;
  } cases[] = {
      {0, 0, 0, 0xC04B},
      {0xFFFF, 0, 0xFFFFFFFFu, 0xC04B},
      {1, 8, 1, 0x404B},
      {1, 0xFFFF, 1, 0x404B},
  };
  for (uint32_t code = 0; code < 8; code++) {
    HwHarness h(all());
    tables(h);
    h.write32(kGameCardPortFlags + 4, 0xC04B);
    h.stub(kGameCardWait, 0x10001);
    h.stub(kGameCardLastResult, code);
    const HwRun run = h.call(kGameCardCompletionStep);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(h.read32(kGameCardPortFlags + 4), 0x4048u | kFlags[code]) << code;
    EXPECT_EQ(h.read32(kGameCardPortFlags), 0x1234u);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    HwHarness h(all());
    tables(h);
    h.write32(kGameCardPortFlags + 4, 0xC04B);
    h.stub(kGameCardWait, c.wait);
    h.stub(kGameCardLastResult, c.code);
    const HwRun run = h.call(kGameCardCompletionStep);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read32(kGameCardPortFlags + 4), c.code >= 8 && c.wait == 1 ? 0x4049u : c.flags_after);
  }
  HwHarness h(all());
  tables(h);
  h.stub(kGameCardWait, 1);
  h.stub(kGameCardLastResult, 4);
  const auto report = h.call_restarting(kGameCardCompletionStep);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameCardResults, ApplicationClearsFourBitsAndAddsTheCodesFlag) {
  for (uint32_t code = 0; code < 8; code++) {
    HwHarness h(all());
    tables(h);
    h.write32(kGameCardPortFlags + 4, 0xC04B);
    const HwRun run = h.call(kGameCardApplyResult, {0xABCD0000u | code});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(h.read32(kGameCardPortFlags + 4), 0x4040u | kFlags[code]) << code;
    EXPECT_EQ(h.read32(kGameCardPortFlags), 0x1234u);
  }
  for (uint32_t code : {8u, 0xFFFFu}) {
    HwHarness h(all());
    tables(h);
    h.write32(kGameCardPortFlags + 4, 0xC04B);
    const HwRun run = h.call(kGameCardApplyResult, {code});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(kGameCardPortFlags + 4), 0x6040u) << code;
  }
}

}  // namespace card_operation_results_test
