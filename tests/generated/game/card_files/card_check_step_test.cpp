// The card check step routine driven through scripted card events: the
// outcomes by answer, the retry limits shared by errors and time-outs, the
// new-card decisions by the port's flag and tick count, the second port's
// words, and a state it does not know.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/card_files/card_events_fixture.h"
#include "tests/support/hw_harness.h"

namespace card_check_step_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace card_record;
using namespace card_events_fixture;
using test_support::HwHarness;

constexpr uint32_t kRetries = 0x800E84D0u, kEventIndex = 0x800E84D4u, kTickReading = 0x800A6224u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/card_check_step"); }

struct Port {
  uint32_t channel, mask, flag, ticks;
};

void set_up(HwHarness& h, const Port& p) {
  h.write32(kLevel, 0);
  h.write32(field(kChannel), p.channel);
  h.write32(field(kKnownMask), p.mask);
  h.write32(port_word(kNewCardFlag, p.channel), p.flag);
  h.write32(port_word(kPortTicks, p.channel), p.ticks);
  h.write32(field(kResult), 0x5555u);
}

TEST(CardCheckStep, OutcomesByTheAnswers) {
  struct Case {
    const char* what;
    Port port;
    std::vector<uint32_t> answers;
    uint32_t result, queries, flag_after, retries;
  } cases[] = {
      {"known card completes", {0, 1, 1, 5}, {0}, 0, 1, 0, 0},
      {"unknown card completes", {0, 0, 1, 5}, {0}, 3, 1, 0, 0},
      {"second port, bit 16", {0x10, 0x10000, 1, 5}, {0}, 0, 1, 0, 0},
      {"three time-outs", {0, 1, 0, 5}, {2, 2, 2}, 1, 3, 1, 3},
      {"sixteen errors, then done", {0, 1, 1, 5}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, 0, 17, 0, 16},
      {"seventeen errors", {0, 1, 1, 5}, std::vector<uint32_t>(17, 1), 2, 17, 0, 17},
      {"two errors and a time-out", {0, 1, 1, 5}, {1, 1, 2}, 1, 3, 1, 3},
      {"new card, flag set", {0, 1, 1, 5}, {4}, 3, 1, 1, 0},
      {"new card after 128 ticks", {0, 1, 0, 128}, {4}, 3, 1, 1, 0},
      {"error and time-out at once", {0, 1, 1, 5}, {3}, 0x8003, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    auto s = stub_card_events(h);
    set_up(h, c.port);
    s->answers.assign(c.answers.begin(), c.answers.end());
    run_until_done(h, kMemCardCheckStep);
    EXPECT_EQ(h.read32(field(kResult)), c.result);
    EXPECT_EQ(s->queries, std::vector<uint32_t>(c.queries, c.port.channel));
    EXPECT_EQ(h.read32(port_word(kNewCardFlag, c.port.channel)), c.flag_after);
    EXPECT_EQ(h.read32(kRetries), c.retries);
    // The port's tick count was taken and reset; the other port's words stay.
    EXPECT_EQ(h.read32(kTickReading), c.port.ticks);
    EXPECT_EQ(h.read32(port_word(kPortTicks, c.port.channel)), 0u);
    EXPECT_EQ(s->clears, c.queries);
    EXPECT_TRUE(s->answers.empty());
  }
}

TEST(CardCheckStep, TheSameCardIsAcknowledgedAndCheckedAgain) {
  HwHarness h(all());
  auto s = stub_card_events(h);
  set_up(h, {0x10, 0x10000, 0, 127});
  s->answers = {4};
  EXPECT_EQ(step(h, kMemCardCheckStep), 0u);  // query
  EXPECT_EQ(h.read32(kLevel), 11u);
  EXPECT_EQ(step(h, kMemCardCheckStep), 0u);  // the new-card answer: acknowledged
  EXPECT_EQ(h.read32(kLevel), 21u);
  EXPECT_EQ(s->acknowledgements, (std::vector<uint32_t>{0x10}));
  EXPECT_EQ(s->clears, 2u);
  s->second_ready = false;
  EXPECT_EQ(step(h, kMemCardCheckStep), 0u);  // nothing yet
  EXPECT_EQ(h.read32(kLevel), 21u);
  s->second_ready = true;
  EXPECT_EQ(step(h, kMemCardCheckStep), 0u);
  EXPECT_EQ(s->second_waits, 1u);
  EXPECT_EQ(h.read32(kLevel), 0u);
  // A fresh check: the tick count is read anew.
  h.write32(port_word(kPortTicks, 0x10), 3);
  s->answers = {0};
  run_until_done(h, kMemCardCheckStep);
  EXPECT_EQ(h.read32(kTickReading), 3u);
  EXPECT_EQ(h.read32(field(kResult)), 0u);
  EXPECT_EQ(s->queries.size(), 2u);
}

TEST(CardCheckStep, NoAnswerYetChangesNothingAndAnUnknownStatePrints) {
  HwHarness h(all());
  auto s = stub_card_events(h);
  set_up(h, {0, 1, 1, 5});
  h.write32(kLevel, 11);
  h.write32(kEventIndex, 0x66);
  EXPECT_EQ(step(h, kMemCardCheckStep), 0u);
  EXPECT_EQ(h.read32(kLevel), 11u);
  EXPECT_EQ(h.read32(kEventIndex), 0x66u);
  for (uint32_t state : {5u, 12u, 0xFFFFFFFFu}) {
    h.write32(kLevel, state);
    EXPECT_EQ(step(h, kMemCardCheckStep), 0u);
    EXPECT_EQ(h.read32(kLevel), state);
  }
  EXPECT_EQ(s->prints, (std::vector<uint32_t>{kMsgBadState, kMsgBadState, kMsgBadState}));
  EXPECT_TRUE(s->queries.empty());
  // Every state's step survives a restart at each of its points.
  s->keep_last = true;
  for (uint32_t state : {0u, 11u, 21u}) {
    h.write32(kLevel, state);
    s->answers = {4};
    h.write32(port_word(kNewCardFlag, 0), 0);
    h.write32(kTickReading, 0);
    const auto report = h.call_restarting(kMemCardCheckStep, {kLevel});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace card_check_step_test
