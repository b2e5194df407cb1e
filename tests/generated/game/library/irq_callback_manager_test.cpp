// The interrupt and callback manager: start and its resumption, the
// dispatcher's acknowledgement order and stuck-interrupt count, the handler
// setter's kernel calls and mask, stop and restart, and the zero fill.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace irq_callback_manager_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kState = kGameIrqState, kHandlers = 0x800A4634u, kHandled = 0x800A4660u;
constexpr uint32_t kJmpBuf = 0x800A4668u, kStuck = 0x800A56C8u;
constexpr uint32_t kStatusPtr = 0x800A56BCu, kDmaPtr = 0x800A56C4u;
// RAM stand-ins for the table and the three registers.
constexpr uint32_t kTable = 0x80120000u, kStatus = 0x80120100u, kMask = 0x80120104u, kDma = 0x80120108u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/library/irq_callback_manager"); }

void wire(HwHarness& h) {
  h.write32(kGameIrqTablePtr, kTable);
  h.write32(kStatusPtr, kStatus);
  h.write32(kIrqMaskRegisterPtr, kMask);
  h.write32(kDmaPtr, kDma);
  for (uint32_t a : {kEnterCritical, kExitCritical, kB0Call18, kB0Call19, kA0Call72, kB0Call17, kB0Call5B, kC0Call0A,
                     kGameFormattedPrint})
    h.stub(a, 0);
}

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> t;
  for (const auto& c : run.calls) t.push_back(c.target);
  return t;
}

void stub_start_callees(HwHarness& h) {
  h.stub(kSetJump, 0);
  h.stub(kVblankCallbacksStart, kSetVblankCallback);
  h.stub(kDmaCallbacksStart, kSetDmaCallback);
}

TEST(GameLibIrqManager, StartClearsTheStateRegistersTheBufferAndFillsTheTable) {
  HwHarness h(all());
  wire(h);
  stub_start_callees(h);
  for (uint32_t i = 0; i < 1050; i++) h.write32(kState + 4 * i, 0xA5A5A5A5u);
  h.write16(kState, 0);
  h.write16(kStatus, 0x0123u);
  h.write16(kMask, 0x0456u);
  h.write32(kDma, 0x01234567u);
  const HwRun run = h.call(kIrqManagerStart);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), kState);
  EXPECT_EQ(h.read16(kMask), 0u);
  EXPECT_EQ(h.read16(kStatus), 0u);  // the mask read back (0) acknowledges everything
  EXPECT_EQ(h.read32(kDma), 0x33333333u);
  EXPECT_EQ(h.read16(kState), 1u);
  EXPECT_EQ(h.read16(kState + 2), 0u);
  EXPECT_EQ(h.read32(kHandlers + 40), 0u);
  EXPECT_EQ(h.read32(kJmpBuf + 4), 0x800A5648u);
  EXPECT_EQ(h.read32(kState + 4 * 1049), 0u);
  EXPECT_EQ(h.read32(kTable + 20), kSetVblankCallback);
  EXPECT_EQ(h.read32(kTable + 4), kSetDmaCallback);
  // Besides the stubs: the zero fill, the set-jump's return into the second
  // half (an entry of that function) and the second half's run-on into the
  // shared exit, all functions under test.
  const std::vector<uint32_t> expected = {kIrqZeroFill,          kSetJump,           kIrqManagerStartResume,
                                          kB0Call19,             kVblankCallbacksStart, kDmaCallbacksStart,
                                          kA0Call72,             kExitCritical,      kIrqManagerStartExit};
  EXPECT_EQ(targets(run), expected);
  ASSERT_EQ(run.calls.size(), expected.size());
  EXPECT_EQ(run.calls[0].a[0], kState);
  EXPECT_EQ(run.calls[0].a[1], 1050u);
  EXPECT_EQ(run.calls[1].a[0], kJmpBuf);
  EXPECT_EQ(run.calls[1].ra, kIrqManagerStartResume);
  EXPECT_EQ(run.calls[3].a[0], kJmpBuf);

  // A second start returns 0 and writes nothing.
  h.write16(kMask, 0x0456u);
  h.write32(kDma, 0x01234567u);
  const HwRun again = h.call(kIrqManagerStart);
  ASSERT_TRUE(again.completed);
  EXPECT_EQ(again.reg(v0), 0u);
  EXPECT_TRUE(again.calls.empty());
  EXPECT_EQ(h.read16(kMask), 0x0456u);
  EXPECT_EQ(h.read32(kDma), 0x01234567u);
  EXPECT_TRUE(again.kept.empty()) << again.kept[0];
}

