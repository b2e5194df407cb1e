// The vertical-blank poll: the verifier's tests and hook, the handler's skip
// paths, saturating counters and port loop, and the port start's serial
// set-up, reply records, stale-interrupt flush and result.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_sio.h"

namespace vblank_poll_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace pad_record;
using namespace pad_test_support;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kHook = 0x800A6544u, kSioWasFree = 0x800A658Cu;
constexpr uint32_t kFakeIrq = 0x80100000u, kFakeSio = 0x80100040u, kSubs = 0x80110000u;
constexpr uint32_t kHookRoutine = 0x80120000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/controllers/vblank_poll"); }

struct Poll {
  Poll() : h(all()) {
    h.write32(kPadLibIStatPtr, kFakeIrq);
    h.write32(kPadLibSioPtr, kFakeSio);
    for (uint32_t i = 0; i < 16; i += 2) h.write16(kFakeSio + i, 0);
    h.write32(kPadLibRecordBase, kRecord0);
  }
  std::vector<uint32_t> targets(const HwRun& run) const {
    std::vector<uint32_t> out;
    for (const auto& c : run.calls) out.push_back(c.target);
    return out;
  }
  HwHarness h;
};

TEST(PadLibVblankPoll, VerifierClaimsAnEnabledPendingVblank) {
  struct Case {
    uint32_t mask, status, hook, result;
    bool called;
  } cases[] = {{0x80, 0x01, kHookRoutine, 0, false}, {0x01, 0x80, kHookRoutine, 0, false},
               {0x81, 0x81, 0, 1, false},           {0x01, 0x01, kHookRoutine, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    SCOPED_TRACE(c.status);
    Poll p;
    p.h.write32(kFakeIrq, c.status);
    p.h.write32(kFakeIrq + 4, c.mask);
    p.h.write32(kHook, c.hook);
    p.h.stub(kHookRoutine, 0);
    const HwRun run = p.h.call(kPadLibVblankVerifier);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(run.calls.size(), c.called ? 1u : 0u);
    EXPECT_EQ(p.h.read32(kFakeIrq), c.status);  // nothing acknowledged
  }
}

TEST(PadLibVblankPoll, HandlerSkipsAndCounts) {
  struct Case {
    const char* name;
    uint32_t control, started, first, last, below, above;
    uint32_t control_after, was_free, below_after, above_after;
  } cases[] = {
      {"port still selected", 0x1003, 1, 1, 0, 3, 3, 0, 0, 3, 3},
      {"not started", 0, 0, 1, 0, 3, 150, 0, 1, 4, 150},
      {"saturated", 0, 0, 1, 0, 150, 149, 0, 1, 150, 150},
      {"empty range", 0, 1, 1, 0, 0, 0, 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Poll p;
    p.h.write16(kFakeSio + 10, c.control);
    p.h.write16(kFakeSio + 14, 0x22);
    p.h.write32(kPadLibStarted, c.started);
    p.h.write32(kPadLibFirstPort, c.first);
    p.h.write32(kPadLibLastPort, c.last);
    p.h.write32(kPadLibBelowRange, c.below);
    p.h.write32(kPadLibAboveRange, c.above);
    p.h.write32(kSioWasFree, 0);
    const HwRun run = p.h.call(kPadLibVblankHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(p.h.read16(kFakeSio + 10), c.control_after);
    EXPECT_EQ(p.h.read16(kFakeSio + 14), 0x22u);  // no port polled: the rate is not rewritten
    EXPECT_EQ(p.h.read32(kSioWasFree), c.was_free);
    EXPECT_EQ(p.h.read32(kPadLibBelowRange), c.below_after);
    EXPECT_EQ(p.h.read32(kPadLibAboveRange), c.above_after);
  }
}

// Both ports: the first started, then stepped until the port finish (here
// the step stub) moves the index past the last port; a refused first start
// goes through the port-finish slot with 0xFFFF.
TEST(PadLibVblankPoll, HandlerStepsEveryPolledPort) {
  for (uint32_t start_result : {1u, 0u}) {
    SCOPED_TRACE(start_result);
    Poll p;
    p.h.write16(kFakeSio + 14, 0x22);
    p.h.write32(kPadLibStarted, 1);
    p.h.write32(kPadLibFirstPort, 0);
    p.h.write32(kPadLibLastPort, 1);
    p.h.write32(kPadLibCurrentPort, 7);
    p.h.write32(kPadLibStepIndex, 3);
    p.h.write32(kPadLibPowerSpent, 33);
    p.h.write32(kPadLibSlotPortFinish, kPadLibPortFinish);
    std::vector<uint32_t> power_seen;
    p.h.stub(kPadLibPortStart, start_result);
    p.h.stub(kPadLibPortFinish, [&](CPUState&) { p.h.write32(kPadLibCurrentPort, 1); });
    uint32_t steps = 0;
    p.h.stub(kPadLibStepRunner, [&](CPUState&) {
      power_seen.push_back(p.h.read32(kPadLibPowerSpent));
      if (++steps % 5 == 0) p.h.write32(kPadLibCurrentPort, p.h.read32(kPadLibCurrentPort) + 1);
    });
    const HwRun run = p.h.call(kPadLibVblankHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_GE(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].target, kPadLibPortStart);
    EXPECT_EQ(run.calls[0].a[0], kRecord0);
    size_t next = 1;
    if (!start_result) {
      EXPECT_EQ(run.calls[1].target, kPadLibPortFinish);
      EXPECT_EQ(run.calls[1].a[0], 0xFFFFu);
      next = 2;
    }
    const size_t expected_steps = start_result ? 10 : 5;
    ASSERT_EQ(run.calls.size(), next + expected_steps);
    for (size_t i = 0; i < expected_steps; i++) {
      EXPECT_EQ(run.calls[next + i].target, kPadLibStepRunner);
      EXPECT_EQ(run.calls[next + i].a[0], start_result && i < 5 ? kRecord0 : kRecord1) << i;
    }
    EXPECT_EQ(power_seen.front(), 0u);
    EXPECT_EQ(p.h.read32(kPadLibStepIndex), 0u);
    EXPECT_EQ(p.h.read16(kFakeSio + 14), 0x88u);
    EXPECT_EQ(p.h.read32(kSioWasFree), 1u);
  }
}

struct Start : Poll {
  Start() {
    h.write32(kPadLibSlotReplyProcess, kPadLibReplyProcess);
    h.write32(kPadLibSlotCommandLatch, kPadLibCommandLatch);
    h.stub(kPadLibReplyProcess, 0);
    h.stub(kPadLibCommandLatch, 0);
    h.stub(kSioTimeoutStart, 0);
    h.write32(kRecord1 + kSubRecords, kSubs);
    h.write32(kFakeIrq, 0);
  }
  std::vector<uint32_t> args(const HwRun& run, uint32_t target) const {
    std::vector<uint32_t> out;
    for (const auto& c : run.calls)
      if (c.target == target) out.push_back(c.a[0]);
    return out;
  }
};

// The serial set-up, the first deadline by device type, the port's select
// value, the reply records the previous frame left, and the result.
TEST(PadLibVblankPoll, PortStartProcessesTheRepliesLeftForIt) {
  struct Case {
    const char* name;
    uint32_t port, type, counter, hold, command;
    uint32_t deadline, control;
    std::vector<uint32_t> processed;
    bool latched;
    uint32_t counter_after, result;
  } cases[] = {
      {"counter 2", 1, 4, 2, 0, 0, 145, 0x3003, {kSubs + kSize, kSubs, kRecord1}, true, 0xFFFFFFFFu, 1},
      {"counter 0", 1, 7, 0, 0, 0x43, 145, 0x3003, {kRecord1}, true, 0xFFFFFFFFu, 1},
      {"nothing left", 0, 8, 0xFFFFFFFFu, 0, 0, 80, 0x1003, {}, false, 0xFFFFFFFFu, 1},
      {"held, command queued", 0, 4, 0xFFFFFFFFu, 1, 0x43, 145, 0x1003, {}, false, 0xFFFFFFFFu, 0},
      {"held, no command", 0, 4, 0xFFFFFFFFu, 1, 0, 145, 0x1003, {}, false, 0xFFFFFFFFu, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start s;
    const uint32_t rec = c.port ? kRecord1 : kRecord0;
    s.h.write32(kPadLibCurrentPort, c.port);
    s.h.write32(kPadLibReplyCounters + 4 * c.port, c.counter);
    s.h.write8(rec + kDeviceType, c.type);
    s.h.write8(rec + kHold, c.hold);
    s.h.write8(rec + kCommand, c.command);
    const HwRun run = s.h.call(kPadLibPortStart, {rec});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(s.args(run, kSioTimeoutStart), (std::vector<uint32_t>{c.deadline}));
    EXPECT_EQ(s.args(run, kPadLibReplyProcess), c.processed);
    EXPECT_EQ(s.args(run, kPadLibCommandLatch), c.latched ? std::vector<uint32_t>{rec} : std::vector<uint32_t>{});
    EXPECT_EQ(s.h.read32(kPadLibReplyCounters + 4 * c.port), c.counter_after);
    EXPECT_EQ(s.h.read16(kFakeSio + 10), c.control);
    EXPECT_EQ(s.h.read16(kFakeSio + 8), 0x000Du);
    EXPECT_EQ(s.h.read16(kFakeSio + 14), 0x0088u);
  }
  Start s;
  s.h.write32(kPadLibCurrentPort, 1);
  s.h.write32(kPadLibReplyCounters + 4, 2);
  const auto report = s.h.call_restarting(kPadLibPortStart, {kRecord1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// A request bit that stays set after the acknowledge runs the flush: each
// missing acknowledge or serial interrupt ends it with 0.
TEST(PadLibVblankPoll, PortStartFlushesAStaleInterrupt) {
  struct Case {
    const char* name;
    std::vector<uint32_t> ack_results;  // func_80096D80's results in turn
    uint32_t irq;                       // the interrupt status word
    std::vector<uint32_t> deadlines;
  } cases[] = {
      {"first acknowledge missing", {0}, 0x80, {145, 2000}},
      {"serial interrupt missing", {1}, 0x00, {145, 2000, 430}},
      {"second acknowledge missing", {1, 0}, 0x80, {145, 2000, 430, 60}},
      {"whole flush", {1, 1, 1}, 0x80, {145, 2000, 430, 60, 430, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start s;
    s.h.write32(kPadLibCurrentPort, 0);
    s.h.write32(kPadLibReplyCounters, 0xFFFFFFFFu);
    s.h.write16(kFakeSio + 4, 0x0200);  // the request stays: RAM does not clear it
    s.h.write32(kFakeIrq, c.irq);
    uint32_t expired_calls = 0, ack_calls = 0;
    s.h.stub(kSioTimeoutExpired, [&](CPUState& cpu) { cpu.gpr[2] = ++expired_calls % 3 == 0; });
    s.h.stub(kPadLibAckRelease, [&](CPUState& cpu) {
      cpu.gpr[2] = ack_calls < c.ack_results.size() ? c.ack_results[ack_calls] : 1;
      ack_calls++;
    });
    s.h.stub(kPadLibWaitReceived, 2);
    const HwRun run = s.h.call(kPadLibPortStart, {kRecord0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(s.args(run, kSioTimeoutStart), c.deadlines);
    EXPECT_EQ(ack_calls, c.ack_results.size());
    EXPECT_EQ(s.h.read16(kFakeSio + 10), 0x1013u);  // the acknowledge bit added
  }
}

// On the console's own serial port a fresh reset leaves no request: the
// port is selected and the exchange may begin.
TEST(PadLibVblankPoll, PortStartOnTheSerialPort) {
  test_support::HwQuietSio quiet;
  Start s;
  s.h.write32(kPadLibSioPtr, 0x1F801040u);
  s.h.write32(kPadLibCurrentPort, 1);
  s.h.write32(kPadLibReplyCounters + 4, 0xFFFFFFFFu);
  const HwRun run = s.h.call(kPadLibPortStart, {kRecord1});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(test_support::hw_sio_control(), 0x3003u);
}

}  // namespace vblank_poll_test
