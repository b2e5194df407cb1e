// The game's card probe state machine on the harness: the start, the
// monitor stage holding on the monitor's answer and the port's flag word,
// the hand-over with a request on the port's channel, and the transfer
// stage over each outcome of the poll, with the retries' bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_probe_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/save_data/card_probe"); }

TEST(GameCardProbe, StartAndTheMonitorStage) {
  struct Case {
    const char* name;
    uint32_t state, monitor, flags, result;
    std::vector<uint32_t> requests;
  } cases[] = {
      {"monitor busy", 1, 0x8000, 0, 1, {}},
      {"monitor done, no card flag", 1, 0x10000, 0x0002, 1, {}},
      {"monitor done: the request", 1, 0x10000, 0x4000, 2, {0x10}},
      {"idle", 0, 0, 0, 0, {}},
      {"another state", 5, 0, 0, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    h.write16(kGameCardProbeRetries, 5);
    h.write16(kGameCardProbeFlag, 1);
    EXPECT_EQ(h.call(kGameCardProbeStart).reg(v0), 1u);
    EXPECT_EQ(h.read16(kGameCardProbeState), 1u);
    EXPECT_EQ(h.read16(kGameCardProbeRetries), 0u);
    EXPECT_EQ(h.read16(kGameCardProbeFlag), 0u);
    h.write16(kGameCardProbeState, c.state);
    h.write32(kGameCardPort, 1);
    h.write32(kGameCardPortFlags + 4, c.flags);
    h.stub(kGameCardMonitorStep, c.monitor);
    std::vector<uint32_t> requests;
    h.stub(kCardProbeRequest, [&](CPUState& cpu) {
      requests.push_back(cpu.gpr[a0]);
      cpu.gpr[v0] = 1;
    });
    const HwRun run = h.call(kGameCardProbeStep);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(run.calls.size(), c.state == 1 ? 1 + c.requests.size() : 0u);
  }
}

TEST(GameCardProbe, TransferStageOverEachOutcome) {
  struct Case {
    const char* name;
    uint32_t poll, code, retries;
    uint32_t result, flag, state, retries_after, flags_after;
    size_t requests;
  } cases[] = {
      {"still running", 0, 0, 0, 0, 7, 0, 0, 0x4001, 0},
      {"nothing outstanding: as code 0", 0xFFFFFFFFu, 0, 0, 0, 1, 0, 0, 0x4001, 0},
      {"code 0", 1, 0, 0, 0, 1, 0, 0, 0x4001, 0},
      {"code 3", 1, 3, 0, 0, 1, 0, 0, 0x4001, 0},
      {"code 1: no card", 1, 1, 0, 0, 0, 0, 0, 0x0002, 0},
      {"code 2: again", 1, 2, 0, 2, 7, 2, 1, 0x4001, 1},
      {"code 2, the eighth: given up", 1, 2, 7, 0, 0, 0, 8, 0x4001, 0},
      {"another code", 1, 9, 0, 0, 7, 0, 0, 0x4001, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    h.write16(kGameCardProbeState, 2);
    h.write16(kGameCardProbeRetries, c.retries);
    h.write16(kGameCardProbeFlag, 7);
    h.write32(kGameCardPort, 1);
    h.write32(kGameCardPortFlags + 4, 0x4001);
    h.stub(kCardProbeResult, [&](CPUState& cpu) {
      EXPECT_EQ(cpu.gpr[a0], 1u);
      cpu.write_word(cpu.gpr[a2], c.code);
      cpu.gpr[v0] = c.poll;
    });
    size_t requests = 0;
    h.stub(kCardProbeRequest, [&](CPUState& cpu) {
      EXPECT_EQ(cpu.gpr[a0], 0x10u);
      requests++;
    });
    const HwRun run = h.call(kGameCardProbeStep);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read16(kGameCardProbeFlag), c.flag);
    EXPECT_EQ(h.read16(kGameCardProbeState), c.state);
    EXPECT_EQ(h.read16(kGameCardProbeRetries), c.retries_after);
    EXPECT_EQ(h.read32(kGameCardPortFlags + 4), c.flags_after);
    EXPECT_EQ(requests, c.requests);
  }
  HwHarness h(all());
  h.write16(kGameCardProbeState, 2);
  h.stub(kCardProbeResult, 1);
  h.stub(kCardProbeRequest, 1);
  const auto report = h.call_restarting(kGameCardProbeStep);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace card_probe_test
