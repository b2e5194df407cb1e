// The vertical-blank pad and card service on the harness with the pad
// exchange, the button-word fill, the kernel's event and chain routines, the
// A0 call and the step handler stubbed: the pads and the acknowledge under
// their switches, the five undeliveries, the time-out abort, the alternating
// ports and the transfer start with its jump into the step handler.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_interrupt_state.h"

namespace vblank_service_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;

constexpr uint32_t kBuffer1 = 0x80101000u;

struct Service {
  Service() : h(hw_part("bios/pads_and_cards/vblank_service")) {
    h.write32(kCardSettingExtraCall, 0);      // pad polling
    h.write32(kPadWordPtr, 0);
    h.write32(kCardSettingNoAcknowledge, 0);  // acknowledge disabled
    h.write32(kPadVblankAck, 0);
    h.write32(kCardServiceOn, 0);
    h.write32(kCardWatchdog, 0);
    h.write32(kCardTransferPort, 0);
    h.write8(kPortStateBytes, 1);
    h.write8(kPortStateBytes + 1, 1);
    h.write32(kPortBufferWords + 4, kBuffer1);
    h.write32(kCardTransferFlag, 9);
    h.write32(kCurrentPort, 0x55);
    h.write32(kTransferStep, 7);
    h.write32(kCardQuiet, 1);
    h.write32(kCardPumpCount, 99);
    h.write32(kCardPumpActive, 1);
    for (uint32_t t : {kPadExchange, kPadButtonWordFill, kRearmEvents, kA0CallVector, kDeliverEvent, kChainDequeue,
                       kChainEnqueue, kCardStepHandler})
      h.stub(t, 0);
    hw_set_interrupt_mask(0x81);
    hw_set_interrupt_status(0x81);
  }
  HwQuietInterrupts quiet;
  HwHarness h;
};

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const HwStubCall& c : run.calls)
    if (c.target < 0x4000u || c.target == kPadButtonWordFill) out.push_back(c.target);
  return out;
}

