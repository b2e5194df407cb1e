#pragma once
// Runs a guest test program (ELF from tests/guest) on the execution core,
// interpreted or through its compiled form, and captures the final machine.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/cpu_state.h"
#include "runtime/core/dispatch.h"

namespace test_support {

struct GuestMachine {
  CPUState cpu{};
  std::vector<uint8_t> ram, scratch;
  uint64_t cycles = 0;
  uint64_t dispatches = 0;   // top-level dispatches
  uint64_t native_runs = 0;  // of which ran a compiled function
  bool finished = false;  // reached _exit
};

// A compiled guest program: its installer and generated tables.
struct CompiledProgram {
  void (*install)();
  const PsxGameDispatchEntry* rows;
  const uint32_t* row_count;
  const PsxCodeRange* ranges;
  const uint32_t* range_count;
};

// compiled: the program's compiled form, or nullptr to interpret. The
// program's RAM image is loaded from its ELF; runs until the PC reaches the
// program's _exit (kept out of native code so the final spin returns to the
// dispatcher) or the dispatch budget runs out.
GuestMachine run_guest_program(const std::string& elf_path, const CompiledProgram* compiled,
                               uint64_t budget = 50'000'000);

// The same, starting at entry (one of several programs in an image) rather
// than the ELF's start address.
GuestMachine run_guest_program_at(const std::string& elf_path, uint32_t entry, const CompiledProgram* compiled,
                                  uint64_t budget = 50'000'000);

}  // namespace test_support
