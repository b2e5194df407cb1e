// The interrupt event routine, run whole through its pieces: which lines it
// delivers, in which order and with which class, which it acknowledges; its
// installer and the setter of an auto-acknowledge word.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/interrupts.h"
#include "tests/generated/bios/kernel/kernel_listing.h"
#include "tests/support/hw_harness.h"

namespace interrupt_events_test {

using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRoutine = 0x16E4u, kDeliverEvent = 0x2610u;

const char* const kNames[] = {
    "VedoDAZU_func_000016E4", "VedoDAZU_func_00001800", "VedoDAZU_func_00001804", "VedoDAZU_func_00001808",
    "VedoDAZU_func_0000180C", "VedoDAZU_func_00001810", "VedoDAZU_func_00001814", "VedoDAZU_func_00001818",
    "VedoDAZU_func_00001820", "VedoDAZU_func_00001830", "VedoDAZU_func_00001834", "VedoDAZU_func_00001838",
    "VedoDAZU_func_00001840", "VedoDAZU_func_00001844", "VedoDAZU_func_00001848", "VedoDAZU_func_00001850",
    "VedoDAZU_func_00001860", "VedoDAZU_func_00001870", "VedoDAZU_func_00001878", "VedoDAZU_func_00001880",
    "VedoDAZU_func_00001CA0", "VedoDAZU_func_00001CC8"};

// line -> class, in the routine's order
struct Line {
  uint32_t line, event;
} const kOrder[] = {{2, 0xF0000003u}, {9, 0xF0000009u},  {1, 0xF0000002u}, {10, 0xF000000Au},
                    {8, 0xF000000Bu}, {0, 0xF0000001u},  {4, 0xF0000005u}, {5, 0xF0000006u},
                    {6, 0xF0000006u}, {7, 0xF0000008u},  {3, 0xF0000004u}};

struct Machine {
  Machine() {
    for (const char* n : kNames) fns.push_back(kernel_listing::registered(n));
    h = std::make_unique<HwHarness>(fns);
    h->cpu().cop0[PSX_COP0_SR] = 0;
    i_stat = 0;
    i_mask = 0;
    h->stub(kDeliverEvent, 0x55u);
    for (uint32_t a = 0x650Cu; a < 0x6538u; a += 4) h->write32(a, 0);
  }
  ~Machine() {
    i_stat = 0;
    i_mask = 0;
  }
  std::vector<const HwFunction*> fns;
  std::unique_ptr<HwHarness> h;
};

TEST(KernelInterruptEvents, EveryPieceIsRegisteredAndAccepted) {
  for (const char* n : kNames) ASSERT_NE(kernel_listing::registered(n), nullptr) << n;
  Machine m;
  for (const char* n : kNames) {
    const HwVerdict& v = m.h->verdict(*kernel_listing::registered(n));
    EXPECT_EQ(v.status, HW_ACCEPTED) << n << ": " << v.reason;
  }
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
      if (ack) m.h->write32(0x650Cu + 4 * l.line, 1);
      i_mask = enabled ? bit : 0;
      i_stat = bit;
      const HwRun run = m.h->call(kRoutine);
      ASSERT_TRUE(run.completed);
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      EXPECT_EQ(run.cpu.gpr[2], 0u);
      if (!enabled) {
        EXPECT_TRUE(run.calls.empty());
        EXPECT_EQ(static_cast<uint32_t>(i_stat), bit);
        continue;
      }
      ASSERT_EQ(run.calls.size(), 1u);
      EXPECT_EQ(run.calls[0].a[0], l.event);
      EXPECT_EQ(run.calls[0].a[1], 0x1000u);
      EXPECT_EQ(static_cast<uint32_t>(i_stat), ack ? 0u : bit);
    }
}

// All lines at once: the block order, and each acknowledgement writes back
// every other bit as it was.
TEST(KernelInterruptEvents, AllLinesAreDeliveredInBlockOrder) {
  Machine m;
  for (uint32_t line : {1u, 3u, 5u, 8u}) m.h->write32(0x650Cu + 4 * line, 1);
  i_mask = 0x7FFu;
  i_stat = 0x7FFu;
  const HwRun run = m.h->call(kRoutine);
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 11u);
  for (size_t i = 0; i < 11; i++) EXPECT_EQ(run.calls[i].a[0], kOrder[i].event) << i;
  EXPECT_EQ(static_cast<uint32_t>(i_stat), 0x7FFu & ~0x12Au);
  for (const auto& c : run.calls) EXPECT_NE(c.a[0], 0xF0000007u);
}

TEST(KernelInterruptEvents, RestartsAtEverySafePointEndTheSame) {
  Machine m;
  m.h->write32(0x650Cu + 4 * 10, 1);
  m.h->write32(0x650Cu + 4 * 0, 1);
  i_mask = 0x7FFu;
  i_stat = 0x505u;  // lines 0, 2, 8 and 10
  const auto rep = m.h->call_restarting(kRoutine);
  EXPECT_GT(rep.restarts, 8u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

TEST(KernelInterruptEvents, TheInstallerClearsTheWordsAndEnqueuesTheNode) {
  Machine m;
  m.h->stub(0x1EB8u, 0);
  for (uint32_t a = 0x6508u; a < 0x653Cu; a += 4) m.h->write32(a, 0xFFFFFFFFu);
  const HwRun run = m.h->call(0x1CA0u, {1});
  ASSERT_TRUE(run.completed);
  for (uint32_t a = 0x650Cu; a < 0x6538u; a += 4) EXPECT_EQ(m.h->read32(a), 0u) << std::hex << a;
  EXPECT_EQ(m.h->read32(0x6508u), 0xFFFFFFFFu);
  EXPECT_EQ(m.h->read32(0x6538u), 0xFFFFFFFFu);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 1u);
  EXPECT_EQ(run.calls[0].a[1], 0x462Cu);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);  // a jump: enqueue returns to the caller
}

TEST(KernelInterruptEvents, TheSetterStoresAnyLinesWord) {
  Machine m;
  for (uint32_t line : {0u, 10u, 12u}) {
    const HwRun run = m.h->call(0x1CC8u, {line, 0xA0u + line});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(m.h->read32(0x650Cu + 4 * line), 0xA0u + line);
    EXPECT_EQ(run.cpu.gpr[2], 0x650Cu);
  }
}

}  // namespace interrupt_events_test
