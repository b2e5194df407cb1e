// The interrupt and callback manager: start and its resumption, the
// dispatcher's acknowledgement order and stuck-interrupt count, the handler
// setter's kernel calls and mask, stop and restart, and the zero fill.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handwritten/registry.h"
#include "tests/support/hw_harness.h"

namespace irq_callback_manager_test {

using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kState = 0x800A4630u, kHandlers = 0x800A4634u, kHandled = 0x800A4660u;
constexpr uint32_t kJmpBuf = 0x800A4668u, kStuck = 0x800A56C8u;
constexpr uint32_t kTablePtr = 0x800A56B8u, kStatusPtr = 0x800A56BCu, kMaskPtr = 0x800A56C0u, kDmaPtr = 0x800A56C4u;
// RAM stand-ins for the table and the three registers.
constexpr uint32_t kTable = 0x80120000u, kStatus = 0x80120100u, kMask = 0x80120104u, kDma = 0x80120108u;
constexpr uint32_t kStart = 0x80084BA4u, kTail = 0x80084C0Cu, kDispatch = 0x80084C7Cu, kSetHandler = 0x80084E4Cu;
constexpr uint32_t kStop = 0x80084F94u, kRestart = 0x80085034u, kZeroFill = 0x800850ACu;
constexpr uint32_t kA072 = 0x800850D8u, kB017 = 0x800850F0u, kB018 = 0x80085100u, kB019 = 0x80085110u;
constexpr uint32_t kSetJump = 0x80085120u, kPrint = 0x80078930u;

const HwFunction* registered(const char* name) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  for (const HwFunction* f : hw_functions_of(parts, count))
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> v;
  for (const char* n : {"func_80084BA4", "func_80084C0C", "func_80084C6C", "func_80084C7C", "func_80084E4C",
                        "func_80084F94", "func_80085034", "func_800850AC", "func_800850D8", "func_800850F0",
                        "func_80085100", "func_80085110"})
    v.push_back(registered(n));
  return v;
}

void wire(HwHarness& h) {
  h.write32(kTablePtr, kTable);
  h.write32(kStatusPtr, kStatus);
  h.write32(kMaskPtr, kMask);
  h.write32(kDmaPtr, kDma);
  for (uint32_t a : {0x800812B0u, 0x800812C0u, kB018, kB019, kA072, kB017, 0x800849F0u, 0x80084A00u, kPrint})
    h.stub(a, 0);
}

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> t;
  for (const auto& c : run.calls) t.push_back(c.target);
  return t;
}

TEST(GameLibIrqManager, EveryFunctionIsRegisteredAndAccepted) {
  const auto fns = all();
  for (const HwFunction* f : fns) ASSERT_NE(f, nullptr);
  HwHarness h(fns);
  for (const HwFunction* f : fns) EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
}

void stub_start_callees(HwHarness& h) {
  h.stub(kSetJump, 0);
  h.stub(0x800851A0u, 0x80085264u);
  h.stub(0x800852C0u, 0x8008548Cu);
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
  const HwRun run = h.call(kStart);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.cpu.gpr[2], kState);
  EXPECT_EQ(h.read16(kMask), 0u);
  EXPECT_EQ(h.read16(kStatus), 0u);  // the mask read back (0) acknowledges everything
  EXPECT_EQ(h.read32(kDma), 0x33333333u);
  EXPECT_EQ(h.read16(kState), 1u);
  EXPECT_EQ(h.read16(kState + 2), 0u);
  EXPECT_EQ(h.read32(kHandlers + 40), 0u);
  EXPECT_EQ(h.read32(kJmpBuf + 4), 0x800A5648u);
  EXPECT_EQ(h.read32(kState + 4 * 1049), 0u);
  EXPECT_EQ(h.read32(kTable + 20), 0x80085264u);
  EXPECT_EQ(h.read32(kTable + 4), 0x8008548Cu);
  const std::vector<uint32_t> expected = {kSetJump, kB019, 0x800851A0u, 0x800852C0u, kA072, 0x800812C0u};
  EXPECT_EQ(targets(run), expected);
  EXPECT_EQ(run.calls[0].a[0], kJmpBuf);
  EXPECT_EQ(run.calls[0].ra, kTail);
  EXPECT_EQ(run.calls[1].a[0], kJmpBuf);

  // A second start returns 0 and writes nothing.
  h.write16(kMask, 0x0456u);
  h.write32(kDma, 0x01234567u);
  const HwRun again = h.call(kStart);
  ASSERT_TRUE(again.completed);
  EXPECT_EQ(again.cpu.gpr[2], 0u);
  EXPECT_TRUE(again.calls.empty());
  EXPECT_EQ(h.read16(kMask), 0x0456u);
  EXPECT_EQ(h.read32(kDma), 0x01234567u);
  EXPECT_TRUE(again.kept.empty()) << again.kept[0];
}

