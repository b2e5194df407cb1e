// Guest programs run compiled (translated at build time) and interpreted from
// the same bytes must end in the same machine (every CPU word, RAM, the
// scratchpad and the guest cycle count) after the same interrupt checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "runtime/core/interrupts.h"
#include "runtime/core/r3000_isa.h"
#include "tests/recomp/check_points.h"
#include "tests/support/guest_run.h"
#include "tests/support/test_paths.h"
#include "tools/recomp/image.h"
#include "tools/recomp/recompiler.h"

TESSARIN_COMPILED_PROGRAM(recomp_recomp_isa)
TESSARIN_COMPILED_PROGRAM(recomp_recomp_crc)
TESSARIN_COMPILED_PROGRAM(recomp_recomp_sort)
TESSARIN_COMPILED_PROGRAM(recomp_recomp_nonlocal)
TESSARIN_COMPILED_PROGRAM(recomp_recomp_irq)

namespace {

using test_support::GuestMachine;

struct ProgramCase {
  const char* name;
  const test_support::CompiledProgram* compiled;
};

const ProgramCase kPrograms[] = {
    {"recomp_isa", &recomp_recomp_isa::compiled},
    {"recomp_crc", &recomp_recomp_crc::compiled},
    {"recomp_sort", &recomp_recomp_sort::compiled},
    {"recomp_nonlocal", &recomp_recomp_nonlocal::compiled},
    {"recomp_irq", &recomp_recomp_irq::compiled},
};

std::string elf_of(const char* name) { return std::string(TESSARIN_GUEST_DIR) + "/" + name + ".elf"; }

class RecompDiff : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(RecompDiff, CompiledAndInterpretedEndAlike) {
  const ProgramCase& p = GetParam();
  GuestMachine interp = test_support::run_guest_program(elf_of(p.name), nullptr, 50'000'000, true);
  GuestMachine comp = test_support::run_guest_program(elf_of(p.name), p.compiled, 50'000'000, true);
  ASSERT_TRUE(interp.finished) << "interpreted run did not reach _exit, pc " << std::hex << interp.cpu.pc;
  ASSERT_TRUE(comp.finished) << "compiled run did not reach _exit, pc " << std::hex << comp.cpu.pc;
  // Every dispatch of the compiled run found a compiled function; the
  // interpreted run had none to find.
  EXPECT_EQ(comp.native_runs, comp.dispatches);
  EXPECT_GT(comp.native_runs, 0u);
  EXPECT_EQ(interp.native_runs, 0u);
  recomp_test::expect_same_machine(comp, interp, "compiled", "interpreted");
  // The program's own result is in RAM: both runs computed it.
  uint32_t result;
  std::memcpy(&result, comp.ram.data() + 0x100, 4);
  EXPECT_NE(result, 0u);

  // Neither run nests a dispatcher loop for a guest call: compiled code
  // returns every call to the runner's loop, and the interpreter follows
  // calls and returns within its run. Only exception handlers run nested.
  for (const GuestMachine* m : {&comp, &interp}) {
    size_t nested = 0;
    for (const test_support::IrqCheck& c : m->checks) nested += !c.in_handler && c.loops != 0;
    EXPECT_EQ(nested, 0u) << (m == &comp ? "compiled" : "interpreted") << " checks inside a nested loop";
  }

  const recomp::GuestImage img = recomp::load_elf(test_support::read_file(elf_of(p.name)));
  const recomp_test::CheckComparison cmp = recomp_test::compare_checks(comp, interp, img, recomp_test::leaders_of(img));
  EXPECT_EQ(cmp.mismatch, "");
  EXPECT_GT(cmp.common, 0u);
  EXPECT_EQ(cmp.compiled_rfe_exits, comp.deliveries.size()) << "one RFE jump per handler run";
}

INSTANTIATE_TEST_SUITE_P(Programs, RecompDiff, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& i) { return std::string(i.param.name); });

uint32_t out_word(const GuestMachine& m, uint32_t i) {
  uint32_t v;
  std::memcpy(&v, m.ram.data() + 0x1F0000 + 4 * i, 4);
  return v;
}

