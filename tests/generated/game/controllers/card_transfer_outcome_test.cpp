// The card transfer's outcome query: nothing to report, still running,
// each way an exchange ends and the outcome code it gives, the kind
// consumed once, a missing outcome pointer, and the wait that ends only when
// the interrupt-time code moves the status on.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_transfer_outcome_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kAnswerByte1 = 0x800EB161u;
constexpr uint32_t kKindOut = 0x80100000u, kOutcomeOut = 0x80100004u;
constexpr uint32_t kNone = static_cast<uint32_t>(-1);

std::vector<const HwFunction*> all() { return test_support::hw_part("game/controllers/card_transfer_outcome"); }

void lay_out(HwHarness& h, uint32_t kind, uint32_t status, uint32_t sent, uint32_t answer) {
  h.write32(kCardRequestKind, kind);
  h.write32(kCardStatus, status);
  h.write32(kCardSendIndex, sent);
  h.write8(kAnswerByte1, answer);
  h.write32(kKindOut, 0xEEEEEEEEu);
  h.write32(kOutcomeOut, 0xEEEEEEEEu);
}

TEST(GameCardOutcome, OutcomeOfEachState) {
  struct Case {
    const char* name;
    uint32_t kind, status, sent, answer;
    uint32_t result, kind_out, outcome_out, kind_after;
  } cases[] = {
      {"no request", 0, 0x41, 3, 8, kNone, 0, 0, 0},
      {"idle", 0x13, 1, 3, 8, kNone, 0, 0, 0x13},
      {"armed", 0x13, 2, 0, 8, 0, 0x13, 0, 0x13},
      {"under way", 0x13, 4, 2, 8, 0, 0x13, 0, 0x13},
      {"timed out after the select byte", 0x13, 0x11, 1, 8, 1, 0x13, 1, 0},
      {"timed out later", 0x13, 0x11, 5, 8, 1, 0x13, 2, 0},
      {"failed", 0x13, 0x21, 4, 8, 1, 0x13, 2, 0},
      {"completed, the card answered 8", 0x13, 0x41, 4, 8, 1, 0x13, 3, 0},
      {"completed, another answer", 0x13, 0x41, 4, 0x5A, 1, 0x13, 0, 0},
      // A status below 5 other than 2 and 4 is read as ended.
      {"status 3", 0x13, 3, 4, 8, 1, 0x13, 3, 0},
      {"status 0", 0x0E, 0, 4, 7, 1, 0x0E, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    lay_out(h, c.kind, c.status, c.sent, c.answer);
    const HwRun run = h.call(kCardProbeResult, {1, kKindOut, kOutcomeOut});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read32(kKindOut), c.kind_out);
    EXPECT_EQ(h.read32(kOutcomeOut), c.outcome_out);
    EXPECT_EQ(h.read32(kCardRequestKind), c.kind_after);
    EXPECT_EQ(h.read32(kCardStatus), c.status);
    // Reported once: the next query has nothing.
    if (c.result == 1) {
      const HwRun again = h.call(kCardProbeResult, {1, kKindOut, kOutcomeOut});
      EXPECT_EQ(again.reg(v0), kNone);
      EXPECT_EQ(h.read32(kOutcomeOut), 0u);
    }
  }
}

TEST(GameCardOutcome, PointersMayBeMissing) {
  struct Case {
    const char* name;
    uint32_t kind, status, kind_ptr, outcome_ptr;
    uint32_t result, kind_after;
  } cases[] = {
      {"failed, no outcome pointer", 0x13, 0x21, kKindOut, 0, 1, 0},
      {"under way, no outcome pointer", 0x13, 4, kKindOut, 0, 0, 0x13},
      {"armed, no outcome pointer", 0x13, 2, 0, 0, 0, 0x13},
      {"completed, no pointers", 0x13, 0x41, 0, 0, 1, 0},
      {"no request, no pointers", 0, 0x41, 0, 0, kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    lay_out(h, c.kind, c.status, 1, 8);
    const HwRun run = h.call(kCardProbeResult, {1, c.kind_ptr, c.outcome_ptr});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read32(kCardRequestKind), c.kind_after);
    EXPECT_EQ(h.read32(kKindOut), c.kind_ptr && c.result != kNone ? 0x13u : 0xEEEEEEEEu);
    EXPECT_EQ(h.read32(kOutcomeOut), 0xEEEEEEEEu);  // nothing else is stored
  }
}

// The waiting call returns only once the status is 5 or more; each pass
// reads the status anew.
TEST(GameCardOutcome, WaitEndsWhenTheExchangeEnds) {
  struct Case {
    uint32_t end_status, outcome;
  } cases[] = {{0x11, 2}, {0x21, 2}, {0x41, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end_status);
    HwHarness* hp = nullptr;
    HwHarnessOptions o;
    o.on_loop_point = [&](uint32_t n) {
      if (n == 3) hp->write32(kCardStatus, 4);
      if (n == 6) hp->write32(kCardStatus, c.end_status);
    };
    HwHarness h(all(), o);
    hp = &h;
    lay_out(h, 0x13, 2, 3, 8);
    const HwRun run = h.call(kCardProbeResult, {0, kKindOut, kOutcomeOut});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.loop_points, 6u);
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(h.read32(kKindOut), 0x13u);
    EXPECT_EQ(h.read32(kOutcomeOut), c.outcome);
    EXPECT_EQ(h.read32(kCardRequestKind), 0u);
  }
  // A waiting call that finds the exchange ended returns at once.
  HwHarness h(all());
  lay_out(h, 0x13, 0x41, 3, 8);
  const HwRun run = h.call(kCardProbeResult, {0, kKindOut, kOutcomeOut});
  EXPECT_EQ(run.loop_points, 0u);
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(h.read32(kOutcomeOut), 3u);
  lay_out(h, 0x13, 0x41, 3, 8);
  const auto report = h.call_restarting(kCardProbeResult, {0, kKindOut, kOutcomeOut});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace card_transfer_outcome_test
