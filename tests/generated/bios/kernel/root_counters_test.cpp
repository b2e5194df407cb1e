// The root-counter services: the tests that deliver a counter's event, the
// tails (whole and in pieces) that acknowledge and leave the interrupt, the
// installer, and the calls on the counters' registers and I_MASK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/interrupts.h"
#include "tests/generated/bios/kernel/kernel_listing.h"
#include "tests/support/hw_harness.h"

namespace root_counters_test {

using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kDeliverEvent = 0x2610u, kExceptionReturn = 0x29CCu, kEnqueue = 0x1EB8u;
constexpr uint32_t kIStat = 0x1F801070u, kIMask = 0x1F801074u;

const char* const kNames[] = {
    "VedoDAZU_func_00001A74", "VedoDAZU_func_00001ACC", "VedoDAZU_func_00001B24", "VedoDAZU_func_00001B7C",
    "VedoDAZU_func_00001BD0", "VedoDAZU_func_00001C00", "VedoDAZU_func_00001C04", "VedoDAZU_func_00001C14",
    "VedoDAZU_func_00001C18", "VedoDAZU_func_00001C1C", "VedoDAZU_func_00001C34", "VedoDAZU_func_00001C38",
    "VedoDAZU_func_00001C44", "VedoDAZU_func_00001C48", "VedoDAZU_func_00001C4C", "VedoDAZU_func_00001C58",
    "VedoDAZU_func_00001C6C", "VedoDAZU_func_00001C70", "VedoDAZU_func_00001C78", "VedoDAZU_func_00001CE0",
    "VedoDAZU_func_00001D84", "VedoDAZU_func_00001DA0", "VedoDAZU_func_00001DC4", "VedoDAZU_func_00001E24",
    "VedoDAZU_func_00001E58", "VedoDAZU_func_00001E8C"};

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> out;
  for (const char* n : kNames) out.push_back(kernel_listing::registered(n));
  return out;
}

struct Machine {
  Machine() : h(all()) {
    h.cpu().cop0[PSX_COP0_SR] = 0;  // the kernel's handlers run with interrupts off
    i_stat = 0;
    i_mask = 0;
  }
  ~Machine() {
    i_stat = 0;
    i_mask = 0;
  }
  uint32_t io(uint32_t addr) { return h.cpu().read_word(addr); }
  HwHarness h;
};

TEST(KernelRootCounters, EveryFunctionIsRegisteredAndAccepted) {
  for (const char* n : kNames) ASSERT_NE(kernel_listing::registered(n), nullptr) << n;
  Machine m;
  for (const char* n : kNames) {
    const HwVerdict& v = m.h.verdict(*kernel_listing::registered(n));
    EXPECT_EQ(v.status, HW_ACCEPTED) << n << ": " << v.reason;
  }
}

TEST(KernelRootCounters, ATestDeliversOnlyAnEnabledPendingLine) {
  struct Counter {
    uint32_t entry, bit, n;
  } counters[] = {{0x1B7Cu, 0x10u, 0}, {0x1B24u, 0x20u, 1}, {0x1ACCu, 0x40u, 2}, {0x1A74u, 0x01u, 3}};
  struct Lines {
    bool enabled, pending;
  } lines[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Counter& c : counters)
    for (const Lines& l : lines) {
      SCOPED_TRACE(testing::Message() << "counter " << c.n << " enabled " << l.enabled << " pending " << l.pending);
      Machine m;
      m.h.stub(kDeliverEvent, 0x77u);
      i_mask = (l.enabled ? c.bit : 0) | 0x400u;  // other lines do not count
      i_stat = (l.pending ? c.bit : 0) | 0x200u;
      const HwRun run = m.h.call(c.entry);
      ASSERT_TRUE(run.completed);
      EXPECT_TRUE(run.kept.empty());
      const bool delivered = l.enabled && l.pending;
      EXPECT_EQ(run.cpu.gpr[2], delivered ? 1u : 0u);
      ASSERT_EQ(run.calls.size(), delivered ? 1u : 0u);
      if (delivered) {
        EXPECT_EQ(run.calls[0].a[0], 0xF2000000u + c.n);
        EXPECT_EQ(run.calls[0].a[1], 2u);
        EXPECT_EQ(run.calls[0].sp, HwHarness::kStackTop - 24);
      }
      EXPECT_EQ(static_cast<uint32_t>(i_stat), (l.pending ? c.bit : 0) | 0x200u);  // the test acknowledges nothing
    }
}

