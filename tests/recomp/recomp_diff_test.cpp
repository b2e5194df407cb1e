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
#include "tests/support/guest_run.h"
#include "tests/support/test_paths.h"
#include "tools/recomp/image.h"
#include "tools/recomp/recompiler.h"

#define RECOMP_PROGRAM(ns)                                                   \
  namespace ns {                                                             \
  void psx_game_install(void);                                               \
  extern const PsxGameDispatchEntry k_psx_game_dispatch[];                   \
  extern const uint32_t k_psx_game_dispatch_count;                           \
  extern const PsxCodeRange k_psx_game_code_ranges[];                        \
  extern const uint32_t k_psx_game_code_range_count;                         \
  inline const test_support::CompiledProgram compiled{                       \
      psx_game_install, k_psx_game_dispatch, &k_psx_game_dispatch_count,     \
      k_psx_game_code_ranges, &k_psx_game_code_range_count};                 \
  }
RECOMP_PROGRAM(recomp_recomp_isa)
RECOMP_PROGRAM(recomp_recomp_crc)
RECOMP_PROGRAM(recomp_recomp_sort)
RECOMP_PROGRAM(recomp_recomp_nonlocal)
RECOMP_PROGRAM(recomp_recomp_irq)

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

// The first differing byte of two memories, as a readable note.
std::string first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t base) {
  for (size_t i = 0; i < a.size() && i < b.size(); i++)
    if (a[i] != b[i]) {
      char note[96];
      std::snprintf(note, sizeof note, "first difference at 0x%08zX: compiled %02X, interpreted %02X",
                    base + i, a[i], b[i]);
      return note;
    }
  return "";
}

void expect_same_machine(const GuestMachine& c, const GuestMachine& i) {
  for (int r = 0; r < 32; r++) EXPECT_EQ(c.cpu.gpr[r], i.cpu.gpr[r]) << "r" << r;
  EXPECT_EQ(c.cpu.pc, i.cpu.pc);
  EXPECT_EQ(c.cpu.hi, i.cpu.hi);
  EXPECT_EQ(c.cpu.lo, i.cpu.lo);
  for (int r = 0; r < 32; r++) EXPECT_EQ(c.cpu.cop0[r], i.cpu.cop0[r]) << "cop0 " << r;
  for (int r = 0; r < 32; r++) EXPECT_EQ(c.cpu.cop2_data[r], i.cpu.cop2_data[r]) << "cop2 data " << r;
  for (int r = 0; r < 32; r++) EXPECT_EQ(c.cpu.cop2_ctrl[r], i.cpu.cop2_ctrl[r]) << "cop2 ctrl " << r;
  EXPECT_TRUE(c.ram == i.ram) << first_difference(c.ram, i.ram, 0x80000000u);
  EXPECT_TRUE(c.scratch == i.scratch) << first_difference(c.scratch, i.scratch, 0x1F800000u);
  EXPECT_EQ(c.cycles, i.cycles);
  EXPECT_EQ(c.cpu.muldiv_ready_cycle, i.cpu.muldiv_ready_cycle);
  EXPECT_EQ(0, std::memcmp(c.cpu.load_absorb, i.cpu.load_absorb, sizeof c.cpu.load_absorb));
  EXPECT_EQ(c.cpu.pending_load_reg, i.cpu.pending_load_reg);
}

// The interrupt checks of the two runs, compared on the points where both
// execution paths define one: after every branch or jump, at the address
// execution goes on at (the target, or the fall-through of a branch not
// taken), which is the end of a compiled block and the interpreter's pump
// after a control transfer; and right after an MTC0 that unmasks a pending
// software interrupt. Same PCs, same cycle counts, same order; inside
// exception handlers too.
// Each path adds points of its own, left out of the comparison:
// - the interpreter: its entry polls and the pumps at the return PC, on
//   leaving interpretable RAM, at the instruction guard and after a long run;
//   and, after an MTC0, its run loop's check at the same PC and cycle as the
//   instruction's own check (one point);
// - compiled code: the dispatcher's check before it enters a compiled
//   function; the end of a block that runs into the next block without a
//   transfer (a block start after a SYSCALL, or a branch target reached in
//   sequence); and the exit of a handler's RFE jump, where the interpreter
//   leaves for the exception return before it would pump.
struct CheckComparison {
  std::string mismatch;  // empty when the sequences agree
  size_t common = 0, compiled_sequential = 0, compiled_rfe_exits = 0, interpreter_own = 0;
};