TEST(GameLibIrqManager, StartSurvivesRestarts) {
  HwHarness h(all());
  wire(h);
  stub_start_callees(h);
  const auto report = h.call_restarting(kStart);
  EXPECT_GE(report.restarts, 3u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameLibIrqManager, AResumedBufferCallsTheDispatcher) {
  HwHarness h(all());
  wire(h);
  stub_start_callees(h);
  h.stub(kDispatch, 0);
  h.cpu().gpr[16] = kState;
  h.cpu().gpr[2] = 1;
  h.cpu().gpr[29] = 0x800A5648u - 24;
  h.write32(0x800A5648u - 4, HwHarness::kSentinel);  // the frame's ra word
  h.cpu().gpr[31] = 0x80099999u;
  const HwRun run = h.run_from(kTail);
  ASSERT_TRUE(run.completed);
  ASSERT_FALSE(run.calls.empty());
  EXPECT_EQ(run.calls[0].target, kDispatch);
  EXPECT_EQ(run.calls[0].ra, 0x80084C1Cu);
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
  h.stub(kB017, [&](CPUState&) { dispatching.push_back(h.read16(kState + 2)); });
  const HwRun run = h.call(kDispatch);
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
    const HwRun run = h.call(kDispatch);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read32(kStuck), c.count_after);
    EXPECT_EQ(h.read16(kStatus), c.reported ? 0u : 0x0011u);
    const std::vector<uint32_t> expected =
        c.reported ? std::vector<uint32_t>{kPrint, kB017} : std::vector<uint32_t>{kB017};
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
  const HwRun run = h.call(kDispatch);
  ASSERT_TRUE(run.completed);
  ASSERT_GE(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kPrint);
  EXPECT_EQ(run.calls[0].a[0], 0x80011CC8u);
  EXPECT_EQ(run.calls[0].a[1], 0x0008u);
  EXPECT_EQ(run.calls[1].target, kB017);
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
  const auto report = h.call_restarting(kDispatch);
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
      {0, R, 0, 1, 0x0081u, 0x0001u, {{0x800849F0u, 0}, {0x80084A00u, 3, 0}}},
      {0, 0, R, 1, 0x0080u, 0x0000u, {{0x800849F0u, 1}, {0x80084A00u, 3, 1}}},
      {5, R, 0, 1, 0x00A0u, 0x0020u, {{0x80084A00u, 1, 0}}},
      {6, 0, R, 1, 0x0080u, 0x0000u, {{0x80084A00u, 2, 1}}},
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
    for (uint32_t s : {0x800849F0u, 0x80084A00u}) h.stub(s, [&](CPUState&) { mask_at_calls.push_back(h.read16(kMask)); });
    const HwRun run = h.call(kSetHandler, {c.bit, c.routine});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.cpu.gpr[2], c.before);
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
  const auto report = h.call_restarting(kSetHandler, {0, R});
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
  const HwRun stop = h.call(kStop);
  ASSERT_TRUE(stop.completed);
  EXPECT_TRUE(stop.kept.empty()) << stop.kept[0];
  EXPECT_EQ(stop.cpu.gpr[2], kState);
  EXPECT_EQ(h.read16(kState), 0u);
  EXPECT_EQ(h.read16(kMask), 0u);
  EXPECT_EQ(h.read16(kStatus), 0u);
  EXPECT_EQ(h.read32(kDma), 0x89ABCDEFu & 0x77777777u);
  EXPECT_EQ(targets(stop), (std::vector<uint32_t>{0x800812B0u, kB018}));
  EXPECT_EQ(h.call(kStop).cpu.gpr[2], 0u);  // already stopped

  const HwRun restart = h.call(kRestart);
  ASSERT_TRUE(restart.completed);
  EXPECT_TRUE(restart.kept.empty()) << restart.kept[0];
  EXPECT_EQ(restart.cpu.gpr[2], kState);
  EXPECT_EQ(h.read16(kState), 1u);
  EXPECT_EQ(h.read16(kMask), 0x000Du);
  EXPECT_EQ(h.read32(kDma), 0x89ABCDEFu);
  EXPECT_EQ(targets(restart), (std::vector<uint32_t>{kB019, 0x800812C0u}));
  EXPECT_EQ(restart.calls[0].a[0], kJmpBuf);
  EXPECT_EQ(h.call(kRestart).cpu.gpr[2], 0u);  // already started
}

TEST(GameLibIrqManager, ZeroFillAndKernelStubs) {
  HwHarness h(all());
  for (uint32_t count : {0u, 1u, 5u}) {
    for (uint32_t i = 0; i < 7; i++) h.write32(0x80120000u + 4 * i, 0xFFFFFFFFu);
    ASSERT_TRUE(h.call(kZeroFill, {0x80120004u, count}).completed);
    EXPECT_EQ(h.read32(0x80120000u), 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(h.read32(0x80120004u + 4 * i), i < count ? 0u : 0xFFFFFFFFu) << count;
    EXPECT_EQ(h.read32(0x80120018u), 0xFFFFFFFFu);
  }
  struct Stub {
    uint32_t entry, vector, number;
  };
  for (const Stub& s : {Stub{kA072, 0xA0u, 0x72u}, Stub{kB017, 0xB0u, 0x17u}, Stub{kB018, 0xB0u, 0x18u},
                        Stub{kB019, 0xB0u, 0x19u}}) {
    HwHarness k(all());
    k.stub(s.vector, 0);
    const HwRun run = k.call(s.entry, {kJmpBuf});
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, s.vector);
    EXPECT_EQ(run.calls[0].gpr[9], s.number);
    EXPECT_EQ(run.calls[0].a[0], kJmpBuf);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
  }
}

}  // namespace irq_callback_manager_test
