// Interrupt-check sequences of a compiled and an interpreted run of the same
// guest code, compared (the differential tests of tests/recomp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "tests/support/guest_run.h"
#include "tools/recomp/image.h"

namespace recomp_test {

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
//   transfer (a block start after a SYSCALL, a branch target reached in
//   sequence, the word after a delay slot that a transfer landed on); and
//   the exit of a handler's RFE jump, where the interpreter leaves for the
//   exception return before it would pump.
struct CheckComparison {
  std::string mismatch;  // empty when the sequences agree
  size_t common = 0, compiled_sequential = 0, compiled_rfe_exits = 0, interpreter_own = 0;
};

CheckComparison compare_checks(const test_support::GuestMachine& comp, const test_support::GuestMachine& interp,
                               const recomp::GuestImage& img, const std::set<uint32_t>& leaders);

// Block starts of a program as the recompiler splits it.
std::set<uint32_t> leaders_of(const recomp::GuestImage& img);

// Expects two runs to end in the same machine: every CPU word (COP0 and GTE
// registers included), RAM, the scratchpad, the guest cycle count, the
// load-delay and multiply state, and every interrupt delivery (EPC and cycle).
// The names say which run is which in the failure notes.
void expect_same_machine(const test_support::GuestMachine& a, const test_support::GuestMachine& b,
                         const char* a_name = "first", const char* b_name = "second");

}  // namespace recomp_test
