#include "tests/recomp/check_points.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "runtime/core/interrupts.h"
#include "runtime/core/r3000_isa.h"
#include "tools/recomp/recompiler.h"

namespace recomp_test {

using test_support::GuestMachine;

namespace {

std::string point_note(const char* who, size_t n, const test_support::IrqCheck& c) {
  char note[112];
  std::snprintf(note, sizeof note, "%s check %zu at %08X, cycle %llu%s", who, n, c.pc, (unsigned long long)c.cycle,
                c.in_handler ? " (in the handler)" : "");
  return note;
}

}  // namespace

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
    // A leader run into in sequence; also right after a block of one
    // instruction that a transfer landed on although it sits in a delay
    // slot (the branch before it then did not run).
    size_t prev = k;
    while (prev > 0 && comp.checks[prev - 1].entry == PSX_IRQ_CHECK_DISPATCH_ENTRY) prev--;
    const bool after_landing = prev > 0 && comp.checks[prev - 1].pc == c.pc - 4;
    const bool sequential = leaders.count(c.pc) && !r3k_is_control_transfer(img.word(c.pc - 4)) &&
                            (!r3k_is_control_transfer(img.word(c.pc - 8)) || after_landing);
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

std::set<uint32_t> leaders_of(const recomp::GuestImage& img) {
  recomp::Program prog = recomp::analyse(img, {});
  std::set<uint32_t> out;
  for (const recomp::Function& f : prog.funcs) out.insert(f.leaders.begin(), f.leaders.end());
  return out;
}

namespace {
// The first differing byte of two memories, as a readable note.
std::string first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t base,
                             const char* a_name, const char* b_name) {
  for (size_t i = 0; i < a.size() && i < b.size(); i++)
    if (a[i] != b[i]) {
      char note[128];
      std::snprintf(note, sizeof note, "first difference at 0x%08zX: %s %02X, %s %02X", base + i, a_name, a[i], b_name,
                    b[i]);
      return note;
    }
  return "";
}
}  // namespace

void expect_same_machine(const test_support::GuestMachine& a, const test_support::GuestMachine& b, const char* a_name,
                         const char* b_name) {
  for (int r = 0; r < 32; r++) EXPECT_EQ(a.cpu.gpr[r], b.cpu.gpr[r]) << "r" << r;
  EXPECT_EQ(a.cpu.pc, b.cpu.pc);
  EXPECT_EQ(a.cpu.hi, b.cpu.hi);
  EXPECT_EQ(a.cpu.lo, b.cpu.lo);
  for (int r = 0; r < 32; r++) EXPECT_EQ(a.cpu.cop0[r], b.cpu.cop0[r]) << "cop0 " << r;
  for (int r = 0; r < 32; r++) EXPECT_EQ(a.cpu.cop2_data[r], b.cpu.cop2_data[r]) << "cop2 data " << r;
  for (int r = 0; r < 32; r++) EXPECT_EQ(a.cpu.cop2_ctrl[r], b.cpu.cop2_ctrl[r]) << "cop2 ctrl " << r;
  EXPECT_TRUE(a.ram == b.ram) << first_difference(a.ram, b.ram, 0x80000000u, a_name, b_name);
  EXPECT_TRUE(a.scratch == b.scratch) << first_difference(a.scratch, b.scratch, 0x1F800000u, a_name, b_name);
  EXPECT_EQ(a.cycles, b.cycles);
  EXPECT_EQ(a.cpu.muldiv_ready_cycle, b.cpu.muldiv_ready_cycle);
  EXPECT_EQ(0, std::memcmp(a.cpu.load_absorb, b.cpu.load_absorb, sizeof a.cpu.load_absorb));
  EXPECT_EQ(a.cpu.absorb_reg, b.cpu.absorb_reg);
  EXPECT_EQ(a.cpu.last_load_reg, b.cpu.last_load_reg);
  EXPECT_EQ(a.cpu.pending_load_reg, b.cpu.pending_load_reg);
  ASSERT_EQ(a.deliveries.size(), b.deliveries.size());
  for (size_t d = 0; d < a.deliveries.size(); d++) {
    EXPECT_EQ(a.deliveries[d].epc, b.deliveries[d].epc) << "delivery " << d;
    EXPECT_EQ(a.deliveries[d].cycle, b.deliveries[d].cycle) << "delivery " << d;
  }
}

}  // namespace recomp_test
