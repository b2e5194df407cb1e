// The card probe step routine, the status query, the wait for an idle port
// and the delay loop on the harness: the probe's four steps with the card's
// answer latched in SIO0 and its flag-byte reports, the status byte of each
// port, the wait's polls until an interrupt-level routine sets bit 0, and
// the delay loop's passes and their cost.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/pads_and_cards/sio_run.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_sio.h"

namespace card_probe_and_waits_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
using namespace sio_run;

constexpr uint32_t kFail = 0xFFFFFFFFu;

std::vector<const HwFunction*> all() { return hw_part("bios/pads_and_cards/card_probe_and_waits"); }

struct Probe {
  Probe(uint32_t port, uint32_t step, uint8_t answer, uint32_t change_ack = 0, uint32_t no_last_byte = 0)
      : quiet(), h(all()) {
    h.write32(kCardTransferPort, port);
    h.write32(kTransferStep, step);
    h.write32(kPortArgumentWords + 4 * port, port * 16 + 2);
    h.write32(kCardTransferFlag, change_ack);
    h.write32(kCardSkipDataWrite, no_last_byte);
    h.write8(kPortStateBytes + port, 0);
    h.write32(kCardQuiet, 0);
    h.write32(kCurrentPort, 0x77);
    h.write32(kCardWatchdog, 0);
    h.stub(kA0CallVector, 0);
    h.stub(kDeliverEvent, 0);
    hw_sio_latch(answer);
  }
  HwQuietSio quiet;
  HwHarness h;
};

