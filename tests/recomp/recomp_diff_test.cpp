// Guest programs run compiled (translated at build time) and interpreted from
// the same bytes must end in the same machine: every CPU word, RAM, the
// scratchpad and the guest cycle count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/guest_run.h"
#include "tests/support/test_paths.h"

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

class RecompDiff : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(RecompDiff, CompiledAndInterpretedEndAlike) {
  const ProgramCase& p = GetParam();
  GuestMachine interp = test_support::run_guest_program(elf_of(p.name), nullptr);
  GuestMachine comp = test_support::run_guest_program(elf_of(p.name), p.compiled);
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
}

INSTANTIATE_TEST_SUITE_P(Programs, RecompDiff, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& i) { return std::string(i.param.name); });

// A non-local return (setjmp/longjmp style) out of a ten-deep recursion, run
// compiled: each level left its mark and the saved context resumed with the
// value passed to the jump.
TEST(RecompCompiled, NonLocalReturnResumesAtTheSavedContext) {
  GuestMachine m = test_support::run_guest_program(elf_of("recomp_nonlocal"), &recomp_recomp_nonlocal::compiled);
  ASSERT_TRUE(m.finished);
  EXPECT_EQ(m.native_runs, m.dispatches);
  auto out = [&](uint32_t i) {
    uint32_t v;
    std::memcpy(&v, m.ram.data() + 0x1F0000 + 4 * i, 4);
    return v;
  };
  EXPECT_EQ(out(6), 0x77u);
  for (uint32_t d = 0; d < 10; d++) EXPECT_EQ(out(64 + d), d * 0x101u) << "depth " << d;
  EXPECT_EQ(out(74), 0u) << "the recursion stopped at depth 9";
  EXPECT_EQ(m.cpu.gpr[29], 0x801FFF00u) << "stack pointer restored";
}

}  // namespace
