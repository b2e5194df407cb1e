// The file delete: the full name, the open test and the check's verdict, the
// delete's answers with their limits and resets, the busy and too-long
// refusals.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace file_delete_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace card_record;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kTemplate = 0x80012024u, kName = 0x80150000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/file_delete"); }

struct Card {
  HwHarness h{all()};
  std::deque<uint32_t> opens, deletes, events, checks;  // answers in order (defaults: -1, 0, 0, 0)
  std::vector<uint32_t> calls_seen;  // opens 'O', closes 'C', deletes 'D', queries 'Q', checks 'K', acks 'A'
  std::string path;
  static uint32_t next(std::deque<uint32_t>& q, uint32_t otherwise) {
    if (q.empty()) return otherwise;
    const uint32_t v = q.front();
    q.pop_front();
    return v;
  }
  Card() {
    h.write_bytes(kTemplate, {'b', 'u', '0', '0', ':', 0});
    h.write_string(kName, "FILE");
    h.write32(field(kKind), 0);
    h.write32(field(kKnownMask), 0);
    h.stub(kMemCardRecordAddress, kMemCardRecord);
    h.stub(kGameFormattedPrint, [this](CPUState& c) { calls_seen.push_back('P'); (void)c; });
    h.stub(kStringAppend, [this](CPUState& c) {
      h.write_string(c.gpr[a0], h.read_string(c.gpr[a0]) + h.read_string(c.gpr[a1]));
    });
    h.stub(kFileOpen, [this](CPUState& c) {
      path = h.read_string(c.gpr[a0]);
      EXPECT_EQ(c.gpr[a1], 1u);
      calls_seen.push_back('O');
      c.gpr[v0] = next(opens, 0xFFFFFFFFu);
    });
    h.stub(kFileClose, [this](CPUState&) { calls_seen.push_back('C'); });
    h.stub(kMemCardEventsClear, 0);
    h.stub(kB0Call45, [this](CPUState& c) {
      EXPECT_EQ(h.read_string(c.gpr[a0]), path);
      calls_seen.push_back('D');
      c.gpr[v0] = next(deletes, 0);
    });
    h.stub(kMemCardWaitSecondEvents, [this](CPUState& c) { c.gpr[v0] = next(events, 0); });
    h.stub(kA0CallAB, [this](CPUState&) { calls_seen.push_back('Q'); });
    h.stub(kMemCardAcknowledge, [this](CPUState&) { calls_seen.push_back('A'); });
    h.stub(kMemCardSuspendCallback, 0);
    h.stub(kMemCardRestoreCallback, 0);
    h.stub(kMemCardDirectoryCheckStart, [this](CPUState& c) {
      EXPECT_EQ(c.gpr[a0], 0x10u);
      calls_seen.push_back('K');
    });
    h.stub(kMemCardWaitDone, [this](CPUState& c) { h.write32(c.gpr[a2], next(checks, 0)); });
  }
  uint32_t remove(uint32_t name = kName) {
    const HwRun run = h.call(kMemCardDelete, {0x10, name});
    EXPECT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    return run.reg(v0);
  }
  std::string seen() const { return std::string(calls_seen.begin(), calls_seen.end()); }
};

TEST(CardFileDelete, OutcomesByTheCardsAnswers) {
  struct Case {
    const char* what;
    std::vector<uint32_t> opens, deletes, events, checks;
    uint32_t result;
    std::string seen;
  } cases[] = {
      {"deleted at once", {3}, {1}, {}, {}, 0, "OCD"},
      {"missing, the check says 0", {}, {}, {}, {0}, 5, "OOOOK"},
      {"missing, the check says 3", {}, {}, {}, {3}, 5, "OOOOK"},
      {"missing, the check says 1", {}, {}, {}, {1}, 1, "OOOOK"},
      {"opened at the third try", {0xFFFFFFFFu, 0xFFFFFFFFu, 3}, {1}, {}, {}, 0, "OOOCD"},
      {"completed event, the check says 4", {3}, {0}, {0}, {4}, 4, "OCDK"},
      {"completed event, the check says 3", {3}, {0}, {0}, {3}, 0, "OCDK"},
      {"four errors", {3}, {0, 0, 0, 0}, {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}, {}, 2,
       "OCDQQKDQQKDQQKDQQK"},
      {"a time-out resets the errors", {3}, std::vector<uint32_t>(8, 0),
       {1, 0, 0, 2, 1, 0, 0, 1, 0, 0, 1, 0, 0, 2, 2, 2}, {}, 1, "OCDQQKDDQQKDQQKDQQKDDD"},
      {"four time-outs", {3}, {0, 0, 0, 0}, {2, 2, 2, 2}, {}, 1, "OCDDDD"},
      {"a new card resets the count", {3}, {0, 0, 0, 0, 0, 0}, {2, 2, 4, 0, 6, 6, 6, 6}, {}, 0x8006, "OCDDDADDDD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Card card;
    card.opens.assign(c.opens.begin(), c.opens.end());
    card.deletes.assign(c.deletes.begin(), c.deletes.end());
    card.events.assign(c.events.begin(), c.events.end());
    card.checks.assign(c.checks.begin(), c.checks.end());
    EXPECT_EQ(card.remove(), c.result);
    EXPECT_EQ(card.seen(), c.seen);
    EXPECT_EQ(card.path, "bu10:FILE");
    EXPECT_EQ(card.h.read32(field(kKnownMask)), 0x10000u);
  }
}

TEST(CardFileDelete, RefusalsTouchNothing) {
  {
    Card card;
    card.h.write32(field(kKind), 3);
    EXPECT_EQ(card.remove(), 0xFFFFFFFFu);
    EXPECT_EQ(card.seen(), "P");
    EXPECT_EQ(card.h.read32(field(kKnownMask)), 0u);
  }
  // 26 characters fit behind the five of the prefix; 27 would run past the buffer.
  {
    Card card;
    card.h.write_string(kName, std::string(26, 'F'));
    card.opens = {3};
    card.deletes = {1};
    EXPECT_EQ(card.remove(), 0u);
    EXPECT_EQ(card.path, "bu10:" + std::string(26, 'F'));
  }
  Card card;
  card.h.write_string(kName, std::string(27, 'F'));
  EXPECT_EQ(card.remove(), 0xFFFFFFFFu);
  EXPECT_EQ(card.seen(), "");
  EXPECT_EQ(card.h.read32(field(kKnownMask)), 0u);
}

TEST(CardFileDelete, SurvivesRestarts) {
  Card card;
  const auto report = card.h.call_restarting(kMemCardDelete, {0x10, kName});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace file_delete_test
