// The card file read step routine: the card check first, then the seek and
// the read repeated until the BIOS takes them, up to four transfers, the
// new-card answer to the last one acknowledged with a full restart.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/card_files/card_events_fixture.h"
#include "tests/support/hw_harness.h"

namespace file_read_step_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace card_record;
using namespace card_events_fixture;
using test_support::HwHarness;

constexpr uint32_t kTransfers = 0x800A622Cu;
constexpr uint32_t kFd = 4, kAt = 0x180, kBytes = 0x100, kBufferAddress = 0x80150000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/file_read_step"); }

struct Bios {
  uint32_t seek_refusals = 0, read_refusals = 0;  // refused calls before each is taken
  std::vector<std::vector<uint32_t>> seeks, reads;
};

struct Fixture {
  HwHarness h{all()};
  std::shared_ptr<Script> s;
  std::shared_ptr<Bios> bios = std::make_shared<Bios>();
  Fixture() {
    s = stub_card_events(h);
    auto b = bios;
    h.stub(kMemCardFileSeek, [b](CPUState& c) {
      b->seeks.push_back({c.gpr[a0], c.gpr[a1], c.gpr[a2]});
      c.gpr[v0] = b->seek_refusals ? (b->seek_refusals--, 0u) : c.gpr[a1];
    });
    h.stub(kFileRead, [b](CPUState& c) {
      b->reads.push_back({c.gpr[a0], c.gpr[a1], c.gpr[a2]});
      c.gpr[v0] = b->read_refusals ? (b->read_refusals--, 0xFFFFFFFFu) : 0u;
    });
    h.write32(kLevel, 0);
    h.write32(field(kChannel), 0x10);
    h.write32(field(kDescriptor), kFd);
    h.write32(field(kOffset), kAt);
    h.write32(field(kCount), kBytes);
    h.write32(field(kBuffer), kBufferAddress);
  }
  // The start pushes the card check; its result comes back at state 10.
  void check_answers(uint32_t result) {
    EXPECT_EQ(step(h, kMemCardReadStep), 0u);
    EXPECT_EQ(s->pushes.back(), kMemCardCheckStep);
    EXPECT_EQ(h.read32(kLevel), 10u);
    EXPECT_EQ(h.read32(kTransfers), 0u);
    h.write32(field(kResult), result);
  }
};

TEST(CardFileReadStep, OutcomesByTheCheckAndTheTransfers) {
  struct Case {
    const char* what;
    uint32_t check;
    std::vector<uint32_t> answers;
    uint32_t result, transfers, retries;
  } cases[] = {
      {"new card at the check", 3, {}, 3, 0, 0},
      {"completed", 0, {0}, 0, 1, 0},
      {"three failures, then completed", 0, {1, 2, 3, 0}, 0, 4, 3},
      {"four errors", 0, {1, 1, 1, 1}, 2, 4, 4},
      {"four time-outs", 0, {2, 2, 2, 2}, 1, 4, 4},
      {"four combined answers", 0, {5, 5, 5, 5}, 0x8005, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.h.write32(kTransfers, 0x33);
    f.check_answers(c.check);
    f.s->answers.assign(c.answers.begin(), c.answers.end());
    run_until_done(f.h, kMemCardReadStep);
    EXPECT_EQ(f.h.read32(field(kResult)), c.result);
    ASSERT_EQ(f.bios->seeks.size(), c.transfers);
    ASSERT_EQ(f.bios->reads.size(), c.transfers);
    for (const auto& seek : f.bios->seeks) EXPECT_EQ(seek, (std::vector<uint32_t>{kFd, kAt, 0}));
    for (const auto& read : f.bios->reads) EXPECT_EQ(read, (std::vector<uint32_t>{kFd, kBufferAddress, kBytes}));
    EXPECT_EQ(f.s->clears, c.transfers);
    EXPECT_EQ(f.h.read32(kTransfers), c.retries);
  }
}

TEST(CardFileReadStep, RefusedCallsRepeatAndAFourthNewCardRestartsTheRead) {
  Fixture f;
  f.check_answers(0);
  f.bios->seek_refusals = 2;
  f.bios->read_refusals = 3;
  f.s->answers = {4, 4, 4, 4};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(step(f.h, kMemCardReadStep), 0u);  // seek and read
    EXPECT_EQ(step(f.h, kMemCardReadStep), 0u);  // a new-card answer: again
    EXPECT_EQ(f.h.read32(kLevel), 10u);
  }
  EXPECT_EQ(f.bios->seeks.size(), 5u);  // two refused, then one per transfer
  EXPECT_EQ(f.bios->reads.size(), 6u);
  EXPECT_EQ(step(f.h, kMemCardReadStep), 0u);
  EXPECT_EQ(step(f.h, kMemCardReadStep), 0u);  // the fourth: acknowledged
  EXPECT_EQ(f.h.read32(kLevel), 32u);
  EXPECT_EQ(f.s->acknowledgements, (std::vector<uint32_t>{0x10}));
  f.s->second_ready = false;
  EXPECT_EQ(step(f.h, kMemCardReadStep), 0u);
  EXPECT_EQ(f.h.read32(kLevel), 32u);
  f.s->second_ready = true;
  EXPECT_EQ(step(f.h, kMemCardReadStep), 0u);
  EXPECT_EQ(f.h.read32(kLevel), 0u);
  f.check_answers(0);  // the whole read again, the count cleared
  f.s->answers = {0};
  run_until_done(f.h, kMemCardReadStep);
  EXPECT_EQ(f.h.read32(field(kResult)), 0u);
}

TEST(CardFileReadStep, OtherStatesChangeNothingAndStepsSurviveRestarts) {
  Fixture f;
  f.h.write32(kLevel, 20);
  EXPECT_EQ(step(f.h, kMemCardReadStep), 0u);
  EXPECT_EQ(f.h.read32(kLevel), 20u);
  EXPECT_TRUE(f.bios->seeks.empty());
  for (uint32_t state : {0u, 10u, 30u, 32u}) {
    SCOPED_TRACE(state);
    Fixture g;
    g.h.write32(kLevel, state);
    g.h.write32(field(kResult), 0);
    g.h.write32(kTransfers, 3);
    g.s->answers = {4};
    g.s->keep_last = true;
    const auto report = g.h.call_restarting(kMemCardReadStep, {kLevel});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace file_read_step_test
