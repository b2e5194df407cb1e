// The root-counter services: the tests that deliver a counter's event, the
// tails (whole and in pieces) that acknowledge and leave the interrupt, the
// installer, and the calls on the counters' registers and I_MASK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_interrupt_state.h"

namespace root_counters_test {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kTailWords = 0x64FCu;  // counter n's tail word at +4n
constexpr uint32_t kFirstNode = 0x45ECu;  // the four counters' chain nodes, 16 bytes apart
constexpr uint32_t kIrqBits = 0xBFC0A2CCu;  // the image's table of the counters' I_MASK words

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/kernel/root_counters"); }

struct Machine {
  Machine() : h(all()) {
    h.cpu().cop0[PSX_COP0_SR] = 0;  // the kernel's handlers run with interrupts off
  }
  test_support::HwQuietInterrupts quiet;
  HwHarness h;
};

TEST(KernelRootCounters, ATestDeliversOnlyAnEnabledPendingLine) {
  struct Counter {
    uint32_t entry, bit, n;
  } counters[] = {{kCounter0Test, 0x10u, 0}, {kCounter1Test, 0x20u, 1}, {kCounter2Test, 0x40u, 2},
                  {kCounter3Test, 0x01u, 3}};
  struct Lines {
    bool enabled, pending;
  } lines[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Counter& c : counters)
    for (const Lines& l : lines) {
      SCOPED_TRACE(testing::Message() << "counter " << c.n << " enabled " << l.enabled << " pending " << l.pending);
      Machine m;
      m.h.stub(kDeliverEvent, 0x77u);
      test_support::hw_set_interrupt_mask((l.enabled ? c.bit : 0) | 0x400u);  // other lines do not count
      test_support::hw_set_interrupt_status((l.pending ? c.bit : 0) | 0x200u);
      const HwRun run = m.h.call(c.entry);
      ASSERT_TRUE(run.completed);
      EXPECT_TRUE(run.kept.empty());
      const bool delivered = l.enabled && l.pending;
      EXPECT_EQ(run.reg(v0), delivered ? 1u : 0u);
      ASSERT_EQ(run.calls.size(), delivered ? 1u : 0u);
      if (delivered) {
        EXPECT_EQ(run.calls[0].a[0], 0xF2000000u + c.n);
        EXPECT_EQ(run.calls[0].a[1], 2u);
        EXPECT_EQ(run.calls[0].sp, HwHarness::kStackTop - 24);
      }
      // the test acknowledges nothing
      EXPECT_EQ(test_support::hw_interrupt_status(), (l.pending ? c.bit : 0) | 0x200u);
    }
}

TEST(KernelRootCounters, ATestRestartsEndTheSame) {
  Machine m;
  m.h.stub(kDeliverEvent, 0);
  test_support::hw_set_interrupt_mask(0x20u);
  test_support::hw_set_interrupt_status(0x20u);
  const auto rep = m.h.call_restarting(kCounter1Test);
  EXPECT_GT(rep.restarts, 1u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

// With the tail word nonzero a tail acknowledges only its line and leaves
// through the exception return; with it 0 it returns to the walk and the line
// stays pending.
TEST(KernelRootCounters, TailsAcknowledgeAndLeaveOnlyWithTheirWordSet) {
  struct Tail {
    uint32_t entry, bit, word;
  } tails[] = {{kCounter0Tail, 0x10u, kTailWords}, {kCounter1Tail, 0x20u, kTailWords + 4},
               {kCounter2Tail, 0x40u, kTailWords + 8}, {kCounter3Tail, 0x01u, kTailWords + 12}};
  for (const Tail& t : tails)
    for (uint32_t word : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << std::hex << "tail 0x" << t.entry << " word " << word);
      Machine m;
      // The exception return never comes back: the stub ends the run.
      m.h.stub(kExceptionReturn, [](CPUState& c) { c.gpr[ra] = HwHarness::kSentinel; });
      m.h.write32(t.word, word);
      test_support::hw_set_interrupt_status(0x7FFu);
      const HwRun run = m.h.call(t.entry, {1});
      ASSERT_TRUE(run.completed);
      if (word == 0) {
        EXPECT_TRUE(run.calls.empty());
        EXPECT_EQ(test_support::hw_interrupt_status(), 0x7FFu);
        EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
        EXPECT_EQ(run.reg(v0), 0xBF800000u);
      } else {
        ASSERT_EQ(run.calls.size(), 1u);
        EXPECT_EQ(run.calls[0].target & 0x1FFFFFu, kExceptionReturn);
        EXPECT_EQ(test_support::hw_interrupt_status(), 0x7FFu & ~t.bit);
        EXPECT_EQ(run.calls[0].sp, HwHarness::kStackTop - 24);
        EXPECT_EQ(m.h.read32(run.calls[0].sp + 20), HwHarness::kSentinel);  // ra kept in the frame
      }
    }
}

TEST(KernelRootCounters, TheInstallerLinksTheFourNodesAndClearsTheCounters) {
  Machine m;
  m.h.stub(kChainEnqueue, 0);
  test_support::hw_set_interrupt_mask(0x7FFu);
  for (uint32_t n = 0; n < 3; n++) {
    m.h.cpu().write_half(0x1F801104u + 16 * n, 0x1F0u);
    m.h.cpu().write_half(0x1F801108u + 16 * n, 0x1234u);
  }
  const HwRun run = m.h.call(kInstallRootCounters, {2});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(test_support::hw_interrupt_mask(), 0x7FFu & 0xFFFFFF8Eu);
  ASSERT_EQ(run.calls.size(), 4u);
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(run.calls[i].a[0], 2u);
    EXPECT_EQ(run.calls[i].a[1], kFirstNode + 16u * i);
    EXPECT_EQ(m.h.read32(kTailWords + 4u * i), 1u);
  }
  EXPECT_EQ(run.reg(v0), 0u);
  for (uint32_t n = 0; n < 3; n++) {  // the value counts on after its zero store
    EXPECT_EQ(m.h.cpu().read_half(0x1F801104u + 16 * n) & 0x3FFu, 0u);
    EXPECT_EQ(m.h.cpu().read_half(0x1F801108u + 16 * n), 0u);
  }
  const auto rep = m.h.call_restarting(kInstallRootCounters, {2});
  EXPECT_GT(rep.restarts, 4u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

TEST(KernelRootCounters, SetUpWritesModeZeroTargetThenTheMode) {
  struct Case {
    uint32_t counter, target, flags, result, mode;
  } cases[] = {
      {1, 0x1234u, 0x1000u, 1, 0x58u}, {0, 0x10u, 0, 1, 0x48u},        {2, 0xFFFFu, 0x1011u, 1, 0x159u},
      {0xF2000001u, 0x22u, 0, 1, 0x48u}, {3, 0x10u, 0x1011u, 0, 0},      {0xFFFFu, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.counter << " flags " << c.flags);
    Machine m;
    const HwRun run = m.h.call(kSetUpRootCounter, {c.counter, c.target, c.flags});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    if (c.result) {
      const uint32_t base = 0x1F801100u + 16u * (c.counter & 0xFFFFu);
      EXPECT_EQ(m.h.cpu().read_half(base + 8) & 0xFFFFu, c.target & 0xFFFFu);
      EXPECT_EQ(m.h.cpu().read_half(base + 4) & 0x3FFu, c.mode);
    }
  }
}

TEST(KernelRootCounters, ReadResetExchangeAndTheMaskCalls) {
  Machine m;
  m.h.call(kSetUpRootCounter, {2, 0xFFFFu, 0});
  // read: whole argument
  EXPECT_EQ(m.h.call(kReadRootCounter, {3}).reg(v0), 0u);
  EXPECT_EQ(m.h.call(kReadRootCounter, {0xF2000001u}).reg(v0), 0u);
  EXPECT_LT(m.h.call(kReadRootCounter, {2}).reg(v0), 0x10000u);
  // reset: low 16 bits
  EXPECT_EQ(m.h.call(kResetRootCounter, {0xF2000002u}).reg(v0), 1u);
  EXPECT_EQ(m.h.call(kResetRootCounter, {3}).reg(v0), 0u);
  // exchange: the old word back, the new one stored, for any counter
  m.h.write32(kTailWords + 4, 1);
  HwRun run = m.h.call(kExchangeCounterTail, {1, 0});
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(m.h.read32(kTailWords + 4), 0u);
  run = m.h.call(kExchangeCounterTail, {5, 0xABCDu});
  EXPECT_EQ(m.h.read32(kTailWords + 20u), 0xABCDu);
}

// Enable and disable read the image's table at 0xBFC0A2CC for any counter.
TEST(KernelRootCounters, EnableAndDisableUseTheImagesTableForAnyCounter) {
  test_support::HwHarnessOptions o;
  for (uint32_t n = 0; n < 4; n++) o.rom_words[kIrqBits + 4 * n] = n == 3 ? 0x001u : 0x10u << n;
  test_support::HwQuietInterrupts quiet;
  test_support::HwHarness h(all(), o);
  h.cpu().cop0[PSX_COP0_SR] = 0;
  struct Case {
    uint32_t counter, result, mask_after;
    bool enable;
  } cases[] = {{0, 1, 0x10u, true}, {0xF2000001u, 1, 0x30u, true}, {3, 0, 0x31u, true}, {3, 1, 0x30u, false},
               {0, 1, 0x20u, false}};
  test_support::hw_set_interrupt_mask(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.counter << (c.enable ? " enable" : " disable"));
    const HwRun run = h.call(c.enable ? kEnableCounterInterrupt : kDisableCounterInterrupt, {c.counter});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(test_support::hw_interrupt_mask(), c.mask_after);
  }
}

}  // namespace root_counters_test
