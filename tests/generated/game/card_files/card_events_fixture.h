#pragma once
// Test fixture of the card step routines: the card library's event and BIOS
// neighbours as stubs driven by a script of answers. The first event set
// answers from a queue of event indexes (its mask says whether one waits);
// the second set is ready or not; the index conversion is the library's own
// table; every query, acknowledgement, push and print is counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_events_fixture {

struct Script {
  std::deque<uint32_t> answers;  // first-set event indexes, one per wait
  bool second_ready = true;
  bool keep_last = false;  // the last answer stays (a restarted run asks again)
  uint32_t clears = 0, second_waits = 0;
  std::vector<uint32_t> queries, directory_reads, acknowledgements, pushes, prints;
};

inline uint32_t event_result(uint32_t index) {
  if (index == 0) return 0;
  if (index == 1) return 2;
  if (index == 2) return 1;
  if (index == 4) return 3;
  return index | 0x8000u;
}

inline std::shared_ptr<Script> stub_card_events(test_support::HwHarness& h) {
  using namespace game_symbols;
  using namespace hw::regs;
  auto s = std::make_shared<Script>();
  h.stub(kMemCardEventsClear, [s](CPUState&) { s->clears++; });
  h.stub(kA0CallAB, [s](CPUState& c) { s->queries.push_back(c.gpr[a0]); });
  h.stub(kA0CallAC, [s](CPUState& c) { s->directory_reads.push_back(c.gpr[a0]); });
  h.stub(kMemCardAcknowledge, [s](CPUState& c) { s->acknowledgements.push_back(c.gpr[a0]); });
  h.stub(kMemCardFirstEventMask, [s](CPUState& c) {
    c.gpr[v0] = s->answers.empty() ? 0 : (s->answers.front() == 0 ? 1u : s->answers.front() << 1);
  });
  h.stub(kMemCardWaitFirstEvents, [s](CPUState& c) {
    c.gpr[v0] = s->answers.empty() ? 0 : s->answers.front();
    if (!s->answers.empty() && !(s->keep_last && s->answers.size() == 1)) s->answers.pop_front();
  });
  h.stub(kMemCardSecondEventMask, [s](CPUState& c) { c.gpr[v0] = s->second_ready ? 1 : 0; });
  h.stub(kMemCardWaitSecondEvents, [s](CPUState& c) {
    s->second_waits++;
    c.gpr[v0] = 0;
  });
  h.stub(kMemCardEventResult, [](CPUState& c) { c.gpr[v0] = event_result(c.gpr[a0]); });
  h.stub(kMemCardStackPush, [s](CPUState& c) { s->pushes.push_back(c.gpr[a0]); });
  h.stub(kGameFormattedPrint, [s](CPUState& c) { s->prints.push_back(c.gpr[a0]); });
  return s;
}

// The level record a step routine gets (level 1 of the stack).
inline constexpr uint32_t kLevel = card_record::kLevelRecords + card_record::kLevelSize;

// One call of a step routine: its v0 (0 again, 1 finished).
inline uint32_t step(test_support::HwHarness& h, uint32_t routine) {
  const test_support::HwRun run = h.call(routine, {kLevel});
  EXPECT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  return run.reg(hw::regs::v0);
}

// Calls until the routine reports it finished, at most `limit` times; the calls made.
inline uint32_t run_until_done(test_support::HwHarness& h, uint32_t routine, uint32_t limit = 200) {
  for (uint32_t n = 1; n <= limit; n++)
    if (step(h, routine) != 0) return n;
  ADD_FAILURE() << "the step routine did not finish";
  return limit;
}

}  // namespace card_events_fixture