TEST(GameLibIrqManager, StartSurvivesRestarts) {
  HwHarness h(all());
  wire(h);
  stub_start_callees(h);
  const auto report = h.call_restarting(kIrqManagerStart);
  EXPECT_GE(report.restarts, 3u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameLibIrqManager, AResumedBufferCallsTheDispatcher) {
  HwHarness h(all());
  wire(h);
  stub_start_callees(h);
  h.stub(kIrqDispatcher, 0);
  h.cpu().gpr[s0] = kState;
  h.cpu().gpr[v0] = 1;
  h.cpu().gpr[sp] = 0x800A5648u - 24;
  h.write32(0x800A5648u - 4, HwHarness::kSentinel);  // the frame's ra word
  h.cpu().gpr[ra] = 0x80099999u;
  const HwRun run = h.run_from(kIrqManagerStartResume);
  ASSERT_TRUE(run.completed);
  // The run's own entry comes first (its ra is not the sentinel), then the dispatcher's call.
  ASSERT_GE(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kIrqManagerStartResume);
  EXPECT_EQ(run.calls[1].target, kIrqDispatcher);
  EXPECT_EQ(run.calls[1].ra, 0x80084C1Cu);
}

// The device side of the status register: each handler sees its own
// acknowledgement and then leaves the bits still pending in the register.
struct Device {
  HwHarness& h;
  uint32_t pending;
  std::vector<std::pair<uint32_t, uint32_t>> seen;  // (handler bit, status at the call)
  void handler(uint32_t bit, uint32_t address) {
    h.write32(kHandlers + 4 * bit, address);
    h.stub(address, [this, bit](CPUState&) {
      seen.emplace_back(bit, h.read16(kStatus));
      pending &= ~(1u << bit);
      h.write16(kStatus, pending);
    });
  }
};

TEST(GameLibIrqManager, TheDispatcherAcknowledgesEachBitJustBeforeItsHandler) {
  HwHarness h(all());
  wire(h);
  h.write16(kState, 1);
  h.write32(kStuck, 5);
  Device dev{h, 0x000Cu, {}};
  dev.handler(2, 0x80130000u);
  dev.handler(3, 0x80131000u);
  dev.handler(9, 0x80132000u);  // handled but masked: never served
  h.write16(kStatus, 0x020Cu);
  dev.pending = 0x020Cu;
  h.write16(kMask, 0x000Du);
  h.write16(kHandled, 0x020Cu);
  std::vector<uint32_t> dispatching;
  h.stub(kB0Call17, [&](CPUState&) { dispatching.push_back(h.read16(kState + 2)); });
  const HwRun run = h.call(kIrqDispatcher);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(dev.seen.size(), 2u);
  EXPECT_EQ(dev.seen[0], std::make_pair(2u, 0xFFFBu));
  EXPECT_EQ(dev.seen[1], std::make_pair(3u, 0xFFF7u));
  EXPECT_EQ(h.read16(kStatus), 0x0200u);  // bit 9 left pending
  EXPECT_EQ(h.read32(kStuck), 0u);
  EXPECT_EQ(dispatching, std::vector<uint32_t>{0u});
}

TEST(GameLibIrqManager, AnUnhandledUnmaskedBitIsCountedUntilTheReport) {
  struct Case {
    uint32_t count_before, count_after;
    bool reported;
  };
  const Case cases[] = {{0, 1, false}, {2048, 2049, false}, {2049, 0, true}, {0x7FFFFFFFu, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count_before);
    HwHarness h(all());
    wire(h);
    h.write16(kState, 1);
    h.write32(kStuck, c.count_before);
    h.write16(kStatus, 0x0011u);
    h.write16(kMask, 0x0010u);
    h.write16(kHandled, 0);
    const HwRun run = h.call(kIrqDispatcher);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read32(kStuck), c.count_after);
    EXPECT_EQ(h.read16(kStatus), c.reported ? 0u : 0x0011u);
    const std::vector<uint32_t> expected =
        c.reported ? std::vector<uint32_t>{kGameFormattedPrint, kB0Call17} : std::vector<uint32_t>{kB0Call17};
    EXPECT_EQ(targets(run), expected);
    if (c.reported) {
      EXPECT_EQ(run.calls[0].a[0], 0x80011CE4u);
      EXPECT_EQ(run.calls[0].a[1], 0x0011u);
      EXPECT_EQ(run.calls[0].a[2], 0x0010u);
    }
  }
}

