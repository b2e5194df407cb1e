// The report of an unimplemented kernel call: its twelve prints in order with
// thread 0's saved registers (another thread being current), the loop it ends
// in, which keeps taking interrupts; and the small entries of the stretch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/kernel_services/rom_services.h"
#include "tests/support/hw_interrupts.h"
#include "tests/support/hw_machine.h"

namespace unimplemented_calls_test {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kThreads = 0x9000u, kProcTable = 0x8F00u;
constexpr uint32_t kHandler = 0x80060000u;
constexpr uint32_t kEndlessLoop = 0xBFC05E08u;  // where the report ends

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/kernel_services/unimplemented_calls"); }

// The loop never ends by itself: after the last print an interrupt comes up,
// whose handler counts a few deliveries.
uint32_t s_deliveries = 0, s_loop_epc = 0;
void handler_fn(CPUState* c) {
  c->pc = 0;
  s_loop_epc = c->cop0[PSX_COP0_EPC];
  if (++s_deliveries < 4) {
    rom_services::return_from_exception(c, c->cop0[PSX_COP0_EPC]);
    return;
  }
  // Nothing in the guest leaves the loop: the test leaves it as a state load would.
  c->write_word(0x1F801070u, 0);
  test_support::hw_resume_at(HwHarness::kSentinel);
}

TEST(RomUnimplementedCalls, TheReportPrintsThreadZerosRegistersThenLoopsForEver) {
  HwHarnessOptions opt;
  opt.extra_rows = {{kHandler & 0x1FFFFFu, handler_fn}};
  HwHarness h(all(), opt);
  rom_services::install_vector(h, kHandler);
  h.write32(kThreadTable, kThreads);
  h.write32(kProcessTable, kProcTable);
  h.write32(kProcTable, kThreads + 192);  // thread 1 runs
  for (uint32_t i = 0; i < 96; i++) h.write32(kThreads + 4 * i, 0x7000u + 4 * i);
  h.cpu().cop0[8] = 0xBADADD00u;  // the bad virtual address
  h.cpu().write_word(0x1F801074u, 1u);  // I_MASK: the vertical blank
  h.cpu().cop0[PSX_COP0_SR] = 0x401u;
  uint32_t prints = 0;
  h.stub(kDebugPrint, [&](CPUState&) {
    if (++prints == 12) test_support::hw_raise_interrupt(test_support::kHwVblankLine);
  });
  s_deliveries = 0;
  const HwRun run = h.call(kReportUnimplementedCall, {kB0CallVector, 0x5Au, 0x80012345u});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(s_deliveries, 4u) << "the loop goes on taking interrupts";
  EXPECT_EQ(s_loop_epc, kEndlessLoop);
  ASSERT_EQ(run.calls.size(), 12u);
  auto word = [](uint32_t off) { return 0x7000u + off; };
  struct Want {
    uint32_t a0, a1, a2, a3, stack, ra;
  };
  std::vector<Want> want = {{0xBFC09830u, kB0CallVector, 0x5Au, 0x80012345u, 0, 0xBFC05CBCu},
                            {0xBFC09860u, word(136), word(148), word(152), 0xBADADD00u, 0xBFC05CE0u}};
  for (uint32_t i = 0; i < 8; i++)
    want.push_back({0xBFC09894u + 40 * i, word(8 + 16 * i), word(12 + 16 * i), word(16 + 16 * i), word(20 + 16 * i),
                    0xBFC05D00u + 0x20 * i});
  want.push_back({0xBFC099D4u, word(136), word(140), 0, 0, 0xBFC05DF4u});
  want.push_back({0xBFC09670u, 0, 0, 0, 0, 0xBFC05E00u});
  for (size_t k = 0; k < 12; k++) {
    SCOPED_TRACE(k);
    const auto& c = run.calls[k];
    EXPECT_EQ(c.a[0], want[k].a0);
    if (k < 11) {
      EXPECT_EQ(c.a[1], want[k].a1);
      EXPECT_EQ(c.a[2], want[k].a2);
    }
    if (k < 10) {
      EXPECT_EQ(c.a[3], want[k].a3);
    }
    if (k >= 1 && k < 10) {
      EXPECT_EQ(c.stack[0], want[k].stack);
    }
    EXPECT_EQ(c.ra, want[k].ra);
    EXPECT_EQ(c.sp, HwHarness::kStackTop - 40);
  }
  // The caller's s0, s1 and ra stay in the frame; they are never restored.
  EXPECT_EQ(h.read32(HwHarness::kStackTop - 40 + 36), HwHarness::kSentinel);
}

TEST(RomUnimplementedCalls, TheSmallEntries) {
  HwHarness h(all());
  for (uint32_t a = 0x9000; a < 0x9040; a += 4) h.write32(a, 0xEEEEEEEEu);
  const HwRun zero_word = h.call(kClearWordAt24, {0x9008u});
  ASSERT_TRUE(zero_word.completed);
  for (uint32_t a = 0x9000; a < 0x9040; a += 4)
    EXPECT_EQ(h.read32(a), a == 0x9020u ? 0u : 0xEEEEEEEEu) << std::hex << a;
  EXPECT_EQ(h.call(kReturnZero).reg(v0), 0u);
  EXPECT_EQ(h.call(kRomExceptionVectorAddress).reg(v0), 0xBFC00080u);
}

TEST(RomUnimplementedCalls, BothDecimalEntriesHandTheTextToTheParserInBaseTen) {
  for (uint32_t entry : {kDecimalNumber, kDecimalNumberAgain}) {
    SCOPED_TRACE(entry);
    HwHarness h(all());
    h.stub(kParseNumber, 1234u);
    const HwRun run = h.call(entry, {0x80090000u, 0x55u, 0x66u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 1234u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], 0x80090000u);
    EXPECT_EQ(run.calls[0].a[1], 0u) << "no end pointer";
    EXPECT_EQ(run.calls[0].a[2], 10u);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel) << "the parser returns to the kernel caller";
  }
}

}  // namespace unimplemented_calls_test
