// The game's card flows on the harness, with the card layer and the
// directory copies recorded: the monitor step over each wait result, a
// pending request, a completion dispatched through the monitor table and a
// code outside it; the directory load and the card file check's bits; the
// blocking check through its table; the blocking probe's tries.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_flows_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kMonitorTable = 0x80010554u, kCheckTable = 0x8001056Cu;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/save_data/card_flows"); }

// The current port is 1; its flag word starts at `flags`.
struct Flows {
  explicit Flows(uint32_t flags = 0x0100) : h(all()) {
    h.write32(kGameCardPort, 1);
    h.write32(kGameCardPortFlags, 0x5A5A);
    h.write32(kGameCardPortFlags + 4, flags);
    const uint32_t monitor[5] = {kGameCardMonitorFlag1, kGameCardMonitorOnly8, kGameCardMonitorOnly2,
                                 kGameCardMonitorOperation2, kGameCardMonitorDirectory};
    for (uint32_t i = 0; i < 5; i++) h.write32(kMonitorTable + 4 * i, monitor[i]);
    const uint32_t check[5] = {kGameCardCheckOnly1, kGameCardCheckOnly8, kGameCardCheckOnly2, kGameCardCheckDirectory,
                               kGameCardCheckOnly8};
    for (uint32_t i = 0; i < 5; i++) h.write32(kCheckTable + 4 * i, check[i]);
    for (uint32_t t : {kGameCardOperation2, kGameCardCheck, kGameCardDirLoadOwn, kGameCardSelectFileName}) h.stub(t, 0);
    h.stub(kGameCardLastResult, [this](CPUState& c) { c.gpr[v0] = code; });
    h.stub(kGameCardLastOperation, 0x10003);
    h.stub(kGameCardFindOwnFile, [this](CPUState& c) { c.gpr[v0] = found ? 0 : 1; });
    h.stub(kGameCardDirFind, [this](CPUState& c) { c.gpr[v0] = found ? 0 : 1; });
    h.stub(kGameCardFreeBlocks, [this](CPUState& c) { c.gpr[v0] = free_blocks; });
  }
  uint32_t flags() { return h.read32(kGameCardPortFlags + 4); }
  std::vector<uint32_t> targets(const HwRun& run) {
    std::vector<uint32_t> t;
    for (const auto& c : run.calls) t.push_back(c.target);
    return t;
  }
  HwHarness h;
  uint32_t code = 0;
  bool found = true;
  uint32_t free_blocks = 3;
};