std::string point_note(const char* who, size_t n, const test_support::IrqCheck& c) {
  char note[112];
  std::snprintf(note, sizeof note, "%s check %zu at %08X, cycle %llu%s", who, n, c.pc, (unsigned long long)c.cycle,
                c.in_handler ? " (in the handler)" : "");
  return note;
}

CheckComparison compare_checks(const GuestMachine& comp, const GuestMachine& interp, const recomp::GuestImage& img,
                               const std::set<uint32_t>& leaders) {
  CheckComparison r;
  std::vector<test_support::IrqCheck> want;  // the interpreter's points on the common list
  for (const test_support::IrqCheck& c : interp.checks) {
    const bool repeat = !want.empty() && c == want.back() && c.in_handler == want.back().in_handler;
    if (c.entry == PSX_IRQ_CHECK_PLAIN && (c.pump == 1 || c.pump == 0) && !repeat) want.push_back(c);
    else r.interpreter_own++;
  }
  std::set<uint32_t> epcs;
  for (const test_support::IrqDelivery& d : comp.deliveries) epcs.insert(d.epc);
  size_t i = 0;
  for (size_t k = 0; k < comp.checks.size(); k++) {
    const test_support::IrqCheck& c = comp.checks[k];
    if (c.entry == PSX_IRQ_CHECK_DISPATCH_ENTRY) continue;
    if (i < want.size() && c == want[i] && c.in_handler == want[i].in_handler) {
      i++;
      r.common++;
      continue;
    }
    const bool sequential = leaders.count(c.pc) && !r3k_is_control_transfer(img.word(c.pc - 4)) &&
                            !r3k_is_control_transfer(img.word(c.pc - 8));
    if (sequential && !c.in_handler) {
      r.compiled_sequential++;
      continue;
    }
    if (c.in_handler && epcs.count(c.pc)) {
      r.compiled_rfe_exits++;
      continue;
    }
    r.mismatch = point_note("compiled", k, c) + "; the interpreter's next is " +
                 (i < want.size() ? point_note("interpreted", i, want[i]) : std::string("none"));
    return r;
  }
  if (i < want.size()) r.mismatch = "compiled run has no check for " + point_note("interpreted", i, want[i]);
  return r;
}

// Block starts of a program as the recompiler splits it.
std::set<uint32_t> leaders_of(const recomp::GuestImage& img) {
  recomp::Program prog = recomp::analyse(img, {});
  std::set<uint32_t> out;
  for (const recomp::Function& f : prog.funcs) out.insert(f.leaders.begin(), f.leaders.end());
  return out;
}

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
  expect_same_machine(comp, interp);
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
  const CheckComparison cmp = compare_checks(comp, interp, img, leaders_of(img));
  EXPECT_EQ(cmp.mismatch, "");
  EXPECT_GT(cmp.common, 0u);
  EXPECT_EQ(cmp.compiled_rfe_exits, comp.deliveries.size()) << "one RFE jump per handler run";
  ASSERT_EQ(comp.deliveries.size(), interp.deliveries.size());
  for (size_t d = 0; d < comp.deliveries.size(); d++) {
    EXPECT_EQ(comp.deliveries[d].epc, interp.deliveries[d].epc) << "delivery " << d;
    EXPECT_EQ(comp.deliveries[d].cycle, interp.deliveries[d].cycle) << "delivery " << d;
  }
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
