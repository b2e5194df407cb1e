// The card transfer's interrupt path on the harness: the test routine's
// claim, the step handler's wait, step call and the ends of a transfer
// (finished, failed, quiet) with the step routine and the kernel stubbed,
// and the block pump's byte per interrupt in both directions and its return
// from the exception through the thread block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/pads_and_cards/sio_run.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_interrupt_state.h"
#include "tests/support/hw_sio.h"

namespace card_transfer_interrupts_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
using namespace sio_run;

constexpr uint32_t kStepRoutine = 0x80130000u;  // the port's step routine, stubbed
constexpr uint32_t kBuffer = 0x80100000u;
constexpr uint32_t kTcbPointer = 0x9000u, kTcb = 0x9100u;

std::vector<const HwFunction*> all() { return hw_part("bios/pads_and_cards/card_transfer_interrupts"); }

TEST(CardIrqTest, ClaimsAnEnabledPendingLineWhileThePumpIsOff) {
  struct Case {
    uint32_t mask, status, pump, claimed;
  } cases[] = {{0x80, 0x80, 0, 1}, {0x81, 0x81, 0, 1}, {0x80, 0x80, 1, 0},
               {0x7F, 0xFF, 0, 0}, {0xFF, 0x7F, 0, 0}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    SCOPED_TRACE(c.status);
    HwQuietInterrupts quiet;
    HwHarness h(all());
    h.write32(kCardPumpActive, c.pump);
    hw_set_interrupt_mask(c.mask);
    hw_set_interrupt_status(c.status);
    const HwRun run = h.call(kCardIrqTest);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.claimed);
    EXPECT_EQ(hw_interrupt_status(), c.status);  // nothing acknowledged
  }
}

struct Handler {
  Handler(uint32_t port, uint32_t result, uint32_t quiet, uint32_t wait = 3) : h(all()) {
    h.write32(kCardTransferPort, port);
    h.write32(kPortHandlerWords + 4 * port, kStepRoutine);
    h.write32(kPortHandlerWords + 4 * (1 - port), 0xDEAD0000u);
    h.write32(kTransferStep, 4);
    h.write32(kSerialBusyWait, wait);
    h.write32(kCardQuiet, quiet);
    h.write32(kCardWatchdog, 1);
    h.write32(kCardTransferFlag, 7);
    h.write8(kPortStateBytes + port, 2);
    h.write32(kCurrentPort, 0x55);
    h.stub(kStepRoutine, [this, result](CPUState& c) {
      step_at = h.read32(kTransferStep);
      ctrl_at = hw_sio_control();
      c.gpr[v0] = result;
    });
    h.stub(kChainDequeue, 0);
    h.stub(kA0CallVector, 0);
    h.stub(kDeliverEvent, 0);
    hw_set_interrupt_mask(0x85);
    hw_set_interrupt_status(0x81);
  }
  HwQuietInterrupts quiet;
  HwQuietSio quiet_sio;
  HwHarness h;
  uint32_t step_at = 0, ctrl_at = 0;
};

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const HwStubCall& c : run.calls)
    if (c.target == kStepRoutine || c.target == kChainDequeue || c.target == kA0CallVector ||
        c.target == kDeliverEvent)
      out.push_back(c.target);
  return out;
}

const HwStubCall* find(const HwRun& run, uint32_t target) {
  for (const HwStubCall& c : run.calls)
    if (c.target == target) return &c;
  return nullptr;
}

TEST(CardStepHandler, StepThatGoesOnLeavesThePortSelectedAndTheLineOpen) {
  Handler t(1, 0, 0);
  const HwRun run = t.h.call(kCardStepHandler, {1});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kStepRoutine}));
  EXPECT_EQ(t.step_at, 5u);  // counted before the call
  EXPECT_EQ(t.ctrl_at & 0x2012u, 0x2012u);
  EXPECT_EQ(t.h.read32(kSioPortSelect), 0x2000u);
  EXPECT_EQ(hw_interrupt_status(), 0x01u);  // the SIO0 line acknowledged alone
  EXPECT_EQ(hw_interrupt_mask(), 0x85u);
  EXPECT_EQ(t.h.read32(kCardWatchdog), 1u);
  EXPECT_EQ(t.h.read8(kPortStateBytes + 1), 2u);
  EXPECT_EQ(hw_sio_control() & 0x2002u, 0x2002u);
}