TEST(GameCardFlows, MonitorStepOverWaitResultsAndCompletions) {
  struct Case {
    const char* name;
    uint32_t wait, request, code, flags_before;
    uint32_t flags_after;
    std::vector<uint32_t> calls;  // after the wait
  } cases[] = {
      {"nothing yet", 0, 0, 0, 0x4001, 0xC001, {}},
      {"nothing awaited: a new check", 0xFFFF, 0, 0, 0x0001, 0x8001, {kGameCardCheck}},
      {"request served instead", 0xFFFF, 1, 0, 0x4001, 0x8400, {kGameCardOperation2}},
      {"request served, the completion not dispatched", 1, 1, 2, 0x4001, 0x8400, {kGameCardOperation2}},
      {"completion 0: bit 1", 1, 0, 0, 0xC410, 0x4011, {kGameCardLastResult, kGameCardLastOperation}},
      {"completion 1: only 8", 1, 0, 1, 0xC410, 0x0008, {kGameCardLastResult, kGameCardLastOperation}},
      {"completion 2: only 2", 1, 0, 2, 0xC410, 0x0002, {kGameCardLastResult, kGameCardLastOperation}},
      {"completion 3: operation 2", 1, 0, 3, 0x4001, 0x8400,
       {kGameCardLastResult, kGameCardLastOperation, kGameCardOperation2}},
      {"completion 4, directory read", 1, 0, 4, 0xC000, 0x4000, {kGameCardLastResult, kGameCardLastOperation}},
      {"completion 4, directory to read", 1, 0, 4, 0x8000, 0x4000,
       {kGameCardLastResult, kGameCardLastOperation, kGameCardDirCheck, kGameCardDirLoadOwn, kGameCardFindOwnFile,
        kGameCardFreeBlocks}},
      {"completion 5: outside the table", 1, 0, 5, 0x8400, 0x0001, {kGameCardLastResult, kGameCardLastOperation}},
      {"completion -1: outside the table", 1, 0, 0xFFFF, 0x8400, 0x0001, {kGameCardLastResult, kGameCardLastOperation}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flows f(c.flags_before);
    f.h.stub(kGameCardWait, c.wait);
    f.code = c.code;
    f.h.write16(kGameCardRequestFlag, c.request);
    f.h.write16(kGameCardCodeCopy, 0x77);
    const HwRun run = f.h.call(kGameCardMonitorStep);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), 0x8000u);
    EXPECT_EQ(f.flags(), c.flags_after);
    EXPECT_EQ(f.h.read32(kGameCardPortFlags), 0x5A5Au);
    std::vector<uint32_t> calls = f.targets(run);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], kGameCardWait);
    calls.erase(calls.begin());
    EXPECT_EQ(calls, c.calls);
    for (const auto& k : run.calls) {
      if (k.target == kGameCardCheck || k.target == kGameCardOperation2) {
        EXPECT_EQ(k.a[0], 1u);
      }
    }
    EXPECT_EQ(f.h.read16(kGameCardRequestFlag), 0u);
    EXPECT_EQ(f.h.read16(kGameCardWaitResult), c.wait & 0xFFFF);
    if (c.wait == 1 && !c.request) {
      EXPECT_EQ(f.h.read16(kGameCardCodeCopy), c.code & 0xFFFF);
      EXPECT_EQ(f.h.read16(kGameCardArgumentCopy), 3u);
    } else {
      EXPECT_EQ(f.h.read16(kGameCardCodeCopy), 0x77u);
    }
  }
  Flows f(0x8000);
  f.h.stub(kGameCardWait, 1);
  f.code = 4;
  const auto report = f.h.call_restarting(kGameCardMonitorStep);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameCardFlows, DirectoryLoadAndFileCheckBits) {
  struct Case {
    const char* name;
    uint32_t entry, load_answer;
    bool found;
    uint32_t free_blocks, flags_before, flags_after;
  } cases[] = {
      {"load: found", kGameCardDirCheck, 0, true, 0, 0x0070, 0x4000},
      {"load: missing, room", kGameCardDirCheck, 0, false, 3, 0x0040, 0x4010},
      {"load: missing, full", kGameCardDirCheck, 0, false, 0x10000, 0, 0x4030},
      {"load: read failed", kGameCardDirCheck, 0x10002, true, 3, 0x0070, 0x0001},
      {"file check: found", kGameCardFileCheck, 0, true, 3, 0x4070, 0x4000},
      {"file check: missing, full, directory unread", kGameCardFileCheck, 0, false, 0, 0x0000, 0x0030},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flows f(c.flags_before);
    f.h.stub(kGameCardDirLoadOwn, c.load_answer);
    f.found = c.found;
    f.free_blocks = c.free_blocks;
    const HwRun run = f.h.call(c.entry, {0x10000});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(f.flags(), c.flags_after);
    size_t loads = 0;
    for (const auto& k : run.calls) {
      loads += k.target == kGameCardDirLoadOwn;
      if (k.target == kGameCardSelectFileName) {
        EXPECT_EQ(k.a[0], 0u);
      }
      if (k.target == kGameCardDirFind) {
        EXPECT_EQ(k.a[1], kGameCardFileNameBuffer);
      }
    }
    EXPECT_EQ(loads, c.entry == kGameCardDirCheck || !(c.flags_before & 0x4000) ? 1u : 0u);
  }
}

TEST(GameCardFlows, BlockingCheckThroughItsTable) {
  struct Case {
    uint32_t answer, flags_after;
  } cases[] = {{0, 0x0001}, {1, 0x0008}, {2, 0x0002}, {3, 0x4010}, {4, 0x0008}, {5, 0x0001}, {0x10002, 0x0002}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Flows f(0x8F00);
    f.found = false;
    f.h.stub(kGameCardOperation2, c.answer);
    f.h.stub(kGameCardWaitBlocking, 1);
    const HwRun run = f.h.call(kGameCardCheckBlocking);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(f.flags(), c.flags_after);
  }
}

TEST(GameCardFlows, BlockingProbeTriesCodeTwoFourTimes) {
  struct Case {
    std::vector<uint32_t> codes;
    uint32_t requests, flag, flags_after;
  } cases[] = {{{1}, 1, 0, 0x0002}, {{0}, 1, 1, 0x4001}, {{2, 3}, 2, 1, 0x4001}, {{2, 2, 2, 2, 2}, 4, 0, 0x4001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes.size());
    Flows f(0x4001);
    uint32_t requests = 0, refusals = 0, polls = 0;
    f.h.stub(kCardProbeRequest, [&](CPUState& cpu) {
      EXPECT_EQ(cpu.gpr[a0], 0x10u);
      cpu.gpr[v0] = ++refusals % 2 == 0 ? 1u : 0u;  // every other start refused
      requests += cpu.gpr[v0];
    });
    f.h.stub(kCardProbeResult, [&](CPUState& cpu) {
      EXPECT_EQ(cpu.gpr[a0], 0u);
      cpu.write_word(cpu.gpr[a2], c.codes[polls++]);
      cpu.gpr[v0] = 1;
    });
    const HwRun run = f.h.call(kGameCardProbeBlocking);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(f.h.read16(kGameCardProbeFlag), c.flag);
    EXPECT_EQ(f.flags(), c.flags_after);
  }
}

}  // namespace card_flows_test
