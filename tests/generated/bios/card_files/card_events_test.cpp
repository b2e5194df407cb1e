// The card layer's completion results on the harness: ending a port's
// operation (its words cleared, the software event a tail call of the
// delivery), the clear with its four undelivers in order, both waits over
// every mix of completion word and flags, a wait that polls until a handler
// sets a flag, and the pump's call template run in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace bios_card_events_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace co = card_operation;

std::vector<const HwFunction*> all() { return hw_part("bios/card_files/card_events"); }

void set_results(HwHarness& h, uint32_t done, std::vector<uint32_t> flags) {
  h.write32(kCardOpDone, done);
  for (uint32_t i = 0; i < 4; i++) h.write32(co::result_flag(i), i < flags.size() ? flags[i] : 0);
}

void expect_results_clear(HwHarness& h) {
  EXPECT_EQ(h.read32(kCardOpDone), 0u);
  for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(h.read32(co::result_flag(i)), 0u) << i;
}

TEST(CardEndOperation, ClearsThePortsWordsAndDeliversTheSoftwareEvent) {
  for (uint32_t port : {0u, 1u}) {
    SCOPED_TRACE(port);
    HwHarness h(all());
    for (uint32_t p : {0u, 1u}) {
      h.write32(co::op_state(p), 3);
      h.write32(co::load_phase(p), 2);
      h.write32(co::load_frame(p), 9);
    }
    h.stub(kB0CallVector, 0x77);
    const HwRun run = h.call(kCardEndOperation, {port, 0x2000});
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(run.calls.size(), 1u);
    const HwStubCall& c = run.calls[0];
    EXPECT_EQ(c.target, kB0CallVector);
    EXPECT_EQ(c.gpr[t1], co::kDeliver);
    EXPECT_EQ(c.a[0], co::kSoftwareClass);  // the same class for port 1
    EXPECT_EQ(c.a[1], 0x2000u);
    EXPECT_EQ(c.ra, HwHarness::kSentinel);  // a tail call: the delivery returns to the caller
    EXPECT_EQ(run.reg(v0), 0x77u);
    for (uint32_t p : {0u, 1u}) {
      EXPECT_EQ(h.read32(co::op_state(p)), p == port ? 0u : 3u);
      EXPECT_EQ(h.read32(co::load_phase(p)), p == port ? 0u : 2u);
      EXPECT_EQ(h.read32(co::load_frame(p)), p == port ? 0u : 9u);
    }
  }
}

TEST(CardClearResults, ZeroesTheWordsAndWithdrawsFourSpecsInOrder) {
  HwHarness h(all());
  set_results(h, 1, {1, 1, 1, 7});
  h.stub(kB0CallVector, 0);
  const HwRun run = h.call(kCardClearResults);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  expect_results_clear(h);
  ASSERT_EQ(run.calls.size(), 4u);
  const uint32_t specs[4] = {0x0004, 0x8000, 0x2000, 0x0100};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(run.calls[i].gpr[t1], co::kUndeliver) << i;
    EXPECT_EQ(run.calls[i].a[0], co::kSoftwareClass) << i;
    EXPECT_EQ(run.calls[i].a[1], specs[i]) << i;
  }
  EXPECT_EQ(run.calls[3].ra, HwHarness::kSentinel);  // the last one a tail call

  HwHarness again(all());
  again.stub(kB0CallVector, 0);
  const auto report = again.call_restarting(kCardClearResults);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardWaits, AnswerTheCompletionWordFirstThenTheLowestFlag) {
  struct Case {
    const char* name;
    uint32_t done;
    std::vector<uint32_t> flags;
    uint32_t yes_no, code;
  } cases[] = {
      {"finished", 1, {}, 1, 0},
      {"finished and failed", 1, {1}, 1, 0},
      {"failed", 0, {1}, 0, 1},
      {"timed out", 0, {0, 1}, 0, 2},
      {"new card", 0, {0, 0, 1}, 0, 3},
      {"fourth flag, any value", 0, {0, 0, 0, 0x55}, 0, 4},
      {"flags 0 and 2", 0, {1, 0, 1}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t entry : {kCardWaitDone, kCardWaitCode}) {
      HwHarness h(all());
      h.stub(kB0CallVector, 0);
      set_results(h, c.done, c.flags);
      const HwRun run = h.call(entry);
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty());
      EXPECT_EQ(run.reg(v0), entry == kCardWaitDone ? c.yes_no : c.code);
      expect_results_clear(h);
      EXPECT_EQ(run.calls.size(), 5u);  // the clear and its four undelivers
      EXPECT_EQ(run.calls[0].target, kCardClearResults);
    }
  }
}

TEST(CardWaits, PollUntilAHandlerSetsAWordAndRestartAlike) {
  struct Case {
    uint32_t entry, word, result;
  } cases[] = {
      {kCardWaitDone, kCardOpDone, 1}, {kCardWaitDone, co::result_flag(1), 0},
      {kCardWaitCode, kCardOpDone, 0}, {kCardWaitCode, co::result_flag(1), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    uint32_t points = 0;
    HwHarness* hp = nullptr;
    HwHarnessOptions o;
    o.on_safe_point = [&](uint32_t, uint32_t) {
      if (++points == 12) hp->write32(c.word, 1);  // a handler at a block end of a later pass
    };
    HwHarness h(all(), o);
    hp = &h;
    h.stub(kB0CallVector, 0);
    set_results(h, 0, {});
    const HwRun run = h.call(c.entry);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_GE(points, 12u);
    expect_results_clear(h);
  }
  for (uint32_t entry : {kCardWaitDone, kCardWaitCode}) {
    HwHarness h(all());
    h.stub(kB0CallVector, 0);
    set_results(h, 0, {0, 0, 1});
    const auto report = h.call_restarting(entry);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(CardWaits, ThePumpTemplateRunInPlaceCallsThePump) {
  HwHarness h(all());
  h.stub(kCardBlockPump, 0);
  // The code after the template ends the run.
  h.stub(kSetCardNoAcknowledge, [](CPUState& c) { c.gpr[ra] = HwHarness::kSentinel; });
  h.cpu().gpr[ra] = HwHarness::kSentinel;
  const HwRun run = h.run_from(kCardPumpCallTemplate);
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kCardBlockPump);
  EXPECT_EQ(run.calls[0].ra, kSetCardNoAcknowledge);
}

}  // namespace bios_card_events_test