TEST(CardProbeSteps, FourStepsSendTheirBytesAndTheLastChecks0x5A) {
  struct Case {
    const char* name;
    uint32_t port, step;
    uint8_t answer;
    uint32_t no_last_byte, result;
    std::vector<uint32_t> sent;
  } cases[] = {
      {"step 1, port 0, slot 2", 0, 1, 0xFF, 0, 0, {0x83}},
      {"step 1, port 1, slot 2", 1, 1, 0xFF, 0, 0, {0x83}},
      {"step 2", 0, 2, 0x00, 0, 0, {0x52}},
      {"step 4, 0x5A", 0, 4, 0x5A, 0, 1, {0x00}},
      {"step 4, not 0x5A", 0, 4, 0x5D, 0, kFail, {0x00}},
      {"step 4, no last byte", 1, 4, 0x5A, 1, 1, {}},
      {"step 4, no last byte, not 0x5A", 1, 4, 0x00, 1, kFail, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe p(c.port, c.step, c.answer, 0, c.no_last_byte);
    const HwRun run = p.h.call(kThirdTransferHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(sent(run), c.sent);
    EXPECT_TRUE(acknowledged(run));
    EXPECT_TRUE(run.calls.empty());
    if (c.step == 1) {
      EXPECT_EQ(p.h.read32(kSioPortSelect), c.port ? 0x2000u : 0u);
      EXPECT_EQ(p.h.read32(kCardWatchdog), 1u);
      EXPECT_EQ(run.io_writes[0].value, c.port ? 0x3003u : 0x1003u);
    }
  }
}

TEST(CardProbeSteps, StepOutsideOneToFourFailsWithNothingSent) {
  for (uint32_t step : {0u, 5u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(step);
    Probe p(0, step, 0x5A);
    const HwRun run = p.h.call(kThirdTransferHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), kFail);
    EXPECT_TRUE(run.io_writes.empty());
  }
}

TEST(CardProbeSteps, FlagByteReportsTheErrorBitBeforeTheChangeBit) {
  struct Case {
    uint8_t flag;
    uint32_t change_ack;
    uint32_t call, spec;  // 0: nothing reported
  } cases[] = {{0x04, 0, 0xA8, 0x8000}, {0x0C, 0, 0xA8, 0x8000}, {0x08, 0, 0xAA, 0x2000},
               {0x08, 1, 0, 0},         {0x0C, 1, 0, 0},         {0xF3, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    SCOPED_TRACE(c.change_ack);
    Probe p(1, 3, c.flag, c.change_ack);
    const HwRun run = p.h.call(kThirdTransferHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(sent(run), (std::vector<uint32_t>{0x00}));
    if (c.call == 0) {
      EXPECT_EQ(run.reg(v0), 0u);
      EXPECT_TRUE(run.calls.empty());
      EXPECT_EQ(p.h.read8(kPortStateBytes + 1), 0u);
      EXPECT_EQ(p.h.read32(kCardQuiet), 0u);
      continue;
    }
    EXPECT_EQ(run.reg(v0), kFail);
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].target, kA0CallVector);
    EXPECT_EQ(run.calls[0].gpr[t1], c.call);
    EXPECT_EQ(run.calls[1].target, kDeliverEvent);
    EXPECT_EQ(run.calls[1].a[0], 0xF0000011u);
    EXPECT_EQ(run.calls[1].a[1], c.spec);
    EXPECT_EQ(p.h.read8(kPortStateBytes + 1), 1u);
    EXPECT_EQ(p.h.read32(kCurrentPort), 1u);
    EXPECT_EQ(p.h.read32(kCardQuiet), 1u);
  }
  for (uint8_t flag : {uint8_t{0x04}, uint8_t{0x08}}) {
    Probe p(0, 3, flag);
    const HwRestartReport report = p.h.call_restarting(kThirdTransferHandler);
    EXPECT_GT(report.restarts, 0u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(CardStatus, QueryReadsEachPortsByte) {
  HwHarness h(all());
  h.write8(kPortStateBytes, 0x21);
  h.write8(kPortStateBytes + 1, 0x11);
  for (uint32_t port : {0u, 1u}) {
    const HwRun run = h.call(kCardStatusQuery, {port});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), port ? 0x11u : 0x21u);
  }
}

// The wait polls the byte until an interrupt-level routine sets bit 0; a
// byte whose bit 0 is set already returns at once.
TEST(CardStatus, WaitReturnsOnceBitZeroIsSet) {
  struct Case {
    uint32_t port;
    uint8_t before, after;
    uint32_t set_at_poll;  // 0: already idle
  } cases[] = {{0, 0x21, 0x21, 0}, {1, 0x11, 0x11, 0}, {1, 0x02, 0x01, 5}, {0, 0x04, 0x21, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    uint32_t polls = 0;
    HwHarnessOptions o;
    HwHarness* hp = nullptr;
    o.on_safe_point = [&](uint32_t, uint32_t pc) {
      if (!is_kernel_pc(pc, 0x3530u)) return;
      if (++polls == c.set_at_poll) hp->write8(kPortStateBytes + c.port, c.after);
    };
    HwHarness h(all(), std::move(o));
    hp = &h;
    h.write8(kPortStateBytes + c.port, c.before);
    h.write8(kPortStateBytes + (1 - c.port), 0x02);
    const HwRun run = h.call(kCardWaitIdle, {c.port});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.after);
    EXPECT_EQ(run.reg(v1), 1u);
    EXPECT_EQ(run.reg(a0), kPortStateBytes + c.port);
    if (c.set_at_poll) {
      EXPECT_EQ(polls, c.set_at_poll);
    }
  }
  // Restarted at any poll it still ends with the byte the routine set.
  HwHarnessOptions o;
  HwHarness* hp = nullptr;
  uint32_t polls = 0;
  o.on_safe_point = [&](uint32_t, uint32_t pc) {
    if (is_kernel_pc(pc, 0x3530u) && ++polls >= 3) hp->write8(kPortStateBytes + 1, 0x01);
  };
  HwHarness h(all(), std::move(o));
  hp = &h;
  h.write8(kPortStateBytes + 1, 0x04);
  const HwRestartReport report = h.call_restarting(kCardWaitIdle, {1});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// a0 + 1 passes over the caller's word at 0(sp), which ends as -1; each pass
// costs at least its six instructions.
TEST(SioDelay, CountsThroughTheCallersStackWord) {
  uint64_t cycles[2] = {};
  const uint32_t counts[2] = {0, 200};
  for (int i = 0; i < 2; i++) {
    HwHarness h(all());
    h.write32(HwHarness::kStackTop, 0x12345678u);
    const HwRun run = h.call(kSioDelay, {counts[i]});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(run.reg(v1), 0xFFFFFFFFu);
    EXPECT_EQ(h.read32(HwHarness::kStackTop), 0xFFFFFFFFu);
    cycles[i] = run.cycles;
  }
  EXPECT_GE(cycles[1] - cycles[0], 200u * 6u);
  HwHarness h(all());
  const HwRestartReport report = h.call_restarting(kSioDelay, {3});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace card_probe_and_waits_test
