// The interrupt event routine, run whole through its pieces: which lines it
// delivers, in which order and with which class, which it acknowledges; its
// installer and the setter of an auto-acknowledge word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_interrupt_state.h"

namespace interrupt_events_test {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;
using test_support::HwStubCall;

constexpr uint32_t kAckWords = 0x650Cu;  // line n's auto-acknowledge word at +4n
constexpr uint32_t kNode = 0x462Cu;      // the routine's chain node
constexpr uint32_t kPieces = 0x1800u;     // where the routine is split into pieces
constexpr uint32_t kSecondHalf = 0x1880u;  // what the pieces run on into: lines 0, 4-7 and 3

// line -> class, in the routine's order
struct Line {
  uint32_t line, event;
} const kOrder[] = {{2, 0xF0000003u}, {9, 0xF0000009u}, {1, 0xF0000002u}, {10, 0xF000000Au},
                    {8, 0xF000000Bu}, {0, 0xF0000001u}, {4, 0xF0000005u}, {5, 0xF0000006u},
                    {6, 0xF0000006u}, {7, 0xF0000008u}, {3, 0xF0000004u}};

struct Machine {
  Machine() : h(test_support::hw_part("bios/kernel/interrupt_events")) {
    h.cpu().cop0[PSX_COP0_SR] = 0;
    h.stub(kDeliverEvent, 0x55u);
    for (uint32_t a = kAckWords; a < kHeapListEnd; a += 4) h.write32(a, 0);
  }
  test_support::HwQuietInterrupts quiet;
  HwHarness h;
};

// The run's deliveries. Its other calls are the routine running on into its
// own pieces and its second half after a delivery (the harness records an
// entry made with another return address than its own): each is such an
// entry, in address order.
std::vector<HwStubCall> deliveries(const HwRun& run) {
  std::vector<HwStubCall> out;
  uint32_t last_piece = 0;
  for (const HwStubCall& c : run.calls) {
    if (c.target == kDeliverEvent) {
      out.push_back(c);
      continue;
    }
    EXPECT_TRUE(c.target >= kPieces && c.target <= kSecondHalf) << std::hex << c.target;
    EXPECT_GT(c.target, last_piece) << std::hex << c.target;
    last_piece = c.target;
  }
  return out;
}

// Every line alone: pending and enabled it is delivered with its class (and
// spec 0x1000), acknowledged only with its word set; pending but masked, or
// enabled but not pending, nothing happens.
TEST(KernelInterruptEvents, EachLineIsDeliveredWithItsClassAndAcknowledgedByItsWord) {
  for (const Line& l : kOrder)
    for (int state = 0; state < 4; state++) {
      const bool enabled = state & 1, ack = state & 2;
      SCOPED_TRACE(testing::Message() << "line " << l.line << " enabled " << enabled << " ack " << ack);
      Machine m;
      const uint32_t bit = 1u << l.line;
      if (ack) m.h.write32(kAckWords + 4 * l.line, 1);
      test_support::hw_set_interrupt_mask(enabled ? bit : 0);
      test_support::hw_set_interrupt_status(bit);
      const HwRun run = m.h.call(kInterruptEventRoutine);
      ASSERT_TRUE(run.completed);
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      EXPECT_EQ(run.reg(v0), 0u);
      const std::vector<HwStubCall> sent = deliveries(run);
      if (!enabled) {
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(test_support::hw_interrupt_status(), bit);
        continue;
      }
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].a[0], l.event);
      EXPECT_EQ(sent[0].a[1], 0x1000u);
      EXPECT_EQ(test_support::hw_interrupt_status(), ack ? 0u : bit);
    }
}

// All lines at once: the block order, and each acknowledgement writes back
// every other bit as it was.
TEST(KernelInterruptEvents, AllLinesAreDeliveredInBlockOrder) {
  Machine m;
  for (uint32_t line : {1u, 3u, 5u, 8u}) m.h.write32(kAckWords + 4 * line, 1);
  test_support::hw_set_interrupt_mask(0x7FFu);
  test_support::hw_set_interrupt_status(0x7FFu);
  const HwRun run = m.h.call(kInterruptEventRoutine);
  ASSERT_TRUE(run.completed);
  const std::vector<HwStubCall> sent = deliveries(run);
  ASSERT_EQ(sent.size(), 11u);
  for (size_t i = 0; i < 11; i++) EXPECT_EQ(sent[i].a[0], kOrder[i].event) << i;
  EXPECT_EQ(test_support::hw_interrupt_status(), 0x7FFu & ~0x12Au);
  for (const auto& c : sent) EXPECT_NE(c.a[0], 0xF0000007u);
}

TEST(KernelInterruptEvents, RestartsAtEverySafePointEndTheSame) {
  Machine m;
  m.h.write32(kAckWords + 4 * 10, 1);
  m.h.write32(kAckWords + 4 * 0, 1);
  test_support::hw_set_interrupt_mask(0x7FFu);
  test_support::hw_set_interrupt_status(0x505u);  // lines 0, 2, 8 and 10
  const auto rep = m.h.call_restarting(kInterruptEventRoutine);
  EXPECT_GT(rep.restarts, 8u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

TEST(KernelInterruptEvents, TheInstallerClearsTheWordsAndEnqueuesTheNode) {
  Machine m;
  m.h.stub(kChainEnqueue, 0);
  for (uint32_t a = kAckWords - 4; a < kHeapListEnd + 4; a += 4) m.h.write32(a, 0xFFFFFFFFu);
  const HwRun run = m.h.call(kInstallInterruptEvents, {1});
  ASSERT_TRUE(run.completed);
  for (uint32_t a = kAckWords; a < kHeapListEnd; a += 4) EXPECT_EQ(m.h.read32(a), 0u) << std::hex << a;
  EXPECT_EQ(m.h.read32(kAckWords - 4), 0xFFFFFFFFu);
  EXPECT_EQ(m.h.read32(kHeapListEnd), 0xFFFFFFFFu);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 1u);
  EXPECT_EQ(run.calls[0].a[1], kNode);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);  // a jump: enqueue returns to the caller
}

TEST(KernelInterruptEvents, TheSetterStoresAnyLinesWord) {
  Machine m;
  for (uint32_t line : {0u, 10u, 12u}) {
    const HwRun run = m.h.call(kSetAutoAcknowledge, {line, 0xA0u + line});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(m.h.read32(kAckWords + 4 * line), 0xA0u + line);
    EXPECT_EQ(run.reg(v0), kAckWords);
  }
}

}  // namespace interrupt_events_test
