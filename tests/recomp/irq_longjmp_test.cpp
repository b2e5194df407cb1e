// An interrupt handler that leaves through a jump buffer instead of
// returning to the interrupted code (tests/guest/irq_longjmp.S): the native
// code interrupted at a block end must leave to its dispatcher at the PC the
// guest chose, not go on with its own loop. The program runs interpreted,
// compiled, and with a hand-written twin of its busy loop; the three end in
// the same machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "handwritten/authoring.h"
#include "runtime/core/psx_icache.h"
#include "tests/support/guest_run.h"
#include "tests/support/test_paths.h"

TESSARIN_COMPILED_PROGRAM(recomp_irq_longjmp)

// The hand-written twin of the program's busy loop, instruction by
// instruction as the program has it (spin at 0x80010200, its loop head at
// 0x80010208), with the instruction fetches compiled code makes, so that its
// timing is the listing's to the cycle.
HW_PART_BEGIN(tests_irq_longjmp)

HW_GAME(80010200, 0x80010224u, HW_LEAF, hw_label(0x80010208u))
HW_BODY(func_80010200) {
  HW_BEGIN(func_80010200);
  psx_icache_fetch(ctx, 0x80010200u);
  r[t0] = 0;
  psx_cyc_step(ctx, 1u << t0);  // or t0, zero, zero
  r[t2] = 0x80010000u;
  psx_cyc_step(ctx, 1u << t2);  // lui t2, 0x8001
  HW_LABEL_AT(0x80010208u);
  psx_icache_fetch(ctx, 0x80010208u);
  r[t0] += 1;
  psx_cyc_step(ctx, 1u << t0);                                     // addiu t0, t0, 1
  r[t1] = psx_cyc_load_word(ctx, r[t2] + 0x1000u, t1, 1u << t2);  // lw t1, 0x1000(t2): the flag
  psx_icache_fetch(ctx, 0x80010210u);
  psx_cyc_step(ctx, 0);         // nop
  psx_cyc_step(ctx, 1u << t1);  // beq t1, zero, the loop head
  psx_cyc_step(ctx, 0);         // nop (delay slot)
  if (r[t1] == 0) HW_GOTO_AT(0x80010208u);
  psx_icache_fetch(ctx, 0x8001021Cu);
  psx_cyc_step(ctx, 1u << ra);  // jr ra
  psx_icache_fetch(ctx, 0x80010220u);
  r[v0] = r[t0];
  psx_cyc_step(ctx, (1u << v0) | (1u << t0));  // or v0, t0, zero (delay slot)
  HW_RETURN();
  HW_END();
}

HW_PART_END(tests_irq_longjmp)

namespace {

using test_support::GuestMachine;

std::string elf() { return std::string(TESSARIN_GUEST_DIR) + "/irq_longjmp.elf"; }

uint32_t word(const GuestMachine& m, uint32_t addr) {
  uint32_t v;
  std::memcpy(&v, m.ram.data() + (addr & 0x1FFFFFu), 4);
  return v;
}

void expect_same(const GuestMachine& a, const GuestMachine& b, const char* what) {
  SCOPED_TRACE(what);
  for (int r = 0; r < 32; r++) EXPECT_EQ(a.cpu.gpr[r], b.cpu.gpr[r]) << "r" << r;
  EXPECT_EQ(a.cpu.cop0[12], b.cpu.cop0[12]);
  EXPECT_TRUE(a.ram == b.ram);
  EXPECT_EQ(a.cycles, b.cycles);
}

// Interpreted and compiled, with the instruction cache's timing: the compiled
// busy loop, interrupted at its branch back, leaves for the jump buffer's PC.
TEST(InterruptLongJump, CompiledCodeLeavesWhereTheHandlerSentTheGuest) {
  const GuestMachine interp = test_support::run_guest_program(elf(), nullptr, 5'000'000);
  const GuestMachine comp = test_support::run_guest_program(elf(), &recomp_irq_longjmp::compiled, 5'000'000);
  ASSERT_TRUE(interp.finished) << "interpreted run did not reach _exit";
  ASSERT_TRUE(comp.finished) << "compiled run did not reach _exit (the busy loop went on after the handler)";
  EXPECT_GT(comp.native_runs, 0u);
  // Three deliveries, each interrupting the loop at its head and leaving
  // through the jump buffer with the jump buffer's registers.
  ASSERT_EQ(comp.deliveries.size(), 3u);
  for (uint32_t round = 0; round < 3; round++) {
    EXPECT_EQ(comp.deliveries[round].epc, 0x80010208u) << round;
    EXPECT_GT(word(comp, 0x80011020u + 4 * round), 100u) << "passes of round " << round;
    EXPECT_EQ(word(comp, 0x80011030u + 4 * round), 0x80010208u) << "EPC the handler saw in round " << round;
  }
  // Later rounds wait longer for their counter: more passes.
  EXPECT_LT(word(comp, 0x80011020u), word(comp, 0x80011024u));
  EXPECT_EQ(word(comp, 0x8001105Cu), 0u) << "the code after the call ran: the loop went on after the handler";
  EXPECT_EQ(comp.cpu.gpr[17], 0x12345678u);  // s1 as the jump buffer gave it back
  EXPECT_EQ(comp.cpu.gpr[16], 3u);           // three rounds
  EXPECT_NE(word(comp, 0x80000100u), 0u);    // the folded result
  expect_same(comp, interp, "compiled against interpreted");
}

// The compiled program with the hand-written twin in place of its compiled
// loop, against the interpreter and the compiled program.
TEST(InterruptLongJump, HandWrittenCodeLeavesWhereTheHandlerSentTheGuest) {
  const GuestMachine interp = test_support::run_guest_program(elf(), nullptr, 5'000'000);
  const GuestMachine comp = test_support::run_guest_program(elf(), &recomp_irq_longjmp::compiled, 5'000'000);
  const GuestMachine hand = test_support::run_guest_program_handwritten(
      elf(), &recomp_irq_longjmp::compiled, {&hw_code_tests_irq_longjmp::func_80010200_decl}, 5'000'000);
  ASSERT_TRUE(interp.finished);
  ASSERT_TRUE(comp.finished);
  ASSERT_TRUE(hand.finished) << "the hand-written loop went on after the handler";
  EXPECT_GT(hand.native_runs, 0u);
  EXPECT_EQ(word(hand, 0x8001105Cu), 0u) << "the code after the call ran: the loop went on after the handler";
  ASSERT_EQ(hand.deliveries.size(), 3u);
  for (const auto& d : hand.deliveries) EXPECT_EQ(d.epc, 0x80010208u);
  expect_same(hand, interp, "hand-written against interpreted");
  expect_same(hand, comp, "hand-written against compiled");
}

}  // namespace