TEST(KernelRootCounters, ATestRestartsEndTheSame) {
  Machine m;
  m.h.stub(kDeliverEvent, 0);
  i_mask = 0x20u;
  i_stat = 0x20u;
  const auto rep = m.h.call_restarting(0x1B24u);
  EXPECT_GT(rep.restarts, 1u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

// With the tail word nonzero a tail acknowledges only its line and leaves
// through the exception return; with it 0 it returns to the walk and the line
// stays pending.
TEST(KernelRootCounters, TailsAcknowledgeAndLeaveOnlyWithTheirWordSet) {
  struct Tail {
    uint32_t entry, bit, word;
  } tails[] = {{0x1C6Cu, 0x10u, 0x64FCu}, {0x1C38u, 0x20u, 0x6500u}, {0x1C04u, 0x40u, 0x6504u},
               {0x1BD0u, 0x01u, 0x6508u}};
  for (const Tail& t : tails)
    for (uint32_t word : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << std::hex << "tail 0x" << t.entry << " word " << word);
      Machine m;
      // The exception return never comes back: the stub ends the run.
      m.h.stub(kExceptionReturn, [](CPUState& c) { c.gpr[31] = HwHarness::kSentinel; });
      m.h.write32(t.word, word);
      i_stat = 0x7FFu;
      const HwRun run = m.h.call(t.entry, {1});
      ASSERT_TRUE(run.completed);
      if (word == 0) {
        EXPECT_TRUE(run.calls.empty());
        EXPECT_EQ(static_cast<uint32_t>(i_stat), 0x7FFu);
        EXPECT_EQ(run.cpu.gpr[29], HwHarness::kStackTop);
        EXPECT_EQ(run.cpu.gpr[2], 0xBF800000u);
      } else {
        ASSERT_EQ(run.calls.size(), 1u);
        EXPECT_EQ(run.calls[0].target & 0x1FFFFFu, kExceptionReturn);
        EXPECT_EQ(static_cast<uint32_t>(i_stat), 0x7FFu & ~t.bit);
        EXPECT_EQ(run.calls[0].sp, HwHarness::kStackTop - 24);
        EXPECT_EQ(m.h.read32(run.calls[0].sp + 20), HwHarness::kSentinel);  // ra kept in the frame
      }
    }
}

TEST(KernelRootCounters, TheInstallerLinksTheFourNodesAndClearsTheCounters) {
  Machine m;
  m.h.stub(kEnqueue, 0);
  i_mask = 0x7FFu;
  for (uint32_t n = 0; n < 3; n++) {
    m.h.cpu().write_half(0x1F801104u + 16 * n, 0x1F0u);
    m.h.cpu().write_half(0x1F801108u + 16 * n, 0x1234u);
  }
  const HwRun run = m.h.call(0x1CE0u, {2});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(static_cast<uint32_t>(i_mask), 0x7FFu & 0xFFFFFF8Eu);
  ASSERT_EQ(run.calls.size(), 4u);
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(run.calls[i].a[0], 2u);
    EXPECT_EQ(run.calls[i].a[1], 0x45ECu + 16u * i);
    EXPECT_EQ(m.h.read32(0x64FCu + 4u * i), 1u);
  }
  EXPECT_EQ(run.cpu.gpr[2], 0u);
  for (uint32_t n = 0; n < 3; n++) {  // the value counts on after its zero store
    EXPECT_EQ(m.h.cpu().read_half(0x1F801104u + 16 * n) & 0x3FFu, 0u);
    EXPECT_EQ(m.h.cpu().read_half(0x1F801108u + 16 * n), 0u);
  }
  const auto rep = m.h.call_restarting(0x1CE0u, {2});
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
    const HwRun run = m.h.call(0x1DC4u, {c.counter, c.target, c.flags});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.cpu.gpr[2], c.result);
    if (c.result) {
      const uint32_t base = 0x1F801100u + 16u * (c.counter & 0xFFFFu);
      EXPECT_EQ(m.h.cpu().read_half(base + 8) & 0xFFFFu, c.target & 0xFFFFu);
      EXPECT_EQ(m.h.cpu().read_half(base + 4) & 0x3FFu, c.mode);
    }
  }
}

TEST(KernelRootCounters, ReadResetExchangeAndTheMaskCalls) {
  Machine m;
  m.h.call(0x1DC4u, {2, 0xFFFFu, 0});
  // read: whole argument
  EXPECT_EQ(m.h.call(0x1DA0u, {3}).cpu.gpr[2], 0u);
  EXPECT_EQ(m.h.call(0x1DA0u, {0xF2000001u}).cpu.gpr[2], 0u);
  EXPECT_LT(m.h.call(0x1DA0u, {2}).cpu.gpr[2], 0x10000u);
  // reset: low 16 bits
  EXPECT_EQ(m.h.call(0x1E8Cu, {0xF2000002u}).cpu.gpr[2], 1u);
  EXPECT_EQ(m.h.call(0x1E8Cu, {3}).cpu.gpr[2], 0u);
  // exchange: the old word back, the new one stored, for any counter
  m.h.write32(0x6500u, 1);
  HwRun run = m.h.call(0x1D84u, {1, 0});
  EXPECT_EQ(run.cpu.gpr[2], 1u);
  EXPECT_EQ(m.h.read32(0x6500u), 0u);
  run = m.h.call(0x1D84u, {5, 0xABCDu});
  EXPECT_EQ(m.h.read32(0x64FCu + 20u), 0xABCDu);
}

// Enable and disable read the image's table at 0xBFC0A2CC for any counter.
TEST(KernelRootCounters, EnableAndDisableUseTheImagesTableForAnyCounter) {
  test_support::HwHarnessOptions o;
  for (uint32_t n = 0; n < 4; n++) o.rom_words[0xBFC0A2CCu + 4 * n] = n == 3 ? 0x001u : 0x10u << n;
  test_support::HwHarness h(all(), o);
  h.cpu().cop0[PSX_COP0_SR] = 0;
  struct Case {
    uint32_t counter, result, mask_after;
    bool enable;
  } cases[] = {{0, 1, 0x10u, true}, {0xF2000001u, 1, 0x30u, true}, {3, 0, 0x31u, true}, {3, 1, 0x30u, false},
               {0, 1, 0x20u, false}};
  i_mask = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.counter << (c.enable ? " enable" : " disable"));
    const HwRun run = h.call(c.enable ? 0x1E24u : 0x1E58u, {c.counter});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.cpu.gpr[2], c.result);
    EXPECT_EQ(static_cast<uint32_t>(i_mask), c.mask_after);
  }
  i_mask = 0;
}

}  // namespace root_counters_test