TEST(CardStepHandler, EndsOfATransferReportUnlessQuiet) {
  struct Case {
    const char* name;
    uint32_t result, quiet;
    uint32_t status, a0_call, spec, quiet_after;  // a0_call 0: nothing reported
  } cases[] = {
      {"finished", 1, 0, 1, 0xA7, 0x0004, 0},
      {"finished, quiet", 1, 1, 2, 0, 0, 1},
      {"failed", 0xFFFFFFFFu, 0, 0x21, 0xA8, 0x8000, 0},
      {"result 2 fails", 2, 0, 0x21, 0xA8, 0x8000, 0},
      {"failed, quiet", 0xFFFFFFFFu, 1, 2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handler t(0, c.result, c.quiet);
    const HwRun run = t.h.call(kCardStepHandler, {1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(t.h.read32(kCardWatchdog), 0u);
    EXPECT_EQ(t.h.read32(kTransferStep), 0u);
    EXPECT_EQ(hw_sio_control(), 0u);  // deselected
    EXPECT_EQ(hw_interrupt_mask(), 0x05u);
    EXPECT_EQ(hw_interrupt_status(), 0x01u);
    EXPECT_EQ(t.h.read32(kCardQuiet), c.quiet_after);
    EXPECT_EQ(t.h.read8(kPortStateBytes), c.status);
    const HwStubCall* dequeue = find(run, kChainDequeue);
    ASSERT_NE(dequeue, nullptr);
    EXPECT_EQ(dequeue->a[0], 1u);
    EXPECT_EQ(dequeue->a[1], kCardIrqRecord);
    if (c.a0_call == 0) {
      EXPECT_EQ(targets(run), (std::vector<uint32_t>{kStepRoutine, kChainDequeue}));
      EXPECT_EQ(t.h.read32(kCurrentPort), 0x55u);
      EXPECT_EQ(t.h.read32(kCardTransferFlag), 7u);
      continue;
    }
    const std::vector<uint32_t> order =
        c.result == 1 ? std::vector<uint32_t>{kStepRoutine, kChainDequeue, kA0CallVector, kDeliverEvent}
                      : std::vector<uint32_t>{kStepRoutine, kA0CallVector, kDeliverEvent, kChainDequeue};
    EXPECT_EQ(targets(run), order);
    EXPECT_EQ(find(run, kA0CallVector)->gpr[t1], c.a0_call);
    EXPECT_EQ(find(run, kDeliverEvent)->a[0], 0xF0000011u);
    EXPECT_EQ(find(run, kDeliverEvent)->a[1], c.spec);
    EXPECT_EQ(t.h.read32(kCurrentPort), 0u);
    EXPECT_EQ(t.h.read32(kCardTransferFlag), 0u);
    if (c.result == 1) {
      // A tail jump: the delivery returns to the handler's caller.
      EXPECT_EQ(find(run, kDeliverEvent)->ra, HwHarness::kSentinel);
    }
  }
}

// The wait counts up to the configured number once per pass and costs at
// least its three instructions a pass.
TEST(CardStepHandler, WaitsTheConfiguredCountBeforeTheStep) {
  uint64_t cycles[2] = {};
  const uint32_t waits[2] = {0, 300};
  for (int i = 0; i < 2; i++) {
    Handler t(0, 0, 0, waits[i]);
    const HwRun run = t.h.call(kCardStepHandler, {1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(targets(run), (std::vector<uint32_t>{kStepRoutine}));
    EXPECT_EQ(find(run, kStepRoutine)->a[0], waits[i]);
    cycles[i] = run.cycles;
  }
  EXPECT_GE(cycles[1] - cycles[0], 300u * 3u);
  for (uint32_t result : {0u, 1u, 0xFFFFFFFFu}) {
    Handler t(1, result, 0, 4);
    const HwRestartReport report = t.h.call_restarting(kCardStepHandler, {1});
    EXPECT_GT(report.restarts, 0u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

// The pump, entered from the exception entry with the thread block holding
// the interrupted code's at, v0, v1, ra and PC.
struct Pump {
  Pump(uint32_t direction, uint32_t count, uint32_t active = 1) : h(all()) {
    h.write32(kProcessTable, kTcbPointer);
    h.write32(kTcbPointer, kTcb);
    h.write32(kTcb + 12, 0xA7A7A7A7u);
    h.write32(kTcb + 16, 0x0B0B0B0Bu);
    h.write32(kTcb + 20, 0x1B1B1B1Bu);
    h.write32(kTcb + 132, 0x80123456u);
    h.write32(kTcb + 136, HwHarness::kSentinel);  // the interrupted code
    h.write32(kCardPumpActive, active);
    h.write32(kCardPumpCount, count);
    h.write32(kCardPumpDataPtr, kBuffer + count);
    h.write32(kCardPumpSumPtr, kCardChecksumWords + 4);
    h.write32(kCardChecksumWords + 4, 0xAB000011u);
    h.write32(kCardPumpDirPtr, kPortStateBytes + 1);
    h.write8(kPortStateBytes + 1, direction);
    for (uint32_t i = 0; i < 128; i++) h.write8(kBuffer + i, 0xC0 + (i & 0x3F));
    hw_set_interrupt_mask(0x81);
    hw_set_interrupt_status(0x81);
  }
  HwQuietInterrupts quiet;
  HwQuietSio quiet_sio;
  HwHarness h;
};

TEST(CardBlockPump, MovesOneByteAndReturnsFromTheException) {
  struct Case {
    const char* name;
    uint32_t direction, count, still_active;
  } cases[] = {{"send, first", 4, 0, 1},     {"send, 127th", 4, 126, 1}, {"send, 128th", 4, 127, 0},
               {"receive, first", 2, 0, 1}, {"receive, 127th", 2, 126, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pump p(c.direction, c.count);
    hw_sio_latch(0x3C);
    const uint32_t byte = c.direction == 4 ? p.h.read8(kBuffer + c.count) : 0x3Cu;
    const HwRun run = p.h.call(kCardBlockPump, {0x1111, 0x2222});
    ASSERT_TRUE(run.completed) << run.missing;
    // Back at the interrupted code with its registers from the thread block.
    EXPECT_EQ(run.reg(at), 0xA7A7A7A7u);
    EXPECT_EQ(run.reg(v0), 0x0B0B0B0Bu);
    EXPECT_EQ(run.reg(v1), 0x1B1B1B1Bu);
    EXPECT_EQ(run.reg(k0), HwHarness::kSentinel);
    EXPECT_EQ(run.reg(a0), 0x1111u);
    EXPECT_EQ(run.reg(a1), 0x2222u);
    EXPECT_EQ(p.h.read32(kCardPumpCount), c.count + 1);
    EXPECT_EQ(p.h.read32(kCardPumpDataPtr), kBuffer + c.count + 1);
    EXPECT_EQ(p.h.read32(kCardPumpActive), c.still_active);
    EXPECT_EQ(p.h.read32(kCardChecksumWords + 4), 0xAB000011u ^ byte);
    EXPECT_EQ(hw_interrupt_status(), 0x01u);
    if (c.direction == 4) {
      EXPECT_EQ(sent(run), (std::vector<uint32_t>{byte}));
    } else {
      EXPECT_EQ(sent(run), (std::vector<uint32_t>{0x00}));
      EXPECT_EQ(p.h.read8(kBuffer + c.count), 0x3Cu);
      EXPECT_EQ(p.h.read8(kBuffer + c.count + 1), 0xC0u + ((c.count + 1) & 0x3F));
    }
  }
}

TEST(CardBlockPump, LeavesInterruptsThatAreNotItsOwnToTheEntry) {
  struct Case {
    const char* name;
    uint32_t active, mask, status, direction;
    bool returns_from_exception;
  } cases[] = {{"pump off", 0, 0x81, 0x81, 2, false},
               {"line not pending", 1, 0x81, 0x01, 2, false},
               {"line masked", 1, 0x01, 0x81, 2, false},
               {"unknown direction", 1, 0x81, 0x81, 0x21, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pump p(c.direction, 5, c.active);
    hw_set_interrupt_mask(c.mask);
    hw_set_interrupt_status(c.status);
    const HwRun run = p.h.call(kCardBlockPump, {0x1111});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.io_writes.empty());
    EXPECT_EQ(p.h.read32(kCardPumpCount), 5u);
    EXPECT_EQ(hw_interrupt_status(), c.status);
    EXPECT_EQ(run.reg(a0), 0x1111u);
    EXPECT_EQ(run.reg(v1) == 0x1B1B1B1Bu, c.returns_from_exception);
  }
}

}  // namespace card_transfer_interrupts_test
