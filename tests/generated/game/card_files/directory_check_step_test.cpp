// The card check with directory read: the state table in the game's data
// sends each state to its label; the check's result decides the directory
// read, a new card is acknowledged and marked known first, the read's answers
// end, repeat or restart the check.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/card_files/card_events_fixture.h"
#include "tests/support/hw_harness.h"

namespace directory_check_step_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace card_record;
using namespace card_events_fixture;
using test_support::HwHarness;

constexpr uint32_t kStateTable = 0x80011E54u;
constexpr uint32_t kRetries = 0x800E84DCu, kEventIndex = 0x800E84E4u, kNewCardSeen = 0x800E84E8u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/directory_check_step"); }

// The game's table: the states the routine sets to their labels, the rest to the idle label.
void write_table(HwHarness& h) {
  for (uint32_t s = 0; s < 51; s++) h.write32(kStateTable + 4 * s, kMemCardDirectoryCheckIdle);
  const uint32_t labels[][2] = {{0, kMemCardDirectoryCheckInit},   {1, kMemCardDirectoryCheckPush},
                                {10, kMemCardDirectoryCheckJudge}, {21, kMemCardDirectoryCheckAck},
                                {30, kMemCardDirectoryCheckRead},  {31, kMemCardDirectoryCheckAnswer},
                                {50, kMemCardDirectoryCheckQuery}};
  for (const auto& l : labels) h.write32(kStateTable + 4 * l[0], l[1]);
}

// The shared body's code with each call after the entry label it belongs to,
// as the routine has them (the declarations' own image spreads the calls from
// the entry on, where a return address could meet an entry label).
test_support::HwHarnessOptions laid_out() {
  test_support::HwHarnessOptions o;
  const HwFunction* body = nullptr;
  for (const HwFunction* f : all())
    if (f->flags & HW_ALIAS_BODY) body = f;
  if (!body) {
    ADD_FAILURE() << "no shared body";
    return o;
  }
  for (uint32_t a = body->entry; a < body->end; a += 4) o.text_words[a] = 0;
  o.text_words[body->end - 8] = 0x03E00008u;  // jr ra
  uint32_t at = body->entry + 0x10;
  for (uint32_t k = 0; k < body->point_count; k++) {
    const HwPoint& p = body->points[k];
    if (p.kind == HW_POINT_ENTRY) {
      at = p.addr + 4;
    } else if (p.kind == HW_POINT_CALL) {
      o.text_words[at] = 0x0C000000u | ((p.target >> 2) & 0x03FFFFFFu);
      at += 12;
    }
  }
  return o;
}

struct Fixture {
  HwHarness h{all(), laid_out()};
  std::shared_ptr<Script> s;
  explicit Fixture(uint32_t channel, uint32_t mask) {
    s = stub_card_events(h);
    write_table(h);
    h.write32(kLevel, 0);
    h.write32(field(kChannel), channel);
    h.write32(field(kKnownMask), mask);
    h.write32(field(kResult), 0);
  }
  // Runs until the routine pushes the card check, then finishes that check with `result`.
  void check_answers(uint32_t result) {
    const size_t pushes = s->pushes.size();
    for (int n = 0; n < 8 && s->pushes.size() == pushes; n++) EXPECT_EQ(step(h, kMemCardDirectoryCheckStep), 0u);
    ASSERT_EQ(s->pushes.size(), pushes + 1);
    EXPECT_EQ(s->pushes.back(), kMemCardCheckStep);
    EXPECT_EQ(h.read32(kLevel), 10u);
    h.write32(field(kResult), result);
  }
};

TEST(CardDirectoryCheckStep, OutcomesByTheCheckAndTheDirectoryRead) {
  struct Case {
    const char* what;
    uint32_t channel, check;
    std::vector<uint32_t> answers;
    uint32_t result, reads, mask_after, seen;
  } cases[] = {
      {"known card, read completes", 0, 0, {0}, 0, 1, 0, 0},
      {"new card, acknowledged and read", 0x10, 3, {0}, 3, 1, 0x10000, 1},
      {"no card", 0, 1, {}, 1, 0, 0, 0},
      {"the check's error", 0, 2, {}, 2, 0, 0, 0},
      {"the check's combined code", 0, 0x8005, {}, 0x8005, 0, 0, 0},
      {"seventeen errors", 0, 0, std::vector<uint32_t>(17, 1), 2, 17, 0, 0},
      {"sixteen errors, then done", 0, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, 0, 17, 0, 0},
      {"two events at once", 0, 0, {6}, 0x8006, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(c.channel, 0);
    f.check_answers(c.check);
    f.s->answers.assign(c.answers.begin(), c.answers.end());
    run_until_done(f.h, kMemCardDirectoryCheckStep);
    EXPECT_EQ(f.h.read32(field(kResult)), c.result);
    EXPECT_EQ(f.s->directory_reads, std::vector<uint32_t>(c.reads, c.channel));
    EXPECT_EQ(f.h.read32(field(kKnownMask)), c.mask_after);
    EXPECT_EQ(f.h.read32(kNewCardSeen), c.seen);
    EXPECT_EQ(f.s->acknowledgements.size(), c.check == 3 ? 1u : 0u);
    EXPECT_TRUE(f.s->answers.empty());
  }
}

TEST(CardDirectoryCheckStep, ANewCardAnswerToTheReadIsQueriedAndATimeOutChecksAgain) {
  // New card during the read, the query completes: 4.
  {
    Fixture f(0, 1);
    f.check_answers(0);
    f.s->answers = {4, 0};
    run_until_done(f.h, kMemCardDirectoryCheckStep);
    EXPECT_EQ(f.h.read32(field(kResult)), 4u);
    EXPECT_EQ(f.s->queries, (std::vector<uint32_t>{0}));
    EXPECT_EQ(f.h.read32(kEventIndex), 0u);
  }
  // The query answered otherwise, or a time-out during the read: the check runs again.
  for (const std::vector<uint32_t>& answers : {std::vector<uint32_t>{4, 2}, std::vector<uint32_t>{2}}) {
    Fixture f(0, 1);
    f.check_answers(3);
    f.s->answers.assign(answers.begin(), answers.end());
    f.check_answers(0);  // a second push of the card check
    EXPECT_EQ(f.h.read32(kNewCardSeen), 1u);  // kept from the first check
    f.s->answers = {0};
    run_until_done(f.h, kMemCardDirectoryCheckStep);
    EXPECT_EQ(f.h.read32(field(kResult)), 3u);
  }
}

TEST(CardDirectoryCheckStep, StatesBeyondTheTableReturnZeroAndChangeNothing) {
  for (uint32_t state : {51u, 0xFFFFFFFFu, 0x80000000u, 5u}) {
    SCOPED_TRACE(state);
    Fixture f(0, 1);
    f.h.write32(kLevel, state);
    f.h.write32(kRetries, 0x77);
    EXPECT_EQ(step(f.h, kMemCardDirectoryCheckStep), 0u);
    EXPECT_EQ(f.h.read32(kLevel), state);
    EXPECT_EQ(f.h.read32(kRetries), 0x77u);
    EXPECT_TRUE(f.s->pushes.empty());
    EXPECT_EQ(f.s->clears, 0u);
  }
  for (uint32_t state : {0u, 10u, 21u, 31u, 50u}) {
    SCOPED_TRACE(state);
    Fixture f(0x10, 0);
    f.h.write32(kLevel, state);
    f.h.write32(field(kResult), 3);
    f.s->answers = {4};
    f.s->keep_last = true;
    const auto report = f.h.call_restarting(kMemCardDirectoryCheckStep, {kLevel});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace directory_check_step_test
