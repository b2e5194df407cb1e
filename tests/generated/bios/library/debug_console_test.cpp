// The debug console: what reaches the debug port from each output routine
// (bytes as they are, no terminator, nothing for an empty string or a count
// of 0), the registers each leaves, the counted output's calls of the
// character output; the empty hooks, which change nothing; the start-up
// table walk, which calls a non-zero word of the second table with the
// registers as they are and ends through its empty hook; and the endless
// wait, which keeps ending its block at its entry and taking interrupts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/kernel_services/rom_services.h"
#include "tests/generated/bios/library/library_rom.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_interrupts.h"
#include "tests/support/hw_machine.h"

namespace debug_console_test {

using namespace hw::regs;
using namespace bios_symbols;
using library_rom::debug_text;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kText = 0x80100000u;
constexpr uint32_t kTableWord = 0xBFC00080u;  // the second start-up table's one word
constexpr uint32_t kHook = 0x80120000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/library/debug_console"); }

TEST(LibDebugConsole, StringAndCharacterOutput) {
  HwHarness h(all());
  h.write_bytes(kText, {'h', 'i', 0x80, 0xFF, 0, 'x'});
  HwRun run = h.call(kDebugPutString, {kText});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(debug_text(run), std::string("hi\x80\xFF"));
  EXPECT_EQ(run.io_writes.size(), 4u) << "one byte store a character, nothing else";
  EXPECT_EQ(run.reg(a0), kText + 5) << "past the zero";
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(run.reg(v1), 0x1F800000u);
  run = h.call(kDebugPutString, {kText + 4});
  EXPECT_TRUE(run.io_writes.empty());
  EXPECT_EQ(run.reg(a0), kText + 5);
  run = h.call(kDebugPutChar, {0x1241});
  EXPECT_EQ(debug_text(run), "A");
  EXPECT_EQ(run.reg(v0), 0x1F800000u);
  run = h.call(kDebugPutCharAt, {kText + 2});
  EXPECT_EQ(debug_text(run), "\x80");
  EXPECT_EQ(run.reg(a0), 0xFFFFFF80u) << "the byte sign-extended";
  EXPECT_EQ(run.calls.size(), 0u) << "a jump, returning to the caller";
}

TEST(LibDebugConsole, CountedOutputCallsTheCharacterOutputPerByte) {
  HwHarness h(all());
  h.write_bytes(kText, {'a', 0, 0x90, 'z'});
  h.cpu().gpr[v0] = 0x5555u;
  HwRun run = h.call(kDebugPutCount, {kText, 0});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.io_writes.empty());
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(run.reg(v0), 0x5555u) << "unchanged without a byte";
  run = h.call(kDebugPutCount, {kText, 4});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(debug_text(run), std::string("a\0\x90z", 4)) << "a zero byte too: the count decides";
  ASSERT_EQ(run.calls.size(), 4u);
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(run.calls[i].target, kDebugPutChar);
    EXPECT_EQ(run.calls[i].ra, 0xBFC091D8u);
  }
  EXPECT_EQ(run.calls[2].a[0], 0xFFFFFF90u);
  EXPECT_EQ(run.reg(v0), 0x1F800000u);
  const auto rep = h.call_restarting(kDebugPutCount, {kText, 3});
  EXPECT_GT(rep.restarts, 3u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

TEST(LibDebugConsole, TheEmptyHooksChangeNothing) {
  const uint32_t hooks[] = {kStartupHook1, kStartupHook2, kStartupHook3, kStartupHook4, kStartupHook5,
                            kStartupHook6, kStartupHook7, kProgramEndHook, kStartupWalkEnd};
  HwHarness h(all());
  for (uint32_t hook : hooks) {
    SCOPED_TRACE(hook);
    for (uint32_t r = 1; r < 32; r++) h.cpu().gpr[r] = 0x01010101u * r;
    const CPUState before = h.cpu();
    const HwRun run = h.call(hook, {0x44, 0x55, 0x66, 0x77});
    ASSERT_TRUE(run.completed);
    for (uint32_t r = 1; r < 31; r++)
      if (r < a0 || r > a3) {
        EXPECT_EQ(run.reg(r), r == sp ? HwHarness::kStackTop : before.gpr[r]) << r;
      }
    EXPECT_EQ(run.reg(a0), 0x44u);
    EXPECT_TRUE(run.io_writes.empty());
  }
}

TEST(LibDebugConsole, TheStartupWalkCallsTheSecondTablesWord) {
  for (uint32_t word : {kHook, 0u}) {
    SCOPED_TRACE(word);
    HwHarnessOptions o;
    library_rom::rom_word(o, kTableWord, word);
    HwHarness h(all(), o);
    h.stub(kHook, 0x99u);
    h.write32(kLibErrorPointer, 0x4B4B4B4Bu);
    const HwRun run = h.call(kStartupTableWalk, {0x1234, 0x5678});
    ASSERT_TRUE(run.completed) << "the empty hook returns to the walk's caller";
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(a0), 0x4B4B4B4Bu) << "the word at 0x4B88, handed to the hook";
    ASSERT_EQ(run.calls.size(), word ? 1u : 0u);
    if (word) {
      EXPECT_EQ(run.calls[0].target, kHook);
      EXPECT_EQ(run.calls[0].ra, 0xBFC0846Cu);
      EXPECT_EQ(run.calls[0].a[0], 0x1234u) << "no argument set up";
      EXPECT_EQ(run.calls[0].a[1], 0x5678u);
    }
  }
  HwHarnessOptions o;
  library_rom::rom_word(o, kTableWord, kHook);
  HwHarness h(all(), o);
  h.stub(kHook, 0u);
  const auto rep = h.call_restarting(kStartupTableWalk);
  EXPECT_GT(rep.restarts, 2u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

// The wait never ends by itself: after some passes the test takes the
// machine elsewhere, as a state load would; meanwhile an interrupt is taken
// at the wait's own address.
uint32_t s_deliveries = 0, s_epc = 0;
void handler_fn(CPUState* c) {
  s_deliveries++;
  s_epc = c->cop0[PSX_COP0_EPC];
  c->write_word(0x1F801070u, 0);
  rom_services::return_from_exception(c, c->cop0[PSX_COP0_EPC]);
}

TEST(LibDebugConsole, TheEndlessWaitKeepsTakingInterrupts) {
  constexpr uint32_t kHandler = 0x80060000u;
  HwHarnessOptions o;
  o.extra_rows = {{kHandler & 0x1FFFFFu, handler_fn}};
  uint32_t passes = 0;
  o.on_safe_point = [&passes](uint32_t, uint32_t pc) {
    if (pc != kEndlessWait) return;
    if (++passes == 3) test_support::hw_raise_interrupt(test_support::kHwVblankLine);
    if (passes == 8) test_support::hw_resume_at(HwHarness::kSentinel);
  };
  HwHarness h(all(), o);
  rom_services::install_vector(h, kHandler);
  h.cpu().write_word(0x1F801074u, 1u);  // I_MASK: the vertical blank
  h.cpu().cop0[PSX_COP0_SR] = 0x401u;
  s_deliveries = 0;
  const HwRun run = h.call(kEndlessWait);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(passes, 8u);
  EXPECT_EQ(s_deliveries, 1u);
  EXPECT_EQ(s_epc, kEndlessWait);
  h.cpu().write_word(0x1F801074u, 0);
}

}  // namespace debug_console_test