TEST(GameLibIrqManager, TheDispatcherBeforeTheStartReportsAndLeaves) {
  HwHarness h(all());
  wire(h);
  h.write16(kState, 0);
  h.write16(kStatus, 0x0008u);
  h.write16(kMask, 0);
  const HwRun run = h.call(kIrqDispatcher);
  ASSERT_TRUE(run.completed);
  ASSERT_GE(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kGameFormattedPrint);
  EXPECT_EQ(run.calls[0].a[0], 0x80011CC8u);
  EXPECT_EQ(run.calls[0].a[1], 0x0008u);
  EXPECT_EQ(run.calls[1].target, kB0Call17);
}

TEST(GameLibIrqManager, TheDispatcherSurvivesRestarts) {
  HwHarness h(all());
  wire(h);
  h.write16(kState, 1);
  h.write32(kStuck, 0);
  h.write16(kStatus, 0x0004u);
  h.write16(kMask, 0x0004u);
  h.write16(kHandled, 0x0004u);
  h.write32(kHandlers + 8, 0x80130000u);
  h.stub(0x80130000u, [&](CPUState&) { h.write16(kStatus, 0); });
  const auto report = h.call_restarting(kIrqDispatcher);
  EXPECT_GE(report.restarts, 2u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameLibIrqManager, TheHandlerSetterMasksAndTellsTheKernel) {
  struct Case {
    uint32_t bit, routine, before, started;
    uint32_t mask_after, handled_after;
    std::vector<std::vector<uint32_t>> calls;  // target, a0, a1
  };
  const uint32_t R = 0x80130000u;
  const Case cases[] = {
      {0, R, 0, 1, 0x0081u, 0x0001u, {{kB0Call5B, 0}, {kC0Call0A, 3, 0}}},
      {0, 0, R, 1, 0x0080u, 0x0000u, {{kB0Call5B, 1}, {kC0Call0A, 3, 1}}},
      {5, R, 0, 1, 0x00A0u, 0x0020u, {{kC0Call0A, 1, 0}}},
      {6, 0, R, 1, 0x0080u, 0x0000u, {{kC0Call0A, 2, 1}}},
      {3, R, 0, 1, 0x0088u, 0x0008u, {}},
      {3, R, R, 1, 0x0080u, 0x0000u, {}},   // already installed: nothing written
      {3, R, 0x80140000u, 0, 0x0080u, 0x0000u, {}},  // not started: nothing written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bit " << c.bit << " routine " << std::hex << c.routine);
    HwHarness h(all());
    wire(h);
    h.write16(kState, c.started);
    h.write16(kMask, 0x0080u | (c.before ? 1u << c.bit : 0u));
    h.write16(kHandled, c.before ? 1u << c.bit : 0u);
    h.write32(kHandlers + 4 * c.bit, c.before);
    std::vector<uint32_t> mask_at_calls;
    for (uint32_t s : {kB0Call5B, kC0Call0A}) h.stub(s, [&](CPUState&) { mask_at_calls.push_back(h.read16(kMask)); });
    const HwRun run = h.call(kIrqSetHandler, {c.bit, c.routine});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.before);
    const bool writes = c.started && c.before != c.routine;
    EXPECT_EQ(h.read32(kHandlers + 4 * c.bit), writes ? c.routine : c.before);
    if (writes) {
      EXPECT_EQ(h.read16(kMask), c.mask_after);
      EXPECT_EQ(h.read16(kHandled), c.handled_after);
    } else {
      EXPECT_EQ(h.read16(kMask), 0x0080u | (c.before ? 1u << c.bit : 0u));
    }
    ASSERT_EQ(run.calls.size(), c.calls.size());
    for (size_t i = 0; i < c.calls.size(); i++) {
      EXPECT_EQ(run.calls[i].target, c.calls[i][0]);
      for (size_t k = 1; k < c.calls[i].size(); k++) EXPECT_EQ(run.calls[i].a[k - 1], c.calls[i][k]) << i << "," << k;
      EXPECT_EQ(mask_at_calls[i], 0u);  // the mask stays 0 while the kernel is told
    }
  }
  HwHarness h(all());
  wire(h);
  h.write16(kState, 1);
  const auto report = h.call_restarting(kIrqSetHandler, {0, R});
  EXPECT_GE(report.restarts, 2u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameLibIrqManager, StopThenRestartRestoresMaskAndDmaControl) {
  HwHarness h(all());
  wire(h);
  h.write16(kState, 1);
  h.write16(kMask, 0x000Du);
  h.write16(kStatus, 0x0004u);
  h.write32(kDma, 0x89ABCDEFu);
  const HwRun stop = h.call(kIrqManagerStop);
  ASSERT_TRUE(stop.completed);
  EXPECT_TRUE(stop.kept.empty()) << stop.kept[0];
  EXPECT_EQ(stop.reg(v0), kState);
  EXPECT_EQ(h.read16(kState), 0u);
  EXPECT_EQ(h.read16(kMask), 0u);
  EXPECT_EQ(h.read16(kStatus), 0u);
  EXPECT_EQ(h.read32(kDma), 0x89ABCDEFu & 0x77777777u);
  EXPECT_EQ(targets(stop), (std::vector<uint32_t>{kEnterCritical, kB0Call18}));
  EXPECT_EQ(h.call(kIrqManagerStop).reg(v0), 0u);  // already stopped

  const HwRun restart = h.call(kIrqManagerRestart);
  ASSERT_TRUE(restart.completed);
  EXPECT_TRUE(restart.kept.empty()) << restart.kept[0];
  EXPECT_EQ(restart.reg(v0), kState);
  EXPECT_EQ(h.read16(kState), 1u);
  EXPECT_EQ(h.read16(kMask), 0x000Du);
  EXPECT_EQ(h.read32(kDma), 0x89ABCDEFu);
  EXPECT_EQ(targets(restart), (std::vector<uint32_t>{kB0Call19, kExitCritical}));
  EXPECT_EQ(restart.calls[0].a[0], kJmpBuf);
  EXPECT_EQ(h.call(kIrqManagerRestart).reg(v0), 0u);  // already started
}

TEST(GameLibIrqManager, ZeroFillAndKernelStubs) {
  HwHarness h(all());
  for (uint32_t count : {0u, 1u, 5u}) {
    for (uint32_t i = 0; i < 7; i++) h.write32(0x80120000u + 4 * i, 0xFFFFFFFFu);
    ASSERT_TRUE(h.call(kIrqZeroFill, {0x80120004u, count}).completed);
    EXPECT_EQ(h.read32(0x80120000u), 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(h.read32(0x80120004u + 4 * i), i < count ? 0u : 0xFFFFFFFFu) << count;
    EXPECT_EQ(h.read32(0x80120018u), 0xFFFFFFFFu);
  }
  struct Stub {
    uint32_t entry, vector, number;
  };
  for (const Stub& s : {Stub{kA0Call72, 0xA0u, 0x72u}, Stub{kB0Call17, 0xB0u, 0x17u}, Stub{kB0Call18, 0xB0u, 0x18u},
                        Stub{kB0Call19, 0xB0u, 0x19u}}) {
    HwHarness k(all());
    k.stub(s.vector, 0);
    const HwRun run = k.call(s.entry, {kJmpBuf});
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, s.vector);
    EXPECT_EQ(run.calls[0].gpr[t1], s.number);
    EXPECT_EQ(run.calls[0].a[0], kJmpBuf);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
  }
}

}  // namespace irq_callback_manager_test