// A non-local return (setjmp/longjmp style) out of a ten-deep recursion, run
// both ways: each level left its mark, none went on after its call, and the
// saved context resumed with the value passed to the jump.
TEST(RecompNonLocal, ReturnResumesAtTheSavedContext) {
  for (const test_support::CompiledProgram* compiled :
       {static_cast<const test_support::CompiledProgram*>(nullptr), &recomp_recomp_nonlocal::compiled}) {
    SCOPED_TRACE(compiled ? "compiled" : "interpreted");
    GuestMachine m = test_support::run_guest_program(elf_of("recomp_nonlocal"), compiled);
    ASSERT_TRUE(m.finished);
    EXPECT_EQ(out_word(m, 6), 0x77u);
    for (uint32_t d = 0; d < 10; d++) {
      EXPECT_EQ(out_word(m, 64 + d), d * 0x101u) << "depth " << d;
      EXPECT_EQ(out_word(m, 80 + d), 0u) << "depth " << d << " went on after the jump";
    }
    EXPECT_EQ(out_word(m, 74), 0u) << "the recursion stopped at depth 9";
    EXPECT_EQ(m.cpu.gpr[29], 0x801FFF00u) << "stack pointer restored";
  }
}

// Two interrupts, delivered alike both ways (same EPC, same cycle, the
// handler run once each): a software interrupt the program raises with a
// COP0 write, taken by the check right after the write; then root counter 2,
// whose line goes up inside a loop, taken at the loop's branch back. Both
// are points where compiled and interpreted code both check.
TEST(RecompIrq, DeliveredAtTheSameSafePointsBothWays) {
  GuestMachine interp = test_support::run_guest_program(elf_of("recomp_irq"), nullptr, 50'000'000, true);
  GuestMachine comp = test_support::run_guest_program(elf_of("recomp_irq"), &recomp_recomp_irq::compiled, 50'000'000, true);
  ASSERT_TRUE(interp.finished);
  ASSERT_TRUE(comp.finished);
  ASSERT_EQ(interp.deliveries.size(), 2u);
  ASSERT_EQ(comp.deliveries.size(), 2u);
  EXPECT_EQ(out_word(interp, 9), 2u) << "the handler ran once per delivery";
  EXPECT_EQ(out_word(interp, 14), 1u) << "the software interrupt was taken before the next store";
  const recomp::GuestImage img = recomp::load_elf(test_support::read_file(elf_of("recomp_irq")));
  for (size_t n = 0; n < 2; n++) {
    SCOPED_TRACE(n == 0 ? "software interrupt" : "root counter 2");
    const test_support::IrqDelivery& d = interp.deliveries[n];
    EXPECT_EQ(comp.deliveries[n].epc, d.epc);
    EXPECT_EQ(comp.deliveries[n].cycle, d.cycle);
    EXPECT_EQ(out_word(interp, 16 + n), d.epc) << "the handler saw the EPC the delivery chose";
    // The check that delivered it, in each run.
    auto at = [&](const GuestMachine& m) {
      for (const test_support::IrqCheck& c : m.checks)
        if (c.pc == d.epc && c.cycle == d.cycle && !c.in_handler) return c;
      return test_support::IrqCheck{};
    };
    EXPECT_EQ(at(comp).entry, PSX_IRQ_CHECK_AT);
    EXPECT_EQ(at(interp).entry, PSX_IRQ_CHECK_PLAIN);
    if (n == 0) {
      // Right after the COP0 write to CAUSE (the core's check, not a pump).
      const uint32_t w = img.word(d.epc - 4);
      EXPECT_EQ(w & 0xFFE0F800u, 0x40806800u) << std::hex << w;
      EXPECT_EQ(at(interp).pump, 0);
    } else {
      // The pump after the loop's branch back, whose target is EPC.
      EXPECT_EQ(at(interp).pump, 1);
      bool loop_head = false;
      for (uint32_t a = d.epc; a < d.epc + 32 && !loop_head; a += 4) {
        const uint32_t w = img.word(a);
        const uint32_t op = r3k_op(w);
        if (op == R3K_OP_BEQ || op == R3K_OP_BNE || op == R3K_OP_REGIMM || op == R3K_OP_BLEZ || op == R3K_OP_BGTZ)
          loop_head = a + 4 + (static_cast<uint32_t>(static_cast<int16_t>(r3k_imm16(w))) << 2) == d.epc;
      }
      EXPECT_TRUE(loop_head) << std::hex << d.epc;
      // Counter 2 as the handler read it: the line went up at the target
      // (3000) within the loop iteration before the delivery, not at a later
      // device service.
      EXPECT_GE(out_word(interp, 11), 3000u);
      EXPECT_LT(out_word(interp, 11), 3000u + 64u);
    }
  }
}

}  // namespace
