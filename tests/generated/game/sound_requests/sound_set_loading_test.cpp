// Sound set loading: the refused set number, the set load state, every stop
// before any load, missing pack entries skipped, the step's three answers
// (idle, transfer running, next bank or complete) and the blocking load.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/sound_requests/sound_fixture.h"
#include "tests/support/hw_harness.h"

namespace sound_set_loading_test {

using namespace game_symbols;
using namespace hw::regs;
using sound_fixture::calls_to;
using sound_fixture::kArea;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPack = 0x80150000u, kSequences = 0x80152000u, kBanks = 0x80153000u;
constexpr uint32_t kState = kArea + 17920;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/sound_requests/sound_set_loading"); }

// Set 2: sequences (entry, slot) and banks (header, body, slot); pack
// entries in `missing` are absent. The SPU transfer answers `busy` times
// "running" before it reports done.
struct Rig {
  HwHarness h{all()};
  std::set<uint32_t> missing;
  uint32_t busy = 0;
  Rig(std::vector<std::pair<uint32_t, uint32_t>> sequences, std::vector<std::array<uint32_t, 3>> banks) {
    h.write32(kSoundAreaPtr, kArea);
    for (uint32_t o = 0; o < 28; o += 4) h.write32(kState + o, 0);
    const uint32_t set = kSoundSetTable + 16 * 2;
    h.write32(set + 0, kSequences);
    h.write32(set + 4, static_cast<uint32_t>(sequences.size()));
    h.write32(set + 8, kBanks);
    h.write32(set + 12, static_cast<uint32_t>(banks.size()));
    for (size_t i = 0; i < sequences.size(); i++) {
      h.write32(kSequences + 8 * static_cast<uint32_t>(i), 0xAB0000u | sequences[i].first);
      h.write32(kSequences + 8 * static_cast<uint32_t>(i) + 4, sequences[i].second);
    }
    for (size_t i = 0; i < banks.size(); i++)
      for (uint32_t k = 0; k < 3; k++) h.write32(kBanks + 12 * static_cast<uint32_t>(i) + 4 * k, banks[i][k]);
    h.stub(kPackEntryData, [this](CPUState& c) { c.gpr[v0] = missing.count(c.gpr[a0]) ? 0 : 0x80160000u; });
    h.stub(kSpuTransferState, [this](CPUState& c) {
      if (busy) {
        busy--;
        c.gpr[v0] = 0x10000u;  // low 16 bits 0: still running
      } else {
        c.gpr[v0] = 1;
      }
    });
    for (uint32_t t : {kSndStopBank, kSequenceLoader, kBankLoader}) h.stub(t);
  }
  std::vector<uint32_t> state() {
    std::vector<uint32_t> out;
    for (uint32_t o = 0; o < 28; o += 4) out.push_back(h.read32(kState + o));
    return out;
  }
};

TEST(GameSoundSetLoading, StartStopsAllThenLoadsThenStartsTheFirstBank) {
  Rig g({{1, 11}, {2, 12}, {3, 13}}, {{7, 8, 3}, {9, 10, 4}});
  g.missing = {2, 7};
  const HwRun run = g.h.call(kStartSetLoad, {2, kPack});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  std::vector<uint32_t> order;
  for (const auto& c : run.calls)
    if (c.target != kPackEntryData) order.push_back(c.target);
  EXPECT_EQ(order, (std::vector<uint32_t>{kSndStopBank, kSndStopBank, kSequenceLoader, kSequenceLoader,
                                          kSetLoadStepEntry, kSetLoadStep, kSpuTransferState, kBankLoader}));
  const auto stops = calls_to(run, kSndStopBank);
  EXPECT_EQ(stops[0].a[0], 11u);
  EXPECT_EQ(stops[1].a[0], 13u) << "the missing entry is skipped";
  const auto loads = calls_to(run, kSequenceLoader);
  EXPECT_EQ(loads[1].a[0], 13u);
  EXPECT_EQ(loads[1].a[1], kPack);
  EXPECT_EQ(loads[1].a[2], 0xAB0003u) << "the whole word; the loader masks it";
  // The first bank's header is missing: the second bank is started, without waiting.
  const auto bank = calls_to(run, kBankLoader);
  ASSERT_EQ(bank.size(), 1u);
  EXPECT_EQ(bank[0].a[0], 4u);
  EXPECT_EQ(bank[0].a[1], kPack);
  EXPECT_EQ(bank[0].a[2], 9u);
  EXPECT_EQ(bank[0].a[3], 10u);
  EXPECT_EQ(bank[0].stack[0], 0u);
  EXPECT_EQ(g.state(), (std::vector<uint32_t>{kPack, kSequences, 3, 0, kBanks, 2, 2}));
}

TEST(GameSoundSetLoading, StepAnswersIdleRunningNextAndComplete) {
  {
    Rig g({}, {{7, 8, 3}});
    const HwRun run = g.h.call(kSetLoadStepEntry);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_TRUE(calls_to(run, kSpuTransferState).empty()) << "no query while idle";
  }
  {
    Rig g({}, {{7, 8, 3}, {9, 10, 4}});
    ASSERT_EQ(g.h.call(kStartSetLoad, {2, kPack}).reg(v0), 0u);
    EXPECT_EQ(g.state()[6], 1u);
    g.busy = 1;
    const auto before = g.state();
    HwRun run = g.h.call(kSetLoadStepWrapper);
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_TRUE(calls_to(run, kBankLoader).empty());
    EXPECT_EQ(g.state(), before) << "nothing changes while a body travels";
    run = g.h.call(kSetLoadStepWrapper);
    EXPECT_EQ(run.reg(v0), 1u);
    ASSERT_EQ(calls_to(run, kBankLoader).size(), 1u);
    EXPECT_EQ(calls_to(run, kBankLoader)[0].a[0], 4u);
    run = g.h.call(kSetLoadStepWrapper);
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(g.state(), std::vector<uint32_t>(7, 0)) << "complete: the state cleared";
  }
  // No banks, or none with its entries, and no transfer running: complete at once.
  for (bool none : {true, false}) {
    Rig g({{1, 11}}, none ? std::vector<std::array<uint32_t, 3>>{} : std::vector<std::array<uint32_t, 3>>{{7, 8, 3}});
    g.missing = {8};
    const HwRun run = g.h.call(kStartSetLoadWrapper, {2, kPack});
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_TRUE(calls_to(run, kBankLoader).empty());
    EXPECT_EQ(g.state(), std::vector<uint32_t>(7, 0));
  }
  // A set above 3 is refused and writes nothing.
  Rig g({{1, 11}}, {});
  g.h.write32(kState, 0x77);
  const HwRun run = g.h.call(kStartSetLoad, {4, kPack});
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(g.h.read32(kState), 0x77u);
}

TEST(GameSoundSetLoading, BlockingLoadStepsUntilComplete) {
  Rig g({{1, 11}, {0, 0}}, {{7, 8, 3}, {9, 10, 4}, {11, 12, 0}});
  g.busy = 2;
  const HwRun run = g.h.call(kLoadSetBlocking, {2, kPack});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(calls_to(run, kBankLoader).size(), 3u);
  EXPECT_EQ(calls_to(run, kSpuTransferState).size(), 6u) << "two running answers, one per bank and one at the end";
  EXPECT_EQ(g.state(), std::vector<uint32_t>(7, 0));
  // Set 4: refused, 0 at once, the state of a load in progress left alone.
  Rig r({{1, 11}}, {});
  r.h.write32(kState, kPack);
  const HwRun refused = r.h.call(kLoadSetBlocking, {4, kPack});
  EXPECT_EQ(refused.reg(v0), 0u);
  EXPECT_TRUE(refused.calls.size() == 1 && refused.calls[0].target == kStartSetLoad);
  EXPECT_EQ(r.h.read32(kState), kPack);
  // Restarts with a stateless transfer (always done).
  Rig s({{1, 11}, {2, 12}}, {{7, 8, 3}, {9, 10, 4}});
  const auto report = s.h.call_restarting(kLoadSetBlocking, {2, kPack});
  EXPECT_GT(report.restarts, 10u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace sound_set_loading_test