TEST(VblankService, PadsAndAcknowledgeFollowTheirSwitches) {
  struct Case {
    const char* name;
    uint32_t polling, word, ack_disabled, ack;
    std::vector<uint32_t> calls;
    uint32_t status_after;
  } cases[] = {
      {"pads and word, acknowledged", 1, 0x80120000u, 0, 1, {kPadExchange, kPadExchange, kPadButtonWordFill}, 0x80},
      {"pads without word", 1, 0, 0, 1, {kPadExchange, kPadExchange}, 0x80},
      {"polling off, word set", 0, 0x80120000u, 0, 1, {}, 0x80},
      {"acknowledge disabled", 1, 0, 1, 1, {kPadExchange, kPadExchange}, 0x81},
      {"acknowledge not asked for", 0, 0, 0, 0, {}, 0x81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Service s;
    s.h.write32(kCardSettingExtraCall, c.polling);
    s.h.write32(kPadWordPtr, c.word);
    s.h.write32(kCardSettingNoAcknowledge, c.ack_disabled);
    s.h.write32(kPadVblankAck, c.ack);
    s.h.write8(kPortStateBytes + 1, 2);  // pending, but the card service is off
    const HwRun run = s.h.call(kPadCardVblankService, {1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(targets(run), c.calls);
    if (c.calls.size() >= 2) {
      EXPECT_EQ(run.calls[0].a[0], 0u);
      EXPECT_EQ(run.calls[1].a[0], 1u);
    }
    EXPECT_EQ(hw_interrupt_status(), c.status_after);
    EXPECT_EQ(s.h.read32(kCardTransferPort), 0u);  // no port switch
  }
}

std::vector<uint32_t> rearm_specs(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const HwStubCall& c : run.calls)
    if (c.target == kRearmEvents) {
      EXPECT_EQ(c.a[0], 0xF0000011u);
      out.push_back(c.a[1]);
    }
  return out;
}

const std::vector<uint32_t> kFiveSpecs{0x0004, 0x8000, 0x0100, 0x0200, 0x2000};

TEST(VblankService, PendingTransferOnTheOtherPortStarts) {
  struct Case {
    uint32_t port_before;
    uint8_t status_other;
    bool starts;
  } cases[] = {{0, 2, true}, {0, 4, true}, {0, 0, true}, {0, 1, false}, {0, 0x21, false}, {1, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port_before);
    SCOPED_TRACE(c.status_other);
    Service s;
    s.h.write32(kCardServiceOn, 1);
    s.h.write32(kCardTransferPort, c.port_before);
    const uint32_t other = 1 - c.port_before;
    s.h.write8(kPortStateBytes + other, c.status_other);
    s.h.write8(kPortStateBytes + c.port_before, 2);  // pending too, but not its turn
    s.h.write32(kPortBufferWords, 0x80102000u);
    const HwRun run = s.h.call(kPadCardVblankService, {1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(rearm_specs(run), kFiveSpecs);
    EXPECT_EQ(s.h.read32(kCardTransferPort), other);
    if (!c.starts) {
      EXPECT_EQ(targets(run), std::vector<uint32_t>(5, kRearmEvents));
      EXPECT_EQ(s.h.read32(kCardPumpCount), 99u);
      continue;
    }
    std::vector<uint32_t> order(5, kRearmEvents);
    order.insert(order.end(), {kChainDequeue, kChainEnqueue, kCardStepHandler});
    EXPECT_EQ(targets(run), order);
    const HwStubCall& deq = run.calls[run.calls.size() - 3];
    const HwStubCall& enq = run.calls[run.calls.size() - 2];
    const HwStubCall& step = run.calls.back();
    EXPECT_EQ(deq.a[0], 1u);
    EXPECT_EQ(deq.a[1], kCardIrqRecord);
    EXPECT_EQ(enq.a[0], 1u);
    EXPECT_EQ(enq.a[1], kCardIrqRecord);
    EXPECT_EQ(step.a[0], 1u);
    EXPECT_EQ(step.ra, HwHarness::kSentinel);  // a jump: it returns to the service's caller
    EXPECT_EQ(step.sp, HwHarness::kStackTop);  // with the frame released
    EXPECT_EQ(s.h.read32(kCardPumpCount), 0u);
    EXPECT_EQ(s.h.read32(kCardPumpActive), 0u);
    EXPECT_EQ(s.h.read32(kCardPumpDataPtr), other ? kBuffer1 : 0x80102000u);
    EXPECT_EQ(s.h.read32(kCardPumpDirPtr), kPortStateBytes + other);
    EXPECT_EQ(s.h.read32(kCardPumpSumPtr), kCardChecksumWords + 4 * other);
    EXPECT_EQ(s.h.read32(kTransferStep), 0u);
    EXPECT_EQ(s.h.read32(kCardQuiet), 0u);
  }
}

TEST(VblankService, TransferOutlivingAFrameTimesOut) {
  for (uint32_t port : {0u, 1u}) {
    SCOPED_TRACE(port);
    Service s;
    s.h.write32(kCardServiceOn, 1);
    s.h.write32(kCardWatchdog, 1);
    s.h.write32(kCardTransferPort, port);
    s.h.write8(kPortStateBytes + port, 4);
    s.h.write8(kPortStateBytes + (1 - port), 2);
    const HwRun run = s.h.call(kPadCardVblankService, {1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    std::vector<uint32_t> order(5, kRearmEvents);
    order.insert(order.end(), {kA0CallVector, kDeliverEvent, kChainDequeue});
    EXPECT_EQ(targets(run), order);
    const HwStubCall& a0call = run.calls[5];
    EXPECT_EQ(a0call.gpr[t1], 0xA9u);
    EXPECT_EQ(a0call.a[0], 0x11u);
    EXPECT_EQ(run.calls[6].a[0], 0xF0000011u);
    EXPECT_EQ(run.calls[6].a[1], 0x100u);
    EXPECT_EQ(run.calls[7].a[0], 1u);
    EXPECT_EQ(run.calls[7].a[1], kCardIrqRecord);
    EXPECT_EQ(s.h.read8(kPortStateBytes + port), 0x11u);
    EXPECT_EQ(s.h.read8(kPortStateBytes + (1 - port)), 2u);  // not started this time
    EXPECT_EQ(s.h.read32(kCurrentPort), port);
    EXPECT_EQ(s.h.read32(kCardTransferPort), port);  // the port stays
    EXPECT_EQ(s.h.read32(kCardWatchdog), 0u);
    EXPECT_EQ(s.h.read32(kTransferStep), 0u);
    EXPECT_EQ(s.h.read32(kCardTransferFlag), 0u);
    EXPECT_EQ(hw_interrupt_status(), 0x01u);
    EXPECT_EQ(hw_interrupt_mask(), 0x01u);
    std::vector<std::pair<uint32_t, uint32_t>> sio;
    for (const HwIoWrite& w : run.io_writes)
      if ((w.addr & 0x1FFFFFF0u) == 0x1F801040u) sio.push_back({w.addr & 0x1FFFFFFFu, w.value});
    EXPECT_EQ(sio, (std::vector<std::pair<uint32_t, uint32_t>>{
                       {0x1F80104Au, 0}, {0x1F80104Au, 0x40}, {0x1F80104Eu, 0x88}, {0x1F801048u, 0x0D},
                       {0x1F80104Au, 0}}));
  }
}

TEST(VblankService, RestartsAlike) {
  for (uint32_t watchdog : {0u, 1u}) {
    Service s;
    s.h.write32(kCardSettingExtraCall, 1);
    s.h.write32(kPadWordPtr, 0x80120000u);
    s.h.write32(kCardServiceOn, 1);
    s.h.write32(kCardWatchdog, watchdog);
    s.h.write8(kPortStateBytes + 1, 2);
    const HwRestartReport report = s.h.call_restarting(kPadCardVblankService, {1});
    EXPECT_GT(report.restarts, 0u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace vblank_service_test
