// The card service's control routines on the harness: the initialisation's
// records, status bytes, the pump's call copied into the exception entry and
// its result; the start and the stop with their calls inside the critical
// section, the mask and the service flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/pads_and_cards/sio_run.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_interrupt_state.h"

namespace card_service_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
using test_support::HwStubCall;

constexpr uint32_t kHook = 0x281Cu;  // the exception entry's first empty words
constexpr uint32_t kTemplate[4] = {0x3C020000u, 0x24423554u, 0x0040F809u, 0x00000000u};

std::vector<const HwFunction*> all() { return hw_part("bios/pads_and_cards/card_service"); }

HwHarnessOptions with_template() {
  HwHarnessOptions o;
  for (uint32_t i = 0; i < 4; i++) o.rom_words[kCardPumpCallTemplate + 4 * i] = kTemplate[i];
  return o;
}

TEST(CardServiceInit, BuildsBothRecordsAndHooksThePumpIn) {
  HwHarness h(all(), with_template());
  h.stub(kA0CallVector, 0);
  for (uint32_t i = 0; i < 16; i += 4) {
    h.write32(kPadVblankRecord + i, 0xEEEEEEEEu);
    h.write32(kCardIrqRecord + i, 0xDDDDDDDDu);
  }
  for (uint32_t i = 0; i < 0x40; i += 4) h.write32(kHook + i, 0);
  h.write32(kCardWatchdog, 1);
  h.write32(kCardTransferPort, 1);
  h.write8(kPortStateBytes, 0x21);
  h.write8(kPortStateBytes + 1, 4);
  h.write32(kCardInitDone, 0x5A5A);
  h.write32(kCardSettingExtraCall, 9);
  HwRun run = h.call(kCardInit, {0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 0x5A5Au);  // what the installation left
  EXPECT_EQ(h.read32(kCardInitDone), 1u);
  EXPECT_EQ(h.read32(kCardSettingExtraCall), 0u);  // the polling switch from a0
  const uint32_t pad_record[4] = {0, kPadCardVblankService, kPadVblankTest, 0};
  const uint32_t card_record[4] = {0, kCardStepHandler, kCardIrqTest, 0};
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(h.read32(kPadVblankRecord + 4 * i), pad_record[i]);
    EXPECT_EQ(h.read32(kCardIrqRecord + 4 * i), card_record[i]);
    EXPECT_EQ(h.read32(kHook + 4 * i), kTemplate[i]);
  }
  EXPECT_EQ(h.read32(kHook + 16), 0u);  // only four words
  EXPECT_EQ(h.read32(kCardWatchdog), 0u);
  EXPECT_EQ(h.read32(kCardTransferPort), 0u);
  EXPECT_EQ(h.read8(kPortStateBytes), 1u);
  EXPECT_EQ(h.read8(kPortStateBytes + 1), 1u);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kA0CallVector);
  EXPECT_EQ(run.calls[0].gpr[t1], 0x44u);
  EXPECT_TRUE(run.io_writes.empty());
  // Again: 1, the words copied again, the polling switch from the new a0.
  h.write32(kHook, 0);
  run = h.call(kCardInit, {3});
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(h.read32(kHook), kTemplate[0]);
  EXPECT_EQ(h.read32(kCardSettingExtraCall), 3u);
  const HwRestartReport report = h.call_restarting(kCardInit, {1});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

std::vector<HwStubCall> stub_calls(const HwRun& run) {
  return sio_run::calls_to(run, {kSioReset, kChainDequeue, kChainEnqueue, kExchangeCounterTail});
}

struct Control {
  Control() : h(all()) {
    auto inside = [this](CPUState& c) {
      calls_inside += (c.cop0[12] & 1u) == 0 ? 1 : 0;
      c.gpr[v0] = 0;
    };
    h.stub(kSioReset, 0);
    h.stub(kChainDequeue, inside);
    h.stub(kChainEnqueue, inside);
    h.stub(kExchangeCounterTail, inside);
    h.cpu().cop0[12] |= 1u;
    // No line both pending and enabled once the critical section is left.
    hw_set_interrupt_mask(0x04);
    hw_set_interrupt_status(0x02);
    h.write8(kPortStateBytes, 2);
    h.write8(kPortStateBytes + 1, 0x21);
  }
  HwQuietInterrupts quiet;
  HwHarness h;
  int calls_inside = 0;
};

TEST(CardServiceControl, StartLinksTheRecordAndSwitchesTheSchedulerOn) {
  Control t;
  t.h.write32(kPadVblankAck, 0);
  t.h.write32(kCardServiceOn, 0);
  const HwRun run = t.h.call(kCardStart);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 1u);
  const std::vector<HwStubCall> calls = stub_calls(run);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].target, kSioReset);
  EXPECT_EQ(calls[1].target, kChainDequeue);
  EXPECT_EQ(calls[2].target, kChainEnqueue);
  for (int i = 1; i <= 2; i++) {
    EXPECT_EQ(calls[i].a[0], 2u);
    EXPECT_EQ(calls[i].a[1], kPadVblankRecord);
  }
  EXPECT_EQ(calls[3].target, kExchangeCounterTail);
  EXPECT_EQ(calls[3].a[0], 3u);
  EXPECT_EQ(calls[3].a[1], 0u);
  EXPECT_EQ(t.calls_inside, 3);
  EXPECT_EQ(hw_interrupt_mask(), 0x05u);
  EXPECT_EQ(hw_interrupt_status(), 0x02u);
  for (const HwIoWrite& w : run.io_writes) EXPECT_NE(w.addr & 0x1FFFFFFFu, 0x1F801070u);  // I_STAT untouched
  EXPECT_EQ(t.h.read32(kPadVblankAck), 1u);
  EXPECT_EQ(t.h.read32(kCardServiceOn), 1u);
  EXPECT_EQ(t.h.read8(kPortStateBytes), 2u);
}

TEST(CardServiceControl, StopUnlinksTheRecordAndKeepsTheStatusBytes) {
  Control t;
  t.h.write32(kCardServiceOn, 1);
  const HwRun run = t.h.call(kCardStop);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 1u);
  const std::vector<HwStubCall> calls = stub_calls(run);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].target, kExchangeCounterTail);
  EXPECT_EQ(calls[0].a[0], 3u);
  EXPECT_EQ(calls[0].a[1], 1u);
  EXPECT_EQ(calls[1].target, kChainDequeue);
  EXPECT_EQ(calls[1].a[0], 2u);
  EXPECT_EQ(calls[1].a[1], kPadVblankRecord);
  EXPECT_EQ(t.calls_inside, 2);
  EXPECT_EQ(t.h.read32(kCardServiceOn), 0u);
  EXPECT_EQ(t.h.read8(kPortStateBytes), 2u);
  EXPECT_EQ(t.h.read8(kPortStateBytes + 1), 0x21u);
  EXPECT_EQ(hw_interrupt_mask(), 0x04u);
  EXPECT_TRUE(run.io_writes.empty());
  for (uint32_t entry : {kCardStart, kCardStop}) {
    Control r;
    const HwRestartReport report = r.h.call_restarting(entry);
    EXPECT_GT(report.restarts, 0u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace card_service_test
